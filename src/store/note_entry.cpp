/*
 * Enters, moves and extends notes and rests in the record stream of the edit row's current staff,
 * and places multi-measure rests over all staves of a system. A page point is turned into staff
 * coordinates, checked, matched to an existing column or given a new one, and then a stem, an
 * optional beam and a note head are inserted at the row's cursor. The steps share the staff slot
 * (column, stem, note) and the current record, which the seeking calls both read and move, so the
 * slot is set again between steps. Records are addressed by offset, and the staff block is fetched
 * again after an insertion or removal. The finished edit lays out the heads where notes changed
 * and then rebuilds the measure's MIDI.
 */
#include "store/note_entry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/cross_staff_counts.h"
#include "store/layout_hooks.h"
#include "store/midi_sync.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace store {

using namespace streams;

namespace {

constexpr TagWord kStemTag = tagWord("stem");
constexpr TagWord kNoteTag = tagWord("not~");
// Ordinary notes go only into columns with this tag. isColumnTag also accepts grace columns, so
// code that must keep out of those compares with kColumnTag instead.
constexpr TagWord kColumnTag = tagWord("vrte");
constexpr TagWord kGraceTag = tagWord("grcn");

// A score part in recognition voice-limit mode has this value in its flags byte.
constexpr int kVoiceLimitMode = 8;
// Half-width of a new stem's box before layout, in dots.
constexpr int kStemHalfWidth = 4;

// Callers call this again after records were inserted or removed, and do not go on with the
// reference or the record pointers they held before.
StaffBlockRef editStaff(ScoreContext& ctx) { return CurrentStaffBlock(ctx, kEditRow); }

platform::Point toStaff(StaffBlockRef b, platform::Point page) {
    const ShortRect r = b.rect().get();
    return {page.x - r.left, page.y - r.top};
}

// Makes the offset the row's current record (the place the next insertion opens).
void pointAt(ScoreContext& ctx, int row, int offset) {
    // A row without a staff is left as it is, without a sign to the caller.
    RowStaff s = rowStaff(ctx, row);
    if (s) s.setCurrent(offset);
}

// The record's box with top -2h and bottom 3h: its column reach over ledger lines.
ShortRect tallBox(const std::uint8_t* record, int h) {
    // Left and right stay as stored. With h = 32 the box runs from y = -64 to y = 96, two staff
    // heights above 0 and two below h.
    ShortRect r = loadShortRect(record + 8);
    r.top = std::int16_t(-2 * h);
    r.bottom = std::int16_t(3 * h);
    return r;
}

// Both bits can be tested true on one stem, so neither test is the opposite of the other; where
// that matters the callers ask for both.
bool upStem(int flags) { return flags & StemRec::kUp; }
bool downStem(int flags) { return flags & StemRec::kDown; }

// The offsets of the notes of the stem at `stem`, in stream order (highest first).
std::vector<int> noteOffsets(StaffBlockRef b, int stem) {
    // Walks from behind the stem record. A note is stepped over with the records attached to it,
    // so the offsets found are those of the heads alone.
    std::vector<int> notes;
    const std::uint8_t* limit = b.sendRecord();
    int off = stem + validLength(b.record(stem));
    while (off < b.sendOffset()) {
        const TagWord t = loadTag(b.record(off));
        if (t == kNoteTag) {
            notes.push_back(off);
            // A group length of 0 means the walk cannot advance. It ends here, with this note
            // still in the list, and would otherwise loop forever.
            const int n = NoteGroupLength(b.record(off), limit);
            if (!n) break;
            off += n;
            continue;
        }
        // The next stem, a column or an unknown tag ends the stem's own records.
        if (t == kStemTag || isColumnTag(t) || RecordTypeIndexOfTag(t) < 0) break;
        // Before the first note other records are stepped over, such as the beam that insertStem
        // puts directly behind the stem. Once a note was seen, a record that is no note ends the
        // list.
        if (!notes.empty()) break;
        const int n = validLength(b.record(off));
        if (!n) break;
        off += n;
    }
    return notes;
}

// The cast is there only because NoteRec takes a writable pointer; nothing is written. The mask
// gives a value from 0 to 255.
int effectiveStepByte(const std::uint8_t* note) { return NoteRec(const_cast<std::uint8_t*>(note)).effectiveStep() & 0xFF; }

// The offsets of the stems of the column at `column`.
std::vector<int> stemOffsets(ScoreContext& ctx, int row, int column) {
    // SelectStem is called with 0 for the first stem and 1 for each next one. The walk goes
    // through the row's slot: the column is written back afterwards, but the slot's stem is not,
    // so callers that rely on it must set it again.
    std::vector<int> stems;
    RowStaff s = rowStaff(ctx, row);
    if (!s) return stems;
    s.slot->column = std::int16_t(column);
    for (int st = SelectStem(ctx, row, 0); st != kNone; st = SelectStem(ctx, row, 1)) stems.push_back(st);
    s.slot->column = std::int16_t(column);
    return stems;
}

// Both velocities start at the same entry value. The flags in byte 10 are not touched here; the
// head layout and the cross-staff code write them later.
void fillNote(std::uint8_t* note, int step) {
    NoteRec n(note);
    n.setStep(std::uint8_t(step));
    n.setWorkingVelocity(kEntryVelocity);
    n.setVelocity(kEntryVelocity);
    if (layoutHooks().IsInsertToneEnabled()) n.setToneByte(std::uint8_t(n.toneByte() | 1));
}

// Fills a new stem: duration, dots, the direction and beam bits, the beam value, voice 0.
void fillStem(StaffBlockRef b, std::uint8_t* stem, int duration, int dots, int stemFlags, int beamValue) {
    // Just the low four flag bits are stored, and the beam value counts only with the kBeamed bit,
    // so an unbeamed stem gets 0 whatever the caller passes. The note count is not set here;
    // addNoteCount raises it when a head goes in.
    StemRec s(stem);
    s.setDurationByte(std::uint8_t(duration));
    s.setDotsByte(std::uint8_t(dots));
    s.setStemFlags(std::uint8_t(stemFlags & 0x0F));
    s.setBeamLevels(std::uint8_t(stemFlags & StemRec::kBeamed ? beamValue : 0));
    AssignRecordVoice(b, stem, 0);
}

// Must follow each inserted stem: SeekStemInsertPosition takes a column with count 0 as empty and
// puts the next stem directly behind the column record.
void raiseStemCount(std::uint8_t* column) { column[16] = std::uint8_t(column[16] + 1); }

// The count is held between 0 and 15 and does not wrap: 15 plus 1 stays 15, and 0 minus 1 stays 0.
void addNoteCount(std::uint8_t* stem, int delta) {
    StemRec s(stem);
    s.setNoteCount(std::clamp(s.noteCount() + delta, 0, 15));
}

// Lays out the heads of row 0's stem on a copy of row 0 in row 3.
void layoutHeadsOnCopy(ScoreContext& ctx) {
    // Row 0 must already have its stem selected, since the layout starts from the slot's stem. If
    // the row cannot be copied the layout is skipped, and the edit goes on.
    if (CopyCursorRow(ctx, kEditRow, kWalkRow) == 1) LayoutNoteHeadSides(ctx, kWalkRow);
}

// The left and right page limits of the measure at x for a multi-measure rest in one staff, or
// false when anything but spanners, texts and signatures stands in it.
bool measureRoom(ScoreContext& ctx, int x, int& left, int& right) {
    // Looks forward from the insertion place to the next bar line for the right limit, then from
    // the start of the stream up to the place for the left one. Limits are in staff coordinates.
    StaffBlockRef b = editStaff(ctx);
    if (!b) return false;
    const int pos = SeekInsertPosition(ctx, kEditRow, x) ? CurrentRecordOffset(ctx, kEditRow) : kNone;
    if (pos == kNone) return false;
    // Holds when the staff ends without a further bar line: two dots short of the staff's width.
    right = b.rect().get().width() - 2;
    for (int off = pos; off >= 0; off = nextTopLevel(b, off)) {
        const int type = RecordTypeIndex(b.record(off));
        if (type == kTypeBarLine) {
            right = loadShortRect(b.record(off) + 8).left;
            break;
        }
        if (type == kTypeStaffEnd) break;
        // Ahead of the place only spanners and texts are let through; a column or a signature
        // before the next bar line refuses the measure.
        if (!(type >= kTypeTrill && type <= kTypeRepeatSpanCont) && type != kTypeText) return false;
    }
    // Backward from the place to the previous bar line, walked forward from 'sbeg'.
    int limit = 1;
    // Cleared at each bar line, so in the end it speaks only for the records between the last bar
    // line and the place. Notes in earlier measures do not refuse the rest.
    bool bad = false;
    for (int off = 0; off >= 0 && off < pos; off = nextTopLevel(b, off)) {
        const std::uint8_t* r = b.record(off);
        const int type = RecordTypeIndex(r);
        const ShortRect box = loadShortRect(r + 8);
        if (type == kTypeBarLine) {
            limit = std::max(1, int(box.right));
            bad = false;
        } else if (type == kTypeClef || type == kTypeKeySig || type == kTypeTimeSig) {
            // A signature pushes the limit to the greater edge of its box. After a bar line ending
            // at 120 and a clef ending at 150 the limit is 150.
            limit = std::max(limit, int(std::max(box.left, box.right)));
        } else if (!((type >= kTypeTrill && type <= kTypeRepeatSpanCont) || type == kTypeText ||
                     type == kTypeStaffBegin || type == kTypeDynamic || type == kTypeTempoWord)) {
            bad = true;
        }
    }
    if (bad) return false;
    // The limit is only ever raised, so a caller that passes the same variable for each staff ends
    // with the largest left limit among them.
    left = std::max(left, limit);
    return true;
}

}  // namespace

