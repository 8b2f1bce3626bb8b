/*
 * Edits stems, voices and note columns in the selected staves of the score part under row
 * kEditRow. Class commands hand a lambda to forEachSelectedStaff, which moves the row's cursor to
 * one staff after another and adds up the answers. A staff is one run of records in which a column
 * is followed by its stems, and each stem by its notes, so the lambdas walk byte offsets and
 * remember the latest column. Commands that insert or remove records must fetch the block again
 * and keep their offsets right. Layout of changed columns comes before the staff's MIDI is
 * rebuilt, and MoveStemToVoice works alone on the stem at a point.
 */
#include "model/stem_voice_commands.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "model/layout/stem_flip.h"
#include "model/record_reseating.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/midi_sync.h"
#include "store/record_groups.h"
#include "store/record_view.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::tagWord;
using store::streams::nextRecord;
using store::kEditRow;
constexpr std::uint8_t kWhollySelected = 0x80;  // first byte of a system or staff block
constexpr std::uint8_t kSelectedRecord = store::RecordView::kSelected;
constexpr std::uint8_t kUp = store::StemRec::kUp, kDown = store::StemRec::kDown, kBeamFollows = store::StemRec::kBeamed;
// Shares the voice byte with the voice number, so it has to be masked off before two voices are
// compared.
constexpr std::uint8_t kUserVoice = store::StemRec::kVoiceSetByUser;

const store::TagWord kStem = tagWord("stem"), kNote = tagWord("not~"), kVrte = tagWord("vrte"),
                     kGrcn = tagWord("grcn"), kBeam = tagWord("beam"), kBeamCont = tagWord("bea~"),
                     kSlur = tagWord("slur"), kSlurCont = tagWord("slu-"), kBarl = tagWord("barl"),
                     kSend = tagWord("send"), kTupl = tagWord("tupl"), kTuplCont = tagWord("tup~");

store::TagWord tagAt(store::StaffBlockRef b, int off) { return store::loadTag(b.record(off)); }
bool isColumn(store::TagWord t) { return t == kVrte || t == kGrcn; }

// What an action gets for one staff. The block is the one fetched when the staff was selected; an
// action that inserts or removes records has to ask the model for it again, because the block may
// have moved.
struct StaffScope {
    store::StaffBlockRef block;
    bool wholeSystem;
    bool processed(store::RecordView record) const { return wholeSystem || record.isSelected(); }
};

// The slurs of a staff with the columns they span, kept as long as the staff has slurs.
struct SlurSpan {
    int id = 0;
    // Offsets of the slur record and of the continuation with the same link id; end stays -1 while
    // the slur is open, and a slur that never finds its continuation is not laid out.
    int begin = -1, end = -1;
    store::ShortRect area;
    bool touched = false;
};

