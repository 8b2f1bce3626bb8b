/*
 * Builds small scores in memory and checks how an engine edits them, moves through them and
 * measures them. The engine keeps several cursor rows per document, and a row is walked down from
 * score part to page, system and staff before an edit or a getter can use it. Positions also
 * travel as one 32-bit word with a byte per level, which several searches take and return. The
 * store below holds one current score shared by the whole process, so tests with two documents
 * switch it on purpose. Hooks count what the engine tells its tempo buffer and controller pane,
 * and they must be installed before the document is created.
 */
#include "model/score_engine.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/cursor_guards.h"
#include "store/score_versions.h"
#include "store/structure_edits.h"
#include "support/scoped_hooks.h"

namespace model {
namespace {

using testing::buildScore;
using testing::Document;
using testing::newScoreSettings;
using testing::selectStaff;

// Every engine call makes its own score current first: another document's score made current in
// between (as a search over the open documents does) must not redirect it.
TEST(ScoreEngine, EachDocumentsEngineWorksOnItsOwnScore) {
    Document a, b;
    buildScore(a, newScoreSettings(1, 2, 2));
    buildScore(b, newScoreSettings(0, 3, 1));

    // With b current, an insert that trusted the shared state would change b. The part counts
    // below and the header afterwards show that a switched to its own score first.
    store::SetCurrentScoreHeader(b.header);
    EXPECT_EQ(a.model->InsertPartBlock(1, "Second", "2nd"), 1);
    EXPECT_EQ(store::GetCurrentScoreHeader(), a.header);
    EXPECT_EQ(a.ctx->scorePartCount, 2);
    EXPECT_EQ(b.ctx->scorePartCount, 1);

    store::SetCurrentScoreHeader(b.header);
    EXPECT_EQ(a.model->SelectRowPart(3, 0), store::kLevelScorePart);
    EXPECT_EQ(a.model->SelectRowPage(3, 0), store::kLevelPage);
    EXPECT_EQ(a.model->GetRowSystemCount(3), 2);
    // Rows belong to their document: the selections on a did not move row 3 of b, so b answers -1.
    // The next line shows that even this getter made b current.
    EXPECT_EQ(b.model->GetRowSystemCount(3), -1);
    EXPECT_EQ(store::GetCurrentScoreHeader(), b.header);
    // Reading titles and names leaves the current score alone.
    store::SetCurrentScoreHeader(a.header);
    EXPECT_EQ(b.model->GetTitle(), "Title");
    EXPECT_EQ(store::GetCurrentScoreHeader(), a.header);
}

// A command builds an engine without context, attaches the working copy and edits only the copy.
TEST(ScoreEngine, AStackEngineEditsOnlyTheWorkingCopy) {
    Document d;
    buildScore(d, newScoreSettings(0, 1, 1));
    store::ScoreContext* working = store::CreateWorkingContext(d.header);
    ASSERT_NE(working, nullptr);
    // The copy has to be filled before the engine is attached, because the edit below starts from
    // the score part found in it.
    ASSERT_EQ(store::CopyCurrentToWorking(d.header), 1);

    ScoreEngine edit(d.header, nullptr);
    EXPECT_EQ(edit.GetContext(), nullptr);
    // Without a context there is nothing to edit, and the insert answers 0 instead of failing
    // harder.
    EXPECT_EQ(edit.InsertPartBlock(0, nullptr, nullptr), 0);
    edit.AttachScoreContext(working);
    ASSERT_EQ(edit.SelectRowPart(0, 0), store::kLevelScorePart);
    EXPECT_EQ(edit.InsertPartBlock(1, "Added", nullptr), 1);
    EXPECT_EQ(working->scorePartCount, 2);
    EXPECT_EQ(d.ctx->scorePartCount, 1);
    store::FreeWorkingContext(d.header);
}

// Hands out buffers and panes that count into the integers of this object through references, so
// it must outlive the engines created while it is installed. Set withBuffer and editMode before
// creating a document, since the engine asks for them during construction.
class CountingHooks : public NullModelHooks {
public:
    struct Buffer : TempoBuffer {
        explicit Buffer(int& attaches) : m_attaches(attaches) {}
        // An attach without saving adds 100, so it cannot pass for a saving one: a total of 101
        // would mean one of each.
        void AttachToScore(ScoreEngine*, bool save) override { m_attaches += save ? 1 : 100; }
        int& m_attaches;
    };
    struct Pane : NullControllerPane {
        explicit Pane(int& commits) : m_commits(commits) {}
        // The comma expression counts the commit and then returns 0, whatever the count is.
        int CommitEdits() override { return ++m_commits, 0; }
        int& m_commits;
    };
    std::unique_ptr<TempoBuffer> CreateTempoBuffer(ScoreEngine&) override {
        return withBuffer ? std::make_unique<Buffer>(attaches) : nullptr;
    }
    std::unique_ptr<ControllerPane> CreateControllerPane() override { return std::make_unique<Pane>(commits); }
    std::uint32_t EditModeWord() override { return editMode; }

