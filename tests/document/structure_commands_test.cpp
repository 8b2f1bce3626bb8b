// The structure commands of the score window: removing a part, inserting and removing systems
// and staves, their enabling rules, the start signatures new staves get, and undo of each one
// back to the same bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/auto_save.h"
#include "document/document_dialogs.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "document/structure_commands.h"
#include "framework/command_target.h"
#include "model/new_score.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "model/start_signs.h"
#include "platform/temp_files.h"
#include "store/bar_lines.h"
#include "store/block_layouts.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/selection_edits.h"
#include "store/signatures.h"
#include "store/staff_records.h"
#include "store/structure_edits.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"

namespace document {
namespace {

using store::kEditRow;
using store::kWalkRow;

// Two digits per byte, high half first: 0x2f becomes "2f". Fixed width keeps equal offsets in two
// dumps on the same byte.
std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
    return s;
}

// Everything a structure command may change: the block tree with every staff's records, and the
// staff areas of the score parts and the own layouts of the systems.
std::string wholeScore(model::ScoreModel& m) {
    // The walk below moves only kWalkRow, so the edit row that the commands work from is not moved
    // by it. The walk row is released to the score level before and after.
    store::ScoreContext& ctx = *m.GetContext();
    std::string out = store::dump(ctx);
    m.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    for (int part = 0; m.SelectRowPart(kWalkRow, part); ++part) {
        const store::ScorePartStaffAreaRef area = store::CurrentScorePartBlock(ctx, kWalkRow).staffArea();
        out += "part " + hex(area.data(), store::ScorePartStaffAreaRef::kSize) + "\n";
        // Each loop counts up until a selection fails, so the text covers however many parts,
        // pages and systems there are, and a part or system added by a command shows up as an
        // extra line.
        for (int page = 0; m.SelectRowPage(kWalkRow, page); ++page) {
            for (int sys = 0; m.SelectRowSystem(kWalkRow, sys); ++sys)
                out += "system " + hex(store::CurrentSystemBlock(ctx, kWalkRow).staffLayout().data(),
                                       store::StaffLayoutRef::kSize) + "\n";
            m.ReleaseCursorToLevel(kWalkRow, store::kLevelPage);
        }
        m.ReleaseCursorToLevel(kWalkRow, store::kLevelScorePart);
    }
    m.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    return out;
}

// The first line where two score texts differ, with its neighbours, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b) {
    // Equal texts give an empty string, so a test compares the result with "" and a failure prints
    // the differing lines instead of two whole scores.
    if (a == b) return {};
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // The start of the line is looked up in a and used for both texts. With "x\nab" and "x\nac"
    // the first difference is at 3 and the line starts at 2, giving "at 3", "< ab" and "> ac". At
    // most 240 characters of each text are shown.
    const std::size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    const auto line = [&](const std::string& s) { return s.substr(from, std::min<std::size_t>(240, s.size() - from)); };
    return "at " + std::to_string(at) + "\n< " + line(a) + "\n> " + line(b);
}

// The document is the last member and so the first to be destroyed, while the fake services and
// the hooks are still in place. Each test, and in the loops each case, builds its own fixture and
// starts from a new score.
struct Fixture {
    testing_support::FakeServices services;
    ScopedDocumentHooks documentHooks;
    CEMFDoc doc;

