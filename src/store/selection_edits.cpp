/*
 * Marks, finds and deletes the selection, and moves cursor rows by system number or staff. The
 * selection lives in two places: the kBlockMarked bit in a block's first byte, and bit 0 of byte 5
 * in a record. Edits walk with row 0 and searches with row 3, so MarkSelection and DeleteVoices
 * save row 0's position and select it again afterwards. DeleteSelectedRecords does the cutting for
 * selections, voices and ranges; DeleteVoices and ClearRangeInStaves switch MIDI sync off around
 * it.
 */
#include "store/selection_edits.h"

#include <algorithm>

#include "store/column_records.h"
#include "store/cross_staff_counts.h"
#include "store/layout_hooks.h"
#include "store/midi_sync.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"

namespace store {

using namespace streams;

namespace {

void mark(std::uint8_t* block, bool on) {
    if (block) block[0] = std::uint8_t(on ? block[0] | kBlockMarked : block[0] & ~kBlockMarked);
}

// Marks every staff of row 0's system, or only its current staff.
void markStaves(ScoreContext& ctx, bool on, bool all) {
    if (all) {
        DeselectStaff(ctx, kEditRow);
        for (int s = SelectStaff(ctx, kEditRow, 0); s; s = SelectStaff(ctx, kEditRow, kSelectNext)) {
            StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
            mark(b.data(), on);
            SetStaffRecordsSelected(b, on);
        }
        return;
    }
    StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
    mark(b.data(), on);
    SetStaffRecordsSelected(b, on);
}

// `level` is the level being marked, not the row's. At 128 the row's system is marked with all its
// staves, at 256 only the current staff, and below 128 every system of the page is visited.
void markSystems(ScoreContext& ctx, bool on, int level) {
    if (level >= kLevelSystem) {
        if (level == kLevelSystem) mark(CurrentSystemBlock(ctx, kEditRow).data(), on);
        markStaves(ctx, on, level == kLevelSystem);
        return;
    }
    DeselectSystem(ctx, kEditRow);
    for (int s = SelectSystem(ctx, kEditRow, 0); s; s = SelectSystem(ctx, kEditRow, kSelectNext)) {
        mark(CurrentSystemBlock(ctx, kEditRow).data(), on);
        markStaves(ctx, on, true);
        DeselectStaff(ctx, kEditRow);
    }
}

void markPages(ScoreContext& ctx, bool on, int level) {
    if (level >= kLevelPage) {
        if (level == kLevelPage) mark(CurrentPageBlock(ctx, kEditRow).data(), on);
        markSystems(ctx, on, level);
        return;
    }
    DeselectPage(ctx, kEditRow);
    for (int p = SelectPage(ctx, kEditRow, 0); p; p = SelectPage(ctx, kEditRow, kSelectNext)) {
        mark(CurrentPageBlock(ctx, kEditRow).data(), on);
        // kLevelPage - 1 is 63, below the system level of 128, so markSystems visits all systems
        // of this page.
        markSystems(ctx, on, kLevelPage - 1);
        DeselectSystem(ctx, kEditRow);
    }
}

}  // namespace

int MarkSelection(ScoreContext& ctx, int level, bool on) {
    const int rowLevel = CursorLevel(ctx, kEditRow);
    // Without an element selected at `level` there is nothing definite to mark.
    if (level > rowLevel) return 0;
    CursorPosition saved;
    GetCursorPosition(ctx, kEditRow, saved);
    if (level == kLevelScore) {
        DeselectScorePart(ctx, kEditRow);
        for (int p = SelectScorePart(ctx, kEditRow, 0); p; p = SelectScorePart(ctx, kEditRow, kSelectNext)) {
            mark(CurrentScorePartBlock(ctx, kEditRow).data(), on);
            // kLevelScorePart - 1 is 31, below the page level of 64, which makes markPages visit
            // every page of this part.
            markPages(ctx, on, kLevelScorePart - 1);
            DeselectPage(ctx, kEditRow);
        }
    } else if (level == kLevelScorePart) {
        mark(CurrentScorePartBlock(ctx, kEditRow).data(), on);
        markPages(ctx, on, kLevelScorePart - 1);
    } else {
        // Page, system and staff share this path: markPages hands the level down until a helper
        // matches it.
        markPages(ctx, on, level);
    }
    ResetRowToScore(ctx, kEditRow);
    return SetCursorPosition(ctx, kEditRow, saved);
}

namespace {

bool marked(const std::uint8_t* block) { return block && (block[0] & kBlockMarked); }

int typeAt(StaffBlockRef b, int off) { return RecordTypeIndex(b.record(off)); }

// Records a selection delete never takes.
bool kept(StaffBlockRef b, int off) {
    switch (typeAt(b, off)) {
        case kTypeBarLine: case kTypeBeam: case kTypeBeamCont: case kTypeKeySig: case kTypeTimeSig:
        case kTypeStaffBegin: case kTypeStaffEnd:
            return true;
        // A clef can be deleted only when bit 0x80 of its byte 16 is set.
        case kTypeClef: return !(b.record(off)[16] & 0x80);
        default: return false;
    }
}

int partStaffRefOf(ScoreContext& ctx, int row, int staff) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, row);
    // A staff without a layout entry falls back to its own index.
    if (layout && staff < layout.count() && staff < StaffLayoutRef::kMaxEntries) return layout.entry(staff).partStaffRef();
    return staff;
}

