/*
 * Follows one staff line from system to system and answers questions about the records on it. A
 * position is kept in a StaffLinePosition beside the cursor row: the row says which staff is
 * selected, the position says which record comes next, and the row is brought back to the position
 * whenever the two disagree. Staves are matched between systems by layout index, since the same
 * line can have another staff index in the next system. The other functions gather the notes under
 * an arpeggio, including its half on a neighbouring staff, and copy or map small tables.
 */
#include "store/staff_line_walks.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "store/score_cursor.h"
#include "store/staff_records.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "platform/memory_blocks.h"

namespace store {

using namespace streams;

namespace {

// Selects index `wanted` at a level, reusing the row's selection when it already stands there.
bool reselect(ScoreContext& ctx, int row, int current, int wanted, int (*select)(ScoreContext&, int, int),
              int (*deselect)(ScoreContext&, int)) {
    // A level already at the wanted index is left alone, so repeated seeks on one staff do not
    // reselect it. A negative index is refused before anything is deselected, unless it equals the
    // current one.
    if (current == wanted) return true;
    if (wanted < 0) return false;
    if (current >= 0) deselect(ctx, row);
    return select(ctx, row, wanted) != 0;
}

// Without a usable layout entry the staff's own index stands in for the layout index.
// FindStaffByLayoutIndex does the same when there is no layout, so the two still match each other.
int layoutIndexOf(ScoreContext& ctx, int row) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, row);
    const int staff = CurrentStaffIndex(ctx, row);
    if (!layout || staff < 0 || staff >= layout.count() || staff >= StaffLayoutRef::kMaxEntries) return staff;
    return layout.entry(staff).partStaffRef();
}

// The next system of the row's score part (across pages, and score parts when asked).
bool nextSystem(ScoreContext& ctx, int row, bool wholeScore) {
    // The search widens level by level: next system on the page, first system of a following page,
    // then, for the whole score, the next score part. Pages whose first system cannot be selected
    // are passed over. On failure the row is left without a staff, so callers must select again.
    DeselectStaff(ctx, row);
    if (SelectSystem(ctx, row, kSelectNext)) return true;
    for (;;) {
        DeselectSystem(ctx, row);
        while (SelectPage(ctx, row, kSelectNext)) {
            if (SelectSystem(ctx, row, 0)) return true;
            DeselectSystem(ctx, row);
        }
        if (!wholeScore) return false;
        DeselectPage(ctx, row);
        // When the new score part's first page yields no system, the outer loop goes round and
        // tries that part's following pages before moving on to another part.
        if (!SelectScorePart(ctx, row, kSelectNext)) return false;
        if (SelectPage(ctx, row, 0) && SelectSystem(ctx, row, 0)) return true;
    }
}

}  // namespace

int FindStaffByLayoutIndex(ScoreContext& ctx, int row, int layoutIndex) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, row);
    const int staves = StaffCount(ctx, row);
    if (!layout) return layoutIndex < staves ? layoutIndex : kNone;
    // The scan stops at the smallest of the system's staff count, the layout's count and the table
    // limit. When several entries carry the same index the first staff wins.
    for (int i = 0; i < staves && i < layout.count() && i < StaffLayoutRef::kMaxEntries; ++i)
        if (layout.entry(i).partStaffRef() == layoutIndex) return i;
    return kNone;
}

std::uint8_t* SeekRecordAt(ScoreContext& ctx, int row, int scorePart, int page, int system, int staff, int offset,
                           bool byLayoutIndex) {
    // The levels are settled from the outside in, and each current index is read only after the
    // level above it is in place.
    if (!reselect(ctx, row, CurrentScorePartIndex(ctx, row), scorePart, SelectScorePart, DeselectScorePart)) return nullptr;
    if (!reselect(ctx, row, CurrentPageIndex(ctx, row), page, SelectPage, DeselectPage)) return nullptr;
    if (!reselect(ctx, row, CurrentSystemIndex(ctx, row), system, SelectSystem, DeselectSystem)) return nullptr;
    if (byLayoutIndex) {
        if (CurrentSystemIndex(ctx, row) < 0) return nullptr;
        const int current = CurrentStaffIndex(ctx, row);
        DeselectStaff(ctx, row);
        // From here on `staff` is a staff index and no longer a layout index; kNone is caught by
        // the test for a negative staff below.
        staff = FindStaffByLayoutIndex(ctx, row, staff);
        if (current >= 0 && current == staff && SelectStaff(ctx, row, staff)) {
        } else if (staff < 0 || !SelectStaff(ctx, row, staff)) {
            return nullptr;
        }
    } else if (!reselect(ctx, row, CurrentStaffIndex(ctx, row), staff, SelectStaff, DeselectStaff)) {
        return nullptr;
    }
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    // 'send' itself is a valid target, hence > and not >=. The offset is not checked to be a
    // record start, and the row's slot is not moved to it: only the pointer is answered.
    if (!b || offset < 0 || offset > b.sendOffset()) return nullptr;
    return b.record(offset);
}

