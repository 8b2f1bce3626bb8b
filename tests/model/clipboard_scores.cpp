/*
 * Builds small scores, marks parts of them as selected and dumps a system as text, so that a copy
 * and a paste can be compared. The helpers steer the store through its cursor rows: selectStaff
 * puts a row on a staff, and the store calls after it read whatever that row has current. Building
 * and selecting move kEditRow and leave it moved, while dumping uses kWalkRow. A score is built
 * first and then selected; selections add up until clearSelection removes them.
 */
#include "clipboard_scores.h"

#include <gtest/gtest.h>

#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/selection_edits.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"
#include "model/layout/entry_points.h"

namespace model::testing {

// The call leaves kEditRow on this staff, and at() in buildClipboardScore depends on that when it
// reads the staff's rectangle next. A staff from 100 to 164 gives y = 132.
platform::Point staffPoint(Document& d, int system, int staff, int x) {
    selectStaff(*d.model, store::kEditRow, 0, system, staff);
    const store::ShortRect r = store::CurrentStaffRect(*d.ctx, store::kEditRow).get();
    return {r.left + x, (r.top + r.bottom) / 2};
}

void buildClipboardScore(Document& d, int systemType, int systems, int staves) {
    buildScore(d, newScoreSettings(systemType, systems, staves));
    store::ScoreContext& ctx = *d.model->GetContext();
    for (int sy = 0; sy < systems; ++sy) {
        for (int i = 1; i <= 4; ++i) {
            // The bars stand at x = 400, 800, 1200 and 1600, so the notes below, at x from 120 to
            // 370, all fall in the first measure. One insertion per bar is enough, as it covers
            // all staves of the system.
            const platform::Point p = staffPoint(d, sy, 0, 400 * i);
            ASSERT_NE(store::InsertBarLineAllStaves(ctx, p, 1), store::kNone);
        }
    }
    for (int staff = 0; staff < std::min(staves, 2); ++staff) {
        const int h = [&] {
            selectStaff(*d.model, store::kEditRow, 0, 0, staff);
            return store::CurrentStaffRect(ctx, store::kEditRow).get().height();
        }();
        // Turns a step into a page y: step 128 is the staff's bottom edge and each step up is an
        // eighth of its height. With h = 64, step 132 lies 32 above the bottom and step 120 lies
        // 64 below it.
        auto at = [&](int x, int step) {
            platform::Point p = staffPoint(d, 0, staff, x);
            const store::ShortRect r = store::CurrentStaffRect(ctx, store::kEditRow).get();
            p.y = r.bottom - (step - 128) * h / 8;
            return p;
        };
        const int up = store::StemRec::kUp;
        ASSERT_GE(store::InsertNoteAtPoint(ctx, at(120, 132), 3, 0, up, 1, 0, -1, 0), 0);
        // Adding the staff number puts the tied pair at step 134 on staff 0 and 135 on staff 1, so
        // the two staves differ in a dump.
        ASSERT_GE(store::InsertNoteAtPoint(ctx, at(190, 134 + staff), 3, 0, up, 1, 0, -1, 0), 0);
        const int first = store::CurrentStaffSlot(ctx, store::kEditRow)->note;
        ASSERT_GE(store::InsertNoteAtPoint(ctx, at(260, 134 + staff), 3, 0, up, 1, 0, -1, 0), 0);
        const int second = store::CurrentStaffSlot(ctx, store::kEditRow)->note;
        // A tie between the two notes of the same pitch.
        const int b = InsertTieRecordAt(&ctx, first, 16);
        ASSERT_GE(b, 0);
        // The second note's offset was read before the tie record at b went in ahead of it, so it
        // is moved on by 42 to reach the note again.
        const int e = InsertTieRecordAt(&ctx, second + 42, 0);
        ASSERT_GE(e, 0);
        // Taken after both insertions. The record at e went in behind b, so b still points at the
        // first tie record.
        store::StaffBlockRef blk = store::CurrentStaffBlock(ctx, store::kEditRow);
        // Both records get this one id, which is what joins them into a tie.
        const std::uint16_t link = store::NextLinkId();
        for (int off : {b, e}) {
            std::uint8_t* r = blk.record(off);
            store::storeI16(r + 8, std::int16_t(190));
            store::storeI16(r + 10, std::int16_t(h / 2));
            store::storeI16(r + 12, std::int16_t(262));
            store::storeI16(r + 14, std::int16_t(h / 2 + 10));
            store::storeU16(r + 16, link);
        }
        ASSERT_GE(store::InsertNoteAtPoint(ctx, at(330, 130), 3, 0, up, 1, 0, -1, 0), 0);
        // No stem direction, and 0 where the notes pass 1, makes this the rest.
        ASSERT_GE(store::InsertNoteAtPoint(ctx, at(370, 132), 3, 0, 0, 0, 0, -1, 0), 0);
        ASSERT_GE(store::InsertDynamic(ctx, at(150, 120), 5), 0);
    }
    clearSelection(d);
}

void clearSelection(Document& d) {
    store::ScoreContext& ctx = *d.model->GetContext();
    selectStaff(*d.model, store::kEditRow, 0, 0, 0);
    store::MarkSelection(ctx, store::kLevelScore, false);
}

void selectRecords(Document& d, int system, int first, int last, int x0, int x1) {
    store::ScoreContext& ctx = *d.model->GetContext();
    for (int s = first; s <= last; ++s) {
        selectStaff(*d.model, store::kEditRow, 0, system, s);
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kEditRow);
        // A selection needs both marks: this flag on the staff block and the selected bit on its
        // records.
        b.setFlags(std::uint8_t(b.flags() | store::kBlockMarked));
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            std::uint8_t* r = b.record(off);
            const int x = store::FullRecordAnchorX(r);
            const int type = store::RecordTypeIndex(r);
            if (type == store::kTypeStaffBegin || type == store::kTypeStaffEnd || x < 0) continue;
            // Bit 0 of byte 5 is the selected bit. It is only added, so earlier selections stay.
            // With x0 = 0 and x1 = 399, a record at 370 is taken and one at 400 is not.
            if (x >= x0 && x < x1) r[5] |= 1;
        }
    }
    selectStaff(*d.model, store::kEditRow, 0, system, first);
}