// Cuts n bytes at the offset of row 0's staff.
bool cut(ScoreContext& ctx, int offset, int n) {
    RowStaff s = rowStaff(ctx, kEditRow);
    if (!s || n <= 0) return false;
    s.setCurrent(offset);
    return RemoveAtCursor(ctx, kEditRow, n) != nullptr;
}

}  // namespace

bool ScoreHasSelection(ScoreContext& ctx) {
    CursorPosition saved;
    GetCursorPosition(ctx, kEditRow, saved);
    const int part = CurrentScorePartIndex(ctx, kEditRow);
    if (part < 0) return false;
    bool found = false;
    ResetRowToScore(ctx, kWalkRow);
    if (SelectScorePart(ctx, kWalkRow, part)) {
        for (int p = SelectPage(ctx, kWalkRow, 0); p && !found; p = SelectPage(ctx, kWalkRow, kSelectNext)) {
            DeselectSystem(ctx, kWalkRow);
            for (int sy = SelectSystem(ctx, kWalkRow, 0); sy && !found; sy = SelectSystem(ctx, kWalkRow, kSelectNext)) {
                const bool systemMarked = marked(CurrentSystemBlock(ctx, kWalkRow).data());
                DeselectStaff(ctx, kWalkRow);
                for (int st = SelectStaff(ctx, kWalkRow, 0); st && !found; st = SelectStaff(ctx, kWalkRow, kSelectNext)) {
                    StaffBlockRef b = CurrentStaffBlock(ctx, kWalkRow);
                    // In a marked system any stem counts, while in a marked staff a stem needs its
                    // own selection bit. Other records do not count, so a selection without stems
                    // answers false.
                    if (!systemMarked && !marked(b.data())) continue;
                    for (int off = 0; off >= 0; off = nextRecord(b, off))
                        if (typeAt(b, off) == kTypeStem && (systemMarked || (b.record(off)[5] & 1))) found = true;
                }
                DeselectStaff(ctx, kWalkRow);
            }
        }
    }
    ResetRowToScore(ctx, kWalkRow);
    return found;
}

int FirstSelectedRecordOffset(StaffBlockRef block) {
    if (!block) return -1;
    for (int off = 0; off >= 0; off = nextRecord(block, off)) {
        // Selected records of the types listed below are passed over, so a selection made only of
        // them gives -1.
        if (!(block.record(off)[5] & 1)) continue;
        switch (typeAt(block, off)) {
            case kTypeBarLine: case kTypeKeySig: case kTypeStaffBegin: case kTypeStaffEnd: case kTypeRepeatMark:
            case kTypeRepeatSpan: case kTypeRepeatSpanCont:
                continue;
            default: return off;
        }
    }
    return -1;
}