std::uint8_t* NextRecordOnStaffLine(ScoreContext& ctx, int row, StaffLinePosition& pos, bool wholeScore) {
    // All four indices are compared, since equal staff and system numbers occur on other pages and
    // in other score parts. An earlier walk that reached the end leaves the row off its staff, and
    // this test then brings it back.
    bool onStaff = CurrentStaffIndex(ctx, row) == pos.staff && CurrentSystemIndex(ctx, row) == pos.system &&
                   CurrentPageIndex(ctx, row) == pos.page && CurrentScorePartIndex(ctx, row) == pos.scorePart;
    if (!onStaff && !SeekRecordAt(ctx, row, pos.scorePart, pos.page, pos.system, pos.staff, 0, false)) return nullptr;
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    // An offset past 'send', as can remain after the stream became shorter, restarts the staff at
    // its first record.
    int next = pos.offset > b.sendOffset() ? 0 : nextRecord(b, pos.offset);
    if (next >= 0) {
        pos.offset = next;
        return b.record(next);
    }
    // The layout index has to be read before nextSystem, which deselects the staff it is taken
    // from.
    const int line = layoutIndexOf(ctx, row);
    while (nextSystem(ctx, row, wholeScore)) {
        const int staff = FindStaffByLayoutIndex(ctx, row, line);
        if (staff < 0 || !SelectStaff(ctx, row, staff)) continue;
        // The position changes only once a staff has been found, so at the end of the line it
        // still names the last record. A new staff starts at offset 0, so its 'sbeg' is answered
        // too.
        pos = {CurrentScorePartIndex(ctx, row), CurrentPageIndex(ctx, row), CurrentSystemIndex(ctx, row), staff, 0};
        return CurrentStaffBlock(ctx, row).record(0);
    }
    return nullptr;
}

std::uint8_t* FindNextRecordOfType(ScoreContext& ctx, int row, StaffLinePosition& pos, int recordType,
                                   bool includeStart, bool wholeScore) {
    // The walk advances `pos` at each step, so a copy is kept to restore it when nothing is found.
    // The row is not restored and may end on another system or without a staff.
    const StaffLinePosition start = pos;
    std::uint8_t* r = SeekRecordAt(ctx, row, pos.scorePart, pos.page, pos.system, pos.staff, pos.offset, false);
    if (r && !includeStart) r = NextRecordOnStaffLine(ctx, row, pos, wholeScore);
    while (r && RecordTypeIndex(r) != recordType) r = NextRecordOnStaffLine(ctx, row, pos, wholeScore);
    if (!r) pos = start;
    return r;
}

int CopyStaffTableEntry(ScoreContext& ctx, int row, std::uint8_t* buffer, int length) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, row);
    const int staff = CurrentStaffIndex(ctx, row);
    if (!layout || staff < 0 || staff >= layout.count() || staff >= StaffLayoutRef::kMaxEntries || !buffer) return 0;
    const int n = std::clamp(length, 0, 4);
    std::memcpy(buffer, layout.entry(staff).data() + 4, std::size_t(n));
    return n;
}