// Finds the place of a new stem in the slot's column, which the caller must have set. On success
// the slot's stem and the row's current record both stand on the place, ready for
// InsertRecordAtCursor. On a refusal after the walk over the stems, the slot's stem may have
// moved.
int SeekStemInsertPosition(ScoreContext& ctx, int row, platform::Point point, int stemFlags, int withNote) {
    RowStaff s = rowStaff(ctx, row);
    if (!s) return kNone;
    const int column = s.slot->column;
    if (!isStreamOffset(s.block, column) || !isColumnTag(loadTag(s.block.record(column)))) return kNone;
    ColumnRec col(s.block.record(column));
    // An empty column has nothing to compare with, so the stem goes directly behind the column
    // record, whatever its flags.
    if (col.stemCount() == 0) {
        const int position = column + col.length();
        s.slot->stem = std::int16_t(position);
        s.setCurrent(position);
        return position;
    }
    const int step = StaffStepAtPoint(ctx, row, point);
    const int low = stemFlags & 0x0F;
    // A note whose flag bits are set but name no direction is refused. With no flag bits at all it
    // is accepted and placed by the point's height below.
    if (withNote && low && !upStem(stemFlags) && !downStem(stemFlags)) return kNone;

    auto middle = [](const ShortRect& r) { return (r.top + r.bottom) / 2; };
    // A stem without direction: the new one goes before it when the point lies above its middle
    // and it has no flag bits at all or no notes.
    auto beforeUndirected = [&](StemRec st) {
        return point.y < middle(st.box()) && ((st.stemFlags() & 0x0F) == 0 || st.noteCount() == 0);
    };

    int position = kNone, last = kNone;
    for (int off : stemOffsets(ctx, row, column)) {
        StemRec st(s.block.record(off));
        last = off;
        const int f = st.stemFlags();
        bool stop = false;
        // A rest goes before the first stem whose middle lies below the point (y grows downward),
        // and a rest with the up bit also before the first down stem.
        if (!withNote) {
            stop = (upStem(stemFlags) && downStem(f)) || point.y < middle(st.box());
        } else if (upStem(stemFlags) || downStem(stemFlags)) {
            const bool up = upStem(stemFlags);
            // Same direction: a new up stem is compared with the lowest note of the existing stem,
            // a down stem with its highest. Beside a stem with steps 40 and 36, a new note at 38
            // goes before it as an up stem (36 < 38), but on past it as a down stem (40 is not
            // below 38). A step the stem already has, such as 36, refuses the entry.
            if ((up && upStem(f)) || (!up && downStem(f) && !upStem(f))) {
                const std::vector<int> notes = noteOffsets(s.block, off);
                for (int n : notes)
                    if (NoteRec(s.block.record(n)).step() == step) return kNone;
                if (!notes.empty()) {
                    const int compared = NoteRec(s.block.record(up ? notes.back() : notes.front())).step();
                    stop = compared < step;
                }
            } else if (up && downStem(f)) {
                // Up stems stand before down stems in a column: a new up stem stops here, and in
                // the opposite case the walk goes on past the up stem.
                stop = true;
            } else if (!up && upStem(f)) {
                stop = false;
            } else {
                stop = beforeUndirected(st);
            }
        } else {
            stop = point.y < middle(st.box());
        }
        if (stop) {
            position = off;
            break;
        }
    }
    // No stem stopped the walk, so the place is behind the last one, past its beams and notes. If
    // the column counts stems but the walk found none, or the last group has no length, the entry
    // is refused.
    if (position == kNone) {
        if (last == kNone) return kNone;
        const int n = StemGroupLength(s.block.record(last), s.limit());
        if (!n) return kNone;
        position = last + n;
    }
    // The walk over the stems moved the slot, so column, stem and current record are all set to
    // the answer.
    s.slot->column = std::int16_t(column);
    s.slot->stem = std::int16_t(position);
    s.setCurrent(position);
    return position;
}

