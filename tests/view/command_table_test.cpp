// The score window's command table as menus, toolbars and keys meet it: the state every command
// id shows along the view and document chain in one known document state, and the commands whose
// dialogs are installed through the document's dialog interface.
#include <gtest/gtest.h>

#include <map>

#include "document/document_commands.h"
#include "document/document_dialogs.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "model/new_score.h"
#include "model/score_model.h"
#include "model/staff_tables.h"
#include "platform/app_settings.h"
#include "store/score_levels.h"
#include "view/palette_manager.h"
#include "view/block_commands.h"
#include "view/score_view.h"
#include "document/block_paste.h"
#include "document/document_hooks_install.h"
#include "model/area_selection.h"
#include "model/score_clipboard_qt.h"
#include "platform/temp_files.h"
#include "store/score_cursor.h"
#include "store/selection_edits.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace view {
namespace {

struct State {
    bool enabled;
    int check;  // -1 no mark, 0 clear, 1 set
};

class CommandTable : public ::testing::Test {
protected:
    void SetUp() override {
        saved = platform::programSettings();
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
        // Every option switch off.
        platform::programSettings().enfDocument.setU16(38, 0);
        platform::programSettings().enfDocument.setU32(44, 0);
        platform::programSettings().enfDocument.setU8(36, 3);
        ASSERT_TRUE(doc.onNewDocument());
        view = new CEMFView;
        doc.addView(view);
        view->resize(400, 300);
        view->onInitialUpdate();
    }
    void TearDown() override {
        doc.removeView(view);
        delete view;
        document::installDocumentDialogs(nullptr);
        paletteManager().SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
        platform::programSettings() = saved;
    }
    State state(int id) {
        framework::CommandTarget* chain[] = {view, &doc};
        const framework::CommandUpdate u = framework::routeUpdate(chain, id);
        return {u.enabled, u.check};
    }