void selectSystems(Document& d, int first, int last) {
    store::ScoreContext& ctx = *d.model->GetContext();
    for (int s = first; s <= last; ++s) {
        selectStaff(*d.model, store::kEditRow, 0, s, 0);
        store::CurrentSystemBlock(ctx, store::kEditRow).setFlags(
            std::uint8_t(store::CurrentSystemBlock(ctx, store::kEditRow).flags() | store::kBlockMarked));
    }
    store::PageBlockRef page = store::CurrentPageBlock(ctx, store::kEditRow);
    page.setFlags(std::uint8_t(page.flags() | 0x40));
    selectStaff(*d.model, store::kEditRow, 0, first, 0);
}

std::string dumpSystem(Document& d, int system) {
    store::ScoreContext& ctx = *d.model->GetContext();
    std::string out;
    selectStaff(*d.model, store::kWalkRow, 0, system, 0);
    const int staves = store::StaffCount(ctx, store::kWalkRow);
    for (int s = 0; s < staves; ++s) {
        selectStaff(*d.model, store::kWalkRow, 0, system, s);
        // Bar lines' MIDI ids and measure numbers are left to the paste's caller to renumber.
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kWalkRow);
        // The clearing below works on a copy, so that dumping leaves the score's marks and bar
        // line fields as they were.
        std::vector<std::uint8_t> copy(b.data(), b.data() + b.allocatedSize());
        store::StaffBlockRef c(copy.data());
        c.setFlags(0);
        // Byte 4 of a record is its length, so adding it leads to the next record; the walk stops
        // at the staff's end record.
        for (int off = 0; off < c.sendOffset(); off += c.record(off)[4])
            if (store::RecordTypeIndex(c.record(off)) == store::kTypeBarLine) {
                store::storeU16(c.record(off) + 16, 0);
                store::storeU16(c.record(off) + 20, 0);
            }
        out += "staff " + std::to_string(s) + "\n" + store::dumpStaff(c, "  ");
    }
    return out;
}

}  // namespace model::testing