// The result tells the kind of the first hit in score order: 5 for a score part, 4 for a page, 3
// for a system, 1 for records in staves, 0 for none. The point is set only for 3 and 1. After a
// hit row 3 stays on the element found.
int FindSelectionStart(ScoreContext& ctx, platform::Point& point) {
    point = {-1, -1};
    // Row 3 is synced only to test that row 0 stands on a staff; the search itself starts at the
    // top of the score.
    if (!SyncCursorRow(ctx, kWalkRow, kEditRow) || CursorLevel(ctx, kWalkRow) < kLevelStaff) return 0;
    ResetRowToScore(ctx, kWalkRow);
    for (int sp = SelectScorePart(ctx, kWalkRow, 0); sp; sp = SelectScorePart(ctx, kWalkRow, kSelectNext)) {
        if (marked(CurrentScorePartBlock(ctx, kWalkRow).data())) return 5;
        DeselectPage(ctx, kWalkRow);
        for (int p = SelectPage(ctx, kWalkRow, 0); p; p = SelectPage(ctx, kWalkRow, kSelectNext)) {
            if (marked(CurrentPageBlock(ctx, kWalkRow).data())) return 4;
            DeselectSystem(ctx, kWalkRow);
            for (int sy = SelectSystem(ctx, kWalkRow, 0); sy; sy = SelectSystem(ctx, kWalkRow, kSelectNext)) {
                if (marked(CurrentSystemBlock(ctx, kWalkRow).data())) {
                    const ShortRect r = CurrentSystemRect(ctx, kWalkRow).get();
                    point = {r.left, r.top};
                    return 3;
                }
                int best = 0x7FFFFFFF, y = -1, lastStaff = -1;
                DeselectStaff(ctx, kWalkRow);
                for (int st = SelectStaff(ctx, kWalkRow, 0); st; st = SelectStaff(ctx, kWalkRow, kSelectNext)) {
                    StaffBlockRef b = CurrentStaffBlock(ctx, kWalkRow);
                    if (!marked(b.data())) continue;
                    const int off = FirstSelectedRecordOffset(b);
                    // Offset 0, the first record of the staff, is treated like no selection.
                    if (off <= 0) continue;
                    const ShortRect r = b.rect().get();
                    // The height is the rounded middle of the first staff with a hit: top 100 and
                    // bottom 141 give 242 >> 1, which is 121.
                    if (y < 0) y = (r.top + r.bottom + 1) >> 1;
                    // Record boxes are relative to the staff, so its left edge is added; the
                    // smallest sum among the system's staves wins.
                    best = std::min(best, r.left + loadShortRect(b.record(off) + 8).left);
                    lastStaff = CurrentStaffIndex(ctx, kWalkRow);
                }
                if (lastStaff >= 0) {
                    // The walk has gone past the last staff with a hit, so row 3 is put back on
                    // it.
                    SelectStaff(ctx, kWalkRow, lastStaff);
                    point = {best, y};
                    return 1;
                }
                DeselectStaff(ctx, kWalkRow);
            }
        }
    }
    return 0;
}

