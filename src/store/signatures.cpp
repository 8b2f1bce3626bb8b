/*
 * Edits the clef, key and time signatures in a staff's record stream and keeps the values derived
 * from them consistent. An insertion writes its record through row 0 and then normally runs
 * UpdateStaffSignatures, which walks the staff on row 3, rewrites derived bytes and may delete a
 * redundant key signature. Offsets held across that call can go stale, so the staff block is
 * looked up again after edits. The insertions across staves check the places in the whole system
 * before changing a staff, and bring row 0 back to its own staff before they return.
 */
#include "store/signatures.h"

#include <algorithm>
#include <vector>

#include "store/layout_hooks.h"
#include "store/midi_sync.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"
#include "store/symbol_records.h"
#include "store/stream_steps.h"

namespace store {

using namespace streams;

namespace {

// Settings bits of a score part (byte 3) that switch the alignment of signatures off, and the
// one that leaves key signatures underived.
constexpr std::uint8_t kNoAlignBits = 0x10 | 0x40 | 0x80;
constexpr std::uint8_t kKeepKeySignatures = 0x20;
constexpr int kTrebleClef = 1;

int typeAt(StaffBlockRef b, int off) { return RecordTypeIndex(b.record(off)); }
int anchorAt(StaffBlockRef b, int off) { return FullRecordAnchorX(b.record(off)); }
ShortRect boxAt(StaffBlockRef b, int off) { return loadShortRect(b.record(off) + 8); }
bool isSignature(int type) { return type == kTypeClef || type == kTypeKeySig || type == kTypeTimeSig; }
// Bits 8 and 2 must both be set, so 10 passes and so does 0x8A, the same code carrying the
// clef-change bit. A plain comparison with 10 would miss the second.
bool isPercussion(int code) { return (code & 0x0A) == 0x0A; }

// Key tables are indexed by this reference. A staff with no layout, or beyond the layout's
// entries, falls back on its own index.
int partStaffRefOf(ScoreContext& ctx, int row, int staff) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, row);
    if (layout && staff < layout.count() && staff < StaffLayoutRef::kMaxEntries) return layout.entry(staff).partStaffRef();
    return staff;
}

// Walks the opening group: answers the offset of the record that ends it. `limit` is the anchor
// beyond which any record ends it; `stopAtKey` ends it at the first key signature too.
template <class F>
int walkOpeningGroup(StaffBlockRef b, int limit, F visit) {
    const int h = b.staffHeight();
    for (int off = nextTopLevel(b, 0); off >= 0; off = nextTopLevel(b, off)) {
        const int type = typeAt(b, off);
        if (type == kTypeStaffEnd || type == kTypeColumn || type == kTypeGraceColumn || type == kTypeTrill) return off;
        // Bar lines are held to h/2 instead of the limit: with h = 32, one anchored at 16 stays in
        // the group and one at 17 ends it.
        if (type == kTypeBarLine && anchorAt(b, off) > h / 2) return off;
        if (type != kTypeBarLine && anchorAt(b, off) > limit) return off;
        // The visitor ends the walk early by answering false, and the offset returned is then that
        // of the record it refused.
        if (!visit(off, type)) return off;
    }
    return b.sendOffset();
}

// The key in force before staff-relative x (kind, count; 0, 0 when none).
std::pair<int, int> keyBefore(StaffBlockRef b, int x) {
    std::pair<int, int> key{0, 0};
    for (int off = 0; off >= 0; off = nextTopLevel(b, off)) {
        // The comparison is strict on purpose: a key signature anchored exactly at x is not yet in
        // force before x. The last one passed wins.
        if (typeAt(b, off) == kTypeStaffEnd || anchorAt(b, off) >= x) break;
        if (typeAt(b, off) == kTypeKeySig) key = {b.record(off)[20], b.record(off)[21]};
    }
    return key;
}

// The top-level record before the first one at or right of x, skipping signs when asked.
int recordBefore(StaffBlockRef b, int at, bool skipSigns) {
    // The argument is a stream offset, not an x. The answer can be 0, the staff's first record,
    // and is -1 when nothing precedes the offset.
    int before = -1;
    for (int off = 0; off >= 0 && off < at; off = nextTopLevel(b, off))
        if (!skipSigns || typeAt(b, off) <= kTypeColumn) before = off;
    return before;
}