    bool withBuffer = true;
    std::uint32_t editMode = 0;
    int attaches = 0;
    int commits = 0;
};

TEST(ScoreEngine, StructureEditsKeepTheControllersInStep) {
    CountingHooks hooks;
    // Declared after hooks and therefore destroyed before it, so the guard never outlives the
    // object it points to.
    test::ScopedHooks scoped(installModelHooks, &hooks);
    {
        // The inner block ends the document while hooks can still be read, which lets the last
        // check see the commit made by the engine's destructor.
        Document d;
        buildScore(d, newScoreSettings(1, 1, 2));
        // Building the score may already have attached or committed, so counting starts here.
        hooks.attaches = hooks.commits = 0;
        ASSERT_EQ(d.model->SelectRowPart(0, 0), store::kLevelScorePart);
        EXPECT_EQ(d.model->InsertPartBlock(1, nullptr, nullptr), 1);
        EXPECT_EQ(hooks.attaches, 1);  // rebound, with pending edits saved first
        EXPECT_EQ(hooks.commits, 1);
        // A refused edit leaves them alone: the last score part cannot be deleted twice over.
        EXPECT_EQ(d.model->RemoveScorePart(), 1);
        EXPECT_EQ(d.model->RemoveScorePart(), 0);
        // One attach for the insert and one for the removal that succeeded; the refused removal
        // added none.
        EXPECT_EQ(hooks.attaches, 2);
        EXPECT_EQ(hooks.commits, 2);
    }
    EXPECT_EQ(hooks.commits, 3);  // the engine commits once more when it ends
}

TEST(ScoreEngine, ConstructionSetsTheDocumentsDefaults) {
    CountingHooks hooks;
    hooks.withBuffer = false;
    hooks.editMode = 0x8000;
    test::ScopedHooks scoped(installModelHooks, &hooks);
    Document d;
    const ScoreModel& m = *d.model;
    EXPECT_EQ(m.m_pTempoBuffer, nullptr);
    EXPECT_EQ(m.m_bEditShape, 1);
    EXPECT_EQ(m.m_nVoice, 1);
    EXPECT_EQ(m.m_wNextLineId, 1);
    EXPECT_EQ(m.m_nPart, 0u);
    EXPECT_EQ(m.m_ErrorPos.word, 1);
    EXPECT_EQ(m.m_ErrorPos.show, 0);
    EXPECT_EQ(m.m_DragState.draggedRecord, -1);
    EXPECT_EQ(m.m_TextStyles.GetSize(), kDefaultStyleCount);
    d.model->SetDrawOrigin(12, 34);
    // The pane made by the hooks derives from NullControllerPane, so the cast succeeds and shows
    // that the engine bound itself to the pane and passed the draw origin on.
    const auto* pane = dynamic_cast<const NullControllerPane*>(m.m_Pane.get());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->engine(), d.model.get());
    EXPECT_EQ(pane->originX(), 12);
    EXPECT_EQ(pane->originY(), 34);
}

TEST(ScoreEngine, GettersAnswerMinusOneAboveTheirLevel) {
    Document d;
    buildScore(d, newScoreSettings(0, 1, 1));
    ScoreModel& m = *d.model;
    // Row 2 now stands on the score alone, with no part, page or staff below it. Index and count
    // getters answer -1, the layout tests false and the records are null.
    ASSERT_EQ(m.ReleaseCursorToLevel(2, store::kLevelScore), store::kLevelScore);
    EXPECT_EQ(m.GetRowPartIndex(2), -1);
    EXPECT_EQ(m.GetRowStaffIndex(2), -1);
    EXPECT_EQ(m.GetRowPageCount(2), -1);
    EXPECT_FALSE(m.GetRowStaffLayout(2));
    EXPECT_EQ(m.GetRowRecords(2), nullptr);
    // 100 is not one of the level values, so the call answers 0 rather than a level.
    EXPECT_EQ(m.ReleaseCursorToLevel(2, 100), 0);
}

TEST(ScorePositionMark, PutsTheRowBackOnlyWhenAsked) {
    Document d;
    buildScore(d, newScoreSettings(1, 2, 2));
    ScoreModel& m = *d.model;
    // The numbers after the row are page, system and staff, counted from 0: here page 0, system 1,
    // staff 1.
    selectStaff(m, 1, 0, 1, 1);
    {
        // The mark acts when its block ends: with true it returns row 1 to system 1, staff 1,
        // while with false further down the row stays where the block left it.
        ScorePositionMark mark(&m, 1, true);
        selectStaff(m, 1, 0, 0, 0);
    }
    EXPECT_EQ(m.GetRowSystemIndex(1), 1);
    EXPECT_EQ(m.GetRowStaffIndex(1), 1);
    {
        ScorePositionMark mark(&m, 1, false);
        selectStaff(m, 1, 0, 0, 0);
    }
    EXPECT_EQ(m.GetRowSystemIndex(1), 0);
}

// Row 0 falls back to the first staff when its staff was taken out meanwhile; the other rows stop
// where their lost element was.
TEST(CursorRowsGuard, RestoresRowsAndFallsBackOnRowZeroOnly) {
    Document d;
    buildScore(d, newScoreSettings(1, 1, 3));
    ScoreModel& m = *d.model;
    selectStaff(m, 0, 0, 0, 2);
    selectStaff(m, 2, 0, 0, 2);
    selectStaff(m, 3, 0, 0, 1);
    {
        // The guard notes the rows here and puts them back at the end of the block, so moves made
        // in between do not last.
        CursorRowsGuard guard(&m);
        selectStaff(m, 3, 0, 0, 0);
        selectStaff(m, 0, 0, 0, 2);
        // One of three staves goes, so index 2, noted for rows 0 and 2, no longer exists. Index 1,
        // noted for row 3, still does.
        ASSERT_EQ(store::RemoveStaffFromSystem(*d.ctx), 1);
    }
    EXPECT_EQ(m.GetRowStaffIndex(0), 0);
    EXPECT_EQ(m.GetRowStaffIndex(2), -1);
    EXPECT_EQ(m.GetRowSystemIndex(2), 0);
    EXPECT_EQ(m.GetRowStaffIndex(3), 1);
}

TEST(PackedPosition, PacksTheLowBytesOfTheIndexes) {
    Document d;
    store::ScoreCursor& r = d.ctx->rows[3];
    // The indexes are written straight into the row without building a score, so packing does not
    // depend on the elements existing.
    r.scorePartIndex = 2;
    r.pageIndex = 3;
    r.systemIndex = 4;
    r.staffIndex = 5;
    EXPECT_EQ(d.model->GetPackedCursorPosition(3), 0x02030405u);
    // The key is the packed position with the row number in the top two bits: 3 << 30 is
    // 0xC0000000, and for row 1 below 1 << 30 is 0x40000000.
    EXPECT_EQ(d.model->GetControllerKey(3), 0xC2030405u);
    d.ctx->rows[1] = r;
    EXPECT_EQ(d.model->GetControllerKey(1), 0x42030405u);
    int part = 0, page = 0, system = 0, staff = 0;
    EXPECT_EQ(d.model->UnpackCursorPosition(&part, &page, &system, &staff, 0x02030405u, -1), 1);
    // The extra parentheses keep the commas inside the arrays from being read as separators of
    // macro arguments.
    EXPECT_EQ((std::array<int, 4>{part, page, system, staff}), (std::array<int, 4>{2, 3, 4, 5}));
}

TEST(PackedPosition, ComparesAndMovesRowsLevelByLevel) {
    Document d;
    buildScore(d, newScoreSettings(1, 2, 2), 2);
    ScoreModel& m = *d.model;
    selectStaff(m, 1, 0, 1, 0);
    const std::uint32_t here = m.GetPackedCursorPosition(1);
    EXPECT_EQ(m.ComparePackedPosition(1, here), 0);
    // The answer adds up the level of the first difference and those below it: staff 256, system
    // 128, page 64. Another system thus gives 128 + 256 = 384, another page 448, and another score
    // part 0x8000 alone.
    EXPECT_EQ(m.ComparePackedPosition(1, here + 1), 256);          // another staff
    EXPECT_EQ(m.ComparePackedPosition(1, here - 0x100), 384);      // another system
    EXPECT_EQ(m.ComparePackedPosition(1, here + 0x10000), 448);    // another page
    EXPECT_EQ(m.ComparePackedPosition(1, here + 0x1000000), 0x8000);  // another score part

    EXPECT_EQ(m.MoveCursorToPackedPosition(1, here), 0);
    // The row goes from system 1, staff 0 of page 0 to system 0, staff 1 of page 1; the page
    // changed, so all three levels are reported.
    EXPECT_EQ(m.MoveCursorToPackedPosition(1, 0x00010001u), 64 + 128 + 256);
    EXPECT_EQ(m.GetPackedCursorPosition(1), 0x00010001u);
    // When moving, 0x8000 means that the target could not be reached, so callers must test for it
    // before reading the answer as level bits.
    EXPECT_EQ(m.MoveCursorToPackedPosition(1, 0x00010005u), 0x8000);  // no staff 5
    EXPECT_EQ(m.MoveCursorToPackedPosition(1, 0x01000000u), 0x8000);
}

TEST(PackedPosition, FindsTheStaffOfTheNeighbouringSystemAcrossPages) {
    Document d;
    NewScoreSettings s = newScoreSettings(1, 2, 2);
    buildScore(d, s, 2);
    ScoreModel& m = *d.model;
    selectStaff(m, 3, 1, 0, 1);
    std::uint32_t found = 0;
    // From the first system of page 2 back to the last one of page 1.
    EXPECT_EQ(m.FindStaffInPreviousSystem(0x00010001u, &found, false, -1), 1);
    EXPECT_EQ(found, 0x00000101u);
    EXPECT_EQ(m.GetPackedCursorPosition(3), 0x00010001u);  // row 3 back where it started
    // The first system of the score has none before it, so the search answers 0 and does not wrap
    // around.
    EXPECT_EQ(m.FindStaffInPreviousSystem(0x00000001u, &found, true, -1), 0);
    EXPECT_EQ(m.FindStaffInNextSystem(0x00000101u, &found, true, -1), 1);
    EXPECT_EQ(found, 0x00010001u);
    EXPECT_EQ(m.FindStaffInNextSystem(0x00010101u, &found, true, -1), 0);
    // With true row 3 is not put back: after the failed search it stands on the position that was
    // asked about.
    EXPECT_EQ(m.GetPackedCursorPosition(3), 0x00010101u);
    // With a given row the row stays on the staff found.
    EXPECT_EQ(m.FindStaffInNextSystem(0x00000000u, &found, false, 2), 1);
    EXPECT_EQ(m.GetPackedCursorPosition(2), 0x00000100u);
}

TEST(ScoreEngine, MeasureNumbersFollowTheFirstMeasureOffset) {
    Document d;
    d.ctx->firstMeasureOffset = -1;
    // The offset is added for display, 1 + (-1) = 0, and taken off again on the way back, 0 - (-1)
    // = 1. An engine without a context returns the number unchanged.
    EXPECT_EQ(d.model->ToDisplayMeasureNumber(1), 0);
    EXPECT_EQ(d.model->FromDisplayMeasureNumber(0), 1);
    ScoreEngine unbound(d.header, nullptr);
    EXPECT_EQ(unbound.ToDisplayMeasureNumber(1), 1);
}

TEST(ScoreEngine, CopiesAndComparesRowPositions) {
    Document d;
    buildScore(d, newScoreSettings(1, 3, 2));
    ScoreModel& m = *d.model;
    selectStaff(m, 0, 0, 2, 1);
    selectStaff(m, 3, 0, 0, 0);
    EXPECT_EQ(m.CompareCursorPositions(0, 3, store::kLevelPage), 0);
    // The rows differ in system (2 against 0) and in staff (1 against 0); the answer matches the
    // system difference, the higher level. Down to the page they agree, hence 0 above.
    EXPECT_EQ(m.CompareCursorPositions(0, 3, store::kLevelStaff), 2);
    EXPECT_EQ(m.CompareCursorPositions(0, 3, store::kLevelScore), 0);
    EXPECT_EQ(m.CopyCursorPosition(3, 0, store::kLevelSystem), store::kLevelSystem);
    // The target row comes first, so row 3 takes system 2 from row 0. The copy stops at the
    // system, so the mask leaves the staff byte out of the check.
    EXPECT_EQ(m.GetPackedCursorPosition(3) & 0xFFFFFF00u, 0x00000200u);
    EXPECT_EQ(m.CompareCursorPositions(0, 3, store::kLevelSystem), 0);
    EXPECT_EQ(ScoreEngine::FindLevelIndex(128), 3);
    EXPECT_EQ(ScoreEngine::FindLevelIndex(100), -1);
    EXPECT_EQ(ScoreEngine::GetLevelByIndex(4), 256);
}

TEST(ScoreEngine, TheRoomOfAStaffReachesItsNeighbours) {
    Document d;
    buildScore(d, newScoreSettings(1, 2, 2));
    ScoreModel& m = *d.model;
    platform::Rect staff, room, above, below, system;
    selectStaff(m, 1, 0, 0, 0);
    ASSERT_EQ(m.GetStaffVerticalRoom(1, staff, room), 1);
    EXPECT_EQ(room.top, 0);
    selectStaff(m, 1, 0, 0, 1);
    m.GetStaffRect(1, &below);
    selectStaff(m, 1, 0, 0, 0);
    // The room of the upper staff ends where the staff below begins; at the top of the page it
    // starts at 0.
    EXPECT_EQ(room.bottom, below.top);
    EXPECT_EQ(room.right, testing::kPageWidth);

    selectStaff(m, 1, 0, 1, 0);
    m.GetSystemRect(1, &system);
    ASSERT_EQ(m.GetStaffVerticalRoom(1, staff, room), 1);
    selectStaff(m, 1, 0, 0, 1);
    m.GetSystemRect(1, &above);
    // The first staff of a later system is bounded by the bottom of the system above, not by the
    // page edge.
    EXPECT_EQ(room.top, above.bottom);
    selectStaff(m, 1, 0, 1, 1);
    ASSERT_EQ(m.GetStaffVerticalRoom(1, staff, room), 1);
    EXPECT_EQ(room.bottom, testing::kPageHeight - 1);
    // Measuring looks at neighbouring staves and systems, yet the row must still stand on its own
    // staff afterwards.
    EXPECT_EQ(m.GetRowStaffIndex(1), 1);
}

// On a score made from page images the systems after a removed one keep their places.
TEST(ScoreEngine, ARemovedSystemLeavesItsSpaceOnAPageImage) {
    Document d;
    buildScore(d, newScoreSettings(1, 3, 2));
    ScoreModel& m = *d.model;
    selectStaff(m, 0, 0, 1, 0);
    EXPECT_EQ(m.KeepSpaceOfRemovedSystem(0), 1);  // no page image: nothing to keep
    m.GetRowPageBlock(0).setImagePath("/scans/page1.tif");
    // The height is read while row 0 still stands on the system, since it is the amount that the
    // system above has to take over.
    const int height = m.GetRowStaffLayout(0).GetTotalHeight(m.GetStaffSizeTable(), false);
    selectStaff(m, 3, 0, 0, 1);
    const int before = m.GetRowStaffLayout(3).entry(1).distance();
    EXPECT_EQ(m.KeepSpaceOfRemovedSystem(0), 0);
    // Staff 1 is the last staff of the system above; its distance grows by the full height, so
    // what follows stays in place once the system is gone.
    EXPECT_EQ(m.GetRowStaffLayout(3).entry(1).distance(), before + height);
    // The call only reserves the space: row 0 still stands on system 1, and the removal itself is
    // a separate step.
    EXPECT_EQ(m.GetRowSystemIndex(0), 1);
    EXPECT_EQ(m.KeepSpaceOfRemovedSystem(4), 2);
}

}  // namespace
}  // namespace model
