/*
 * Writes records straight into a test staff's stream and fills in their bytes, so that tests can
 * set up a staff without running the editing operations. Two primitives do the inserting, one by x
 * and one right behind a given record; the helpers for particular records call them and then patch
 * fields at fixed offsets. They all work through the cursor of the builder's row and move it. An
 * offset stays good only while nothing is inserted before it, so building from left to right keeps
 * earlier ones usable.
 */
#include "staff_builder.h"

#include <gtest/gtest.h>

#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model::testing {

// The insertion leaves the row's cursor on the new record, and the offset is read back from there.
// EXPECT is used because gtest's ASSERT macros cannot return from a function with a result.
int StaffBuilder::at(int x, int type) {
    store::ScoreContext& ctx = *m_engine.GetContext();
    EXPECT_NE(store::InsertRecordAtX(ctx, m_row, x, store::typeLength(type), type), nullptr);
    return store::CurrentRecordOffset(ctx, m_row);
}

// Steps to the record behind the given one and inserts there, so the new record takes over that
// offset and pushes the old one along. After a record at 100 that is 36 long, the new one stands
// at 136. A record must follow the given one.
int StaffBuilder::after(int after, int type) {
    store::ScoreContext& ctx = *m_engine.GetContext();
    EXPECT_EQ(store::SetRecordOffset(ctx, m_row, after), after);
    const int next = store::NextRecordOffset(ctx, m_row);
    EXPECT_GT(next, after);
    EXPECT_EQ(store::SetRecordOffset(ctx, m_row, next), next);
    EXPECT_NE(store::InsertRecordAtCursor(ctx, m_row, store::typeLength(type), type), nullptr);
    return next;
}

std::uint8_t* StaffBuilder::record(int offset) { return m_engine.GetRowStaffBlock(m_row).record(offset); }

int StaffBuilder::barLine(int x, int number) {
    const int off = at(x, store::kTypeBarLine);
    store::storeI16(record(off) + 18, std::int16_t(x));
    store::storeI16(record(off) + 20, std::int16_t(number));
    return off;
}

int StaffBuilder::keySignature(int x, int count) {
    const int off = at(x, store::kTypeKeySig);
    // The sign becomes the kind and the size the count: -3 is stored as 1 and 3, and 2 as 16 and
    // 2. A count of 0 takes the sharp kind.
    record(off)[20] = count < 0 ? 1 : 16;
    record(off)[21] = std::uint8_t(count < 0 ? -count : count);
    return off;
}

int StaffBuilder::clef(int x, int code) {
    const int off = at(x, store::kTypeClef);
    record(off)[16] = std::uint8_t(code);
    return off;
}

int StaffBuilder::columnWithStem(int x, std::uint8_t stemFlags, int* column) {
    const int col = at(x, store::kTypeColumn);
    if (column) *column = col;
    // The stem goes in behind its column, so the column's offset stays valid for the write to it
    // below.
    const int stem = after(col, store::kTypeStem);
    std::uint8_t* s = record(stem);
    store::storeShortRect(s + 8, {std::int16_t(x - 4), 0, std::int16_t(x + 4), 100});
    s[16] = 4;
    s[18] = stemFlags;
    record(col)[16] = 1;
    return stem;
}

int StaffBuilder::groupRecord(int stem, bool tuplet, int link, int count, int index) {
    const int type = index == 0 ? (tuplet ? store::kTypeTuplet : store::kTypeBeam)
                                : (tuplet ? store::kTypeTupletCont : store::kTypeBeamCont);
    const int off = after(stem, type);
    std::uint8_t* g = record(off);
    // The two forms keep link and count at different offsets, and only a continuation stores its
    // index.
    if (index == 0) {
        store::storeU16(g + 16, std::uint16_t(link));
        g[18] = std::uint8_t(count);
    } else {
        store::storeU16(g + 8, std::uint16_t(link));
        g[10] = std::uint8_t(count);
        g[11] = std::uint8_t(index);
    }
    return off;
}

int StaffBuilder::note(int after, int step, std::uint8_t placement) {
    // The parameter hides the method of the same name, hence the explicit this.
    const int off = this->after(after, store::kTypeNote);
    record(off)[9] = std::uint8_t(step);
    record(off)[10] = placement;
    return off;
}

std::string StaffBuilder::tags() {
    store::StaffBlockRef b = m_engine.GetRowStaffBlock(m_row);
    std::string out;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        if (!out.empty()) out += ' ';
        // Tags are four bytes with no terminator, so the length has to be given.
        out.append(reinterpret_cast<const char*>(b.record(off)), 4);
    }
    return out;
}

}  // namespace model::testing