// An empty first box adds nothing, so a union can be started from an empty one and grown box by
// box. The second box is taken as it is.
store::ShortRect unite(const store::ShortRect& a, const store::ShortRect& b) {
    if (a.isEmpty()) return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Records whose left-to-right place is fixed: no join reaches across them.
bool isOrderedSign(store::TagWord t) {
    return t == kBarl || t == tagWord("clef") || t == tagWord("kysg") || t == tagWord("tmsg");
}
// Records that belong to the column before them.
bool isColumnMember(store::TagWord t) {
    return t == kStem || t == kNote || t == kBeam || t == kBeamCont || t == kTupl || t == kTuplCont ||
           t == tagWord("tieb") || t == tagWord("tie-") || t == tagWord("arpg");
}

// The first record after the column's group.
int columnEnd(store::StaffBlockRef b, int column) {
    const int n = store::ColumnLength(b.record(column), b.sendRecord());
    return n > 0 ? column + n : nextRecord(b, column);
}

// Starts inverted, left above right, so a column without stems is recognised by empty() and the
// first stem met sets all three values.
struct StemExtent {
    int left = INT_MAX, right = INT_MIN, narrowest = INT_MAX;
    bool empty() const { return left > right; }
};

StemExtent stemExtent(store::StaffBlockRef b, int column) {
    StemExtent e;
    const int end = columnEnd(b, column);
    for (int off = nextRecord(b, column); off >= 0 && off < end; off = nextRecord(b, off)) {
        if (tagAt(b, off) != kStem) continue;
        const store::ShortRect r = store::RecordView(b.record(off)).box();
        e.left = std::min<int>(e.left, r.left);
        e.right = std::max<int>(e.right, r.right);
        e.narrowest = std::min<int>(e.narrowest, r.right - r.left);
    }
    return e;
}

// Orders the stem groups of a column by the vertical centre of their stems, the topmost first.
void sortColumnStems(store::StaffBlockRef b, int column) {
    const int end = columnEnd(b, column);
    int first = nextRecord(b, column);
    while (first >= 0 && first < end && tagAt(b, first) != kStem) first = nextRecord(b, first);
    if (first < 0 || first >= end) return;
    struct Group {
        int offset, length, centre;
    };
    std::vector<Group> groups;
    // Groups are taken end to end by their own length, so a stem moves together with the notes and
    // beams stored behind it.
    for (int off = first; off < end;) {
        const int n = store::StemGroupLength(b.record(off), b.sendRecord());
        if (n <= 0) return;  // not a clean run of stem groups: leave it
        const store::ShortRect r = store::RecordView(b.record(off)).box();
        // The centre is rounded up at a half: top 10 and bottom 15 give 26 / 2 = 13.
        groups.push_back({off, n, (r.top + r.bottom + 1) / 2});
        off += n;
    }
    // Stable, so stems with the same centre keep the order they had.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& c) { return a.centre < c.centre; });
    std::vector<std::uint8_t> sorted;
    // The new order is gathered in a separate buffer first, because writing groups straight back
    // would overwrite ones not yet copied.
    for (const Group& g : groups) sorted.insert(sorted.end(), b.record(g.offset), b.record(g.offset) + g.length);
    std::memcpy(b.record(first), sorted.data(), sorted.size());
}

}  // namespace

template <class StaffAction>
int StemVoiceCommands::forEachSelectedStaff(StaffAction action) {
    if (!m_model.GetContext()) return -1;
    const std::uint32_t home = m_model.GetPackedCursorPosition(kEditRow);
    const int part = m_model.GetRowPartIndex(kEditRow);
    int changed = 0;
    if (part < 0 || m_model.SelectRowPart(kEditRow, part) != store::kLevelScorePart) return -1;
    for (int page = 0; page < m_model.GetRowPageCount(kEditRow); ++page) {
        if (m_model.SelectRowPage(kEditRow, page) != store::kLevelPage) continue;
        for (int system = 0; system < m_model.GetRowSystemCount(kEditRow); ++system) {
            if (m_model.SelectRowSystem(kEditRow, system) != store::kLevelSystem) continue;
            // Read once per system and passed on, because under a wholly selected system every
            // record counts even if its own selected bit is clear.
            const bool wholeSystem = m_model.GetRowSystemBlock(kEditRow).flags() & kWhollySelected;
            for (int staff = 0; staff < m_model.GetRowStaffCount(kEditRow); ++staff) {
                if (m_model.SelectRowStaff(kEditRow, staff) != store::kLevelStaff) continue;
                store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
                if (!wholeSystem && !(b.flags() & kWhollySelected)) continue;
                const int n = action(StaffScope{b, wholeSystem});
                if (n < 0) {
                    // The cursor goes home on this way out too, as the caller relies on row 0
                    // being where it was.
                    m_model.SelectPackedPosition(home, kEditRow);
                    return -1;
                }
                changed += n;
            }
        }
    }
    m_model.SelectPackedPosition(home, kEditRow);
    return changed;
}

