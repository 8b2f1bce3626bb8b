// Clicks through the dispatch on a score built in the test: each insertion leaves the staff as its
// golden says and is one undo step that gives the staff back byte for byte; the dispatch order
// and the refusals of the modifier buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/score_document.h"
#include "model/area_selection.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/record_view.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"
#include "view/click_fixture.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"
#include "view/symbol_properties.h"
#include "support/test_paths.h"

namespace view {
namespace {

using namespace edit_mode;
using Dispatch = ClickFixture;

struct InsertionCase {
    const char* name;
    std::vector<int> commands;
    double across;
    int step;
    bool right;
    int result;
    bool afterClef = false;  // treble clefs open the staves first
};

const InsertionCase kInsertions[] = {
    {"quarter_on_the_middle_line", {kNote1_4}, 0.5, 132, false, kClickSystem},
    {"quarter_stem_flipped_by_the_right_button", {kNote1_4}, 0.5, 132, true, kClickSystem},
    {"dotted_half_below_the_staff", {16402, kDot}, 0.3, 124, false, kClickSystem},
    {"eighth_with_left_beam", {kNote1_8, kLeftBeam}, 0.5, 130, false, kClickSystem},
    {"sixteenth_unbeamed", {16405}, 0.5, 134, false, kClickSystem},
    {"whole_rest_hangs_from_the_fourth_line", {kRest1_1}, 0.5, 124, false, kClickSystem},
    {"double_whole", {kNote2_1}, 0.5, 136, false, kClickSystem},
    {"bass_clef", {kBassClef}, 0.5, 132, false, kClickWider},
    {"double_barline", {kDoubleBarline}, 0.5, 132, false, kClickWider},
    {"three_four_time", {16478}, 0.04, 132, false, kClickWider, true},
    {"g_major", {16483}, 0.04, 132, false, kClickWider, true},
};

class Insertion : public Dispatch, public ::testing::WithParamInterface<InsertionCase> {};

TEST_P(Insertion, MatchesItsGoldenAndUndoGivesTheStaffBack) {
    const InsertionCase& c = GetParam();
    const platform::Point p = at(c.across, c.step);
    if (c.afterClef) {
        choose({kTrebleClef});
        ASSERT_EQ(click(at(0.005, 132, 1)), kClickWider);
        ASSERT_EQ(click(at(0.005, 132)), kClickWider);
    }
    const auto before = staffBytes(p);
    const std::string score = store::dump(*model().GetContext());
    choose(c.commands);
    EXPECT_EQ(click(p, {!c.right, c.right}), c.result);
    std::string golden = QV_TEST_DATA("goldens/insert_").string();
    testing_support::expectMatchesGolden(staffDump(p), golden.append(c.name).append(".txt"));
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(p), before);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

INSTANTIATE_TEST_SUITE_P(Clicks, Insertion, ::testing::ValuesIn(kInsertions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, NoteStepsRunFromElevenAboveTheTopLineToNineteenBelowIt) {
    choose({kNote1_4});
    const std::string score = store::dump(*model().GetContext());
    EXPECT_EQ(click(at(0.4, 136 + 12)), kClickNothing);
    EXPECT_EQ(click(at(0.4, 136 - 20)), kClickNothing);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
    EXPECT_EQ(click(at(0.4, 136 + 11)), kClickSystem);
    EXPECT_EQ(click(at(0.6, 136 - 19)), kClickSystem);
}

TEST_F(Dispatch, ModifierButtonsAloneAreRefusedAndChangeNothing) {
    const std::string score = store::dump(*model().GetContext());
    for (int c : {kParenthesis, kGuitarChord}) {
        choose({c});
        platform::Rect r{at(0.5, 132).x, at(0.5, 132).y, at(0.5, 132).x, at(0.5, 132).y};
        EXPECT_EQ(ClickDispatch(model(), palette).DispatchEditClick(c, r, zoom), kClickRefused) << c;
    }
    // The beams and Grace Note do not latch: with nothing else pressed no command is current.
    choose({kNote1_8, kRightBeam, kNote1_8});
    EXPECT_EQ(palette.GetCurrentCommand(), 0);
    platform::Rect r{0, 0, 0, 0};
    EXPECT_EQ(ClickDispatch(model(), palette).DispatchEditClick(kRightBeam, r, zoom), kClickRefused);
    EXPECT_EQ(ClickDispatch(model(), palette).DispatchEditClick(kGraceNote, r, zoom), kClickRefused);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
    // The whole click answers "nothing to redraw".
    r = {at(0.5, 132).x, at(0.5, 132).y, 0, 0};
    EXPECT_EQ(ClickDispatch(model(), palette).InsertSymbolWithUndo(kParenthesis, r, zoom), 0);
}

// The staff of the last click that edited is kept: following returns there when playback halts.
TEST_F(Dispatch, AnEditingClickKeepsItsStaffAsTheLastEditPosition) {
    const auto insert = [&](platform::Point p) {
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, p);
        platform::Rect r{p.x, p.y, p.x, p.y};
        return ClickDispatch(model(), palette).InsertSymbolWithUndo(palette.GetCurrentCommand(), r, zoom);
    };
    choose({kNote1_4});
    ASSERT_EQ(insert(at(0.5, 132, 1)), 1);
    const std::uint32_t second = model().GetPackedCursorPosition(0);
    ASSERT_EQ(second & 0xFF, 1u);
    EXPECT_EQ(model().m_dwLastInsertPos, second);
    // A click on the first staff that changes nothing leaves it.
    EXPECT_EQ(insert(at(0.5, 136 + 12, 0)), 0);
    EXPECT_EQ(model().GetPackedCursorPosition(0) & 0xFF, 0u);
    EXPECT_EQ(model().m_dwLastInsertPos, second);
}

// Property dialogs that answer as scripted and remember what they were asked for.
class ScriptedProperties : public SymbolPropertyDialogs {
public:
    ClickResult Edit(PropertyKind kind, model::ScoreModel&, int offset) override {
        asked.push_back(kind);
        lastOffset = offset;
        return answer;
    }
    std::vector<PropertyKind> asked;
    int lastOffset = -1;
    ClickResult answer = kClickRecord;
};

TEST_F(Dispatch, DeleteAnyComesBeforePropertiesAndPropertiesBeforeTheChordBit) {
    ScriptedProperties dialogs;
    const platform::Point p = at(0.5, 132);
    choose({kNote1_4});
    ASSERT_EQ(click(p), kClickSystem);
    const std::string withNote = store::dump(*model().GetContext());
    {
        test::ScopedHooks dialogsGuard(installSymbolPropertyDialogs, &dialogs);
        // Properties wins over the chord bit: the note's dialog opens, no note is added.
        palette.SetEditMode(kModeMask, kProperties | kChord | kChange);
        EXPECT_EQ(click(p), kClickRecord);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0], PropertyKind::kStem);
        EXPECT_EQ(store::dump(*model().GetContext()), withNote);
        EXPECT_EQ(click(at(0.1, 132)), kClickNothing) << "nothing with properties there";
        EXPECT_EQ(dialogs.asked.size(), 1u);
    }