int ColumnHeadExtent(ScoreContext& ctx, ShortRect& rect) { return ColumnHeadExtent(ctx, kEditRow, rect); }

// Works out left and right only. Top and bottom of rect stay as the caller gave them, and a column
// without stems answers kNone with rect untouched.
int ColumnHeadExtent(ScoreContext& ctx, int row, ShortRect& rect) {
    RowStaff s = rowStaff(ctx, row);
    if (!s) return kNone;
    const int column = s.slot->column;
    if (!isStreamOffset(s.block, column) || !isColumnTag(loadTag(s.block.record(column)))) return kNone;
    const std::vector<int> stems = stemOffsets(ctx, row, column);
    if (stems.empty()) return kNone;
    const ShortRect first = loadShortRect(s.block.record(stems.front()) + 8);
    // A quarter of the staff height, rounded: 32 gives 34 >> 2 = 8.
    const int space = (s.block.staffHeight() + 2) >> 2;
    // The head width is taken as half the first stem's box, or the whole box if half is less than
    // a staff space. With a space of 8, a box 20 wide gives 10; a newly entered stem's box, 8
    // wide, gives 4, which is too small, so 8 is used.
    int w = (first.right - first.left + 1) >> 1;
    if (w < space) w = first.right - first.left;
    rect.left = first.left;
    int right = first.left + w;
    for (int st : stems) {
        const int f = s.block.record(st)[18];
        for (int n : noteOffsets(s.block, st)) {
            const int side = s.block.record(n)[10];
            // Each head on the far side of its stem, right of an up stem or left of a down stem,
            // moves the right edge out by w. The left edge stays at the first stem's box in both
            // cases.
            if ((upStem(f) && (side & NoteRec::kHeadRight)) || (downStem(f) && (side & NoteRec::kHeadLeft))) right += w;
        }
    }
    rect.right = std::int16_t(right);
    return 1;
}

// Handles one cluster of k + 1 neighbouring notes, the last at index end. The shifts act on the
// low four bits of byte 10, which LayoutNoteHeadSides has set to 6. A note is shifted once at
// most, by -4 to +1, so the value stays between 2 and 7 and does not carry into the flag bits
// above.
void ShiftClusterDots(std::uint8_t stemFlags, std::uint8_t* const* notes, int end, int k) {
    if (k <= 0 || end < k) return;
    std::uint8_t* const* run = notes + (end - k);
    auto shift = [&](int i, int d) { run[i][10] = std::uint8_t(run[i][10] + d); };
    // Alternating shifts over #from..#to, starting with `a` and then `b`.
    auto alternate = [&](int from, int to, int a, int b) {
        for (int i = from; i <= to; ++i) shift(i, (i - from) % 2 == 0 ? a : b);
    };
    // Parity of the step byte of the cluster's first note; it decides the pattern for the whole
    // run.
    const bool onSpace = run[0][9] & 1;
    const bool up = upStem(stemFlags), down = !up && downStem(stemFlags);
    // A pair changes only when its first note has an odd step: the second note then goes from 6 to
    // 2.
    if (k == 1) {
        if (onSpace) shift(1, -4);
        return;
    }
    // An odd number of notes. For three notes (k = 2) the values become 7, 5, 6 with an odd first
    // step; otherwise 6, 7, 5 on an up stem and 3, 5, 2 on a down stem. With an even first step
    // and no direction nothing is shifted.
    if (k % 2 == 0) {
        if (onSpace) alternate(0, k - 1, +1, -1);
        else if (up) alternate(1, k, +1, -1);
        else if (down) {
            alternate(0, k - 1, -3, -1);
            shift(k, -4);
        }
    } else {
        // An even number of notes. For four (k = 3) the values become 7, 5, 7, 5 with an odd first
        // step; otherwise 6, 7, 5, 6 on an up stem and 3, 5, 3, 5 on a down stem.
        if (onSpace) alternate(0, k, +1, -1);
        else if (up) alternate(1, k - 1, +1, -1);
        else if (down) alternate(0, k, -3, -1);
    }
}

// Sets the side of each head and, on dotted stems, the dot shift. It starts from the slot's stem
// and writes straight into the note records. Answers 0 when the slot is not on a stem or the stem
// has no notes.
int LayoutNoteHeadSides(ScoreContext& ctx, int row) {
    RowStaff s = rowStaff(ctx, row);
    if (!s || !tagAt(s.block, s.slot->stem, kStemTag)) return 0;
    std::uint8_t* stem = s.block.record(s.slot->stem);
    const std::vector<int> offsets = noteOffsets(s.block, s.slot->stem);
    if (offsets.empty()) return 0;
    std::vector<std::uint8_t*> notes;
    for (int off : offsets) notes.push_back(s.block.record(off));

    const int flags = stem[18];
    // A stem with both direction bits, or with neither, is laid out like a down stem.
    const bool up = upStem(flags) && !downStem(flags);
    const int normal = up ? NoteRec::kHeadLeft : NoteRec::kHeadRight;
    const int displaced = up ? NoteRec::kHeadRight : NoteRec::kHeadLeft;
    int previous = 255;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Up stems are walked from the lowest note, others from the highest, so the first head met
        // takes the normal side.
        std::uint8_t* note = up ? notes[notes.size() - 1 - i] : notes[i];
        const int e = effectiveStepByte(note);
        int side = normal;
        // A displaced head does not become the one compared with, which makes the sides alternate
        // in a cluster. On an up stem with steps 20, 21, 22 the 20 is normal, the 21 is displaced,
        // and the 22 is two away from 20 and so normal again.
        if (std::abs(previous - e) <= 1) side = displaced;
        else previous = e;
        // Keeps bits 0x30, where the cross-staff flag is stored, and clears the old side and dot
        // shift, so a repeated layout gives the same result.
        note[10] = std::uint8_t((note[10] & 0x30) | side);
    }
    if ((stem[17] & 0x0F) == 0) return 1;

    // Dots start from 6 in the low four bits; sides and cross-staff flag above them stay.
    for (std::uint8_t* note : notes) note[10] = std::uint8_t((note[10] & 0xF0) | 6);
    int d = 255, k = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const int e = effectiveStepByte(notes[i]);
        // Here each note is compared with its direct neighbour, displaced or not, and k counts the
        // steps between neighbours. For steps 22, 21, 20, 15 it reaches 2 at the third note; the
        // fourth closes the cluster with end = 2 and k = 2.
        if (std::abs(d - e) <= 1) {
            ++k;
        } else {
            if (k > 0) ShiftClusterDots(std::uint8_t(flags), notes.data(), int(i) - 1, k);
            k = 0;
        }
        d = e;
    }
    // Closes a cluster that reaches the last note. With k = 0 the call does nothing.
    ShiftClusterDots(std::uint8_t(flags), notes.data(), int(notes.size()) - 1, k);
    return 1;
}