    platform::ProgramSettings saved;
    document::CEMFDoc doc;
    CEMFView* view = nullptr;
};

// A new two-staff score, not modified, nothing selected, Insert mode, no dialog installed.
TEST_F(CommandTable, EveryEntryInOneDocumentState) {
    constexpr int kNone = -1;
    const std::map<int, State> expected = {
        {57603, {false, kNone}},  // Save: nothing to save
        {32818, {false, kNone}},  // Page Setup: no dialog
        {32830, {true, kNone}},   {32827, {true, kNone}},   {32833, {true, kNone}},  // systems
        {32828, {false, kNone}},  {32829, {false, kNone}},  // insert part: no dialog
        {32831, {false, kNone}},  // remove part: the only one
        {57643, {false, kNone}},  {57644, {false, kNone}},  // nothing to undo or redo
        {32853, {false, kNone}},  // Unify Signatures: no dialog
        {32834, {true, 1}},       {32835, {true, 0}},       {32836, {true, 0}},      {32854, {true, 0}},
        {101, {true, 0}},         {32957, {true, 0}},
        {32845, {true, kNone}},   {32848, {true, kNone}},   {32849, {true, kNone}},  {32850, {true, kNone}},
        {32879, {true, kNone}},   {32878, {true, kNone}},   {32880, {true, kNone}},  {2, {true, kNone}},
        {32888, {true, kNone}},   {32889, {true, kNone}},
        {32916, {true, 0}},       {33178, {true, 0}},       {33130, {true, 0}},      {33177, {true, 0}},
        {32796, {true, 0}},       {32790, {true, 0}},
        {32785, {true, 0}},       {32786, {true, 1}},       {32787, {true, 0}},      {32788, {true, 1}},
        {32886, {true, 1}},       {32887, {true, 0}},
        {32781, {true, 1}},       {32782, {true, 0}},       {32783, {true, 0}},      {32784, {true, 0}},
        {32775, {true, 1}},       {32776, {true, 0}},
        {32917, {true, kNone}},   {32919, {true, kNone}},   {32921, {true, kNone}},  // staves
        {32937, {true, kNone}},   {32947, {true, kNone}},  // Refresh MIDI, Format Score
        {32939, {true, kNone}},   // Part Linking does nothing
        {32795, {true, 1}},       {33170, {true, kNone}},
        {32951, {true, 1}},       {32952, {true, 0}},       {32953, {true, 0}},  // Bracketing: none
        {32992, {true, kNone}},   {33144, {true, kNone}},   {33147, {true, kNone}},
        {63001, {false, kNone}},  {32816, {false, kNone}},  {32819, {false, kNone}},  {32789, {false, kNone}},
        {33174, {false, kNone}},  // dialogs not installed
        {32851, {true, kNone}},   {57351, {true, kNone}},  // Transpose, Error Check
        {57648, {false, kNone}},  // New Window: no main window to open it in
        {32856, {true, kNone}},   {32837, {true, 0}},       {32895, {true, kNone}},  {61472, {true, kNone}},
        {32901, {true, kNone}},   {32936, {true, kNone}},
        {32900, {false, kNone}},  // Delete Selected Articulations: nothing selected
        // Playback switches follow the new score's own flags: locked to the time signature, trills
        // up, grace notes before the beat, no swing.
        {32954, {true, 1}},       {32794, {true, 0}},
        {32791, {true, 1}},       {32792, {true, 0}},       {32955, {true, 0}},      {32956, {true, 1}},
        {32991, {true, kNone}},   {33140, {true, kNone}},   {33143, {true, kNone}},
        {61473, {false, kNone}},  {61479, {false, kNone}},  // after recognition: no dialogs
        {33211, {true, 0}},       // Step Drawing off
    };
    for (const auto& [id, want] : expected) {
        const State got = state(id);
        EXPECT_EQ(got.enabled, want.enabled) << id;
        EXPECT_EQ(got.check, want.check) << id;
    }
}

// An installed dialog enables its command; the document applies what the dialog returns.
TEST_F(CommandTable, DialogCommandsFollowTheInstalledDialogs) {
    struct Dialogs : document::DocumentDialogs {
        int partRef = -1;
        int drumSets = 0;
        bool provides(int command) const override {
            return command == document::dialog_cmd::kInstrumentTemplates || command == document::dialog_cmd::kDrumSet;
        }
        bool askInstrumentTemplates(document::CEMFDoc&, std::span<std::uint8_t> table, int ref) override {
            partRef = ref;
            table[100] ^= 0xFF;
            return true;
        }
        bool askDrumSet() override { return ++drumSets, true; }
    } dialogs;
    document::installDocumentDialogs(&dialogs);
    EXPECT_TRUE(state(32816).enabled);
    EXPECT_TRUE(state(32789).enabled);
    EXPECT_FALSE(state(32819).enabled) << "another dialog stays disabled";

    model::ScoreModel& m = *doc.scoreModel();
    const std::uint8_t before = m.GetPartTable().data()[100];
    ASSERT_TRUE(doc.onCommand(32816));
    EXPECT_EQ(dialogs.partRef, 0);
    EXPECT_EQ(doc.scoreModel()->GetPartTable().data()[100], std::uint8_t(before ^ 0xFF));
    doc.OnEditUndo();
    EXPECT_EQ(doc.scoreModel()->GetPartTable().data()[100], before) << "one undo step";
    ASSERT_TRUE(doc.onCommand(32789));
    EXPECT_EQ(dialogs.drumSets, 1);
}

TEST_F(CommandTable, BracketingClearsTheOldGroupingFirst) {
    model::ScoreModel& m = *doc.scoreModel();
    const auto grouping = [&](int staff) { return m.GetPartStaffLayout(store::kEditRow).entry(staff).grouping(); };
    namespace g = model::grouping;
    ASSERT_TRUE(doc.onCommand(document::CEMFDoc::kBracketingBrace));
    EXPECT_TRUE(grouping(0) & g::kBraceBegin);
    EXPECT_TRUE(grouping(1) & g::kBraceEnd);
    EXPECT_EQ(state(document::CEMFDoc::kBracketingBrace).check, 1);
    ASSERT_TRUE(doc.onCommand(document::CEMFDoc::kBracketingGrandStaff));
    for (int staff = 0; staff < 2; ++staff) {
        EXPECT_EQ(grouping(staff) & g::kindMask(g::kBraceMember), 0) << "no brace left on " << staff;
        EXPECT_TRUE(grouping(staff) & g::kGrandMember) << staff;
    }
    EXPECT_TRUE(grouping(0) & g::kBarBegin) << "bar lines still join the staves";
    const std::uint16_t grand = grouping(0);
    doc.setModifiedFlag(false);
    EXPECT_FALSE(document::ApplyBracketing(doc, document::CEMFDoc::kBracketingGrandStaff)) << "the current one";
    EXPECT_EQ(grouping(0), grand);
    EXPECT_FALSE(doc.isModified());
    ASSERT_TRUE(doc.onCommand(document::CEMFDoc::kBracketingNone));
    EXPECT_EQ(grouping(0) & (g::kindMask(g::kBraceMember) | g::kindMask(g::kGrandMember)), 0);
}

// Paste and Paste Replace with systems on the clipboard and nothing selected: each command
// switches its paste mode, the same command again leaves it, and a click in paste mode pastes at
// the point and brings back the mode from before.
class BlockCommands : public CommandTable {
protected:
    void SetUp() override {
        platform::setPrivateTempDir(testing_support::testTempDir() / "tmp");
        CommandTable::SetUp();
    }
    void TearDown() override {
        CommandTable::TearDown();
        platform::setPrivateTempDir({});
    }
    bool run(int id) {
        framework::CommandTarget* chain[] = {view, &doc};
        return framework::routeCommand(chain, id);
    }
    int systems() {
        model::ScoreModel& m = *doc.scoreModel();
        int n = 0;
        m.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
        for (int part = 0; m.SelectRowPart(store::kWalkRow, part); ++part)
            for (int page = 0; m.SelectRowPage(store::kWalkRow, page); ++page) {
                n += m.GetRowSystemCount(store::kWalkRow);
                m.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScorePart);
            }
        return n;
    }
    // Copies the first system as a band selection would mark it, then clears the selection.
    void copyFirstSystem() {
        store::ScoreContext& ctx = *doc.scoreModel()->GetContext();
        ASSERT_TRUE(store::SelectSystemByNumber(ctx, 0));
        const store::SystemBlockRef s = store::CurrentSystemBlock(ctx, store::kEditRow);
        s.setFlags(std::uint8_t(s.flags() | 0x80));
        const store::PageBlockRef page = store::CurrentPageBlock(ctx, store::kEditRow);
        page.setFlags(std::uint8_t(page.flags() | model::kPageHoldsSelection));
        ASSERT_GT(document::CopyBlocks(doc), 0);
        model::ClearSelection(*doc.scoreModel(), store::kEditRow, nullptr);
        ASSERT_TRUE(model::IsScoreOnClipboard());
    }
    std::uint32_t mode() { return paletteManager().EditMode() & edit_mode::kModeMask; }