    // Delete Any wins over both: the note goes.
    palette.SetEditMode(kModeMask, kDeleteAny | kProperties | kChord);
    EXPECT_EQ(click(p), kClickWider);
    EXPECT_EQ(staffDump(p).find("not~"), std::string::npos);
}

TEST_F(Dispatch, ChordModeAddsMovesAndDeletesNotesOfAStem) {
    const platform::Point p = at(0.5, 132);
    choose({kNote1_4});
    ASSERT_EQ(click(p), kClickSystem);
    auto notes = [&] {
        const std::string d = staffDump(p);
        int n = 0;
        for (std::size_t i = d.find("not~"); i != std::string::npos; i = d.find("not~", i + 1)) ++n;
        return n;
    };
    palette.SetEditMode(kModeMask, kInsert | kChord);
    EXPECT_EQ(click(at(0.5, 136)), kClickStaff);
    EXPECT_EQ(notes(), 2);
    palette.SetEditMode(kModeMask, kDeleteByGroup | kChord);
    EXPECT_EQ(click(at(0.5, 136)), kClickStaff);
    EXPECT_EQ(notes(), 1);
    // Cluster reaches the chord handler without the chord bit.
    choose({kCluster});
    EXPECT_EQ(click(at(0.5, 128)), kClickStaff);
    EXPECT_EQ(notes(), 2);
}

// A note added to a stem makes a chord, which carries no glissando: a glissando that starts or
// ends at that stem goes at both ends; one between other stems stays.
TEST_F(Dispatch, ANoteAddedToAGlissandoStemRemovesTheGlissando) {
    constexpr int kGlissandoCommand = 16557;
    choose({kNote1_4});
    const double across[] = {0.3, 0.5, 0.7};
    for (double a : across) ASSERT_EQ(click(at(a, 130)), kClickSystem) << a;
    // The glissando marks (stem byte 28) of the three stems, in stream order.
    const auto marks = [&] {
        staffDump(at(0.3, 130));
        const store::StaffBlockRef b = model().GetRowStaffBlock(0);
        std::vector<int> out;
        for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4])
            if (store::loadTag(b.record(off)) == store::tagWord("stem")) out.push_back(b.record(off)[28]);
        return out;
    };
    struct Case {
        const char* name;
        double across;  // the stem the note is added to, above its head
        std::vector<int> after;
    };
    const Case cases[] = {
        {"at the glissando's start", 0.3, {0, 0, 0}},
        {"at its end", 0.5, {0, 0, 0}},
        {"at another stem", 0.7, {0x80, 0xC0, 0}},
    };
    for (const Case& c : cases) {
        choose({kGlissandoCommand});
        ASSERT_GT(drag(at(0.3, 130), at(0.3, 130)), 0) << c.name;
        ASSERT_EQ(marks(), (std::vector<int>{0x80, 0xC0, 0})) << c.name;
        palette.SetEditMode(kModeMask, kInsert | kChord);
        EXPECT_GT(click(at(c.across, 133)), 0) << c.name;
        EXPECT_EQ(marks(), c.after) << c.name;
        doc.OnEditUndo();
        doc.OnEditUndo();
        ASSERT_EQ(marks(), (std::vector<int>{0, 0, 0})) << c.name << ": both steps undone";
    }
}

