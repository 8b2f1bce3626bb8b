/*
 * Edits stem records in the selected staves of the cursor's score part: their direction, their
 * place in the column and their voice. forEachSelectedStaff walks the part and hands each selected
 * staff to a command's lambda, which runs through the records in order, changes them and answers a
 * count. The counts add up to the command's result, and -1 means failure. FlipStems and
 * SplitVoices lay out the touched columns after their walk over a staff and rebuild its MIDI data
 * last.
 */
#include "view/stem_voice_commands.h"

#include <algorithm>
#include <vector>

#include "model/layout/stem_flip.h"
#include "model/score_model.h"
#include "store/midi_sync.h"
#include "store/record_groups.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace view {
namespace {

using store::tagWord;
using store::streams::nextRecord;
constexpr int kEditRow = 0;
constexpr std::uint8_t kWhollySelected = 0x80;  // first byte of a system or staff block
constexpr std::uint8_t kSelectedRecord = 0x01;
// Bits in the low half of a stem's byte 18; the high half counts its notes, so 0x2A is a stem with
// two notes, pointing up, with a beam to follow.
constexpr std::uint8_t kUp = 0x08, kDown = 0x04, kBeamFollows = 0x02, kUnbeamed = 0x01;
// Kept in byte 19 of a stem beside the voice number: SetSelectionVoice sets it, SetDefaultVoices
// and SplitVoices clear it.
constexpr std::uint8_t kUserVoice = 0x40;

const store::TagWord kStem = tagWord("stem"), kNote = tagWord("not~"), kVrte = tagWord("vrte"),
                     kGrcn = tagWord("grcn"), kBeam = tagWord("beam"), kBeamCont = tagWord("bea~"),
                     kSlur = tagWord("slur"), kSlurCont = tagWord("slu-"), kBarl = tagWord("barl"),
                     kSend = tagWord("send"), kTupl = tagWord("tupl"), kTuplCont = tagWord("tup~");

store::TagWord tagAt(store::StaffBlockRef b, int off) { return store::loadTag(b.record(off)); }
bool isColumn(store::TagWord t) { return t == kVrte || t == kGrcn; }
int noteCount(const std::uint8_t* stem) { return stem[18] >> 4; }

struct StaffScope {
    store::StaffBlockRef block;
    bool wholeSystem;
    // A wholly selected staff only gets the walk to visit it; unless the system is wholly selected
    // too, each record still needs its own selected bit.
    bool processed(const std::uint8_t* record) const { return wholeSystem || (record[5] & kSelectedRecord); }
};

// The slurs of a staff with the columns they span, kept as long as the staff has slurs.
struct SlurSpan {
    int id = 0;
    int begin = -1, end = -1;
    store::ShortRect area;
    bool touched = false;
};

store::ShortRect unite(const store::ShortRect& a, const store::ShortRect& b) {
    if (a.isEmpty()) return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

// The Select calls move the row's cursor, and each count depends on the level selected above it,
// so the order part, page, system, staff matters. The cursor's home is noted first and restored
// after the walk or a failing action. A failure stops the walk, but staves done before it keep
// their changes.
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
            const bool wholeSystem = m_model.GetRowSystemBlock(kEditRow).data()[0] & kWhollySelected;
            for (int staff = 0; staff < m_model.GetRowStaffCount(kEditRow); ++staff) {
                if (m_model.SelectRowStaff(kEditRow, staff) != store::kLevelStaff) continue;
                store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
                if (!wholeSystem && !(b.flags() & kWhollySelected)) continue;
                const int n = action(StaffScope{b, wholeSystem});
                if (n < 0) {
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

// One pass remembers the current column and the last flipped stem. The block and its offsets are
// held throughout, so nothing called in the loop may insert or remove records.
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
            // The next column, or the end record, closes the one before: only now is it known
            // whether any of its stems flipped.
            if (isColumn(t) || t == kSend) {
                if (columnFlipped && column >= 0) columnsToLayout.push_back(column);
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
                if (s.processed(r) && noteCount(r) > 0 && (r[18] & (kUp | kDown))) {
                    // Direction, head sides and the flip mark of the layout together.
                    const std::uint8_t selected = r[5] & kSelectedRecord;
                    model::layout::FlipStemRecord(b, off);
                    r[5] |= selected;
                    // Without a beam to follow, bit 0x08 of byte 29 goes at once; otherwise the
                    // beam record behind the stem decides below.
                    if (!(r[18] & kBeamFollows)) r[29] &= std::uint8_t(~0x08);
                    flippedStem = off;
                    columnFlipped = true;
                    ++flipped;
                }
            } else if ((t == kBeam || t == kBeamCont) && flippedStem >= 0) {
                // The stem count sits in byte 18 of a beam's first record and in byte 10 of its
                // continuation. A beam with fewer than two is treated like none; otherwise the
                // stem's new direction picks 3 (up) or 2 (down).
                const int stems = t == kBeam ? r[18] : r[10];
                if (stems < 2) b.record(flippedStem)[29] &= std::uint8_t(~0x08);
                else m_model.LayoutColumnStemsAndBeams(flippedStem, (b.record(flippedStem)[18] & kUp) ? 3 : 2, kEditRow);
                flippedStem = -1;
            } else if (t == kSlur) {
                slurs.push_back({int(store::loadU16(r + 16)), off, -1, {}, false});
            } else if (t == kSlurCont) {
                for (SlurSpan& slur : slurs)
                    if (slur.end < 0 && slur.id == store::loadU16(r + 16)) slur.end = off;
            }
        }
        for (int c : columnsToLayout) m_model.RelayoutNoteColumn(c, 1, kEditRow, 0);
        // Slurs come after the columns; one whose end was not found, or with no flipped column, is
        // left as it is.
        for (const SlurSpan& slur : slurs)
            if (slur.touched && slur.end >= 0) m_model.LayoutSlurCurve(slur.begin, slur.end, slur.area, 0, nullptr, nullptr);
        if (flipped) store::RebuildStaffMidi(*m_model.GetContext(), kEditRow);
        return flipped;
    });
}