// The first top-level record whose anchor is at or right of x.
int firstAtOrAfter(StaffBlockRef b, int x) {
    // The search starts behind the record at offset 0, so nothing is ever inserted ahead of it.
    // The staff end counts as a hit, which gives an x right of the whole content a place just
    // before the end.
    for (int off = nextTopLevel(b, 0); off >= 0; off = nextTopLevel(b, off))
        if (typeAt(b, off) == kTypeStaffEnd || anchorAt(b, off) >= x) return off;
    return b.sendOffset();
}

// Bit 0x80 of byte 16 marks a clef change and is set by UpdateStaffSignatures, so the answer
// reflects the staff as last updated.
bool isOpeningClef(StaffBlockRef b, int off) { return typeAt(b, off) == kTypeClef && !(b.record(off)[16] & 0x80); }

// Whether a key signature may stand at x in this staff.
bool keyPlaceValid(StaffBlockRef b, int x) {
    if (nextRecord(b, 0) < 0 || typeAt(b, nextRecord(b, 0)) == kTypeStaffEnd) return false;
    const int h = b.staffHeight();
    const int at = firstAtOrAfter(b, x);
    if (typeAt(b, at) == kTypeKeySig) return false;
    // These describe the bar lines and clefs since the last real content. Any other record up to
    // the column type whose box starts beyond h resets them, so a bar line before an earlier note
    // does not justify a key signature here.
    int bar = -1, clef = -1, bars = 0, clefs = 0;
    for (int off = nextTopLevel(b, 0); off >= 0 && off < at; off = nextTopLevel(b, off)) {
        const int type = typeAt(b, off);
        if (type == kTypeBarLine) bar = off, ++bars;
        else if (type == kTypeClef) clef = off, ++clefs;
        else if (type <= kTypeColumn && !isSignature(type) && boxAt(b, off).left > h) bar = clef = -1, bars = clefs = 0;
    }
    const bool timeAtPoint = typeAt(b, at) == kTypeTimeSig;
    // A key signature needs a bar line or clef directly ahead in this sense, or a time signature
    // that it can go in front of.
    if (bar < 0 && clef < 0 && !timeAtPoint) return false;
    // With several bar lines or clefs in the run, the last bar line has to stand right of the last
    // clef. Two clefs and no bar line are refused; two bar lines at 300 and 320 with a clef at 290
    // are accepted.
    if ((bars > 1 || clefs > 1) && (bar < 0 || (clef >= 0 && boxAt(b, clef).left >= boxAt(b, bar).left))) return false;
    // The time signature at the place already has a key signature behind it, so a second one in
    // front is refused.
    if (timeAtPoint && nextTopLevel(b, at) >= 0 && typeAt(b, nextTopLevel(b, at)) == kTypeKeySig) return false;
    const int before = recordBefore(b, at, false);
    // Offset 0 is the staff's first record and imposes no condition, hence the test for greater
    // than 0.
    if (before > 0) {
        const int type = typeAt(b, before);
        if (type == kTypeKeySig || type == kTypeColumn || type == kTypeGraceColumn) return false;
        // Behind a time signature the place is accepted only if that time signature itself follows
        // a bar line, a clef or the staff begin.
        if (type == kTypeTimeSig) {
            const int beforeTime = recordBefore(b, before, false);
            const int t = beforeTime >= 0 ? typeAt(b, beforeTime) : -1;
            if (t != kTypeBarLine && t != kTypeClef && t != kTypeStaffBegin) return false;
        }
        if (type <= kTypeColumn && !isSignature(type) && type != kTypeBarLine && boxAt(b, before).left > h) return false;
        // Keeps the key signature from splitting a clef, bar line or sign from an opening clef
        // that comes next.
        if ((type == kTypeClef || type == kTypeBarLine || type > kTypeColumn) &&
            (typeAt(b, at) == kTypeKeySig || isOpeningClef(b, at)))
            return false;
    }
    return true;
}

