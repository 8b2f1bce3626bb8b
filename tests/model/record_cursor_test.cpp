/*
 * Exercises the record cursor over a staff's byte stream of variable-length records framed by
 * 'sbeg' and 'send', then the controller band heights and a rectangle helper. The cursor tests
 * insert records through the fixture, which gives back byte offsets, and then walk, search, edit
 * or delete with a cursor bound to a row of the model. An offset of -1 stands for no record, both
 * as a start position and as a failed search. Several tests write into the record bytes directly
 * to set up states the cursor must cope with. The band tests are plain calculations, except one
 * that changes the program settings and puts them back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cursor_fixture.h"
#include "model/cursor_guards.h"
#include "model/draw/draw_settings.h"
#include "model/record_cursor.h"
#include "model/sign_cursors.h"
#include "model/tag_cursors.h"
#include "platform/app_settings.h"
#include "platform/memory_blocks.h"
#include "store/record_view.h"
#include "store/score_cursor.h"

namespace model {
namespace {

using store::tagWord;
using testing::CursorTest;
using testing::selectStaff;

// An argument of 0 accepts a record of whatever kind, so the first search from -1 lands on 'sbeg'
// at offset 0. Stepping past 'send' drops the cursor back to -1 instead of leaving it on the last
// record.
TEST_F(CursorTest, WalkGoesFromSbegToSendAndThenEnds) {
    CRecordCursor c(&model(), 0, -1);
    EXPECT_EQ(c.FindNext(0), 0);
    const int send = block().sendOffset();
    EXPECT_EQ(c.FindNext(tagWord("send")), send);
    EXPECT_EQ(c.FindNext(0), -1);
    EXPECT_EQ(c.GetOffset(), -1);
    // From no record the walk starts again.
    EXPECT_EQ(c.Next(), 0);
}

// Three ways to have no staff block: no model, a row number the cursor refuses to bind, and a
// valid row that stands too high in the score. They answer with null or -1.
TEST_F(CursorTest, UnboundAndMisboundCursorsReachNothing) {
    CRecordCursor unbound;
    EXPECT_EQ(unbound.GetData(), nullptr);
    EXPECT_EQ(unbound.Next(), -1);
    CRecordCursor badRow(&model(), 4, 0);
    EXPECT_FALSE(badRow.IsBound());
    EXPECT_EQ(badRow.GetData(), nullptr);
    // Row 1 stands at score level: no staff block.
    CRecordCursor above(&model(), 1, 0);
    EXPECT_EQ(above.GetData(), nullptr);
    EXPECT_EQ(above.SetHidden(1), -1);
    // RectToBlock reports 0 on failure and must leave its argument as it was, so the rectangle is
    // given four different values to make a partial change visible.
    platform::Rect r{1, 2, 3, 4};
    EXPECT_EQ(above.RectToBlock(&r), 0);
    EXPECT_EQ(r, (platform::Rect{1, 2, 3, 4}));
}

TEST_F(CursorTest, FindAtHoldsBothEdgesWhileFindNearIsHalfOpen) {
    const int offset = insert("clef", 18, {200, 10, 240, 50});
    ASSERT_GT(offset, 0);
    struct Case {
        const char* what;
        int x, y;
        bool at, near;
    };
    // The box spans x 200 to 240 and y 10 to 50. FindAt counts 240 and 50 as inside, while
    // FindNear without inflation stops just before them, so the two differ only on the right and
    // bottom edges.
    const Case cases[] = {
        {"inside", 220, 30, true, true},         {"left top corner", 200, 10, true, true},
        {"right edge", 240, 30, true, false},    {"bottom edge", 220, 50, true, false},
        {"left of the box", 199, 30, false, false}, {"below the box", 220, 51, false, false},
    };
    CRecordCursor c(&model(), 0, -1);
    for (const Case& k : cases) {
        EXPECT_EQ(c.FindAt(k.x, k.y, 0) == offset, k.at) << k.what;
        EXPECT_EQ(c.FindNear(k.x, k.y, 0, 0, 0) == offset, k.near) << k.what;
    }
    // Inflated, the near search reaches a point beside the box, in block or in page coordinates.
    EXPECT_EQ(c.FindNear(243, 30, tagWord("clef"), 4, 0), offset);
    // x 243 lies 3 beyond the right edge at 240. Inflating by 4 reaches it, while inflating by 2
    // on the next line does not.
    EXPECT_EQ(c.FindNearAt(pagePoint(243, 30), tagWord("clef"), 4, 0), offset);
    EXPECT_EQ(c.FindNearAt(pagePoint(243, 30), tagWord("clef"), 2, 0), -1);
    EXPECT_EQ(c.FindAt(220, 30, tagWord("dyns")), -1);
    EXPECT_EQ(c.GetOffset(), -1);
}

// The end record gets a box of 290..310 by 0..40, which contains the point 300, 20. The search
// must still pass over it, even when its own tag is asked for, because those bytes mean something
// else in such a record.
TEST_F(CursorTest, FindAtNeverAnswersGroupOrEndRecords) {
    const int end = insert("cre^", 20, {300, 0, 300, 0});
    ASSERT_GT(end, 0);
    // Bytes 8..15 of an end record read as a box would hold the point.
    CRecordCursor c(&model(), 0, end);
    std::uint8_t* p = c.GetData();
    store::storeShortRect(p + 8, {290, 0, 310, 40});
    EXPECT_EQ(c.FindAt(300, 20, 0), -1);
    EXPECT_EQ(c.FindAt(300, 20, tagWord("cre^")), -1);
    EXPECT_EQ(c.FindAt(0, 0, 0) == 0, false) << "sbeg is never a candidate";
}

// Left equals right and top equals bottom, so the insertion makes up a box reaching a quarter of
// the staff height to each side. With a height of 40 the corner 400, 20 would give 390..410 by
// 10..30.
TEST_F(CursorTest, AnEmptyRectangleBecomesHalfAStaffHeightAroundItsCorner) {
    const int h = staffHeight();
    CRecordCursor c(&model(), 0, -1);
    const platform::Point at = pagePoint(400, 20);
    const int offset = c.InsertAt({at.x, at.y, at.x, at.y}, tagWord("dyns"), 18);
    ASSERT_GT(offset, 0);
    platform::Rect box;
    EXPECT_EQ(c.GetRect(box), h / 4);
    EXPECT_EQ(box, (platform::Rect{400 - h / 4, 20 - h / 4, 400 + h / 4, 20 + h / 4}));
    platform::Rect score;
    c.GetRectScore(score);
    EXPECT_EQ(score.left, at.x - h / 4);
    // The row's slot is rewound to the stream's start and then set on the new record.
    EXPECT_EQ(c.GetRowRecordOffset(), offset);
    EXPECT_EQ(store::CurrentStaffSlot(*doc.ctx, 0)->column, 0);
}

// A note record has no box to set or read. SetRect answers false, and GetRect answers 0 without
// writing to its output, which is why the 7s must survive.
TEST_F(CursorTest, GroupAndEndRecordsRefuseBoxes) {
    const int note = insert("not~", 18, {});
    ASSERT_GT(note, 0);
    CRecordCursor c(&model(), 0, note);
    EXPECT_FALSE(c.SetRect({1, 2, 3, 4}, 5));
    platform::Rect untouched{7, 7, 7, 7};
    EXPECT_EQ(c.GetRect(untouched), 0);
    EXPECT_EQ(untouched, (platform::Rect{7, 7, 7, 7}));
}

// The result is the state before the call: 2 toggles, 1 sets, 0 clears, and -1 and 7 only report.
// The two toggles return 0 and then 1, which brings byte 5 back to its first value.
TEST_F(CursorTest, HiddenBitModes) {
    CRecordCursor c(&model(), 0, insert("fing", 18, {100, 0, 120, 20}));
    const std::uint8_t before = c.GetData()[5];
    EXPECT_EQ(c.SetHidden(2), 0);
    EXPECT_EQ(c.SetHidden(2), 1);
    EXPECT_EQ(c.GetData()[5], before);
    EXPECT_EQ(c.SetHidden(1), 0);
    EXPECT_EQ(c.SetHidden(-1), 1);
    EXPECT_EQ(c.SetHidden(7), 1);
    EXPECT_EQ(c.SetHidden(0), 1);
    EXPECT_EQ(c.SetHidden(-1), 0);
}

// Passing -1 deletes the record at its own length, here 18. Both stream offsets drop by 18, the
// free space gains 18, and the 18 bytes past the new end are cleared. The cursor is left on no
// record, so a second Delete is refused.
TEST_F(CursorTest, DeleteMovesTheStreamDownAndZeroesItsTail) {
    const int offset = insert("pedl", 18, {150, 0, 170, 20});
    store::StaffBlockRef b = block();
    const int send = b.sendOffset(), end = b.streamEnd(), free = b.freeBytes();
    CRecordCursor c(&model(), 0, offset);
    ASSERT_TRUE(c.Delete(-1));
    b = block();
    EXPECT_EQ(b.sendOffset(), send - 18);
    EXPECT_EQ(b.streamEnd(), end - 18);
    EXPECT_EQ(b.freeBytes(), free + 18);
    EXPECT_EQ(std::vector<std::uint8_t>(b.record(end - 18), b.record(end)), std::vector<std::uint8_t>(18, 0));
    EXPECT_EQ(c.GetOffset(), -1);
    EXPECT_EQ(streamTags(), "sbeg send");
    // Refused without a record, for sizes <= 0, on 'sbeg' and for a detached cursor.
    EXPECT_FALSE(c.Delete(-1));
    CRecordCursor sbeg(&model(), 0, 0);
    EXPECT_FALSE(sbeg.Delete(-1));
    EXPECT_FALSE(sbeg.Delete(0));
    CRecordCursor detached;
    ASSERT_TRUE(detached.CreateDetached(tagWord("pedl"), 18));
    EXPECT_FALSE(detached.Delete(-1));
}

// Byte 4 is the record's length, by which a walk steps forward, so a 0 there would keep it in
// place for good. Next answers -1 but leaves the cursor on the bad record, unlike a normal end,
// which sets the offset to -1.
TEST_F(CursorTest, AZeroLengthByteEndsEveryWalk) {
    const int offset = insert("bowg", 18, {150, 0, 170, 20});
    CRecordCursor c(&model(), 0, offset);
    c.GetData()[4] = 0;
    c.SetOffset(0);
    EXPECT_EQ(c.Next(), -1);
    EXPECT_EQ(c.GetOffset(), offset);
    EXPECT_EQ(c.Next(), -1);
    EXPECT_EQ(c.GetOffset(), offset);
    c.SetOffset(-1);
    EXPECT_EQ(c.FindNext(tagWord("send")), -1);
    EXPECT_EQ(c.FindAt(160, 10, 0), -1);
}

TEST_F(CursorTest, DetachedRecordsAreOwnedOrBorrowed) {
    CRecordCursor c;
    EXPECT_FALSE(c.CreateDetached(tagWord("clef"), 0));
    EXPECT_FALSE(c.IsDetached());
    ASSERT_TRUE(c.CreateDetached(tagWord("clef"), 18));
    EXPECT_TRUE(c.IsRecordType(store::kTypeClef));
    EXPECT_EQ(c.GetData()[4], 18);
    EXPECT_EQ(c.Next(), -1) << "a detached record has no stream";
    {
        CRecordCursor copy = c;  // borrows: its end frees nothing
        EXPECT_EQ(copy.GetData(), c.GetData());
    }
    EXPECT_EQ(c.GetData()[4], 18);
    EXPECT_TRUE(c.Remove());
    EXPECT_EQ(c.GetData(), nullptr);

    std::vector<std::uint8_t> clipboard(18, 0xAB);
    {
        CRecordCursor borrowed;
        // The vector keeps ownership of its bytes. The cursor's end must neither free nor change
        // them, as the comparison after the block shows.
        borrowed.SetDetachedBorrowed(clipboard.data(), int(clipboard.size()));
        EXPECT_EQ(borrowed.GetData(), clipboard.data());
    }
    EXPECT_EQ(clipboard, std::vector<std::uint8_t>(18, 0xAB));
}

// A cursor of a long kind standing on the last records never reads or writes past the stream.
TEST_F(CursorTest, LongKindsStopAtTheEndOfTheStream) {
    // 'send' is 18 bytes and the last record, so a request for 18 succeeds and one for 19 gets
    // null. Paste reports the 72 bytes of its source, yet the bytes of 'send' must stay as they
    // were.
    const int send = block().sendOffset();
    CGuitarChordCursor chord(&model(), 0, send);
    EXPECT_EQ(chord.Copy(nullptr), 0);
    EXPECT_EQ(chord.GetDataSized(18), chord.GetData());
    EXPECT_EQ(chord.GetDataSized(19), nullptr);
    CGuitarChordCursor source;
    ASSERT_TRUE(source.CRecordCursor::CreateDetached(tagWord("guch"), 72));
    const std::vector<std::uint8_t> before(block().record(send), block().record(send) + 18);
    EXPECT_EQ(chord.Paste(source, {}), 72);
    EXPECT_EQ(std::vector<std::uint8_t>(block().record(send), block().record(send) + 18), before);
    // A detached buffer is as long as it was made.
    CRecordCursor shortBuffer;
    ASSERT_TRUE(shortBuffer.CreateDetached(tagWord("guch"), 20));
    EXPECT_EQ(shortBuffer.GetDataIf(tagWord("guch"), 20), shortBuffer.GetData());
    EXPECT_EQ(shortBuffer.GetDataSized(72), nullptr);
}

// Row 2 is not on a staff yet. Moving there selects system 1 and staff 1 as on row 0, while a move
// to the row the cursor already has is refused.
TEST_F(CursorTest, MoveToRowSelectsTheSameStaffOnTheNewRow) {
    selectStaff(model(), 0, 0, 1, 1);
    const int offset = insert("brth", 18, {150, 0, 170, 20});
    CRecordCursor c(&model(), 0, offset);
    ScorePositionMark mark(&model(), 2, false);
    EXPECT_FALSE(c.MoveToRow(0, &mark));
    ASSERT_TRUE(c.MoveToRow(2, &mark));
    EXPECT_EQ(c.GetRow(), 2);
    EXPECT_EQ(model().GetRowSystemIndex(2), 1);
    EXPECT_EQ(model().GetRowStaffIndex(2), 1);
    EXPECT_TRUE(c.IsRecordType(store::kTypeBreathMark));
}

TEST_F(CursorTest, FindStemGroupRecordTradesAGroupRecordForItsBegin) {
    insert("stem", 36, {100, 0, 110, 40});
    const int begin = insert("tupl", 30, {110, 0, 115, 40});
    const int secondStem = insert("stem", 36, {120, 0, 130, 40});
    // The begin keeps its group id at byte 16 and the later group record at byte 8. The shared 7
    // is what ties the two together.
    store::storeU16(block().record(begin) + 16, 7);
    CRecordCursor send(&model(), 0, block().sendOffset());
    const int group = send.InsertBefore(page({}), tagWord("tup~"), 16, store::kTypeTupletCont);
    ASSERT_GT(group, 0);
    store::storeU16(block().record(group) + 8, 7);
    ASSERT_EQ(streamTags(), "sbeg stem tupl stem tup~ send");

    CRecordCursor s(&model(), 0, secondStem);
    // The second argument decides between the group record found at the stem and the begin it
    // belongs to. With id 9 no begin matches: the search then falls back to the group record, or
    // answers -1 when the third argument is set.
    EXPECT_EQ(s.FindStemGroupRecord(tagWord("tupl"), true, false), group);
    EXPECT_EQ(s.FindStemGroupRecord(tagWord("tupl"), false, false), begin);
    EXPECT_EQ(s.GetOffset(), secondStem);
    // A group record whose begin is missing.
    store::storeU16(block().record(group) + 8, 9);
    EXPECT_EQ(s.FindStemGroupRecord(tagWord("tupl"), false, false), group);
    EXPECT_EQ(s.FindStemGroupRecord(tagWord("tupl"), false, true), -1);
}

TEST_F(CursorTest, FindPrecedingColumnKeepsTheOffset) {
    const int column = insert("vrte", 24, {100, 0, 120, 40});
    const int sign = insert("dyns", 18, {300, 0, 320, 40});
    CRecordCursor c(&model(), 0, sign);
    EXPECT_EQ(c.FindPrecedingColumn(), column);
    EXPECT_EQ(c.GetOffset(), sign);
    CRecordCursor first(&model(), 0, column);
    EXPECT_EQ(first.FindPrecedingColumn(), -1);
}

// With growth refused, the insertions use up the space left until one returns -1, and the limit of
// 200 keeps the loop finite. The free byte count must still add up and 'send' must be reachable,
// so the failed insertion left no half-moved stream.
TEST_F(CursorTest, InsertionFailsCleanlyWhenTheBlockCannotGrow) {
    platform::failBlockAllocationsAfter(0);
    int offset = 0;
    // Fill the block until it would need to grow.
    for (int i = 0; i < 200 && offset >= 0; ++i) offset = insert("clef", 18, {100 + i, 0, 110 + i, 20});
    platform::failBlockAllocationsAfter(-1);
    EXPECT_EQ(offset, -1);
    store::StaffBlockRef b = block();
    EXPECT_EQ(b.freeBytes(), b.allocatedSize() - 44 - b.streamEnd() - b.stringAreaLength());
    CRecordCursor c(&model(), 0, -1);
    EXPECT_EQ(c.FindNext(tagWord("send")), b.sendOffset());
}

TEST(ControllerBand, HeightsFollowTheShownController) {
    struct Case {
        std::uint8_t display, band;
        int h, bandHeight, H, staffPart;
    };
    // The low half of the band byte is the velocity step and the high half the tempo step. The
    // rows follow h * k / 8 and H * 4 / (4 + k): for k = 2 that is 100 * 2 / 8 = 25 and 200 * 4 /
    // 6 = 133.
    const Case cases[] = {
        {0x10, 0x24, 100, 50, 200, 100},  // velocity: k = 4
        {0x20, 0x24, 100, 25, 200, 133},  // tempo: k = 2
        {0x00, 0x24, 100, 0, 200, 200},   // none shown
        {0x30, 0xFF, 100, 0, 200, 200},
        {0x10, 0x0F, 100, 75, 200, 80},   // a stored step above 6 reads as 6
        {0x20, 0xF0, 100, 75, 200, 80},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetControllerBandHeight(c.h, c.display, c.band), c.bandHeight) << int(c.display);
        EXPECT_EQ(GetStaffHeightInBand(c.H, c.display, c.band), c.staffPart) << int(c.display);
    }
}

TEST(ControllerBand, TheSettingsShowOnlyKnownControllers) {
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    // The view settings are shared by the whole program, so both bytes are kept here and written
    // back after the last case.
    const std::uint8_t keptMode = view.u8(104), keptSteps = view.u8(105);
    struct Case {
        std::uint8_t display, steps;
        int mode, velocityStep, tempoStep;
    };
    // In the display byte the high half is the controller and the low half its mode, so 0x12 is
    // controller 1 in mode 2. In 0x35 the velocity step is 5 and the tempo step 3.
    const Case cases[] = {
        {0x12, 0x35, 2, 5, 3},
        {0x23, 0x35, 3, 5, 3},
        {0x31, 0x35, 0, 5, 3},  // unknown type: invisible
        {0x00, 0x35, 0, 5, 3},
        {0x14, 0x35, 0, 5, 3},  // unknown mode: invisible
        {0x11, 0x9F, 1, 6, 6},  // steps above 6 read as 6
    };
    for (const Case& c : cases) {
        view.setU8(104, c.display);
        view.setU8(105, c.steps);
        EXPECT_EQ(draw::ControllerDisplayMode(), c.mode) << int(c.display);
        EXPECT_EQ(draw::ViewSettingsBandStep(false), c.velocityStep) << int(c.steps);
        EXPECT_EQ(draw::ViewSettingsBandStep(true), c.tempoStep) << int(c.steps);
    }
    view.setU8(104, keptMode);
    view.setU8(105, keptSteps);
}

TEST(RecordRectSize, SetsTheSizeFromLeftAndTop) {
    std::uint8_t record[18] = {};
    store::storeShortRect(record + 8, {10, 20, 0, 0});
    EXPECT_EQ(SetRecordRectSize(record, 5, 7), 1);
    EXPECT_EQ(store::loadShortRect(record + 8), (store::ShortRect{10, 20, 15, 27}));
    EXPECT_EQ(SetRecordRectSize(nullptr, 5, 7), 0);
}

}  // namespace
}  // namespace model