// Answers 1 when the point is not next to a multi-measure rest, which is known by bit 0x80 in the
// stem's duration byte.
int CheckNoMultiRestAt(ScoreContext& ctx, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    const platform::Point p = toStaff(b, pagePoint);
    if (!SeekInsertPosition(ctx, kEditRow, p.x)) return kNone;
    const int at = CurrentRecordOffset(ctx, kEditRow);
    int other = kNone;
    // On a column the record behind it, its first stem, is looked at. Otherwise it is the record
    // just before the place, found by walking from the start, and that is the rest's stem when the
    // point lies right behind the rest.
    if (loadTag(b.record(at)) == kColumnTag) {
        other = nextRecord(b, at);
    } else {
        for (int off = 0; off >= 0 && off < at; off = nextRecord(b, off)) other = off;
    }
    if (other >= 0 && loadTag(b.record(other)) == kStemTag && (b.record(other)[16] & 0x80)) return kNone;
    return 1;
}

int CheckNoMeasureRepeatAt(ScoreContext& ctx, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    const int x = toStaff(b, pagePoint).x;
    bool repeatSign = false;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        const int type = RecordTypeIndex(r);
        if (type == kTypeBarLine) {
            // The first bar line right of x closes the measure that holds the point, so the sign
            // seen since the bar line before it decides. With bar lines at 100 and 200 and x =
            // 150, a sign before 100 has been forgotten and one between the two refuses.
            if (loadShortRect(r + 8).left > x) return repeatSign ? kNone : 1;
            repeatSign = false;
        } else if (type == kTypeRepeatMark && r[16] == RepeatMarkRec::kRepeatLastMeasure) {
            repeatSign = true;
        } else if (type == kTypeStaffEnd) {
            break;
        }
    }
    // Last measure of the staff, with no bar line right of the point.
    return repeatSign ? kNone : 1;
}

namespace {

// The checks every note entry makes at the point; the staff point, or false.
bool entryPoint(ScoreContext& ctx, platform::Point pagePoint, platform::Point& p) {
    // The page x must lie in the system, left edge included and right edge not. The point p is
    // written only when all checks have passed.
    SystemBlockRef system = CurrentSystemBlock(ctx, kEditRow);
    if (!system) return false;
    const ShortRect systemRect = system.rect().get();
    if (pagePoint.x < systemRect.left || pagePoint.x >= systemRect.right) return false;
    if (CheckNoMultiRestAt(ctx, pagePoint) != 1 || CheckNoMeasureRepeatAt(ctx, pagePoint) != 1) return false;
    StaffBlockRef b = editStaff(ctx);
    if (!b) return false;
    p = toStaff(b, pagePoint);
    return true;
}

int insertStem(ScoreContext& ctx, int column, platform::Point p, int duration, int dots, int stemFlags, int withNote,
               int beamValue, int stemPlacement, int joinBeam);

}  // namespace

int InsertNoteAtPoint(ScoreContext& ctx, platform::Point pagePoint, int duration, int dots, int stemFlags,
                      int withNote, int beamValue, int stemPlacement, int joinBeam) {
    // Bit 0x80 marks a multi-measure rest, which goes into all staves and skips the checks for
    // single notes. Here dots does not mean dots: it is handed on as the rest's x offset.
    if (duration & 0x80) {
        SystemBlockRef system = CurrentSystemBlock(ctx, kEditRow);
        if (!system) return kNone;
        const ShortRect systemRect = system.rect().get();
        if (pagePoint.x < systemRect.left || pagePoint.x >= systemRect.right) return kNone;
        if (InsertMultiRestInSystem(ctx, pagePoint, duration, dots) == kNone) return kNone;
        return CurrentColumnOffset(ctx, kEditRow);
    }
    platform::Point p;
    if (!entryPoint(ctx, pagePoint, p)) return kNone;
    StaffBlockRef b = editStaff(ctx);
    const int h = b.staffHeight();

    const std::uint8_t* found = SeekColumnAtX(ctx, kEditRow, p.x);
    if (!found || RecordTypeIndex(found) < 0) return kNone;
    StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
    // Both values are taken out of the slot at once, because reaches() below overwrites its
    // column.
    const int foundOffset = slot.column;
    const int previousTop = slot.previousTopLevel;

    // The point grown by about a head's width and height: a click that reaches a column's heads
    // joins that column.
    const int dx = ((h + 8) >> 4) + ((h + 16) >> 5);
    // With h = 32, dx is 2 + 1 = 3, so a click at x = 100 covers 97 to 103. The left side is held
    // at page x 0, which is -rect.left in staff coordinates.
    const int bLeft = std::max(p.x - dx, -int(b.rect().get().left));
    const int bRight = p.x + dx;
    // ColumnHeadExtent reads the column from the slot, so the slot is set first. Only the
    // horizontal reach counts, touching edges do not, and a record that is no column or a column
    // without stems is not reached.
    auto reaches = [&](int offset) {
        ShortRect a = tallBox(b.record(offset), h);
        slot.column = std::int16_t(offset);
        if (ColumnHeadExtent(ctx, a) != 1) return false;
        return a.left < bRight && bLeft < a.right;
    };

    int column = kNone;
    if (reaches(foundOffset)) {
        // A click on the heads of a column of another kind, such as a grace column, is refused; no
        // new column is made beside it.
        if (loadTag(b.record(foundOffset)) != kColumnTag) return kNone;
        column = foundOffset;
    } else if (previousTop > 0 && loadShortRect(b.record(previousTop) + 8).right >= p.x &&
               isColumnTag(loadTag(b.record(previousTop))) && reaches(previousTop)) {
        // Tried only when the found column's heads miss the click, and the same rule for other
        // kinds of columns holds.
        if (loadTag(b.record(previousTop)) != kColumnTag) return kNone;
        column = previousTop;
    }
    return insertStem(ctx, column, p, duration, dots, stemFlags, withNote, beamValue, stemPlacement, joinBeam);
}

// For callers that have already chosen the column, which must be the offset of a record in this
// staff; kNone makes a new one at the point. The point's x is not compared with the column.
// Multi-measure rests are not accepted here.
int InsertNoteInColumn(ScoreContext& ctx, int column, platform::Point pagePoint, int duration, int dots,
                       int stemFlags, int withNote, int beamValue, int stemPlacement, int joinBeam) {
    platform::Point p;
    if ((duration & 0x80) || !entryPoint(ctx, pagePoint, p)) return kNone;
    StaffBlockRef b = editStaff(ctx);
    if (column != kNone && (column < 0 || loadTag(b.record(column)) != kColumnTag)) return kNone;
    return insertStem(ctx, column, p, duration, dots, stemFlags, withNote, beamValue, stemPlacement, joinBeam);
}