int CollectArpeggioNotes(ArpeggioNoteList& list, ScoreContext& ctx, int row) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    // The count is cleared before the checks, so a refused call leaves an empty list and not the
    // notes of an earlier one.
    list.count = 0;
    if (!b || !tagAt(b, list.arpeggioOffset, tagWord("arpg"))) return 0;
    const std::uint8_t* arpeggio = b.record(list.arpeggioOffset);
    list.spread = arpeggio[22];
    // Reads the notes of one column, stopping at the next column, grace column, bar line or staff
    // end. Only stems with the top bit of byte 27 set take part. The limit is shared by both
    // calls, so when there are too many notes it is the partner staff's that drop out first.
    auto collect = [&](StaffBlockRef block, int column, std::uint8_t fixed, bool useFixed) {
        if (!isStreamOffset(block, column)) return;
        for (int off = nextRecord(block, column); off >= 0; off = nextRecord(block, off)) {
            const std::uint8_t* r = block.record(off);
            const int type = RecordTypeIndex(r);
            if (type == kTypeColumn || type == kTypeGraceColumn || type == kTypeStaffEnd || type == kTypeBarLine) break;
            if (type != kTypeStem || !(r[27] & 0x80)) continue;
            // The inner walk takes the notes up to the next stem. The outer walk then passes over
            // the same notes again and stops on that stem, so each stem is examined once.
            for (int n = nextRecord(block, off); n >= 0 && loadTag(block.record(n)) != tagWord("stem"); n = nextRecord(block, n)) {
                const int t = RecordTypeIndex(block.record(n));
                if (t == kTypeColumn || t == kTypeGraceColumn || t == kTypeStaffEnd) break;
                if (t != kTypeNote) continue;
                if (list.count >= kMaxArpeggioNotes) return;
                list.steps[std::size_t(list.count++)] = useFixed ? fixed : block.record(n)[9];
            }
        }
    };
    collect(b, list.columnOffset, 0, false);
    // A cross-staff arpeggio rolls through both staves: its other half's notes count as lying
    // below this staff's (0) when this is the upper staff, above them (255) when it is the lower.
    const int firstStaff = arpeggio[18];
    // Bytes 18 and 19 are equal for an arpeggio on a single staff. If they differ, the partner is
    // the staff directly below when this one is the first, and directly above otherwise.
    if (firstStaff != arpeggio[19]) {
        const std::uint16_t id = loadU16(arpeggio + 16);
        const int staff = CurrentStaffIndex(ctx, row);
        const int other = staff == firstStaff ? staff + 1 : staff - 1;
        SystemBlockRef system = CurrentSystemBlock(ctx, row);
        if (system && staff >= 0 && other >= 0 && other < system.staffCount() && other < kMaxStaves) {
            const BlockHandle handle = system.staffHandle(other);
            const platform::BlockLock lock(handle);
            StaffBlockRef partner(lock.data());
            const std::size_t size = lock.data() ? platform::blockSize(handle) : 0;
            // A damaged block whose stream runs past its end is not read.
            if (partner && partner.sendOffset() >= 0 &&
                size >= std::size_t(StaffBlockRef::kHeaderSize + partner.sendOffset() + headerSize(tagWord("send")))) {
                // The partner half is recognised by the link id at byte 16. The walk remembers the
                // latest column passed, because the arpeggio record follows the column whose notes
                // it rolls.
                int column = -1;
                for (int off = 0; off >= 0; off = nextRecord(partner, off)) {
                    const TagWord t = loadTag(partner.record(off));
                    if (isColumnTag(t)) column = off;
                    else if (t == tagWord("arpg") && validLength(partner.record(off)) >= 20 &&
                             loadU16(partner.record(off) + 16) == id) {
                        if (column >= 0) collect(partner, column, staff == firstStaff ? 0 : 255, true);
                        break;
                    }
                }
            }
        }
    }
    std::uint8_t* first = list.steps.data();
    // Steps 3, 7 and 5 with two partner notes entered as 0 give 0, 0, 3, 5, 7, or 7, 5, 3, 0, 0
    // when byte 20 is 1. The fixed values 0 and 255 thus keep the other staff's notes together at
    // one end.
    if (arpeggio[20] == 1) std::sort(first, first + list.count, std::greater<>());
    else std::sort(first, first + list.count);
    return list.count;
}

void MapVoiceParts(std::uint8_t* map, const std::uint8_t* voiceBytes, const std::uint8_t* table) {
    // The table needs 16 entries, four per voice. At index 1 a voice byte of 5 reads table[5], and
    // a byte of 4 reads table[4], because only an exact 0 bypasses the table.
    for (int i = 0; i < 4; ++i) map[i] = voiceBytes[i] == 0 ? 0 : table[4 * i + (voiceBytes[i] & 3)];
}

}  // namespace store