int StemVoiceCommands::SwapStems() {
    return forEachSelectedStaff([this](const StaffScope& s) {
        store::StaffBlockRef b = s.block;
        int swapped = 0;
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
            // Byte 16 holds the column's stem count, which SplitVoices raises when it adds one;
            // only pairs can be swapped.
            if (!isColumn(tagAt(b, off)) || !s.processed(b.record(off)) || b.record(off)[16] != 2) continue;
            int stems[2] = {-1, -1}, n = 0;
            for (int at = nextRecord(b, off); at >= 0 && n < 2; at = nextRecord(b, at)) {
                const store::TagWord t = tagAt(b, at);
                if (isColumn(t) || t == kBarl || t == kSend) break;
                if (t == kStem) stems[n++] = at;
            }
            if (n != 2) continue;
            store::RecordView a(b.record(stems[0])), c(b.record(stems[1]));
            store::RecordView& left = a.box().left <= c.box().left ? a : c;
            store::RecordView& right = &left == &a ? c : a;
            store::ShortRect l = left.box(), r = right.box();
            const int lw = l.right - l.left, rw = r.right - r.left;
            const std::int16_t oldRight = r.left;
            // The right stem takes the left edge and each keeps its width. With boxes from 0 to 10
            // and from 10 to 22, the right one goes to 0 to 12 and the left one to 10 to 20, or to
            // 12 to 22 when the test below finds it inside.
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
            if (t != kStem || !(s.wholeSystem || (b.record(off)[5] & kSelectedRecord)) || noteCount(b.record(off)) != 2)
                continue;
            int notes[2] = {-1, -1}, n = 0;
            for (int at = nextRecord(b, off); at >= 0 && n < 2; at = nextRecord(b, at))
                if (tagAt(b, at) == kNote) notes[n++] = at;
                else if (tagAt(b, at) == kStem || isColumn(tagAt(b, at))) break;
            // The stem's count promised two notes; if the records do not hold them, the whole
            // command stops with -1.
            if (n != 2) return -1;
            // The two top bits become 01 for the first note and 10 for the second while the lower
            // six stay, so 0x83 turns into 0x43 here.
            b.record(notes[0])[10] = std::uint8_t((b.record(notes[0])[10] & 0x3F) | 0x40);
            b.record(notes[1])[10] = std::uint8_t((b.record(notes[1])[10] & 0x3F) | 0x80);
            // The new stem goes in front of the second note, a copy of the old one pointing down.
            std::uint8_t copy[36];
            std::copy_n(b.record(off), 36, copy);
            // The stem's 36 bytes are copied out first because the insertion may move the block.
            // It shifts only what lies from notes[1] on, so that offset then names the new stem,
            // while off, column and the columns collected earlier stay valid.
            store::SetRecordOffset(ctx, kEditRow, notes[1]);
            if (!store::InsertRecordAtCursor(ctx, kEditRow, 36, store::RecordTypeIndex(copy))) return -1;
            b = m_model.GetRowStaffBlock(kEditRow);
            std::uint8_t* old = b.record(off);
            std::uint8_t* added = b.record(notes[1]);
            std::copy_n(copy, 36, added);
            // Each stem gets a count of one: 0x29, two notes and up, becomes 0x19 for the old stem
            // (up) and 0x15 for the new one (down), with the two low bits kept.
            old[18] = std::uint8_t((old[18] & 0x03) | 0x18);
            added[18] = std::uint8_t((added[18] & 0x03) | 0x14);
            old[19] &= std::uint8_t(~kUserVoice);
            added[19] &= std::uint8_t(~kUserVoice);
            store::AssignRecordVoice(b, added, added[19]);
            if (column >= 0) {
                b.record(column)[16] = std::uint8_t(b.record(column)[16] + 1);
                b.record(column)[5] |= kSelectedRecord;
                columns.push_back(column);
            }
            ++split;
            off = notes[1];  // past the new stem
        }
        for (int c : columns) m_model.RelayoutNoteColumn(c, 1, kEditRow, 0);
        if (split) store::RebuildStaffMidi(ctx, kEditRow);
        return split;
    });
}

// Answers measures, not stems: three stems reset between two bar lines count as 1. MIDI data is
// rebuilt measure by measure, at the bar line or end record that closes a changed one.
int StemVoiceCommands::SetDefaultVoices() {
    return forEachSelectedStaff([this](const StaffScope& s) {
        store::StaffBlockRef b = s.block;
        int measures = 0;
        bool changed = false;
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            const store::TagWord t = tagAt(b, off);
            std::uint8_t* r = b.record(off);
            if (t == kStem && s.processed(r) && (r[19] & kUserVoice)) {
                r[19] &= std::uint8_t(~kUserVoice);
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
            if (tagAt(s.block, off) != kStem || !s.processed(r)) continue;
            // Two bits hold the voice, so 5 comes out as 1; voice 2 is passed as 0x42. Stems that
            // already had the voice are counted as well.
            store::ChangeRecordVoice(s.block, r, std::uint8_t((voice & 3) | kUserVoice));
            ++changed;
        }
        return changed;
    });
}

}  // namespace view