// A stem entered into a column that has an arpeggio goes under it, and the figure reaches down to
// its note; a stem entered into a column without one is under none.
TEST_F(Dispatch, AStemEnteredIntoAColumnWithAnArpeggioGoesUnderIt) {
    constexpr int kArpeggioTool = 16556;
    choose({kNote1_4});
    for (double a : {0.3, 0.5}) ASSERT_EQ(click(at(a, 134)), kClickSystem) << a;
    palette.SetEditMode(kModeMask, kInsert | kChord);
    ASSERT_EQ(click(at(0.5, 138)), kClickStaff);
    const platform::Point from = at(0.45, 142), to = at(0.55, 130);
    ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, from);
    platform::Rect band{from.x, from.y, to.x, to.y};
    ASSERT_TRUE(model::SelectArea(model(), 0, band, true, 4));
    choose({kArpeggioTool});
    ASSERT_GT(drag(at(0.48, 140), at(0.48, 132)), 0);
    model::ClearSelection(model(), 0, nullptr);
    // Per column in stream order: whether it has an arpeggio, and each stem's byte 27 with the
    // bottom of its box; the arpeggio's box bottom.
    struct Column {
        int arpeggioBottom = -1;
        std::vector<std::pair<int, int>> stems;
    };
    const auto columns = [&] {
        staffDump(at(0.3, 134));
        const store::StaffBlockRef b = model().GetRowStaffBlock(0);
        std::vector<Column> out;
        for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4]) {
            const store::TagWord tag = store::loadTag(b.record(off));
            if (tag == store::tagWord("vrte")) out.emplace_back();
            else if (out.empty()) continue;
            else if (tag == store::tagWord("arpg")) out.back().arpeggioBottom = store::loadShortRect(b.record(off) + 8).bottom;
            else if (tag == store::tagWord("stem"))
                out.back().stems.push_back({b.record(off)[27], store::loadShortRect(b.record(off) + 8).bottom});
        }
        return out;
    };
    const std::vector<Column> before = columns();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[1].stems.size(), 1u);
    ASSERT_EQ(before[1].stems[0].first & 0x80, 0x80) << "the chord is under the arpeggio";
    choose({kNote1_4});
    for (double a : {0.3, 0.5}) ASSERT_EQ(click(at(a, 122)), kClickSystem) << a;
    const std::vector<Column> after = columns();
    ASSERT_EQ(after.size(), 2u);
    ASSERT_EQ(after[0].stems.size(), 2u);
    ASSERT_EQ(after[1].stems.size(), 2u);
    EXPECT_EQ(after[0].arpeggioBottom, -1);
    for (const auto& [marks, bottom] : after[0].stems) EXPECT_EQ(marks & 0x80, 0) << "no arpeggio in this column";
    for (const auto& [marks, bottom] : after[1].stems) EXPECT_EQ(marks & 0x80, 0x80);
    EXPECT_GT(after[1].arpeggioBottom, before[1].arpeggioBottom) << "the figure reaches the new note";
}

TEST_F(Dispatch, StemDirectionFollowsTheStaffHalfTheRightButtonAndFlipStem) {
    ClickDispatch plain(model(), palette);
    EXPECT_TRUE(plain.StemDownAtPoint(at(0.5, 134)));
    EXPECT_FALSE(plain.StemDownAtPoint(at(0.5, 130)));
    EXPECT_FALSE(ClickDispatch(model(), palette, {false, true}).StemDownAtPoint(at(0.5, 134)));
    palette.SetEditMode(kFlipStem, kFlipStem);
    EXPECT_TRUE(plain.StemDownAtPoint(at(0.5, 130)));
}

TEST_F(Dispatch, TrackStylesFollowModeAndCommand) {
    struct Case {
        std::uint32_t mode;
        int command;
        bool right;
        int style;
    };
    const Case cases[] = {
        {kVoicePick, 0, false, 32},    {kDeleteByGroup, 16499, false, 0}, {kSelect, 0, false, 3},
        {kSelect, 0, true, 17},        {kInsert, 16440, false, 0},         {kChange, 16440, false, 9},
        {kInsert, 16534, false, 9},    {kInsert, 16499, false, 15},        {kInsert, 16546, false, 15},
        {kInsert, kNote1_4, false, 0},
    };
    for (const Case& c : cases) {
        palette.SetEditMode(kModeMask, c.mode);
        EXPECT_EQ(ClickDispatch(model(), palette, {!c.right, c.right}).ButtonDownTrackStyle(c.command), c.style)
            << std::hex << c.mode << std::dec << " " << c.command;
    }
}

}  // namespace
}  // namespace view