// Where a time signature goes at x: the first top-level record at or after x, passing key
// signatures and opening clefs that stand there. kNone when the place is refused.
int timePlace(StaffBlockRef b, int x) {
    if (nextRecord(b, 0) < 0 || typeAt(b, nextRecord(b, 0)) == kTypeStaffEnd) return kNone;
    const int h = b.staffHeight();
    int bar = -1, clef = -1, key = -1, bars = 0, clefs = 0;
    int at = nextTopLevel(b, 0);
    for (; at >= 0; at = nextTopLevel(b, at)) {
        const int type = typeAt(b, at);
        if (type == kTypeStaffEnd) break;
        // Types above the column type neither stop the search nor count as context, so the place
        // can lie behind such records.
        if (type > kTypeColumn) continue;
        const int anchor = anchorAt(b, at);
        // Records within one and a half staff heights never stop the search, even when x lies left
        // of them. With h = 32 and x = 10, a bar line anchored at 40 is passed and one anchored at
        // 60 is the place.
        if (anchor >= x && anchor > h + h / 2 && type != kTypeKeySig && !isOpeningClef(b, at)) break;
        if (type == kTypeBarLine) bar = at, ++bars;
        else if (type == kTypeClef) clef = at, ++clefs;
        else if (type == kTypeKeySig) key = at;
        else if (type == kTypeColumn || type == kTypeGraceColumn || anchor > 4 * h) bar = clef = key = -1, bars = clefs = 0;
    }
    if (at < 0) at = b.sendOffset();
    // After the resets above, a bar line, clef or key signature must still be pending, otherwise x
    // lies among ordinary content and the place is refused.
    if (bar < 0 && clef < 0 && key < 0) return kNone;
    if ((bars > 1 || clefs > 1) && (bar < 0 || (clef >= 0 && boxAt(b, clef).left >= boxAt(b, bar).left))) return kNone;
    // Signs are skipped here, so a time signature is found as the predecessor even when a sign
    // stands between it and the place.
    const int before = recordBefore(b, at, true);
    if (before >= 0 && typeAt(b, before) == kTypeTimeSig) return kNone;
    // A time signature right after the place, with at most signatures and bar lines between.
    for (int off = at; off >= 0; off = nextTopLevel(b, off)) {
        const int type = typeAt(b, off);
        if (type == kTypeTimeSig) return kNone;
        if (type > kTypeColumn) continue;
        if (type != kTypeClef && type != kTypeKeySig && type != kTypeBarLine) break;
    }
    return at;
}

void alignIfWanted(ScoreContext& ctx) {
    if (AlignsSignatures(ctx, kEditRow)) layoutHooks().AlignSignaturesInSystem(ctx, kEditRow);
}

}  // namespace

bool AlignsSignatures(ScoreContext& ctx, int row) {
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, row);
    // Without a part block the answer is false. Settings of 0x20 leave alignment on, because that
    // bit concerns key derivation alone, while 0x30 turns it off.
    return part && !(part.settings() & kNoAlignBits);
}

int SeekStaffStartSignatures(ScoreContext& ctx, int row) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b) return 0;
    int first = -1;
    const int end = walkOpeningGroup(b, 2 * b.staffHeight(), [&](int off, int type) {
        if (first < 0 && isSignature(type)) first = off;
        return true;
    });
    if (first < 0) return 0;
    SetRecordOffset(ctx, row, first);
    // The length runs from the record after the staff's first one, so it includes records ahead of
    // the signature on which the row was just placed.
    return end - nextRecord(b, 0);
}

int OpeningClefCode(ScoreContext& ctx, int row) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b) return 0;
    int code = 0;
    walkOpeningGroup(b, 4 * b.staffHeight(), [&](int off, int type) {
        // A key signature ends the search with the code still 0, so a clef behind it is not
        // reported as the opening clef.
        if (type == kTypeKeySig) return false;
        if (type == kTypeClef) {
            code = b.record(off)[16];
            return false;
        }
        return true;
    });
    return code;
}