namespace {

// A new stem in `column`, or in a new column at p.x when it is kNone; p in staff coordinates.
int insertStem(ScoreContext& ctx, int column, platform::Point p, int duration, int dots, int stemFlags, int withNote,
               int beamValue, int stemPlacement, int joinBeam) {
    // Answers the column's offset, -2 when the column is full, and kNone for other refusals or
    // failures.
    StaffBlockRef b = editStaff(ctx);
    StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
    if (column != kNone) {
        slot.column = std::int16_t(column);
        slot.stem = slot.note = 0;
        const int stems = int(stemOffsets(ctx, kEditRow, column).size());
        if (stems >= kMaxStemsPerColumn) return -2;
        ScorePartBlockRef part = CurrentScorePartBlock(ctx, kEditRow);
        // The flags byte must equal the mode, not merely contain it. The low seven bits hold the
        // limit and bit 0x80 records that a stem was turned away: with limit 2 and two stems
        // present the byte becomes 0x82, and later comparisons still read 2.
        if (part && part.flags() == kVoiceLimitMode && stems >= (part.voiceLimit() & 0x7F)) {
            part.setVoiceLimit(std::uint8_t(part.voiceLimit() | 0x80));
            return kNone;
        }
    }

    // Where the stem goes, decided before the column is made, so a refusal changes nothing.
    int position = kNone;
    if (column != kNone) {
        // Bit 0x80 asks for a place by pitch and height. Otherwise the stem is appended, and the
        // search by point is used only if there is no place to append.
        if (stemPlacement & 0x80) {
            position = SeekStemInsertPosition(ctx, kEditRow, p, stemFlags, withNote);
        } else {
            position = StemAppendOffset(ctx, kEditRow, 0);
            if (position == kNone) position = SeekStemInsertPosition(ctx, kEditRow, p, stemFlags, withNote);
        }
        if (position == kNone) return kNone;
    } else {
        // The insertion leaves the cursor on the new column, where its offset is read. The first
        // stem belongs directly behind that record.
        if (!InsertRecordAtX(ctx, kEditRow, p.x, ColumnRec::kLength, kTypeColumn)) return kNone;
        column = CurrentRecordOffset(ctx, kEditRow);
        slot.column = std::int16_t(column);
        position = column + ColumnRec::kLength;
    }

    pointAt(ctx, kEditRow, position);
    if (!InsertRecordAtCursor(ctx, kEditRow, StemRec::kLength, kTypeStem)) return kNone;
    b = editStaff(ctx);
    const int stem = position;
    fillStem(b, b.record(stem), duration, dots, stemFlags, beamValue);
    // The column lies before the stem, so its offset still holds after the insertion.
    raiseStemCount(b.record(column));
    slot.column = std::int16_t(column);
    slot.stem = std::int16_t(stem);

    if (stemFlags & StemRec::kBeamed) {
        // The beam record goes between the stem and its notes, where noteOffsets expects to step
        // over it.
        const int at = stem + StemRec::kLength;
        pointAt(ctx, kEditRow, at);
        // A continuation needs joinBeam, something in the high four bits of beamValue and nothing
        // in the low four: 0x20 gives one, while 0x21 or 0 gives a beam of its own.
        const bool continuation = joinBeam && (beamValue & 0xF0) && !(beamValue & 0x0F);
        if (!InsertRecordAtCursor(ctx, kEditRow, continuation ? BeamContRec::kLength : BeamRec::kLength,
                                  continuation ? kTypeBeamCont : kTypeBeam))
            return kNone;
        b = editStaff(ctx);
        // Only a beam of its own gets a box, a new link id and a count of one stem. Its box is
        // flat, at the height of the click.
        if (!continuation) {
            BeamRec beam(b.record(at));
            beam.setBox({std::int16_t(p.x - kStemHalfWidth), std::int16_t(p.y), std::int16_t(p.x + kStemHalfWidth),
                         std::int16_t(p.y)});
            beam.setLinkId(NextLinkId());
            beam.setStemCount(1);
        }
        if (joinBeam && withNote) {
            ShortRect box = loadShortRect(b.record(stem) + 8);
            // The stem's box is drawn together to the click's height before the layout hooks run
            // on it; left and right get their values after the note is in.
            box.top = box.bottom = std::int16_t(p.y);
            storeShortRect(b.record(stem) + 8, box);
            if (continuation) layoutHooks().AttachBeamSegment(ctx, kEditRow, at, stem, true);
            else layoutHooks().JoinFollowingBeam(ctx, kEditRow, at, stem, true);
            b = editStaff(ctx);
        }
        // The slot is set back to the new stem, because the head layout below starts from it.
        slot.column = std::int16_t(column);
        slot.stem = std::int16_t(stem);
    }

    b = editStaff(ctx);
    if (withNote) {
        const int step = StaffStepAtPoint(ctx, kEditRow, p);
        // The search also leaves the cursor on the place it answers, and the insertion below uses
        // that cursor, so nothing that moves it may come between. Both kNone and 0 mean there is
        // no place.
        const int notePosition = SeekNoteInsertPosition(ctx, kEditRow, step);
        if (notePosition == kNone || notePosition == 0) return kNone;
        if (!InsertRecordAtCursor(ctx, kEditRow, NoteRec::kLength, kTypeNote)) return kNone;
        b = editStaff(ctx);
        fillNote(b.record(notePosition), step);
        // The note lies behind its stem, so the stem's offset is still good.
        addNoteCount(b.record(stem), 1);
        slot.note = std::int16_t(notePosition);
        layoutHeadsOnCopy(ctx);
        ShortRect box = loadShortRect(b.record(stem) + 8);
        box.left = std::int16_t(p.x - kStemHalfWidth);
        box.right = std::int16_t(p.x + kStemHalfWidth);
        storeShortRect(b.record(stem) + 8, box);
    } else {
        // A rest gets a square box around the click: at (100, 40) it runs from 96 to 104 and from
        // 36 to 44.
        storeShortRect(b.record(stem) + 8, {std::int16_t(p.x - kStemHalfWidth), std::int16_t(p.y - kStemHalfWidth),
                                            std::int16_t(p.x + kStemHalfWidth), std::int16_t(p.y + kStemHalfWidth)});
    }
    b.record(stem)[5] |= RecordView::kNewlyEntered;
    slot.column = std::int16_t(column);
    slot.stem = std::int16_t(stem);
    layoutHooks().RelinkLyricSyllablesForStore(ctx, kEditRow);
    // Comes last, when the records, counts and flags of the new stem are in place. It does nothing
    // while MIDI sync is off.
    RebuildMeasureMidi(ctx, kEditRow, column);
    return column;
}

}  // namespace