// Walks the records by offset and cuts in place. After a cut the following records have moved
// down, so `off` stays where it was or goes back to the column or stem concerned. `stem` and
// `lastNote` remember earlier records that a later deletion has to update, and `forced` names a
// stem that must go whatever its selection. The result counts bytes, not records.
int DeleteSelectedRecords(ScoreContext& ctx, bool bySelection, const std::uint32_t* voiceMask, int* restRemoved) {
    RowStaff s = rowStaff(ctx, kEditRow);
    if (!s) return 0;
    int removed = 0, lastNote = -1, stem = -1, forced = -1;
    bool crossStaff = false;
    int off = 0;
    while (off >= 0) {
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        if (off > b.sendOffset()) break;
        std::uint8_t* r = b.record(off);
        const int type = typeAt(b, off);
        if (type == kTypeStaffEnd) break;
        bool handled;
        if (off == forced) handled = true;
        else if (bySelection) handled = r[5] & 1;
        else handled = type == kTypeColumn || (type == kTypeStem && voiceMask && voiceMask[r[19] & 3]);
        // Remembered for stems that stay too, because a deleted note has to lower its stem's
        // count.
        if (type == kTypeStem) stem = off;
        if (!handled || kept(b, off)) {
            // Only a note that stays is remembered; deleting a tie record clears the tie bits
            // there.
            if (type == kTypeNote) lastNote = off;
            off = nextRecord(b, off);
            continue;
        }
        if (type == kTypeColumn || type == kTypeGraceColumn) {
            // A column is not cut for its own selection: the bit is cleared, and the column goes
            // only with its last stem.
            r[5] &= std::uint8_t(~1);
            s.slot->column = std::int16_t(off);
            off = nextRecord(b, off);
            continue;
        }
        if (type == kTypeStem) {
            forced = -1;
            const int voice = r[19] & 3;
            if (b.stemsOfVoice(voice) != 0) b.setStemsOfVoice(voice, std::int16_t(b.stemsOfVoice(voice) - 1));
            if ((r[18] >> 4) == 0 && ((r[16] & 0x0F) == 1 || (r[16] & 0x80)) && restRemoved) *restRemoved = 1;
            const int column = ColumnOfStemOffset(ctx, kEditRow, off);
            if (column == kNone) {
                off = nextRecord(b, off);
                continue;
            }
            s.slot->column = std::int16_t(column);
            s.slot->stem = std::int16_t(off);
            const int g = StemGroupLength(r, b.sendRecord());
            // Checked before the cut, because the notes are gone when the neighbours' counts are
            // updated at the end.
            for (int n = off; n < off + g && n >= 0; n = nextRecord(b, n))
                if (typeAt(b, n) == kTypeNote && (b.record(n)[10] & 0x30)) crossStaff = true;
            std::uint8_t* col = b.record(column);
            // The low four bits of byte 16 count the column's stems. While others remain, only
            // this stem's group is cut. The count is above 1 here, so taking 1 off leaves the high
            // bits alone: 0x23 becomes 0x22.
            if ((col[16] & 0x0F) > 1) {
                layoutHooks().UnlinkGlissando(ctx);
                cut(ctx, off, g);
                b = CurrentStaffBlock(ctx, kEditRow);
                b.record(column)[16] = std::uint8_t(b.record(column)[16] - 1);
                if (column > 0) layoutHooks().RelayoutColumnForStore(&ctx, column);
                removed += g;
            } else {
                const int length = ColumnLength(col, b.sendRecord());
                layoutHooks().UnlinkGlissando(ctx);
                // An arpeggio whose bytes 18 and 19 differ spans staves and has to be split while
                // its record still exists, before the column is cut.
                if ((col[16] & 0x0F) == 1 && (r[27] & 0x80)) {
                    for (int a = nextRecord(b, column); a >= 0 && a < column + length; a = nextRecord(b, a))
                        if (typeAt(b, a) == kTypeArpeggio && b.record(a)[18] != b.record(a)[19])
                            layoutHooks().SplitCrossStaffArpeggioAtCursor(ctx, a);
                }
                b = CurrentStaffBlock(ctx, kEditRow);
                cut(ctx, column, ColumnLength(b.record(column), b.sendRecord()));
                removed += length;
            }
            // Resuming at the column rereads it when other stems remain, or meets the record that
            // followed it when it was cut. The remembered note may lie in the part that was cut or
            // moved, so it is dropped.
            off = column;
            lastNote = -1;
            continue;
        }
        if (type == kTypeArpeggio) {
            // The stems under the arpeggio lose their mark with it.
            const int column = s.slot->column;
            // Ends at the next column, bar line or staff end, so stems further on keep their mark.
            for (int n = nextRecord(b, off); n >= 0; n = nextRecord(b, n)) {
                const int t = typeAt(b, n);
                if (t == kTypeColumn || t == kTypeGraceColumn || t == kTypeStaffEnd || t == kTypeBarLine) break;
                if (t == kTypeStem) b.record(n)[27] &= 0x7F;
            }
            (void)column;
        }
        // The tie uses the upper four bits of the note's byte 11 and the continuation the lower
        // four: from 0x53, removing a tie leaves 0x03 and removing a continuation leaves 0x50.
        if (type == kTypeTie && lastNote >= 0) b.record(lastNote)[11] &= 0x0F;
        if (type == kTypeTieCont && lastNote >= 0) b.record(lastNote)[11] &= 0xF0;
        // Read before the cut, after which r no longer points to this record.
        const int length = r[4];
        if (type == kTypeNote) {
            // A lone note keeps its stem's count and the neighbours' cross-staff counts right;
            // a stem left without notes goes as a whole.
            const int flag = r[10] & 0x30;
            if (flag) AdjustCrossStaffCounts(ctx, kEditRow, flag, 0);
            const int group = NoteGroupLength(r, b.sendRecord());
            b = CurrentStaffBlock(ctx, kEditRow);
            cut(ctx, off, group);
            removed += group;
            b = CurrentStaffBlock(ctx, kEditRow);
            // The stem lies before the note, so its offset is still valid after the cut.
            if (stem >= 0 && typeAt(b, stem) == kTypeStem) {
                StemRec st(b.record(stem));
                st.setNoteCount(std::max(0, st.noteCount() - 1));
                if (st.noteCount() == 0) {
                    // Goes back to the emptied stem and forces it through the test above, even
                    // when its own selection bit is clear.
                    forced = stem;
                    off = stem;
                }
            }
            continue;
        }
        // After a removal the next record lies at `off`, so it stays; after a refusal the walk
        // must step on or it would not end.
        if (RemoveRecordAt(b, off)) removed += length;
        else off = nextRecord(b, off);
    }
    SetRecordOffset(ctx, kEditRow, 0);
    if (crossStaff) UpdateNeighbourCrossCounts(ctx, kEditRow);
    return removed;
}