int UpdateStaffSignatures(ScoreContext& ctx, int row) {
    // The walk has its own row, which leaves the caller's position in place for the answer at the
    // end. Row 3 itself needs no copy.
    if (row != kWalkRow && CopyCursorRow(ctx, row, kWalkRow) != 1) return kNone;
    StaffBlockRef b = CurrentStaffBlock(ctx, kWalkRow);
    if (!b) return kNone;
    const int h = b.staffHeight();

    // One walk: each record is finished (clef-change bit, key derivation, placement) before the
    // next is looked at, so a placement sees everything left of it in its final state.
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, kWalkRow);
    const bool deriveKeys = !(part && (part.settings() & kKeepKeySignatures));
    // q is a rounded quarter of the staff height and m is q less a rounded quarter of itself. For
    // h = 32, q is 8 and m is 6; p then lies 6 behind a clef or key signature and 4 behind a bar
    // line or time signature.
    const int q = (h + 2) >> 2;
    const int m = q - ((q + 2) >> 2);
    bool firstClef = true;
    int clef = kTrebleClef, kind = 0, count = 0, p = 0;
    // previous holds the last record kept. Removing a key signature steps back to it, and the
    // loop's advance then reaches whatever moved up into the gap, so several redundant ones in a
    // row are handled too.
    for (int off = 0, previous = 0; off >= 0; previous = off, off = nextTopLevel(b, off)) {
        switch (typeAt(b, off)) {
            case kTypeBarLine: p = boxAt(b, off).right + ((q + 1) >> 1); break;
            case kTypeClef: {
                std::uint8_t* r = b.record(off);
                // Only the first clef, and only within 4h, can stay an opening clef. The bit is
                // set here and never cleared.
                if (!firstClef || anchorAt(b, off) > 4 * h) r[16] |= 0x80;
                firstClef = false;
                clef = r[16] & 0x7F;
                p = boxAt(b, off).right + m;
                break;
            }
            case kTypeKeySig: {
                if (deriveKeys) {
                    KeySigRec key(b.record(off));
                    key.setPreviousKind(std::uint8_t(kind));
                    // Naturals cancel what the new key drops. From 4 to 2 of the same kind gives
                    // 2, from 2 to 4 gives 0, and a change of kind cancels the full old count, so
                    // 3 flats followed by 2 sharps gives 3.
                    key.setNaturals(std::uint8_t(key.kind() == kind ? std::max(0, count - key.count()) : count));
                    key.setClefCode(std::uint8_t(clef));
                    // Two cases are redundant: a key with nothing to show or cancel, and one that
                    // repeats the key in force. Neither changes kind and count, so the next key
                    // signature is compared with the last one kept.
                    if ((key.naturals() == 0 && key.count() == 0) || (key.kind() == kind && key.count() == count)) {
                        RemoveRecordAt(b, off);
                        off = previous;
                        continue;
                    }
                    kind = key.kind();
                    count = key.count();
                }
                // The hook gets the left limit p, and the box is read only after it returns, so
                // the next signature follows the position just set.
                layoutHooks().PlaceKeySignatureForStore(&ctx, kWalkRow, off, p);
                p = boxAt(b, off).right + m;
                break;
            }
            case kTypeTimeSig:
                layoutHooks().PlaceTimeSignatureForStore(&ctx, kWalkRow, off, p);
                p = boxAt(b, off).right + ((q + 1) >> 1);
                break;
            default: break;
        }
    }
    SetRecordOffset(ctx, kWalkRow, 0);
    // The answer comes from the caller's own row and offset. A removal can leave that offset off a
    // record boundary, so it is checked before the type is read.
    StaffBlockRef own = CurrentStaffBlock(ctx, row);
    const int at = CurrentRecordOffset(ctx, row);
    return own && isStreamOffset(own, at) && typeAt(own, at) == kTypeKeySig ? 1 : -1;
}