namespace {

// A head at the point on the slot's stem `stem` of the slot's column.
int addHeadToSelectedStem(ScoreContext& ctx, int stem, platform::Point pagePoint, int durationFilter) {
    // The slot must already stand on the stem's column and on the stem itself; both callers see to
    // that with their selection.
    StaffBlockRef b = editStaff(ctx);
    StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
    const int column = slot.column;
    StemRec st(b.record(stem));
    if (st.noteCount() >= kMaxNotesPerStem) return kNone;
    // A filter of 0 accepts stems of all durations.
    if (durationFilter && st.durationByte() != durationFilter) return kNone;
    // A stem without notes is a rest and cannot take a head this way.
    if (st.noteCount() == 0) return kNone;
    const platform::Point p = toStaff(b, pagePoint);
    const int position = SeekNoteInsertPosition(ctx, kEditRow, StaffStepAtPoint(ctx, kEditRow, p));
    if (position == 0 || position == kNone) return kNone;

    int flag = 0;
    const int step = StaffStepAtPointCrossStaff(ctx, pagePoint, flag);
    // The place was found with the step read on this staff; the stored step and flag come from the
    // cross-staff reading made since, so the cursor is set again before the insertion.
    pointAt(ctx, kEditRow, position);
    if (!InsertRecordAtCursor(ctx, kEditRow, NoteRec::kLength, kTypeNote)) return kNone;
    b = editStaff(ctx);
    std::uint8_t* note = b.record(position);
    fillNote(note, step);
    AdjustCrossStaffCounts(ctx, kEditRow, 0, flag);
    // Block and note are fetched again after the counts were adjusted, before the note is written
    // to once more.
    b = editStaff(ctx);
    note = b.record(position);
    // Replaces only bits 0x30 with the flag: a byte of 0x45 with flag 0x10 becomes 0x55.
    note[10] = std::uint8_t(flag | (note[10] & 0xCF));
    addNoteCount(b.record(stem), 1);
    slot.note = std::int16_t(position);

    // An eighth of the staff height, rounded: 32 gives 4. The square around the click is joined to
    // the stem's box first and the result to the column's box, so the column also covers the new
    // head.
    const int half = (b.staffHeight() + 4) >> 3;
    const ShortRect square{std::int16_t(p.x - half), std::int16_t(p.y - half), std::int16_t(p.x + half),
                           std::int16_t(p.y + half)};
    ShortRect stemBox = loadShortRect(b.record(stem) + 8), grown;
    UnionShortRects(grown, stemBox, square);
    storeShortRect(b.record(stem) + 8, grown);
    ShortRect columnBox = loadShortRect(b.record(column) + 8), columnGrown;
    UnionShortRects(columnGrown, columnBox, grown);
    storeShortRect(b.record(column) + 8, columnGrown);

    layoutHeadsOnCopy(ctx);
    RebuildMeasureMidi(ctx, kEditRow, column);
    return column;
}

}  // namespace

int AddNoteToStemAtPoint(ScoreContext& ctx, platform::Point pagePoint, int durationFilter) {
    // Selects the column and stem in the slot, which the shared helper then reads.
    const int stem = SelectStemNearPoint(ctx, pagePoint, durationFilter);
    if (stem == kNone || stem == 0) return kNone;
    return addHeadToSelectedStem(ctx, stem, pagePoint, durationFilter);
}

int AddNoteToStem(ScoreContext& ctx, int column, int stem, platform::Point pagePoint) {
    StaffBlockRef b = editStaff(ctx);
    if (!b || column <= 0 || stem <= 0 || !isStreamOffset(b, column) || !isColumnTag(loadTag(b.record(column))))
        return kNone;
    StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
    slot.column = std::int16_t(column);
    // Steps through the column's stems until the given offset turns up. This puts the slot on that
    // stem and refuses an offset that is not a stem of this column, before anything is written.
    int found = SelectStem(ctx, kEditRow, 0);
    while (found != kNone && found != stem) found = SelectStem(ctx, kEditRow, 1);
    if (found != stem) return kNone;
    return addHeadToSelectedStem(ctx, stem, pagePoint, 0);
}

int MoveNoteToPoint(ScoreContext& ctx, platform::Point from, platform::Point to) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    // This call takes the page point, while the head search below wants staff coordinates.
    const int stem = SelectStemAtPoint(ctx, kEditRow, from);
    if (stem == kNone) return kNone;
    StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
    const int column = slot.column;
    const int hit = FindNoteHeadAtPoint(ctx, kEditRow, toStaff(b, from));
    if (hit == kNone) return kNone;

    const int e0 = effectiveStepByte(b.record(hit));
    const int oldFlag = b.record(hit)[10] & 0x30;
    int flag = oldFlag;
    const int newStep = StaffStepAtPointCrossStaff(ctx, to, flag);
    // Holds just what is needed to work out the effective step at the target, so old and new
    // positions are compared in the same terms, cross-staff flag included.
    std::uint8_t probe[NoteRec::kLength] = {};
    std::memcpy(probe, "not~", 4);
    probe[9] = std::uint8_t(newStep);
    probe[10] = std::uint8_t(flag);
    const int e1 = effectiveStepByte(probe);
    // The two refusals differ: kNone when the head would stay on its step, 0 when another head of
    // the stem already has the new one.
    if (e1 == e0) return kNone;

    b = editStaff(ctx);
    const std::vector<int> notes = noteOffsets(b, stem);
    int note = kNone;
    for (int n : notes)
        if (effectiveStepByte(b.record(n)) == e0) note = n;
    if (note == kNone) return kNone;
    if (notes.size() > 1) {
        for (int n : notes)
            if (effectiveStepByte(b.record(n)) == e1) return 0;
    }

    // The ties of the note go with the move.
    std::vector<int> tieIds;
    // A nonzero byte 11 means tie records follow the note; up to two are read. Their ids are
    // collected now because the removal below takes the records away, and ids, unlike offsets,
    // outlast the shifting of the stream.
    if (b.record(note)[11]) {
        int off = note + NoteRec::kLength;
        for (int i = 0; i < 2 && off < b.sendOffset(); ++i) {
            const TagWord t = loadTag(b.record(off));
            if (t != tagWord("tieb") && t != tagWord("tie-")) break;
            tieIds.push_back(loadU16(b.record(off) + 16));
            off += validLength(b.record(off));
        }
    }
    // Set before the record is copied, so the moved note carries the bit too.
    if (layoutHooks().IsInsertToneEnabled()) b.record(note)[15] |= 1;

    // A single head has no order to keep, so it is rewritten in place and the stem is never
    // without a note.
    if (notes.size() == 1) {
        std::uint8_t* r = b.record(note);
        r[9] = std::uint8_t(newStep);
        AdjustCrossStaffCounts(ctx, kEditRow, oldFlag, flag);
        r = editStaff(ctx).record(note);
        r[10] = std::uint8_t(flag | (r[10] & 0xCF));
        slot.note = std::int16_t(note);
    } else {
        // With several heads the note must move to its sorted place: the bare note record is
        // saved, its whole group removed, and a fresh record inserted.
        std::uint8_t copy[NoteRec::kLength];
        std::memcpy(copy, b.record(note), sizeof copy);
        AdjustCrossStaffCounts(ctx, kEditRow, oldFlag, flag);
        b = editStaff(ctx);
        pointAt(ctx, kEditRow, note);
        if (!RemoveAtCursor(ctx, kEditRow, NoteGroupLength(b.record(note), b.sendRecord()))) return kNone;
        b = editStaff(ctx);
        // Count and slot are put right before the search for the new place. Stem and column lie
        // before the removed note, so their offsets have not changed.
        addNoteCount(b.record(stem), -1);
        slot.column = std::int16_t(column);
        slot.stem = std::int16_t(stem);
        const int position = SeekNoteInsertPosition(ctx, kEditRow, e1);
        if (position == kNone || position == 0) return kNone;
        if (!InsertRecordAtCursor(ctx, kEditRow, NoteRec::kLength, kTypeNote)) return kNone;
        b = editStaff(ctx);
        std::uint8_t* r = b.record(position);
        std::memcpy(r, copy, sizeof copy);
        r[9] = std::uint8_t(newStep);
        r[10] = std::uint8_t(flag | (copy[10] & 0xCF));
        // The records attached to the old note were not brought along, so the copied count must
        // not claim them.
        r[11] = 0;
        addNoteCount(b.record(stem), 1);
        slot.note = std::int16_t(position);
    }
    slot.column = std::int16_t(column);
    slot.stem = std::int16_t(stem);
    layoutHeadsOnCopy(ctx);
    // The ties go after the heads are laid out and before the MIDI is rebuilt, so the rebuilt
    // measure no longer contains them.
    for (int id : tieIds) layoutHooks().RemoveTieById(&ctx, id);
    RebuildMeasureMidi(ctx, kEditRow, column);
    return column;
}