// One pass flips the stems and notes which columns and slurs are affected; these are laid out
// after the walk, columns first. A column is finished only when the next column or the send record
// arrives, which is why both tags share a branch. Beamed stems are settled later than others, at
// the beam record that follows them.
int StemVoiceCommands::FlipStems() {
    return forEachSelectedStaff([this](const StaffScope& s) {
        store::StaffBlockRef b = s.block;
        int flipped = 0, column = -1, flippedStem = -1;
        std::vector<int> columnsToLayout;
        std::vector<SlurSpan> slurs;  // every slur of the staff, however many
        bool columnFlipped = false;
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            const store::TagWord t = tagAt(b, off);
            std::uint8_t* r = b.record(off);
            if (isColumn(t) || t == kSend) {
                if (columnFlipped && column >= 0) columnsToLayout.push_back(column);
                // Each slur still open when a column closes grows by that column's box, and one
                // flipped column is enough to mark it for a new curve.
                for (SlurSpan& slur : slurs)
                    if (slur.end < 0 && column >= 0) {
                        slur.area = unite(slur.area, store::RecordView(b.record(column)).box());
                        slur.touched |= columnFlipped;
                    }
                column = isColumn(t) ? off : -1;
                columnFlipped = false;
                flippedStem = -1;
            } else if (t == kStem) {
                flippedStem = -1;
                const store::StemRec stem(r);
                if (s.processed(stem) && stem.noteCount() > 0 && (stem.stemFlags() & (kUp | kDown))) {
                    // Direction, head sides and the flip mark of the layout together.
                    const std::uint8_t selected = stem.flags() & kSelectedRecord;
                    layout::FlipStemRecord(b, off);
                    stem.setFlags(std::uint8_t(stem.flags() | selected));
                    // A stem without a beam is done here and drops its flip mark; a beamed one
                    // keeps it until its beam record is reached.
                    if (!(stem.stemFlags() & kBeamFollows))
                        stem.setByte29(std::uint8_t(stem.byte29() & ~store::StemRec::kFlipped));
                    flippedStem = off;
                    columnFlipped = true;
                    ++flipped;
                }
            } else if ((t == kBeam || t == kBeamCont) && flippedStem >= 0) {
                const int stems = t == kBeam ? store::BeamRec(r).stemCount() : store::BeamContRec(r).stemCount();
                const store::StemRec flippedRec(b.record(flippedStem));
                // A beam over fewer than two stems has no group to lay out, so only the mark is
                // removed. Otherwise the whole group is laid out, with 3 for a stem that now
                // points up and 2 for one that points down.
                if (stems < 2) flippedRec.setByte29(std::uint8_t(flippedRec.byte29() & ~store::StemRec::kFlipped));
                else m_model.LayoutColumnStemsAndBeams(flippedStem, (flippedRec.stemFlags() & kUp) ? 3 : 2, kEditRow);
                flippedStem = -1;
            } else if (t == kSlur) {
                slurs.push_back({int(store::SlurRec(r).linkId()), off, -1, {}, false});
            } else if (t == kSlurCont) {
                for (SlurSpan& slur : slurs)
                    if (slur.end < 0 && slur.id == store::SlurContRec(r).linkId()) slur.end = off;
            }
        }
        for (int c : columnsToLayout) m_model.RelayoutNoteColumn(c, 1, kEditRow, 0);
        for (const SlurSpan& slur : slurs)
            if (slur.touched && slur.end >= 0) m_model.LayoutSlurCurve(slur.begin, slur.end, slur.area, 0, nullptr, nullptr);
        if (flipped) store::RebuildStaffMidi(*m_model.GetContext(), kEditRow);
        return flipped;
    });
}

// Only the horizontal places change; tops, bottoms and the order of the records stay. The
// selection is asked of the column record, not of its two stems.
int StemVoiceCommands::SwapStems() {
    return forEachSelectedStaff([this](const StaffScope& s) {
        store::StaffBlockRef b = s.block;
        int swapped = 0;
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
            if (!isColumn(tagAt(b, off)) || !s.processed(store::RecordView(b.record(off))) ||
                store::ColumnRec(b.record(off)).stemCountByte() != 2)
                continue;
            int stems[2] = {-1, -1}, n = 0;
            // Stops at the next column, bar line or send record, so a stem count that is too high
            // cannot draw in a stem of the following column.
            for (int at = nextRecord(b, off); at >= 0 && n < 2; at = nextRecord(b, at)) {
                const store::TagWord t = tagAt(b, at);
                if (isColumn(t) || t == kBarl || t == kSend) break;
                if (t == kStem) stems[n++] = at;
            }
            if (n != 2) continue;
            store::RecordView a(b.record(stems[0])), c(b.record(stems[1]));
            // Record order says nothing about position, so left and right are told apart by their
            // boxes; with equal left edges the first record counts as left.
            store::RecordView& left = a.box().left <= c.box().left ? a : c;
            store::RecordView& right = &left == &a ? c : a;
            store::ShortRect l = left.box(), r = right.box();
            const int lw = l.right - l.left, rw = r.right - r.left;
            const std::int16_t oldRight = r.left;
            // Each stem keeps its width. With the left one at 0 to 10 and the right one at 20 to
            // 32, the right one moves to 0 to 12 and the left one to 20 to 30, or to 12 to 22 when
            // an end lies inside.
            r.left = l.left, r.right = std::int16_t(l.left + rw);
            // A stem whose end lies inside the other's extent goes right after it.
            const bool inside = (l.top > r.top + 4 && l.top < r.bottom - 4) || (l.bottom > r.top + 4 && l.bottom < r.bottom - 4);
            l.left = inside ? r.right : oldRight;
            l.right = std::int16_t(l.left + lw);
            left.setBox(l);
            right.setBox(r);
            ++swapped;
        }
        if (swapped) store::RebuildStaffMidi(*m_model.GetContext(), kEditRow);
        return swapped;
    });
}