int InsertClef(ScoreContext& ctx, platform::Point pagePoint, int clefCode) {
    StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
    if (!b) return kNone;
    const ShortRect rect = b.rect().get();
    if (pagePoint.x < rect.left || pagePoint.x > rect.right) return kNone;
    // From here on x is relative to the staff's left edge, as record anchors are; the page point
    // must not be used against them.
    const int x = pagePoint.x - rect.left;
    const int h = b.staffHeight();
    // A percussion clef is only ever the staff's opening clef: refused where it would become a
    // clef change, before anything is inserted.
    if (isPercussion(clefCode)) {
        // Either an earlier clef or an x beyond 4h would make UpdateStaffSignatures mark the new
        // clef as a change, so both are refused. With h = 32, x = 128 is still accepted.
        bool clefBefore = false;
        for (int off = 0; off >= 0 && typeAt(b, off) != kTypeStaffEnd && anchorAt(b, off) < x; off = nextTopLevel(b, off))
            clefBefore = clefBefore || typeAt(b, off) == kTypeClef;
        if (clefBefore || x > 4 * h) return kNone;
    }
    if (!InsertRecordAtX(ctx, kEditRow, x, ClefRec::kLength, kTypeClef)) return kNone;
    const int offset = CurrentRecordOffset(ctx, kEditRow);
    b = CurrentStaffBlock(ctx, kEditRow);
    b.record(offset)[16] = std::uint8_t(clefCode);
    UpdateStaffSignatures(ctx, kEditRow);
    b = CurrentStaffBlock(ctx, kEditRow);
    int clef = offset;
    // The update may have removed key signatures left of the clef and so shifted it. The clef is
    // then found again by its anchor, which is still x; if none matches, the offset from the
    // insertion stays in use.
    if (typeAt(b, clef) != kTypeClef || anchorAt(b, clef) != x)
        for (int off = 0; off >= 0; off = nextTopLevel(b, off))
            if (typeAt(b, off) == kTypeClef && anchorAt(b, off) == x) clef = off;
    UpdateMidiFrom(ctx, kEditRow, clef, -1);
    RefreshNeighboursOfClef(ctx, clef);
    alignIfWanted(ctx);
    // Set last, so that the row ends on the new clef whatever the steps before did to its
    // position.
    SetRecordOffset(ctx, kEditRow, clef);
    return clef;
}

int InsertKeySignatureRecord(ScoreContext& ctx, int x, int kind, int count) {
    if (!InsertRecordAtX(ctx, kEditRow, x, KeySigRec::kLength, kTypeKeySig)) return kNone;
    const int offset = CurrentRecordOffset(ctx, kEditRow);
    KeySigRec key(CurrentStaffBlock(ctx, kEditRow).record(offset));
    // Just kind and count are written. Naturals, previous kind and clef code depend on what stands
    // to the left and are filled in by UpdateStaffSignatures.
    key.setKind(std::uint8_t(kind));
    key.setCount(std::uint8_t(count));
    return offset;
}

int InsertKeySignature(ScoreContext& ctx, int x, int kind, int count) {
    const int offset = InsertKeySignatureRecord(ctx, x, kind, count);
    if (offset == kNone) return kNone;
    // The row still stands on the inserted record, so any answer but 1 means it was removed.
    // Inserting 2 sharps where 2 sharps are in force ends here, without an alignment.
    if (UpdateStaffSignatures(ctx, kEditRow) != 1) return kNone;
    alignIfWanted(ctx);
    return offset;
}

int InsertKeySignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint, int kind, int count) {
    StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
    if (!b) return kNone;
    // Each box starts out one staff height wide with no shift, and the same key is given for every
    // part-staff reference.
    const std::vector<int> widths(kMaxStaves, b.staffHeight()), offsets(kMaxStaves, 0);
    const std::vector<int> kinds(kMaxStaves, kind), counts(kMaxStaves, count);
    return InsertKeySignatureAcrossStaves(ctx, pagePoint, widths, offsets, kinds, counts);
}