// Like the entry of an ordinary note, but into a grace column, and without the checks for
// multi-measure rests and measure repeats.
int InsertGraceNote(ScoreContext& ctx, platform::Point pagePoint, int duration, int dots, int stemFlags,
                    int withNote, int beamValue) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    const platform::Point p = toStaff(b, pagePoint);
    const int h = b.staffHeight();
    if (!SeekToX(ctx, kEditRow, p.x)) return kNone;
    int at = CurrentRecordOffset(ctx, kEditRow);
    while (at >= 0 && at < b.sendOffset() && RecordTypeIndex(b.record(at)) >= kTypeDynamic) at = nextTopLevel(b, at);
    // After skipping the record types from kTypeDynamic up, the next record must be a column. A
    // grace note is entered only where one follows.
    if (at < 0 || !isColumnTag(loadTag(b.record(at)))) return kNone;
    int previousTop = 0;
    // Found by walking from the start; it stays 0, the first record, when nothing lies before the
    // column.
    for (int off = 0; off >= 0 && off < at; off = nextTopLevel(b, off)) previousTop = off;

    StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
    int column = kNone;
    // A click inside the tall box of a grace column joins it, the column at the place being tried
    // before the one just ahead of it. Otherwise a new grace column is made.
    if (loadTag(b.record(at)) == kGraceTag && tallBox(b.record(at), h).contains(p.x, p.y)) column = at;
    else if (loadTag(b.record(previousTop)) == kGraceTag && tallBox(b.record(previousTop), h).contains(p.x, p.y))
        column = previousTop;

    int position;
    if (column != kNone) {
        // SeekStemInsertPosition reads the column from the slot, so it is set first.
        slot.column = std::int16_t(column);
        position = SeekStemInsertPosition(ctx, kEditRow, p, stemFlags, withNote);
        if (position == kNone) return kNone;
    } else {
        if (!InsertRecordAtX(ctx, kEditRow, p.x, ColumnRec::kLength, kTypeGraceColumn)) return kNone;
        column = CurrentRecordOffset(ctx, kEditRow);
        position = column + ColumnRec::kLength;
    }
    pointAt(ctx, kEditRow, position);
    if (!InsertRecordAtCursor(ctx, kEditRow, StemRec::kLength, kTypeStem)) return kNone;
    b = editStaff(ctx);
    const int stem = position;
    fillStem(b, b.record(stem), duration, dots, stemFlags, beamValue);
    raiseStemCount(b.record(column));
    slot.column = std::int16_t(column);
    slot.stem = std::int16_t(stem);
    if (stemFlags & StemRec::kBeamed) {
        pointAt(ctx, kEditRow, stem + StemRec::kLength);
        if (!InsertRecordAtCursor(ctx, kEditRow, BeamRec::kLength, kTypeBeam)) return kNone;
        b = editStaff(ctx);
        // Only link id and stem count are filled in; no box is set and no neighbouring beam is
        // joined.
        BeamRec beam(b.record(stem + StemRec::kLength));
        beam.setLinkId(NextLinkId());
        beam.setStemCount(1);
    }
    if (withNote) {
        const int step = StaffStepAtPoint(ctx, kEditRow, p);
        const int notePosition = SeekNoteInsertPosition(ctx, kEditRow, step);
        if (notePosition == kNone || notePosition == 0) return kNone;
        if (!InsertRecordAtCursor(ctx, kEditRow, NoteRec::kLength, kTypeNote)) return kNone;
        b = editStaff(ctx);
        fillNote(b.record(notePosition), step);
        addNoteCount(b.record(stem), 1);
        slot.note = std::int16_t(notePosition);
        // Lays out on the edit row itself; column and stem are written to the slot again
        // afterwards.
        LayoutNoteHeadSides(ctx, kEditRow);
    }
    b = editStaff(ctx);
    b.record(stem)[5] |= RecordView::kNewlyEntered;
    slot.column = std::int16_t(column);
    slot.stem = std::int16_t(stem);
    RebuildMeasureMidi(ctx, kEditRow, column);
    return column;
}