    ~Fixture() { setAutoSaveDir({}); }
    Fixture() {
        setAutoSaveDir(testing_support::testTempDir() / "backups");
        platform::setPrivateTempDir(testing_support::testTempDir() / "tmp");
        EXPECT_TRUE(doc.onNewDocument());
    }
    model::ScoreModel& m() { return *doc.scoreModel(); }
    store::ScoreContext& ctx() { return *m().GetContext(); }
    // Row 0 on a staff of a score-wide system.
    void at(int system, int staff) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with the cursor wherever it stopped.
        ASSERT_TRUE(store::SelectSystemByNumber(ctx(), system));
        ASSERT_TRUE(m().SelectRowStaff(kEditRow, staff));
    }
    // Asks the document for the command's state without running it.
    framework::CommandUpdate state(int id) {
        framework::CommandUpdate u(id);
        doc.onUpdateCommand(u);
        return u;
    }
    // Adds up the systems of every page of every part with the walk row, so the edit row keeps its
    // place and the count can be taken between two commands.
    int systems() {
        int n = 0;
        m().ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
        for (int part = 0; m().SelectRowPart(kWalkRow, part); ++part)
            for (int page = 0; m().SelectRowPage(kWalkRow, page); ++page) {
                n += m().GetRowSystemCount(kWalkRow);
                m().ReleaseCursorToLevel(kWalkRow, store::kLevelScorePart);
            }
        return n;
    }
    // Part-staff references shown by a score-wide system.
    std::vector<int> refs(int system) {
        const int row0Part = m().GetRowPartIndex(kEditRow);
        (void)row0Part;
        EXPECT_TRUE(store::SelectSystemByNumber(ctx(), system));
        std::vector<int> r;
        // An empty layout table ends the loop at once and gives an empty list. The staff count is
        // then checked against the layout, because a command has to change both together.
        const model::StaffLayoutTable t = m().GetRowStaffLayout(kEditRow);
        for (int i = 0; t && i < t.size(); ++i) r.push_back(t.entry(i).partStaffRef());
        EXPECT_EQ(m().GetRowStaffCount(kEditRow), int(r.size())) << "staves follow the layout";
        return r;
    }
    int partStaves() {
        // Counts the staves the score part owns, for the part under the edit row. A system may
        // show fewer of them, which is why the tests compare this number as well as refs().
        return store::CurrentScorePartBlock(ctx(), kEditRow).staffLayout().count();
    }
    // The clef code opening row 0's staff, 0 when none.
    int openingClef() { return store::OpeningClefCode(ctx(), kEditRow); }
    // The number of bar lines in each staff of a score-wide system.
    std::vector<int> barLines(int system) {
        std::vector<int> counts;
        EXPECT_TRUE(store::SelectSystemByNumber(ctx(), system));
        // Starts at the first staff because selecting the system leaves the staff to be chosen
        // here; the loop ends at the first index that does not reach staff level.
        for (int staff = 0; m().SelectRowStaff(kEditRow, staff) == store::kLevelStaff; ++staff) {
            const store::StaffBlockRef b = m().GetRowStaffBlock(kEditRow);
            int n = 0;
            // The records lie end to end, and byte 4 of each holds its length: a record at 0 with
            // 32 there is followed by one at 32. The walk stops at sendOffset.
            for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4])
                n += store::loadTag(b.record(off)) == store::tagWord("barl");
            counts.push_back(n);
            // Back up to the system before the next staff is selected.
            m().ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
        }
        return counts;
    }
};