// The stem keeps the first note, and a copy of the stem inserted before the second note takes that
// one. Insertion shifts everything from that point on, so the stem and its column keep their
// offsets while the second note moves 36 bytes further.
int StemVoiceCommands::SplitVoices() {
    return forEachSelectedStaff([this](const StaffScope& s) -> int {
        store::ScoreContext& ctx = *m_model.GetContext();
        int split = 0;
        std::vector<int> columns;
        int column = -1;
        for (int off = 0; off >= 0; off = nextRecord(m_model.GetRowStaffBlock(kEditRow), off)) {
            store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);  // insertion may move the block
            const store::TagWord t = tagAt(b, off);
            if (isColumn(t)) column = off;
            if (t != kStem || !s.processed(store::RecordView(b.record(off))) || store::StemRec(b.record(off)).noteCount() != 2)
                continue;
            int notes[2] = {-1, -1}, n = 0;
            for (int at = nextRecord(b, off); at >= 0 && n < 2; at = nextRecord(b, at))
                if (tagAt(b, at) == kNote) notes[n++] = at;
                else if (tagAt(b, at) == kStem || isColumn(tagAt(b, at))) break;
            // The stem claims two notes but the records do not show them before the next stem or
            // column, so the command stops with -1.
            if (n != 2) return -1;
            constexpr std::uint8_t kKeptPlacement = std::uint8_t(~(store::NoteRec::kHeadLeft | store::NoteRec::kHeadRight));
            const store::NoteRec upper(b.record(notes[0])), lower(b.record(notes[1]));
            upper.setPlacement(std::uint8_t((upper.placement() & kKeptPlacement) | store::NoteRec::kHeadLeft));
            lower.setPlacement(std::uint8_t((lower.placement() & kKeptPlacement) | store::NoteRec::kHeadRight));
            // The new stem goes in front of the second note, a copy of the old one pointing down.
            std::uint8_t copy[36];
            // The stem is copied before the insertion, since the block may move and pointers into
            // it, such as those in upper and lower, are no longer good afterwards.
            std::copy_n(b.record(off), 36, copy);
            store::SetRecordOffset(ctx, kEditRow, notes[1]);
            if (!store::InsertRecordAtCursor(ctx, kEditRow, 36, store::RecordTypeIndex(copy))) return -1;
            b = m_model.GetRowStaffBlock(kEditRow);
            const store::StemRec old(b.record(off));
            const store::StemRec added(b.record(notes[1]));
            std::copy_n(copy, 36, added.data());
            // One note each, the old stem up and the new one down; flag and beam bits kept.
            constexpr std::uint8_t kKeptFlags = store::StemRec::kHasFlag | store::StemRec::kBeamed;
            old.setStemFlags(std::uint8_t((old.stemFlags() & kKeptFlags) | 1 << 4 | kUp));
            added.setStemFlags(std::uint8_t((added.stemFlags() & kKeptFlags) | 1 << 4 | kDown));
            // Neither half keeps the user mark, so the voice number left in the byte no longer
            // counts as the user's choice.
            old.setVoiceByte(std::uint8_t(old.voiceByte() & ~kUserVoice));
            added.setVoiceByte(std::uint8_t(added.voiceByte() & ~kUserVoice));
            store::AssignRecordVoice(b, added.data(), added.voiceByte());
            if (column >= 0) {
                const store::ColumnRec c(b.record(column));
                c.setStemCountByte(std::uint8_t(c.stemCountByte() + 1));
                c.setSelected(true);
                columns.push_back(column);
            }
            ++split;
            off = notes[1];  // past the new stem
        }
        // Every insertion lies behind the column it belongs to, so the offsets collected earlier
        // still hold. A column with two split stems is listed, and laid out, twice.
        for (int c : columns) m_model.RelayoutNoteColumn(c, 1, kEditRow, 0);
        if (split) store::RebuildStaffMidi(ctx, kEditRow);
        return split;
    });
}