// Works in two passes: all staves are checked for room first, and only then is a column with one
// stem inserted in each. A refusal in the first pass therefore changes no staff, and the caller's
// staff is selected again.
int InsertMultiRestInSystem(ScoreContext& ctx, platform::Point pagePoint, int durationByte, int xOffset) {
    if (CursorLevel(ctx, kEditRow) < kLevelStaff) return kNone;
    const int ownStaff = CurrentStaffIndex(ctx, kEditRow);
    const int staves = StaffCount(ctx, kEditRow);
    int left = 1, right = 0;
    for (int st = 0; st < staves; ++st) {
        if (!SelectStaff(ctx, kEditRow, st)) return kNone;
        StaffBlockRef b = editStaff(ctx);
        if (!measureRoom(ctx, toStaff(b, pagePoint).x, left, right)) {
            SelectStaff(ctx, kEditRow, ownStaff);
            return kNone;
        }
    }
    // The column stands midway between the limits: 150 and 400 give 275.
    const int xm = (left + right) >> 1;
    int ownColumn = kNone;
    for (int st = 0; st < staves; ++st) {
        SelectStaff(ctx, kEditRow, st);
        if (!InsertRecordAtX(ctx, kEditRow, xm, ColumnRec::kLength, kTypeColumn)) continue;
        const int column = CurrentRecordOffset(ctx, kEditRow);
        StaffBlockRef b = editStaff(ctx);
        ShortRect box = loadShortRect(b.record(column) + 8);
        // The box has no width, and an xOffset of 5 moves it from 275 to 270. The stem below gets
        // the same box.
        box.left = box.right = std::int16_t(xm - xOffset);
        storeShortRect(b.record(column) + 8, box);
        pointAt(ctx, kEditRow, column + ColumnRec::kLength);
        if (!InsertRecordAtCursor(ctx, kEditRow, StemRec::kLength, kTypeStem)) continue;
        b = editStaff(ctx);
        std::uint8_t* stem = b.record(column + ColumnRec::kLength);
        // The byte is stored whole, with the bit 0x80 by which the other functions recognise the
        // rest.
        stem[16] = std::uint8_t(durationByte);
        storeShortRect(stem + 8, box);
        AssignRecordVoice(b, stem, 0);
        raiseStemCount(b.record(column));
        layoutHooks().RelayoutColumnForStore(&ctx, column);
        StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
        // The rest's stem is selected after the relayout and before the MIDI is rebuilt.
        slot.column = std::int16_t(column);
        SelectStem(ctx, kEditRow, 0);
        RebuildMeasureMidi(ctx, kEditRow, column);
        if (st == ownStaff) ownColumn = column;
    }
    SelectStaff(ctx, kEditRow, ownStaff);
    // The loop has gone through all staves, so the caller's staff gets its column and stem
    // selected again.
    if (ownColumn != kNone) {
        StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
        slot.column = std::int16_t(ownColumn);
        SelectStem(ctx, kEditRow, 0);
    }
    // Runs once, after the last staff has been handled, not after each one.
    NumberMeasures(ctx, CurrentScorePartIndex(ctx, kEditRow));
    return ownColumn;
}

// Changes the length of an existing multi-measure rest or removes it. The first pass finds the
// rest's column in each staff and changes nothing; one staff without it refuses the whole edit.
int SetMultiRestInSystem(ScoreContext& ctx, platform::Point pagePoint, int durationByte, int remove) {
    if (CursorLevel(ctx, kEditRow) < kLevelStaff) return kNone;
    const int ownStaff = CurrentStaffIndex(ctx, kEditRow);
    const int staves = StaffCount(ctx, kEditRow);
    std::vector<int> columns(std::size_t(std::max(staves, 0)), kNone);
    bool ok = true;
    for (int st = 0; st < staves && ok; ++st) {
        SelectStaff(ctx, kEditRow, st);
        StaffBlockRef b = editStaff(ctx);
        if (!SeekToX(ctx, kEditRow, toStaff(b, pagePoint).x)) {
            ok = false;
            break;
        }
        int at = CurrentRecordOffset(ctx, kEditRow);
        if (loadTag(b.record(at)) != kColumnTag) {
            // The rest is a column followed by one stem. When the place is the record behind them,
            // such as the bar line, the first step back reaches the stem and the second the
            // column.
            for (int i = 0; i < 2; ++i) {
                int before = kNone;
                for (int off = 0; off >= 0 && off < at; off = nextRecord(b, off)) before = off;
                at = before;
                if (at < 0) break;
            }
        }
        const int stem = at >= 0 ? nextRecord(b, at) : kNone;
        if (at < 0 || loadTag(b.record(at)) != kColumnTag || stem < 0 || loadTag(b.record(stem)) != kStemTag ||
            !(b.record(stem)[16] & 0x80))
            ok = false;
        else columns[std::size_t(st)] = at;
    }
    if (!ok) {
        SelectStaff(ctx, kEditRow, ownStaff);
        return kNone;
    }
    for (int st = 0; st < staves; ++st) {
        SelectStaff(ctx, kEditRow, st);
        StaffBlockRef b = editStaff(ctx);
        const int column = columns[std::size_t(st)];
        if (remove) {
            pointAt(ctx, kEditRow, column);
            // The length covers the column with its stem, so both go at once.
            RemoveAtCursor(ctx, kEditRow, ColumnLength(b.record(column), b.sendRecord()));
        } else {
            // Written unchanged, so durationByte must itself carry bit 0x80 for the stem to stay a
            // multi-measure rest.
            b.record(nextRecord(b, column))[16] = std::uint8_t(durationByte);
        }
    }
    SelectStaff(ctx, kEditRow, ownStaff);
    const int own = columns[std::size_t(ownStaff)];
    StaffRecordSlot& slot = *CurrentStaffSlot(ctx, kEditRow);
    if (remove) {
        // The column is gone and its offset now belongs to the record that followed it. The cursor
        // goes there, and no stem is selected.
        SetRecordOffset(ctx, kEditRow, own);
    } else {
        slot.column = std::int16_t(own);
        SelectStem(ctx, kEditRow, 0);
    }
    NumberMeasures(ctx, CurrentScorePartIndex(ctx, kEditRow));
    return own;
}

// Opens room behind the note's whole group, so records already attached to the note stay in front
// of the new one. The answer is the new record's offset, and a wrong noteOffset is refused by its
// tag.
int InsertRecordAfterNote(ScoreContext& ctx, int noteOffset, int size, int recordType) {
    StaffBlockRef b = editStaff(ctx);
    if (!b || !tagAt(b, noteOffset, kNoteTag)) return kNone;
    const int length = NoteGroupLength(b.record(noteOffset), b.sendRecord());
    if (!length) return kNone;
    const int position = noteOffset + length;
    pointAt(ctx, kEditRow, position);
    if (!InsertRecordAtCursor(ctx, kEditRow, size, recordType)) return kNone;
    RebuildMeasureMidi(ctx, kEditRow, position);
    return position;
}

int InsertRecordAfterNoteAtPoint(ScoreContext& ctx, platform::Point pagePoint, int size, int recordType) {
    StaffBlockRef b = editStaff(ctx);
    if (!b) return kNone;
    // The stem is selected with the page point; the head is then looked for in staff coordinates.
    // A miss in either search leaves the stream unchanged.
    if (SelectStemAtPoint(ctx, kEditRow, pagePoint) == kNone) return kNone;
    const int note = FindNoteHeadAtPoint(ctx, kEditRow, toStaff(b, pagePoint));
    if (note == kNone) return kNone;
    return InsertRecordAfterNote(ctx, note, size, recordType);
}

}  // namespace store