    testing_support::FakeServices services;
    document::ScopedDocumentHooks hooks;
};

TEST_F(BlockCommands, PasteWithoutSelectionWaitsForAClick) {
    copyFirstSystem();
    const int before = systems();
    ASSERT_EQ(doc.scoreModel()->m_nSelectedCount, 0);
    EXPECT_EQ(state(kCmdBlockPaste).check, 0);

    ASSERT_TRUE(run(kCmdBlockPaste));
    EXPECT_EQ(mode(), edit_mode::kPaste);
    EXPECT_EQ(state(kCmdBlockPaste).check, 1);
    EXPECT_EQ(systems(), before) << "nothing pasted yet";
    ASSERT_TRUE(run(kCmdBlockPaste));
    EXPECT_EQ(mode(), edit_mode::kInsert) << "the same command leaves paste mode";

    ASSERT_TRUE(run(kCmdBlockPasteReplace));
    EXPECT_EQ(mode(), edit_mode::kPasteReplace);
    ASSERT_TRUE(run(kCmdBlockPaste));
    EXPECT_EQ(mode(), edit_mode::kPaste) << "one paste mode for the other";

    // A click in the lower half of the second system pastes after it.
    model::ScoreModel& m = *doc.scoreModel();
    ASSERT_TRUE(store::SelectSystemByNumber(*m.GetContext(), 1));
    platform::Rect r;
    m.GetSystemRect(store::kEditRow, &r);
    doc.setModifiedFlag(false);
    ASSERT_TRUE(PasteAtClick(*view, {(r.left + r.right) / 2, r.bottom - 2}));
    EXPECT_EQ(systems(), before + 1);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(mode(), edit_mode::kInsert) << "the mode from before the paste modes";
    EXPECT_FALSE(PasteAtClick(*view, {(r.left + r.right) / 2, r.bottom - 2})) << "a click outside paste mode";
    EXPECT_EQ(systems(), before + 1);
}

// Select All marks the view's score part, so Copy, Cut and Delete act on the whole part.
TEST_F(BlockCommands, SelectAllMarksTheViewsScorePart) {
    model::ScoreModel& m = *doc.scoreModel();
    // The editing position on a staff, as the pointer leaves it.
    ASSERT_TRUE(store::SelectSystemByNumber(*m.GetContext(), 0));
    ASSERT_TRUE(m.SelectRowStaff(store::kEditRow, 0));
    EXPECT_TRUE(state(kCmdSelectAll).enabled);
    ASSERT_TRUE(run(kCmdSelectAll));
    EXPECT_TRUE(m.PartHasSelection(store::kEditRow));
    platform::Point start;
    EXPECT_EQ(store::FindSelectionStart(*m.GetContext(), start), 5);
    EXPECT_TRUE(state(kCmdBlockCopy).enabled);
    EXPECT_TRUE(state(kCmdBlockDelete).enabled);
    const int before = systems();
    ASSERT_TRUE(run(kCmdBlockDelete));
    EXPECT_EQ(systems(), before) << "the only score part is never deleted";
    EXPECT_FALSE(m.PartHasSelection(store::kEditRow)) << "the selection is cleared";
}

}  // namespace
}  // namespace view
