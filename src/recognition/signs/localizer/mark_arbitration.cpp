#include "recognition/signs/localizer/mark_arbitration.h"

#include <cstdlib>

#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/notes/mark_probes.h"

namespace recognition::signs {

namespace {

using notes::StemRecord;

int centreX(const Rect& r) { return (r.left + r.right) / 2; }
int centreY(const Rect& r) { return (r.top + r.bottom) / 2; }

// Two chords stand over one another when either's horizontal extent holds an edge of the other's
// (bounds included).
bool overlapHorizontally(const Rect& q, const Rect& p) {
    auto within = [](int x, const Rect& r) { return x >= r.left && x <= r.right; };
    return within(q.left, p) || within(q.right, p) || within(p.left, q);
}

// How far mark k stands from its chord: above the chord (the bow marks and every even k) from the
// chord's top up to the mark's top, below it from the chord's bottom down to the mark's bottom.
int markDistance(const StemRecord& s, int k) {
    const Rect& mark = s.markRects[std::size_t(k)];
    if (k <= 1 || k % 2 == 0) return s.chordBox.top - mark.top;
    return mark.bottom - s.chordBox.bottom;
}

void clearMark(StemRecord& s, unsigned bit) { s.markFlags &= ~bit; }

// A copy of mark k of the stem, for the look-ups that replace their box.
Rect markRect(const StemRecord& s, int k) { return s.markRects[std::size_t(k)]; }

}  // namespace

void trimFlagsAtRests(PageLocalizer& l) {
    int current = -1, index = 0;
    StaveParams* stave = nullptr;
    try {
        for (const common::RestItem& rest : l.rests.items()) {
            const int code = rest.code & 0x0F;
            if (code != 5 && code != 6) continue;
            if (rest.stave != current) {
                current = rest.stave;
                index = 0;
                stave = l.staveAt(current);
                if (!stave) return;
            }
            const int reach = stave->metrics.staveHeight / 2;
            for (; index < stave->stemCount(); ++index) {
                StemRecord& s = stave->getStem(index);
                if (!s.valid) continue;
                if (s.headsBox.right < rest.rect.left - reach) break;
                if (s.headsBox.right < rest.rect.left) s.trimDots(rest.rect);
            }
        }
    } catch (const common::CLocExc& e) {
        common::countSkipped("mark_arbitration:trimFlagsAtRests", e);
    }
}

void dropKeySignaturesOverChords(PageLocalizer& l) {
    int current = -1, index = 0;
    StaveParams* stave = nullptr;
    for (int n = 0; n < l.keySignatures.count();) {
        const common::KeySignatureItem& item = l.keySignatures.getItem(n);
        if (item.stave != current) {
            current = item.stave;
            index = 0;
            stave = l.staveAt(current);
        }
        bool accidental = false;
        while (stave && index < stave->stemCount()) {
            StemRecord& s = stave->getStem(index);
            if (s.valid && s.chordBox.right < item.rect.right) break;
            if (s.valid && s.chordBox.left < item.rect.right) s.testRefinedHeadsIn(item.rect, accidental);
            // The stem that showed the item to be an accidental is looked at again with the next.
            if (accidental) break;
            ++index;
        }
        if (accidental) l.keySignatures.removeItem(n);
        else ++n;
    }
}

int resolveSharedMark(StaveParams& stave, int i, unsigned bit, int k) {
    StemRecord& q = stave.getStem(i);
    if (!(q.markFlags & bit)) return 0;
    const int qDistance = markDistance(q, k);
    for (int j = i + 1; j < stave.stemCount(); ++j) {
        StemRecord& p = stave.getStem(j);
        if (!overlapHorizontally(q.chordBox, p.chordBox)) break;
        if (!(p.markFlags & bit)) continue;
        if (markRect(q, k).intersected(markRect(p, k)).isEmpty()) continue;
        // q keeps its rectangle and distance after losing the bit, so a later stem meeting its
        // mark farther away still loses its own.
        if (qDistance <= markDistance(p, k)) clearMark(p, bit);
        else clearMark(q, bit);
    }
    return 0;
}

void clearMarksCoveredBySymbols(PageLocalizer& l, const SymbolKindLists* kinds) {
    using namespace notes;
    // The marks in the order their shared claims are settled.
    static constexpr std::pair<unsigned, int> kSharedOrder[] = {
        {kMarkAccentAbove, 4},      {kMarkAccentBelow, 5},      {kMarkUpBow, 0},          {kMarkDownBow, 1},
        {kMarkFermataAbove, 2},     {kMarkFermataBelow, 3},     {kMarkSoftAccentAbove, 6}, {kMarkSoftAccentBelow, 7},
        {kMarkTenutoAbove, 8},      {kMarkTenutoBelow, 9},      {kMarkStaccatoAbove, 10},  {kMarkStaccatoBelow, 11},
    };
    for (int a = 0; a < kMaxStaveSlots && l.staveAt(a); ++a) {
        StaveParams& stave = *l.staveAt(a);
        for (int i = 0; i < stave.stemCount(); ++i) {
            StemRecord& s = stave.getStem(i);
            if (!s.valid || s.markFlags == 0) continue;
            Rect r;
            if (s.markFlags & kMarkDownBow) {
                r = markRect(s, 1);
                Rect beam = r;
                if (l.matchGapStroke(r) || l.matchBeamBox(beam)) clearMark(s, kMarkDownBow);
            }
            if ((s.markFlags & kMarkFermataAbove) && l.matchGapStroke(r = markRect(s, 2))) clearMark(s, kMarkFermataAbove);
            if ((s.markFlags & kMarkUpBow) && l.matchEighthRest(r = markRect(s, 0))) clearMark(s, kMarkUpBow);
            for (const auto& [bit, k] : kSharedOrder) resolveSharedMark(stave, i, bit, k);
            if (s.markFlags & kMarkSoftAccentBelow) {
                r = markRect(s, 7);
                Rect mark = r;
                if (l.matchEighthRest(r) || (kinds && kinds->matchSymbolKind(mark))) clearMark(s, kMarkSoftAccentBelow);
            }
        }
    }
}

bool markBelongsToOtherStave(PageLocalizer& l, const Rect& p, unsigned bit, int k, int s, const StemRecord& q) {
    StaveParams* other = l.staveAt(s);
    if (!other) return false;
    const int w = other->metrics.head.mean;
    for (int j = 0; j < other->stemCount(); ++j) {
        StemRecord& r = other->getStem(j);
        if (!r.valid || std::abs(centreX(r.chordBox) - centreX(p)) >= w || !(r.markFlags & bit)) continue;
        const Rect& mark = r.markRects[std::size_t(k)];
        if (common::boxesMeet(mark, p)) {
            const int ownDistance = std::abs(centreY(q.chordBox) - centreY(p));
            const int otherDistance = std::abs(centreY(r.chordBox) - centreY(mark));
            if (ownDistance >= otherDistance) return true;
            clearMark(r, bit);
        }
        if (centreX(p) > centreX(mark) + 2 * w) break;
    }
    return false;
}

void resolveMarksBetweenStaves(PageLocalizer& l) {
    using namespace notes;
    for (int a = 0; a + 1 < kMaxStaveSlots && l.staveAt(a) && l.staveAt(a + 1); ++a) {
        StaveParams& stave = *l.staveAt(a);
        for (int i = 0; i < stave.stemCount(); ++i) {
            StemRecord& q = stave.getStem(i);
            if (!q.valid || q.markFlags == 0) continue;
            if ((q.markFlags & kMarkAccentBelow) &&
                markBelongsToOtherStave(l, markRect(q, 5), kMarkAccentAbove, 4, a + 1, q))
                clearMark(q, kMarkAccentBelow);
            if ((q.markFlags & kMarkSoftAccentBelow) && markBelongsToOtherStave(l, markRect(q, 7), kMarkUpBow, 0, a + 1, q))
                clearMark(q, kMarkSoftAccentBelow);
        }
    }
}

void dropDotsReadAsStaccatos(PageLocalizer& l) {
    for (int a = 0; a < kMaxStaveSlots && l.staveAt(a); ++a) {
        StaveParams& stave = *l.staveAt(a);
        // Heads set aside a second from the dotted head, within a space right of it, are another
        // voice of the same column: a dot over them is the dotted head's (heads a third or more
        // apart do not overlap in height).
        const int sameColumn = stave.metrics.staveHeight / 4;
        for (int i = 0; i < stave.stemCount(); ++i) {
            StemRecord& s = stave.getStem(i);
            if (!s.valid || s.dotCount == 0) continue;
            for (int j = 0; j < stave.stemCount() && s.dotCount > 0; ++j) {
                const StemRecord& o = stave.getStem(j);
                if (j == i || !o.valid || o.headsBox.left <= s.headsBox.right) continue;
                if (o.headsBox.left - s.headsBox.right < sameColumn && o.headsBox.top < s.headsBox.bottom &&
                    s.headsBox.top < o.headsBox.bottom)
                    continue;
                for (const unsigned bit : {notes::kMarkStaccatoAbove, notes::kMarkStaccatoBelow})
                    if (o.markFlags & bit) s.trimDots(o.markRects[std::size_t(notes::markRectIndex(bit))]);
            }
        }
    }
}

void arbitrateMarksAndSigns(PageLocalizer& l, const SymbolKindLists* kinds) {
    l.rests.sort();
    l.keySignatures.sort();
    l.clefs.sort();
    trimFlagsAtRests(l);
    dropKeySignaturesOverChords(l);
    clearMarksCoveredBySymbols(l, kinds);
    resolveMarksBetweenStaves(l);
    dropDotsReadAsStaccatos(l);
}

}  // namespace recognition::signs