int DeleteSelectionInStaff(ScoreContext& ctx, int* restRemoved) {
    return DeleteSelectedRecords(ctx, true, nullptr, restRemoved);
}

int DeleteVoices(ScoreContext& ctx, int level, std::span<const VoiceMask> masks) {
    const int rowLevel = CursorLevel(ctx, kEditRow);
    // Level 4 is not a level of the tree but a range, from row 0's system to the end of its score
    // part. Comparing it with the row's level would prove nothing, hence the separate test for a
    // selected system.
    if ((level != 4 && level > rowLevel) || (level == 4 && rowLevel < kLevelSystem)) return 0;
    CursorPosition saved;
    GetCursorPosition(ctx, kEditRow, saved);
    // MIDI sync is off during the many cuts; the MIDI data is created once for the whole range at
    // the end.
    const int wasOn = EnableMidiSync(0);
    int sum = 0;
    auto staves = [&] {
        DeselectStaff(ctx, kEditRow);
        for (int st = SelectStaff(ctx, kEditRow, 0); st; st = SelectStaff(ctx, kEditRow, kSelectNext)) {
            // Masks are indexed by the staff's reference in the part, not by its place in the
            // system. A staff without a mask is left alone.
            const int ref = partStaffRefOf(ctx, kEditRow, CurrentStaffIndex(ctx, kEditRow));
            if (ref >= 0 && std::size_t(ref) < masks.size()) sum += DeleteSelectedRecords(ctx, false, masks[std::size_t(ref)].data(), nullptr);
        }
    };
    // With fromFirst false the walk goes on from the system that row 0 already holds.
    auto systems = [&](bool fromFirst) {
        if (fromFirst) {
            DeselectSystem(ctx, kEditRow);
            if (!SelectSystem(ctx, kEditRow, 0)) return;
        }
        do {
            staves();
        } while (SelectSystem(ctx, kEditRow, kSelectNext));
    };
    auto pages = [&](bool fromFirst) {
        if (fromFirst) {
            DeselectPage(ctx, kEditRow);
            if (!SelectPage(ctx, kEditRow, 0)) return;
        }
        do {
            systems(true);
        } while (SelectPage(ctx, kEditRow, kSelectNext));
    };
    if (level == kLevelStaff) {
        const int ref = partStaffRefOf(ctx, kEditRow, CurrentStaffIndex(ctx, kEditRow));
        if (ref >= 0 && std::size_t(ref) < masks.size()) sum += DeleteSelectedRecords(ctx, false, masks[std::size_t(ref)].data(), nullptr);
    } else if (level == kLevelSystem) {
        staves();
    } else if (level == kLevelPage) {
        systems(true);
    } else if (level == kLevelScorePart) {
        pages(true);
    } else if (level == 4) {
        systems(false);
        while (SelectPage(ctx, kEditRow, kSelectNext)) systems(true);
    } else {
        DeselectScorePart(ctx, kEditRow);
        for (int sp = SelectScorePart(ctx, kEditRow, 0); sp; sp = SelectScorePart(ctx, kEditRow, kSelectNext)) pages(true);
    }
    if (wasOn) EnableMidiSync(1);
    ResetRowToScore(ctx, kEditRow);
    // The hooks below work on row 0, so its position must be back before they run.
    SetCursorPosition(ctx, kEditRow, saved);
    if (!IsMidiSyncSuppressed()) {
        StoreHooks& hooks = storeHooks();
        switch (level) {
            case kLevelScore: hooks.CreateMidiOfScore(ctx, kEditRow, 0); break;
            case kLevelScorePart: case 4: hooks.CreateMidiOfScorePart(ctx, kEditRow); break;
            case kLevelPage: hooks.CreateMidiOfPage(ctx, kEditRow); break;
            case kLevelSystem: hooks.CreateMidiOfSystem(ctx, kEditRow); break;
            default: break;
        }
    }
    return sum;
}

