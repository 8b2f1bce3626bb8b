/*
 * Creates a score in memory and gives tests short ways to lay out its tree, move a cursor row to a
 * staff and put records into that staff's stream. A test constructs the fixture, calls build once,
 * selects a staff and then inserts. The helpers answer stream offsets rather than pointers, and an
 * offset goes stale when something is inserted or deleted before it. The score header owns the
 * versions, so destroying it is the only cleanup.
 */
#include "score_fixture.h"

#include <gtest/gtest.h>

#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace store::testing {

ScoreFixture::ScoreFixture() {
    header = AllocScoreHeader();
    ctx = InitNewScore(header);
    // The current header and the link id counter live outside the fixture: a second fixture takes
    // over as the current score, and restarting the counter at 1 keeps link ids independent of
    // earlier tests.
    SetCurrentScoreHeader(header);
    SetLinkIdCounter(1);
    PageFormatRef f = ctx->scorePageFormat();
    const std::int16_t words[12] = {1, 1, 0, 3, 300, 4, 2480, 3508, 100, 100, 150, 150};
    for (int i = 0; i < 12; ++i) f.setWord(i, words[i]);
    StaffSizeTableRef sizes = ctx->staffSizes();
    sizes.setCount(1);
    sizes.setEntry(0, 5, kStaffHeight, 0);
}

ScoreFixture::~ScoreFixture() { DestroyScoreHeader(header); }

// Each inserted block becomes row 0's current one, which is why the next level can be inserted
// straight away. The mode is 0 for the first child of a parent and 1 for the later ones. With two
// systems of three staves the second system starts at 300 + 1 * 3 * 200 = 900, and its last staff
// spans 1300 to 1400. A failed assertion ends only this function, not the calling test.
void ScoreFixture::build(int parts, int pages, int systems, int staves) {
    ScoreContext& c = *ctx;
    for (int p = 0; p < parts; ++p) {
        ASSERT_EQ(InsertChildBlock(c, kLevelScorePart, p ? 1 : 0), 1);
        StaffLayoutRef layout = CurrentScorePartBlock(c, kEditRow).staffLayout();
        layout.setSetMark(1);
        layout.setCount(std::uint16_t(staves));
        for (int s = 0; s < staves; ++s) {
            layout.entry(s).setPartStaffRef(std::uint8_t(s));
            layout.entry(s).setSizeIndex(0);
            layout.entry(s).setDistance(kStaffPitch - kStaffHeight);
        }
        for (int pg = 0; pg < pages; ++pg) {
            ASSERT_EQ(InsertChildBlock(c, kLevelPage, pg ? 1 : 0), 1);
            for (int sy = 0; sy < systems; ++sy) {
                ASSERT_EQ(InsertChildBlock(c, kLevelSystem, sy ? 1 : 0), 1);
                const int top = kSystemTop + sy * staves * kStaffPitch;
                CurrentSystemRect(c, kEditRow)
                    .set({std::int16_t(kStaffLeft), std::int16_t(top), std::int16_t(kStaffRight),
                          std::int16_t(top + staves * kStaffPitch)});
                for (int st = 0; st < staves; ++st) {
                    const std::int16_t y = std::int16_t(top + st * kStaffPitch);
                    ASSERT_EQ(InsertStaff(c, st ? 1 : 0,
                                          {std::int16_t(kStaffLeft), y, std::int16_t(kStaffRight),
                                           std::int16_t(y + kStaffHeight)}),
                              1);
                }
            }
        }
    }
}

void ScoreFixture::selectStaff(int row, int part, int page, int system, int staff) {
    // Each call picks a child of the block chosen just before it, so the order runs from part down
    // to staff. Each answers the level it reached.
    ASSERT_EQ(SelectScorePart(*ctx, row, part), kLevelScorePart);
    ASSERT_EQ(SelectPage(*ctx, row, page), kLevelPage);
    ASSERT_EQ(SelectSystem(*ctx, row, system), kLevelSystem);
    ASSERT_EQ(SelectStaff(*ctx, row, staff), kLevelStaff);
}

StaffBlockRef ScoreFixture::staff(int row) const { return CurrentStaffBlock(*ctx, row); }

int ScoreFixture::insertAt(int row, int x, int type) {
    std::uint8_t* r = InsertRecordAtX(*ctx, row, x, typeLength(type), type);
    EXPECT_NE(r, nullptr) << "type " << type << " at x " << x;
    // The insertion leaves the row's cursor on the new record, so the cursor gives its offset.
    return r ? CurrentRecordOffset(*ctx, row) : kNone;
}

int ScoreFixture::insertAfter(int row, int after, int type) {
    // Byte 4 of a record is its length. A record at 42 that is 36 bytes long puts the new one at
    // 78, so `after` must be the exact start of a record.
    const int next = after + staff(row).record(after)[4];
    EXPECT_EQ(SetRecordOffset(*ctx, row, next), next);
    std::uint8_t* r = InsertRecordAtCursor(*ctx, row, typeLength(type), type);
    EXPECT_NE(r, nullptr);
    return r ? next : kNone;
}

int ScoreFixture::addColumn(int row, int x, std::initializer_list<TestStem> stems) {
    const int column = insertAt(row, x, kTypeColumn);
    ColumnRec col(staff(row).record(column));
    col.setStemCountByte(std::uint8_t(stems.size()));
    int last = column;
    for (const TestStem& shape : stems) {
        last = insertAfter(row, last, kTypeStem);
        StemRec stem(staff(row).record(last));
        stem.setDurationByte(shape.duration);
        // The note count goes into the upper four bits, so a stem can have at most 15 notes: flags
        // 0x08 with two steps gives 0x28.
        stem.setStemFlags(std::uint8_t(shape.flags | (shape.steps.size() << 4)));
        stem.setBox(shape.box);
        stem.setAnchorDx(std::int16_t((shape.box.right - shape.box.left) / 2));
        AssignRecordVoice(staff(row), stem.data(), 0);
        for (int step : shape.steps) {
            // The stem is filled in completely before this insertion, so no view of a record is
            // used after the stream has changed behind it. Going on from `last` gives the order
            // column, stem, its notes, next stem.
            last = insertAfter(row, last, kTypeNote);
            NoteRec note(staff(row).record(last));
            note.setStep(std::uint8_t(step));
            note.setPlacement(shape.noteFlags);
        }
    }
    return column;
}

std::string ScoreFixture::tags(int row) const {
    StaffBlockRef b = staff(row);
    std::string out;
    if (!b) return out;
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        if (!out.empty()) out += ' ';
        out.append(reinterpret_cast<const char*>(b.record(off)), 4);
    }
    return out;
}

}  // namespace store::testing