int MoveStemToVoice(ScoreModel& model, platform::Point pagePoint, int voice) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || voice < 1 || voice > 4) return -1;
    const int stem = store::SelectStemAtPoint(*ctx, kEditRow, pagePoint);
    if (stem < 0 || stem == store::kNone) return -1;
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    const int column = store::CurrentColumnOffset(*ctx, kEditRow);
    if (!b || column < 0 || !store::streams::isColumnTag(tagAt(b, column))) return -1;
    // Voices are 1 to 4 for the caller and 0 to 3 in the record.
    const std::uint8_t wanted = std::uint8_t(voice - 1);
    // Read before the stem is changed, as this is the voice handed to a stem that has to give way.
    // Moving a stem from voice 1 to voice 2 gives any other stem of the column in voice 2 the
    // stored voice 0.
    const std::uint8_t old = store::StemRec(b.record(stem)).voiceByte() & std::uint8_t(~kUserVoice);
    store::ChangeRecordVoice(b, b.record(stem), std::uint8_t(wanted | kUserVoice));
    const int end = columnEnd(b, column);
    for (int off = nextRecord(b, column); off >= 0 && off < end; off = nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        // The moved stem is left out by its offset, because it now holds the wanted voice itself
        // and would be changed straight back.
        if (off != stem && tagAt(b, off) == kStem && (store::StemRec(r).voiceByte() & std::uint8_t(~kUserVoice)) == wanted)
            store::ChangeRecordVoice(b, r, old);
    }
    store::RebuildMeasureMidi(*ctx, kEditRow, column);
    return column;
}

int SetStemVoiceAtPoint(ScoreModel& model, int x, int y, int voice) {
    // A column at offset 0 is a success as well, hence the test against zero and not for a nonzero
    // value.
    return std::int16_t(MoveStemToVoice(model, {x, y}, voice)) >= 0 ? 1 : 0;
}

// Clears only the user bit and leaves the voice number in the byte. MIDI is rebuilt measure by
// measure, so untouched measures are passed over.
int StemVoiceCommands::SetDefaultVoices() {
    return forEachSelectedStaff([this](const StaffScope& s) {
        store::StaffBlockRef b = s.block;
        int measures = 0;
        bool changed = false;
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            const store::TagWord t = tagAt(b, off);
            const store::StemRec r(b.record(off));
            if (t == kStem && s.processed(r) && (r.voiceByte() & kUserVoice)) {
                r.setVoiceByte(std::uint8_t(r.voiceByte() & ~kUserVoice));
                changed = true;
            } else if ((t == kBarl || t == kSend) && changed) {
                store::RebuildMeasureMidi(*m_model.GetContext(), kEditRow, off);
                ++measures;
                changed = false;
            }
        }
        return measures;
    });
}

int StemVoiceCommands::SetSelectionVoice(int voice) {
    return forEachSelectedStaff([voice](const StaffScope& s) {
        int changed = 0;
        for (int off = 0; off >= 0; off = nextRecord(s.block, off)) {
            std::uint8_t* r = s.block.record(off);
            if (tagAt(s.block, off) != kStem || !s.processed(store::RecordView(r))) continue;
            // The voice counts from 0 here, unlike in MoveStemToVoice, and only its low two bits
            // are used, so 5 gives 1.
            store::ChangeRecordVoice(s.block, r, std::uint8_t((voice & 3) | kUserVoice));
            ++changed;
        }
        return changed;
    });
}