// Each command undoes to the same bytes, and redo gives the edited structure again.
TEST(StructureCommands, EachUndoesToTheByte) {
    // The system numbers are score-wide and start at 0. The staff matters for the staff commands:
    // above staff 0, below staff 1 and below staff 0 are the top, the bottom and the middle of a
    // two-staff system.
    struct Case {
        const char* name;
        int id;
        int system, staff;
    };
    const Case cases[] = {
        {"insert system above", kCmdSystemInsertAbove, 2, 0},
        {"insert system below", kCmdSystemInsertBelow, 2, 1},
        {"remove system", kCmdSystemRemove, 3, 0},
        {"insert staff above", kCmdStaffInsertAbove, 1, 0},
        {"insert staff below", kCmdStaffInsertBelow, 1, 1},
        {"insert staff between", kCmdStaffInsertBelow, 1, 0},
        {"remove staff", kCmdStaffRemove, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A clef and a bar line across the staves of the system the command works on.
        f.at(c.system, 0);
        // The metrics are those of the staff under the edit row, so the cursor is placed first.
        // The insert points are offsets from that staff's left and top.
        const model::StaffMetrics metrics = model::ComputeStaffMetrics(f.m(), kEditRow, nullptr);
        ASSERT_GE(store::InsertClef(f.ctx(), {metrics.left + 20, metrics.top}, 1), 0);
        ASSERT_GE(store::InsertBarLineAllStaves(f.ctx(), {metrics.left + 600, metrics.top + 10}, 0), 0);
        // The signs were inserted from staff 0, but the command acts on the staff under the
        // cursor. The text is taken after these insertions, so one undo must take back the command
        // alone and leave the clef and the bar line.
        f.at(c.system, c.staff);
        const std::string before = wholeScore(f.m());
        ASSERT_TRUE(f.doc.onCommand(c.id));
        const std::string after = wholeScore(f.m());
        // Without this check a command that did nothing would pass the undo comparison.
        EXPECT_NE(after, before) << "the command changed the score";
        f.doc.OnEditUndo();
        EXPECT_EQ(firstDifference(wholeScore(f.m()), before), "");
        // Redo gives the command's result again, measure numbers included.
        f.doc.OnEditRedo();
        EXPECT_EQ(firstDifference(wholeScore(f.m()), after), "");
    }
}

TEST(StructureCommands, SystemInsertAndRemoveCountAndPlaceTheCursor) {
    Fixture f;
    // Later counts are relative to this one, so the test does not depend on how many systems a new
    // score has.
    const int n = f.systems();
    // The system the new one is inserted above: a bass clef and two sharps on its first staff,
    // nothing on its second.
    constexpr int kBassClef = 2;
    f.at(2, 0);
    const model::StaffMetrics metrics = model::ComputeStaffMetrics(f.m(), kEditRow, nullptr);
    ASSERT_GE(store::InsertClef(f.ctx(), {metrics.left + 20, metrics.top}, kBassClef), 0);
    ASSERT_GE(store::InsertKeySignature(f.ctx(), 80, 16, 2), 0);
    f.at(2, 1);
    // False inserts above and true below. The new system takes number 2 and the one with the bass
    // clef moves on to 3.
    ASSERT_TRUE(InsertSystem(f.doc, false));
    EXPECT_EQ(f.systems(), n + 1);
    EXPECT_EQ(store::CurrentSystemNumber(f.ctx()), 2) << "above: the cursor on the new system";
    f.at(2, 0);
    EXPECT_EQ(f.openingClef(), kBassClef) << "the clef of the staff below";
    f.at(3, 0);
    // This is where the start signatures end on the first staff of the old system, now number 3.
    // The new staff must end its own 32 bytes later: if the old group ended at 60, the new one
    // would end at 92.
    const int group = store::SeekStaffStartSignatures(f.ctx(), kEditRow);
    f.at(2, 0);
    constexpr int kBarLineBytes = 32;  // the new system opens with a bar line, before the copied group
    EXPECT_EQ(store::SeekStaffStartSignatures(f.ctx(), kEditRow), kBarLineBytes + group) << "and its key signature";
    f.at(2, 1);
    EXPECT_EQ(f.openingClef(), 1) << "a staff below without signatures: a treble clef";
    EXPECT_EQ(f.barLines(2), (std::vector<int>{2, 2})) << "a bar line at both ends of every staff";

    // The new system becomes number 5. System 4 has had no bar lines put in, so the zeros below
    // show that only the new system gets them.
    f.at(4, 1);
    ASSERT_TRUE(InsertSystem(f.doc, true));
    EXPECT_EQ(f.systems(), n + 2);
    EXPECT_EQ(store::CurrentSystemNumber(f.ctx()), 4) << "below: the cursor returns to its system";
    EXPECT_EQ(f.m().GetRowStaffIndex(kEditRow), 0) << "on its first staff";
    EXPECT_EQ(f.barLines(5), (std::vector<int>{2, 2}));
    EXPECT_EQ(f.barLines(4), (std::vector<int>{0, 0})) << "the system the cursor came from is left alone";

    f.at(0, 0);
    // Two insertions and one removal leave one system more than at the start.
    ASSERT_TRUE(RemoveCurrentSystem(f.doc));
    EXPECT_EQ(f.systems(), n + 1);
}

TEST(StructureCommands, TheOnlySystemCannotBeRemoved) {
    Fixture f;
    // Removes the first system again and again until one is left: with three systems the body runs
    // twice. The cursor is placed anew each time because the system it stood on is gone.
    for (int left = f.systems(); left > 1; --left) {
        f.at(0, 0);
        ASSERT_TRUE(f.state(kCmdSystemRemove).enabled) << left;
        ASSERT_TRUE(RemoveCurrentSystem(f.doc)) << left;
    }
    f.at(0, 0);
    EXPECT_FALSE(f.state(kCmdSystemRemove).enabled);
    const std::string before = wholeScore(f.m());
    // The function is called directly, past the disabled command, and must refuse by itself
    // without touching the score.
    EXPECT_FALSE(RemoveCurrentSystem(f.doc));
    EXPECT_EQ(firstDifference(wholeScore(f.m()), before), "");
}

TEST(StructureCommands, StaffBelowThePartsLastStaffAddsAPartStaffAndShiftsEverySystem) {
    Fixture f;
    // Every system starts by showing part staves 0 and 1; the numbers below build on this.
    ASSERT_EQ(f.refs(0), (std::vector<int>{0, 1}));
    const int before = f.partStaves();
    f.at(1, 0);
    // The new staff becomes number 0, so the old 0 and 1 become 1 and 2 in every system. Only
    // system 1 shows the new one: it reads 0, 1, 2 and the others 1, 2.
    ASSERT_TRUE(InsertStaff(f.doc, false));  // above the top staff: a new part staff 0
    EXPECT_EQ(f.partStaves(), before + 1);
    EXPECT_EQ(f.refs(1), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.refs(0), (std::vector<int>{1, 2})) << "other systems show the same staves, renumbered";
    EXPECT_EQ(f.refs(3), (std::vector<int>{1, 2}));

    f.at(3, 1);
    // System 3 shows 1 and 2, and 2 is the part's last staff, so the new one is numbered 3.
    // Nothing lies behind it, hence system 1 keeps 0, 1, 2.
    ASSERT_TRUE(InsertStaff(f.doc, true));  // below the last: a new part staff 3
    EXPECT_EQ(f.partStaves(), before + 2);
    EXPECT_EQ(f.refs(3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f.refs(1), (std::vector<int>{0, 1, 2}));
    f.at(3, 2);
    EXPECT_NE(f.openingClef(), 0) << "the new staff opens with a clef";
}

TEST(StructureCommands, StaffNextToAHiddenPartStaffShowsItAgain) {
    Fixture f;
    f.at(2, 1);
    ASSERT_TRUE(RemoveCurrentStaff(f.doc));  // system 2 now hides part staff 1
    EXPECT_EQ(f.refs(2), (std::vector<int>{0}));
    // Read after the removal, which takes the staff out of one system's layout. The insertion that
    // follows must leave the number as it is.
    const int partStaves = f.partStaves();
    f.at(2, 0);
    // Below staff 0 comes part staff 1, which this system does not show, so the command brings
    // that one back instead of making a third.
    ASSERT_TRUE(InsertStaff(f.doc, true));
    EXPECT_EQ(f.partStaves(), partStaves) << "no new part staff";
    EXPECT_EQ(f.refs(2), (std::vector<int>{0, 1}));
    EXPECT_EQ(f.refs(1), (std::vector<int>{0, 1}));
}

TEST(StructureCommands, EnablingRules) {
    Fixture f;
    f.at(0, 0);
    struct Case {
        int id;
        bool enabled;
    };
    // A new score has one part, so removing a part is the only command of these that is disabled.
    // The systems have two staves and there are several systems, so the others are all allowed.
    for (const Case c : {Case{kCmdPartRemove, false}, Case{kCmdSystemInsertAbove, true}, Case{kCmdSystemInsertBelow, true},
                         Case{kCmdSystemRemove, true}, Case{kCmdStaffInsertAbove, true}, Case{kCmdStaffInsertBelow, true},
                         Case{kCmdStaffRemove, true}})
        EXPECT_EQ(f.state(c.id).enabled, c.enabled) << c.id;
    ASSERT_TRUE(RemoveCurrentStaff(f.doc));
    // With one of the two staves gone, the cursor is put on the one that is left. The command must
    // now be disabled, and the direct call must refuse as well.
    f.at(0, 0);
    EXPECT_FALSE(f.state(kCmdStaffRemove).enabled) << "the only staff of a system stays";
    EXPECT_FALSE(RemoveCurrentStaff(f.doc));
}

TEST(StructureCommands, RemovePartAsksAndKeepsTheOnlyPart) {
    Fixture f;
    const std::string before = wholeScore(f.m());
    // The answer is Yes, so the refusal below comes from the rule about the only part and not from
    // the user. The question is still shown once.
    f.services.boxes.answers = {platform::kIdYes};
    EXPECT_FALSE(RemoveCurrentPart(f.doc)) << "the only score part stays";
    ASSERT_EQ(f.services.boxes.shown.size(), 1u);
    EXPECT_EQ(f.services.boxes.shown[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(wholeScore(f.m()), before);

    // A second score part, made in a bracket as part insertion does.
    model::ScoreEngine e(f.doc.scoreHeader(), nullptr);
    // The part, its page and its system are all made between BeginScoreEdit and EndScoreEdit.
    ASSERT_TRUE(f.doc.BeginScoreEdit(&e));
    // A part is selected from the score part level, and the new block goes in at index 1, behind
    // the first. It is then given a page and a system.
    e.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    ASSERT_TRUE(e.SelectRowPart(kEditRow, 0));
    ASSERT_TRUE(e.InsertPartBlock(1, "Second", "2"));
    ASSERT_TRUE(store::InsertPage(*e.GetContext(), 0));
    ASSERT_TRUE(e.InsertSystemBlock(0, nullptr));
    ASSERT_TRUE(f.doc.EndScoreEdit(&e, 0, nullptr));
    ASSERT_EQ(store::ScorePartCount(f.ctx(), kWalkRow), 2);
    EXPECT_TRUE(f.state(kCmdPartRemove).enabled);

    f.services.boxes.answers = {platform::kIdNo};
    EXPECT_FALSE(RemoveCurrentPart(f.doc));
    EXPECT_EQ(store::ScorePartCount(f.ctx(), kWalkRow), 2) << "No keeps it";
    // The state with both parts, taken after the refused removal and before the accepted one, is
    // what the undo must restore.
    const std::string two = wholeScore(f.m());
    f.services.boxes.answers = {platform::kIdYes};
    EXPECT_TRUE(RemoveCurrentPart(f.doc));
    EXPECT_EQ(store::ScorePartCount(f.ctx(), kWalkRow), 1);
    f.doc.OnEditUndo();
    EXPECT_EQ(firstDifference(wholeScore(f.m()), two), "");
}

}  // namespace
}  // namespace document

namespace document {
namespace {

// A score part inserted below or above the current one from the New Document settings its dialog
// gives, one undo step; without the dialog the command is disabled.
TEST(StructureCommands, InsertPartFromTheDialogsSettings) {
    // Stands in for the dialog: it offers just the two insert commands and answers with settings a
    // test can recognise afterwards.
    struct Dialogs : DocumentDialogs {
        bool provides(int command) const override { return command == dialog_cmd::kInsertPartBelow || command == dialog_cmd::kInsertPartAbove; }
        bool askInsertPart(CEMFDoc&, model::NewScoreSettings& s, bool&, bool) override {
            // Fills in the default settings first; the lines below then change only what the test
            // checks.
            NullScoreDocumentHooks().AskNewScoreSettings(s);
            s.systemCount = 2;
            s.partName = "Violin";
            // A landscape page: width and height exchanged.
            const store::PageFormatRef f(s.pageFormat.data());
            // Both values are read before either is written, since f writes straight into the
            // settings. Word 6 takes the old height and word 7 the old width.
            const std::int16_t width = f.pageWidth(), height = f.pageHeight();
            f.setWord(6, height);
            f.setWord(7, width);
            // Copied after the exchange, so the test compares the new part with the format the
            // dialog actually handed over.
            format = s.pageFormat;
            return true;
        }
        std::array<std::uint8_t, store::PageFormatRef::kSize> format{};
    } dialogs;
    for (const bool above : {false, true}) {
        SCOPED_TRACE(above ? "above" : "below");
        Fixture f;
        const int id = above ? dialog_cmd::kInsertPartAbove : dialog_cmd::kInsertPartBelow;
        // Must come before the dialogs are installed, as it checks the state without them. The
        // guard is declared after the fixture and so ends before it.
        EXPECT_FALSE(f.state(id).enabled) << "no dialog, no command";
        test::ScopedHooks dialogsGuard(installDocumentDialogs, &dialogs);
        EXPECT_TRUE(f.state(id).enabled);
        const std::string before = wholeScore(f.m());
        ASSERT_TRUE(f.doc.onCommand(id));
        EXPECT_EQ(store::ScorePartCount(f.ctx(), kWalkRow), 2);
        f.m().ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
        // Inserted above, the new part takes index 0 and pushes the old one to 1; inserted below,
        // it is number 1 itself.
        ASSERT_TRUE(f.m().SelectRowPart(kWalkRow, above ? 0 : 1));
        EXPECT_STREQ(store::CurrentScorePartBlock(f.ctx(), kWalkRow).longName(), "Violin");
        const store::PageFormatRef partFormat = store::CurrentScorePartBlock(f.ctx(), kWalkRow).pageFormat();
        EXPECT_EQ(std::memcmp(partFormat.data(), dialogs.format.data(), dialogs.format.size()), 0)
            << "the new part takes the dialog's page";
        EXPECT_EQ(f.m().GetRowPartIndex(kEditRow), above ? 0 : 1);
        // The dialog asked for two systems, so the last one has index 1.
        EXPECT_EQ(f.m().GetRowSystemIndex(kEditRow), 1) << "the cursor on the last system of the first page";
        EXPECT_EQ(f.m().GetRowStaffIndex(kEditRow), f.m().GetRowStaffCount(kEditRow) - 1) << "and on its last staff";
        EXPECT_TRUE(f.state(kCmdPartRemove).enabled);
        f.doc.OnEditUndo();
        EXPECT_EQ(firstDifference(wholeScore(f.m()), before), "");
    }
}

// A part inserted next to another opens as its neighbour does: every system of it with the clefs
// of its system type, the neighbour's key and time in every staff and a bar line at both ends;
// one undo step. Without the dialog's clef option its staves stay without clefs.
TEST(StructureCommands, AnInsertedPartOpensWithItsNeighboursSignatures) {
    struct Dialogs : DocumentDialogs {
        bool provides(int) const override { return true; }
        bool askInsertPart(CEMFDoc&, model::NewScoreSettings& s, bool& insertClefs, bool) override {
            NullScoreDocumentHooks().AskNewScoreSettings(s);
            s.systemCount = 2;
            // The offset read back from the score is 1.0 for this 2, as the check on the first
            // system below expects.
            s.firstSystemIndent = 2;  // one inch
            // The choice goes back through the reference. The loop changes the clefs member of the
            // installed object, so one guard serves all four passes.
            insertClefs = clefs;
            return true;
        }
        bool clefs = true;
    } dialogs;
    test::ScopedHooks dialogsGuard(installDocumentDialogs, &dialogs);
    for (const bool above : {false, true})
        for (const bool clefs : {true, false}) {
            SCOPED_TRACE(std::string(above ? "above" : "below") + (clefs ? ", clefs" : ", no clefs"));
            dialogs.clefs = clefs;
            Fixture f;
            // The score's part opens with its clefs, G major and 3/4.
            f.m().ReleaseCursorToLevel(kEditRow, store::kLevelScore);
            ASSERT_TRUE(f.m().SelectRowPart(kEditRow, 0));
            // Applies to the part under the edit row, which is why part 0 is selected first.
            model::SetStartClefsEverySystem(f.m(), 1);
            f.at(0, 0);
            const model::StaffMetrics sm = model::ComputeStaffMetrics(f.m(), kEditRow, nullptr);
            // The key signature is placed three line spacings from the left edge and the time
            // signature six, so the time follows the key. The values 16, 1 and 3, 4 are looked for
            // again in the new part's records.
            ASSERT_GE(store::InsertKeySignatureAllStaves(f.ctx(), {sm.left + 3 * sm.lineSpacing, sm.top}, 16, 1), 0);
            ASSERT_GE(store::InsertTimeSignatureAllStaves(f.ctx(), {sm.left + 6 * sm.lineSpacing, sm.top}, 3, 4, 0), 0);
            // Returns -9.0 when the part has no first page or system, a value that fails the
            // comparison with the indent of 1.0.
            const auto firstSystemOffset = [&f](int part) {
                f.m().ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
                if (!f.m().SelectRowPart(kWalkRow, part) || !f.m().SelectRowPage(kWalkRow, 0) ||
                    !f.m().SelectRowSystem(kWalkRow, 0))
                    return -9.0;
                return f.m().GetSystemLeftOffset(kWalkRow);
            };
            // Taken while the neighbour is still part 0. After an insertion above it is part 1, so
            // the later check asks for 1 - inserted.
            const double neighbourOffset = firstSystemOffset(0);
            const std::string before = wholeScore(f.m());

            ASSERT_TRUE(f.doc.onCommand(above ? dialog_cmd::kInsertPartAbove : dialog_cmd::kInsertPartBelow));
            const int inserted = above ? 0 : 1;
            EXPECT_NEAR(firstSystemOffset(inserted), 1.0, 0.01) << "the new part's first system takes the indent";
            EXPECT_NEAR(firstSystemOffset(1 - inserted), neighbourOffset, 0.001) << "the neighbour keeps its own";
            EXPECT_EQ(f.m().GetRowPartIndex(kEditRow), inserted) << "the cursor stands in the new part";
            f.m().ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
            ASSERT_TRUE(f.m().SelectRowPart(kWalkRow, inserted));
            ASSERT_EQ(f.m().SelectRowPage(kWalkRow, 0), store::kLevelPage);
            const int systems = f.m().GetRowSystemCount(kWalkRow);
            EXPECT_EQ(systems, 2);
            for (int sys = 0; sys < systems; ++sys) {
                // From here each level is selected and checked in turn, and released again at the
                // end of its loop so that the next staff or system can be chosen.
                ASSERT_EQ(f.m().SelectRowSystem(kWalkRow, sys), store::kLevelSystem);
                platform::Rect system;
                f.m().GetSystemRect(kWalkRow, &system);
                for (int staff = 0; staff < 2; ++staff) {
                    SCOPED_TRACE("system " + std::to_string(sys) + " staff " + std::to_string(staff));
                    ASSERT_EQ(f.m().SelectRowStaff(kWalkRow, staff), store::kLevelStaff);
                    const std::string d = store::dumpStaff(f.m().GetRowStaffBlock(kWalkRow));
                    // Counts a tag in the text dump of the staff, starting each search one
                    // character after the last match.
                    const auto count = [&d](const char* tag) {
                        int n = 0;
                        for (std::size_t at = d.find(tag); at != std::string::npos; at = d.find(tag, at + 1)) ++n;
                        return n;
                    };
                    // With clefs, the first staff opens with code 1 and the second with 2, in both
                    // systems. Without them the code is 0, while the two bar lines checked next
                    // are expected either way.
                    EXPECT_EQ(store::OpeningClefCode(f.ctx(), kWalkRow), clefs ? (staff == 0 ? 1 : 2) : 0) << d;
                    EXPECT_EQ(count("barl"), 2) << d;
                    platform::Rect staffRect;
                    f.m().GetStaffRect(kWalkRow, &staffRect);
                    EXPECT_EQ(staffRect.left, system.left) << "the staves move with their system";
                    // Key and time are looked at only in the first system, and only in the passes
                    // with clefs.
                    if (clefs && sys == 0) {
                        // One sharp and three-four, not the common time a part without one gets.
                        EXPECT_EQ(count("kysg"), 1) << d;
                        EXPECT_EQ(count("tmsg"), 1) << d;
                        const store::StaffBlockRef b = f.m().GetRowStaffBlock(kWalkRow);
                        // The counts alone would also accept another key or time, so the records
                        // are walked by their length byte and the values compared: 16, 1 at bytes
                        // 20 and 21 of the key, 3, 4 at bytes 18 and 19 of the time.
                        for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4]) {
                            const std::uint8_t* r = b.record(off);
                            if (store::loadTag(r) == store::tagWord("kysg")) {
                                EXPECT_EQ(std::pair(int(r[20]), int(r[21])), std::pair(16, 1)) << d;
                            } else if (store::loadTag(r) == store::tagWord("tmsg")) {
                                EXPECT_EQ(std::pair(int(r[18]), int(r[19])), std::pair(3, 4)) << d;
                            }
                        }
                    }
                    f.m().ReleaseCursorToLevel(kWalkRow, store::kLevelSystem);
                }
                f.m().ReleaseCursorToLevel(kWalkRow, store::kLevelPage);
            }
            // A single undo must take back the part with its systems, clefs, signatures and bar
            // lines; anything recorded as a second step would remain and show up as a difference.
            f.doc.OnEditUndo();
            EXPECT_EQ(firstDifference(wholeScore(f.m()), before), "");
        }
}

}  // namespace
}  // namespace document