bool ClearRangeInStaves(ScoreContext& ctx, int staves, int x, int width, int* restRemoved) {
    const int own = CurrentStaffIndex(ctx, kEditRow);
    if (own < 0) return false;
    bool any = false;
    for (int i = 0; i < staves; ++i) {
        // The first pass uses the staff row 0 already holds; when no staff follows, the loop ends
        // early.
        if (i > 0 && !SelectStaff(ctx, kEditRow, kSelectNext)) break;
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        // Brings x into the staff's own coordinates, like the record boxes. With the staff's left
        // at 50, x 150 and width 20 give the range 100 to 120, and a box from 90 to 100 still
        // touches it.
        const int d = x - b.rect().get().left;
        bool selected = false;
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            const int type = typeAt(b, off);
            if (type == kTypeBeamCont || type == kTypeNote || type == kTypeTupletCont || type < 0) continue;
            // Only records of full shape have their bytes from 8 on read as a box.
            if (recordShape(loadTag(b.record(off))) != RecordShape::Full) continue;
            const ShortRect box = loadShortRect(b.record(off) + 8);
            if (box.right >= d && box.left <= d + width && type != kTypeStaffBegin && type != kTypeStaffEnd) {
                b.record(off)[5] |= 1;
                selected = true;
            }
        }
        if (!selected) continue;
        const int wasOn = EnableMidiSync(0);
        if (DeleteSelectedRecords(ctx, true, nullptr, restRemoved) > 0) any = true;
        if (wasOn) EnableMidiSync(1);
    }
    SelectStaff(ctx, kEditRow, own);
    return any;
}

// Numbers systems from 0 through the whole score by adding up the pages before row 0's. With pages
// of 3 and 4 systems in front, system 1 of the next page is number 8. A row without a system also
// answers 0.
int CurrentSystemNumber(ScoreContext& ctx) {
    const int part = CurrentScorePartIndex(ctx, kEditRow), page = CurrentPageIndex(ctx, kEditRow);
    const int system = CurrentSystemIndex(ctx, kEditRow);
    if (part < 0 || page < 0 || system < 0) return 0;
    int n = 0;
    ResetRowToScore(ctx, kWalkRow);
    for (int sp = SelectScorePart(ctx, kWalkRow, 0); sp; sp = SelectScorePart(ctx, kWalkRow, kSelectNext)) {
        const int index = CurrentScorePartIndex(ctx, kWalkRow);
        DeselectPage(ctx, kWalkRow);
        for (int p = SelectPage(ctx, kWalkRow, 0); p; p = SelectPage(ctx, kWalkRow, kSelectNext)) {
            if (index == part && CurrentPageIndex(ctx, kWalkRow) == page) {
                ResetRowToScore(ctx, kWalkRow);
                // This needs a staff on row 0; without one, row 3 stays at score level.
                SyncCursorRow(ctx, kWalkRow, kEditRow);
                return n + system;
            }
            n += CurrentPageBlock(ctx, kWalkRow).systemCount();
        }
    }
    return n + system;
}