int InsertKeySignatureAcrossStaves(ScoreContext& ctx, platform::Point pagePoint, std::span<const int> widths,
                                   std::span<const int> offsets, std::span<const int> kinds, std::span<const int> counts) {
    StaffBlockRef own = CurrentStaffBlock(ctx, kEditRow);
    if (!own || kinds.empty() || counts.empty()) return kNone;
    const int ownStaff = CurrentStaffIndex(ctx, kEditRow);
    const int staves = StaffCount(ctx, kEditRow);
    const int h = own.staffHeight();
    // A table shorter than the index reads as 0, so callers may pass short or empty widths and
    // offsets.
    auto entry = [](std::span<const int> t, int i) { return i >= 0 && std::size_t(i) < t.size() ? t[std::size_t(i)] : 0; };

    bool anyChange = false, anyKeyBefore = false, allZero = true, valid = true;
    // This pass only reads. One staff that refuses the place stops it, and the whole insertion is
    // given up before any stream is touched.
    for (int st = 0; st < staves && valid; ++st) {
        SelectStaff(ctx, kEditRow, st);
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        const int x = pagePoint.x - b.rect().get().left;
        const int ref = partStaffRefOf(ctx, kEditRow, st);
        const auto key = keyBefore(b, x);
        // A staff counts as changing if its key differs from its own table entry or from the first
        // entry.
        if (key != std::pair{entry(kinds, ref), entry(counts, ref)} || key != std::pair{kinds[0], counts[0]}) anyChange = true;
        if (key.second != 0) anyKeyBefore = true;
        if (entry(counts, ref) != 0) allZero = false;
        valid = keyPlaceValid(b, x);
    }
    SelectStaff(ctx, kEditRow, ownStaff);
    // Besides an invalid place, this refuses a key that is in force everywhere already, and a zero
    // count when there is no earlier key to cancel.
    if (!anyChange || !valid || (allZero && !anyKeyBefore)) return kNone;

    int result = kNone;
    for (int st = 0; st < staves; ++st) {
        SelectStaff(ctx, kEditRow, st);
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        const int ref = partStaffRefOf(ctx, kEditRow, st);
        const int kind = entry(kinds, ref), count = entry(counts, ref);
        // A zero kind with a zero count means no record for this staff. A cancellation is asked
        // for with a nonzero kind and count 0, which after 3 sharps yields 3 naturals.
        if (kind == 0 && count == 0) continue;
        const int x = pagePoint.x - b.rect().get().left;
        // The same search as in keyPlaceValid, so the record lands exactly where the place was
        // checked.
        SetRecordOffset(ctx, kEditRow, firstAtOrAfter(b, x));
        if (!InsertRecordAtCursor(ctx, kEditRow, KeySigRec::kLength, kTypeKeySig)) continue;
        const int offset = CurrentRecordOffset(ctx, kEditRow);
        b = CurrentStaffBlock(ctx, kEditRow);
        KeySigRec key(b.record(offset));
        key.setInsertX(std::int16_t(x));
        key.setKind(std::uint8_t(kind));
        key.setCount(std::uint8_t(count));
        const int left = x + entry(offsets, st);
        key.setBox({std::int16_t(left), 0, std::int16_t(left + entry(widths, st)), std::int16_t(h)});
        key.setAnchorDx(0);
        const bool stays = UpdateStaffSignatures(ctx, kEditRow) == 1;
        b = CurrentStaffBlock(ctx, kEditRow);
        if (!stays) continue;
        // With key derivation switched off, the update removes nothing, so a record whose count
        // and byte 19 are both 0 is taken out here.
        if (b.record(offset)[21] == 0 && b.record(offset)[19] == 0) {
            RemoveRecordAt(b, offset);
            SetRecordOffset(ctx, kEditRow, 0);
            continue;
        }
        UpdateMidiFrom(ctx, kEditRow, offset, -1);
        // The offset answered belongs to row 0's own staff; insertions in other staves do not show
        // in the result.
        if (st == ownStaff) result = offset;
    }
    SelectStaff(ctx, kEditRow, ownStaff);
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, kEditRow);
    if (part && part.settings() < 0x40) layoutHooks().AlignSignaturesInSystem(ctx, kEditRow);
    if (result != kNone) SetRecordOffset(ctx, kEditRow, result);
    return result;
}

int InsertTimeSignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint, int numerator, int denominator,
                                 int headerFlags) {
    const std::vector<int> offsets(kMaxStaves, 0);
    return InsertTimeSignatureAcrossStaves(ctx, pagePoint, offsets, numerator, denominator, headerFlags);
}