// The count is gathered through the captured variables, and the action's own answer is always 0. A
// wholly selected system is only noted, and its records are neither counted nor changed. Without a
// score context nothing is visited and the answer is 0.
int StemVoiceCommands::CountSelectedColumns(bool selectAllStems) {
    int count = 0;
    bool wholeSystem = false;
    forEachSelectedStaff([&](const StaffScope& s) {
        if (s.wholeSystem) {
            wholeSystem = true;
            return 0;
        }
        store::StaffBlockRef b = s.block;
        for (int column = 0; column >= 0; column = store::streams::nextTopLevel(b, column)) {
            if (!isColumn(tagAt(b, column))) continue;
            const int end = columnEnd(b, column);
            bool holds = false;
            for (int off = nextRecord(b, column); off >= 0 && off < end; off = nextRecord(b, off))
                if (tagAt(b, off) == kStem && store::RecordView(b.record(off)).isSelected()) holds = true;
            if (!holds) continue;
            ++count;
            if (!selectAllStems) continue;
            // The column record is selected too, since JoinColumns asks the column and not its
            // stems.
            store::RecordView(b.record(column)).setSelected(true);
            for (int off = nextRecord(b, column); off >= 0 && off < end; off = nextRecord(b, off))
                if (tagAt(b, off) == kStem) store::RecordView(b.record(off)).setSelected(true);
        }
        return 0;
    });
    return wholeSystem ? INT_MAX : count;
}

// Walks each staff with the last selected column as the left partner and merges the next one into
// it when both have the same tag and their stems lie close enough. Merging removes the later
// column record, so that its stems fall to the earlier column.
int StemVoiceCommands::JoinColumns(int tolerance) {
    const bool align = platform::programSettings().enfDocument.u32(44) & 0x10;  // Align Joined Voices
    return forEachSelectedStaff([&](const StaffScope& s) -> int {
        int joined = 0;
        int previous = -1;
        // The loop has no step of its own; every branch moves off on, because a join changes the
        // offsets behind it.
        for (int off = 0; off >= 0;) {
            store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
            const store::TagWord t = tagAt(b, off);
            if (isOrderedSign(t)) previous = -1;
            if (!isColumn(t)) {
                off = nextRecord(b, off);
                continue;
            }
            const bool selected = s.processed(store::RecordView(b.record(off)));
            const int p = previous;
            // Set before the tests, so a column that fails to join becomes the left partner of the
            // next one, and an unselected column breaks the chain.
            previous = selected ? off : -1;
            if (p < 0 || !selected || tagAt(b, p) != t) {
                off = store::streams::nextTopLevel(b, off);
                continue;
            }
            const StemExtent a = stemExtent(b, p), c = stemExtent(b, off);
            if (a.empty() || c.empty()) {
                off = store::streams::nextTopLevel(b, off);
                continue;
            }
            const int w = std::min(a.narrowest, c.narrowest);
            // With a narrowest stem of 10 the reach is 10 / 4 + 20 = 22, so stems ending at 50
            // join with stems starting at 72 or earlier. The second half of the test applies the
            // same reach when the later column stands further left.
            const int d = w / 4 + 2 * w;
            const bool close = tolerance < 1 ? (c.left <= a.right + d && a.left <= c.right + d)
                                             : c.left - a.right <= tolerance;
            if (!close) {
                off = store::streams::nextTopLevel(b, off);
                continue;
            }
            // Marks and texts between the two columns go in front of the first.
            int column = p, later = off;
            for (int at = columnEnd(b, column); at >= 0 && at < later;) {
                b = m_model.GetRowStaffBlock(kEditRow);
                if (isColumnMember(tagAt(b, at))) {
                    at = nextRecord(b, at);
                    continue;
                }
                const int length = nextRecord(b, at) - at;
                if (!MoveRecordRun(m_model, kEditRow, at, column, 1)) return -1;
                // The record moved to the front pushes the column back by its length, while the
                // place after the record stays the same, so later needs no correction. With the
                // column at 100 and a mark of 20 bytes at 180, the column ends at 120 and the walk
                // goes on at 200.
                column += length;
                at += length;
            }
            b = m_model.GetRowStaffBlock(kEditRow);
            // Box and stem count are read now, because the removal below takes the record away.
            const store::ShortRect laterBox = store::RecordView(b.record(later)).box();
            const int stems = store::ColumnRec(b.record(column)).stemCountByte() + store::ColumnRec(b.record(later)).stemCountByte();
            if (store::RemoveRecordAt(b, later) <= 0) return -1;
            // The count is stored in one byte, so the sum is held at 255.
            store::ColumnRec(b.record(column)).setStemCountByte(std::uint8_t(std::min(stems, 255)));
            store::RecordView view(b.record(column));
            view.setBox(unite(view.box(), laterBox));
            if (align) {
                sortColumnStems(b, column);
                m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
            }
            ++joined;
            // The merged column stays the left partner, so three close columns become one in two
            // joins.
            previous = column;
            off = store::streams::nextTopLevel(m_model.GetRowStaffBlock(kEditRow), column);
        }
        if (joined) store::RebuildStaffMidi(*m_model.GetContext(), kEditRow);
        return joined;
    });
}