int SelectSystemByNumber(ScoreContext& ctx, int number) {
    if (number < 0) return 0;
    ResetRowToScore(ctx, kWalkRow);
    for (int sp = SelectScorePart(ctx, kWalkRow, 0); sp; sp = SelectScorePart(ctx, kWalkRow, kSelectNext)) {
        DeselectPage(ctx, kWalkRow);
        for (int p = SelectPage(ctx, kWalkRow, 0); p; p = SelectPage(ctx, kWalkRow, kSelectNext)) {
            const int count = CurrentPageBlock(ctx, kWalkRow).systemCount();
            // `number` shrinks by each page passed: 8 over pages of 3, 4 and 5 systems becomes 5,
            // then 1, which lies on the third page.
            if (number < count) {
                const int part = CurrentScorePartIndex(ctx, kWalkRow), page = CurrentPageIndex(ctx, kWalkRow);
                // Row 0 moves only now, so a number past the last system leaves it where it was.
                ResetRowToScore(ctx, kEditRow);
                return SelectScorePart(ctx, kEditRow, part) && SelectPage(ctx, kEditRow, page) &&
                               SelectSystem(ctx, kEditRow, number) && SelectStaff(ctx, kEditRow, 0)
                           ? 1
                           : 0;
            }
            number -= count;
        }
    }
    return 0;
}

int SyncCursorRow(ScoreContext& ctx, int row, int source) {
    // The indexes are read before the reset, so `row` may equal `source`. A source that is not on
    // a staff answers 0 and leaves the row alone.
    const int part = CurrentScorePartIndex(ctx, source), page = CurrentPageIndex(ctx, source);
    const int system = CurrentSystemIndex(ctx, source), staff = CurrentStaffIndex(ctx, source);
    if (part < 0 || page < 0 || system < 0 || staff < 0) return 0;
    ResetRowToScore(ctx, row);
    return SelectScorePart(ctx, row, part) && SelectPage(ctx, row, page) && SelectSystem(ctx, row, system) &&
                   SelectStaff(ctx, row, staff)
               ? 1
               : 0;
}

int DescendToFirstStaff(ScoreContext& ctx, int row) {
    // Levels the row already holds are kept, and index 0 is tried for the ones below. The result
    // is the deepest level reached, which tells callers whether there was a staff.
    int level = CursorLevel(ctx, row);
    if (level < kLevelScorePart && SelectScorePart(ctx, row, 0)) level = kLevelScorePart;
    if (level < kLevelPage && SelectPage(ctx, row, 0)) level = kLevelPage;
    if (level < kLevelSystem && SelectSystem(ctx, row, 0)) level = kLevelSystem;
    if (level < kLevelStaff && SelectStaff(ctx, row, 0)) level = kLevelStaff;
    return level;
}

// One byte per index with the score part on top: 1, 2, 3, 4 gives 0x01020304. An index of -1 packs
// as 0xFF, the same as 255, and 256 wraps to 0. The shifts are done unsigned so that a score part
// of 128 or more does not overflow.
std::int32_t PackStaffAddress(int scorePart, int page, int system, int staff) {
    return std::int32_t(std::uint32_t(scorePart & 0xFF) << 24 | std::uint32_t(page & 0xFF) << 16 |
                        std::uint32_t(system & 0xFF) << 8 | std::uint32_t(staff & 0xFF));
}

}  // namespace store