int InsertTimeSignatureAcrossStaves(ScoreContext& ctx, platform::Point pagePoint, std::span<const int> offsets,
                                    int numerator, int denominator, int headerFlags) {
    StaffBlockRef own = CurrentStaffBlock(ctx, kEditRow);
    if (!own) return kNone;
    const int ownStaff = CurrentStaffIndex(ctx, kEditRow);
    const int staves = StaffCount(ctx, kEditRow);
    const int h = own.staffHeight();
    auto entry = [&](int i) { return i >= 0 && std::size_t(i) < offsets.size() ? offsets[std::size_t(i)] : 0; };

    // Places are found for the whole system first, so a refusal in one staff returns before any
    // record is inserted. The offsets stay usable later because each is applied to its own staff.
    std::vector<int> places(std::size_t(staves), kNone);
    int k = -0x8000;
    for (int st = 0; st < staves; ++st) {
        SelectStaff(ctx, kEditRow, st);
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        const int x = pagePoint.x - b.rect().get().left;
        places[std::size_t(st)] = timePlace(b, x);
        if (places[std::size_t(st)] == kNone) {
            SelectStaff(ctx, kEditRow, ownStaff);
            return kNone;
        }
        // The rightmost wanted position serves the whole system: staff-relative 200 and 204
        // without offsets give k = 204.
        k = std::max(k, x + entry(st));
    }

    std::vector<int> inserted(std::size_t(staves), kNone);
    int commonLeft = -0x8000;
    for (int st = 0; st < staves; ++st) {
        SelectStaff(ctx, kEditRow, st);
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        const int x = pagePoint.x - b.rect().get().left;
        SetRecordOffset(ctx, kEditRow, places[std::size_t(st)]);
        if (!MakeRoomAtCursor(ctx, kEditRow, TimeSigRec::kLength)) continue;
        const int offset = CurrentRecordOffset(ctx, kEditRow);
        b = CurrentStaffBlock(ctx, kEditRow);
        // MakeRoomAtCursor is followed by the record tag, which has to be in place before the
        // fields are filled in through TimeSigRec.
        std::uint8_t* r = InitRecordTag(b.record(offset), kTypeTimeSig);
        TimeSigRec time(r);
        time.setInsertX(std::int16_t(x));
        time.setNumerator(std::uint8_t(numerator));
        time.setDenominator(std::uint8_t(denominator));
        time.setAnchorDx(std::int16_t(h / 4));
        time.setFlags(std::uint8_t(headerFlags));
        // The provisional box is half a staff height wide. For h = 32 and k = 204 it runs from 192
        // to 208.
        time.setBox({std::int16_t(k - h / 8 - h / 4), 0, std::int16_t(k - h / 8 + h / 4), std::int16_t(h)});
        layoutHooks().PlaceTimeSignatureForStore(&ctx, kEditRow, offset, x);
        UpdateStaffSignatures(ctx, kEditRow);
        b = CurrentStaffBlock(ctx, kEditRow);
        UpdateMidiFrom(ctx, kEditRow, offset, -1);
        inserted[std::size_t(st)] = offset;
        const int before = recordBefore(b, offset, true);
        // The system's shared left edge is the furthest right end of a preceding record that is no
        // sign, plus h/8. Ends at 100 and 112 with h = 32 give 116.
        if (before >= 0) commonLeft = std::max(commonLeft, boxAt(b, before).right + h / 8);
    }
    for (int st = 0; st < staves; ++st) {
        const int offset = inserted[std::size_t(st)];
        // Needs a second pass, since the shared edge is known only after the last staff. Staves
        // where no room could be made are skipped, and the start value of -0x8000 means that no
        // edge was found.
        if (offset == kNone || commonLeft == -0x8000) continue;
        SelectStaff(ctx, kEditRow, st);
        TimeSigRec time(CurrentStaffBlock(ctx, kEditRow).record(offset));
        ShortRect box = time.box();
        const int width = box.width();
        box.left = std::int16_t(commonLeft);
        // The width is taken before the edges move, so a box of 16 shifted to 116 ends at 132.
        box.right = std::int16_t(commonLeft + width);
        time.setBox(box);
    }
    SelectStaff(ctx, kEditRow, ownStaff);
    alignIfWanted(ctx);
    const int result = inserted[std::size_t(ownStaff)];
    if (result == kNone) return kNone;
    StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
    // A time signature at the very start of the score sets the beat unit of its tempo.
    if (CurrentScorePartIndex(ctx, kEditRow) == 0 && CurrentPageIndex(ctx, kEditRow) == 0 &&
        CurrentSystemIndex(ctx, kEditRow) == 0 && result >= 1 && result <= 92 && boxAt(b, result).left <= 4 * h) {
        // Unit 1 stands for a denominator of 0 or less. Otherwise it is 2 plus the number of
        // halvings down to 1, so 1, 2, 4 and 8 give 2, 3, 4 and 5.
        int unit = 1;
        if (denominator > 0) {
            unit = 2;
            for (int d = denominator; d > 1; d >>= 1) ++unit;
        }
        ctx.tempoBeatUnit = std::int16_t(unit);
    }
    SetRecordOffset(ctx, kEditRow, result);
    return result;
}

}  // namespace store