// Refuses a wholly selected system with -1. The walk therefore asks each stem's own selected bit
// and needs no scope.
int StemVoiceCommands::SplitColumnAtStem() {
    if (CountSelectedColumns(false) == INT_MAX) return -1;
    return forEachSelectedStaff([this](const StaffScope&) -> int {
        store::ScoreContext& ctx = *m_model.GetContext();
        int split = 0;
        int column = -1, index = 0;
        for (int off = 0; off >= 0; off = nextRecord(m_model.GetRowStaffBlock(kEditRow), off)) {
            store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
            const store::TagWord t = tagAt(b, off);
            if (isColumn(t)) {
                column = off, index = 0;
                continue;
            }
            if (t != kStem || column < 0) continue;
            const int stemIndex = index++;
            // The first stem is never a place to split, as the column would be left without stems.
            if (stemIndex == 0 || !store::RecordView(b.record(off)).isSelected()) continue;
            // The column keeps the stems before this one; a copy in front of it takes the rest.
            const int total = store::ColumnRec(b.record(column)).stemCountByte();
            const int length = store::RecordView(b.record(column)).length();
            std::vector<std::uint8_t> copy(b.record(column), b.record(column) + length);
            store::SetRecordOffset(ctx, kEditRow, off);
            if (!store::InsertRecordAtCursor(ctx, kEditRow, length, store::RecordTypeIndex(copy.data()))) return -1;
            b = m_model.GetRowStaffBlock(kEditRow);
            std::memcpy(b.record(off), copy.data(), copy.size());
            store::ColumnRec(b.record(column)).setStemCountByte(std::uint8_t(stemIndex));
            // For a column of four stems split at index 1, the old column keeps 1 and the new one
            // gets 3. At least 1 is written, since the selected stem itself always follows the new
            // column.
            store::ColumnRec(b.record(off)).setStemCountByte(std::uint8_t(std::max(total - stemIndex, 1)));
            const store::ShortRect stem = store::RecordView(b.record(off + length)).box();
            store::RecordView added(b.record(off));
            store::ShortRect box = added.box();
            // The copy moves to the stem with its width kept, and the right edge comes first
            // because it needs the old left: 50 to 80 with a stem at 65 becomes 65 to 95.
            box.right = std::int16_t(stem.left + (box.right - box.left));
            box.left = stem.left;
            added.setBox(box);
            m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
            m_model.RelayoutNoteColumn(off, 1, kEditRow, 0);
            ++split;
            // The new column is now the current one and its first stem is already counted, so a
            // further selected stem splits the new column and not the old one.
            column = off, index = 1;
            off += length;  // on to the stem itself
        }
        if (split) store::RebuildStaffMidi(ctx, kEditRow);
        return split;
    });
}

int StemVoiceCommands::VerticalAlignment(int distance) {
    const int columns = CountSelectedColumns(false);
    // A wholly selected system answers INT_MAX and so takes this way as well. Selecting the
    // columns and all their stems has to come before JoinColumns, which looks only at selected
    // columns.
    if (columns >= 2) {
        CountSelectedColumns(true);
        return JoinColumns(distance);
    }
    return columns == 1 ? SplitColumnAtStem() : 0;
}

}  // namespace model
