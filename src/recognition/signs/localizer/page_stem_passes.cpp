/*
 * Cleans up the stem records of a page, stave by stave and then between neighbouring staves, until
 * each chord should be held once, by one stem of one stave. runPageStemPasses runs the main chain;
 * linking, sharing, masking and the second look at the heads are separate entry points on the same
 * localizer. The shared state is the staves' stem lists and the beam list, which refers to a stem
 * by its stave and index, so removing or inserting a stem has to renumber the beams as well.
 * Indices move during the passes, so the loops advance only where the current slot was not
 * refilled. Most passes catch a CLocExc near the stem, stem pair or stave pair it concerns, count
 * it and carry on.
 */
#include "recognition/signs/localizer/page_stem_passes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/notes/cross_stave_heads.h"
#include "recognition/page/run_primitives.h"

namespace recognition::signs {

namespace {

int staveSlots(PageLocalizer& l) {
    // The count stops at the first null slot, so every slot below the returned number has a record
    // and callers may dereference staveAt() for it without a check.
    int n = 0;
    while (n < kMaxStaveSlots && l.staveAt(n)) ++n;
    return n;
}

// The top line is looked up at column x, so a stave that slants is measured where the stem stands;
// the bottom line is taken one stave height below it in the same column.
int topAt(const StaveParams& s, int x) { return s.metrics.topLineAt(x); }
int bottomAt(const StaveParams& s, int x) { return s.metrics.topLineAt(x) + s.metrics.staveHeight; }

bool meets(const Rect& a, const Rect& b) { return !a.intersected(b).isEmpty(); }

// A ledger line across the head's width at row y (a quarter space either way): ink over three
// quarters of the head's width in one row.
bool ledgerAt(const common::StaveMetrics& m, const Rect& head, int y) {
    // Without the width test an empty head box would pass: three times a width of 0 is 0, which
    // any row count reaches.
    if (!m.page || head.width() <= 0) return false;
    // At least one row either way is searched, even where a quarter of a small spacing rounds to
    // 0, as 3 / 4 does.
    const int reach = std::max(1, m.spacing() / 4);
    const Rect row = page::clipToPage({head.left, y - reach, head.right, y + reach + 1}, m.runs());
    if (row.isEmpty()) return false;
    const std::vector<int> counts = page::rowCounts(row, m.runs());
    // The fullest single row decides, so ink scattered over several rows does not add up to a
    // line. A head 20 wide needs a row with a count of 15 or more (4 * 15 = 60 = 3 * 20).
    return !counts.empty() && 4 * *std::max_element(counts.begin(), counts.end()) >= 3 * head.width();
}

// A tenuto dash read beside one chord where the other's ledger lines run is one of those lines.
void clearDashesOnLedgers(notes::StemRecord& p, const common::StaveMetrics& pm, notes::StemRecord& q,
                          const common::StaveMetrics& qm) {
    // A lines box is used only when its chord has ledger lines. The clearing runs both ways, as
    // either chord may have read the other's line as a dash.
    if (q.lineCount > 0) p.clearCoveredMarks(q.linesBox, pm);
    if (p.lineCount > 0) q.clearCoveredMarks(p.linesBox, qm);
}

// Runs `work` on every stem of every stave; work returns true when it removed the stem.
template <class Work>
void forEachStem(PageLocalizer& l, Work&& work) {
    for (int a = 0; a < kMaxStaveSlots; ++a) {
        StaveParams* s = l.staveAt(a);
        if (!s) break;
        // The index moves on only when the stem stays, because a removal brings the next stem into
        // slot i. A stem whose work throws leaves `removed` false, so it is passed over and not
        // tried again without end.
        for (int i = 0; i < s->stemCount();) {
            bool removed = false;
            try {
                removed = work(a, *s, i);
            } catch (const common::CLocExc& e) {
                common::countSkipped("page_stem_passes:forEachStem", e);
            }
            if (!removed) ++i;
        }
    }
}

}  // namespace

notes::StemRecord& getStemOfStave(PageLocalizer& l, int stave, int stem) {
    StaveParams* s = l.staveAt(stave);
    // staveAt() creates nothing, so an unused slot is reported as an error here, where getStave()
    // would have made a new stave of it.
    if (!s) throw common::CLocExc(common::LocExcKind::BadNumStave, stave);
    return s->getStem(stem);
}

void removeStemOfStave(PageLocalizer& l, int stave, int stem) {
    StaveParams* s = l.staveAt(stave);
    if (!s) throw common::CLocExc(common::LocExcKind::BadNumStave, stave);
    // Both indices are checked before anything changes, so a bad stem number cannot leave the
    // beams renumbered while the stave still holds all its stems.
    if (stem < 0 || stem >= s->stemCount()) throw common::CLocExc(common::LocExcKind::BadNumStem, stem);
    l.beams.removeStemRef(stave, stem);
    s->removeStem(stem);
}

void insertStemAfter(PageLocalizer& l, int stave, int n, const notes::StemRecord& stem) {
    StaveParams* s = l.staveAt(stave);
    if (!s) throw common::CLocExc(common::LocExcKind::BadNumStave, stave);
    // The stem goes in before the beams are renumbered: if the insertion throws, the shift below
    // is not reached and the beam references keep their old numbers.
    s->insertStemAt(n + 1, stem);
    // The stems after n move up by one, and the new stem takes the bottom-end beam of stem n it
    // was split from; n keeps its top-end beam.
    l.beams.shiftStemIndices(stave, n, true);
}

// Only the outer staves of a system lose a link; the inner ones keep the 1 they have after
// reset(). Systems of 2 and 3 staves clear linkedAbove on slots 0 and 2 and linkedBelow on slots 1
// and 4. A system of one stave loses both links.
void linkStavesOfSystems(PageLocalizer& l, std::span<const page::SystemSpan> systems) {
    int n = 0;
    for (const page::SystemSpan& sys : systems) {
        const int c = sys.count;
        // A count below 1 ends the walk, since the first slot of the following systems could no
        // longer be told; their staves keep the links they had.
        if (n < 0 || n >= kMaxStaveSlots || c < 1 || n + c >= kMaxStaveSlots) break;
        l.getStaveLink(n).linkedAbove = 0;
        l.getStaveLink(n + c - 1).linkedBelow = 0;
        n += c;
    }
}

// Offers stems that reach into the gap to the linked neighbour stave, so that both staves can
// analyse them; mergeCrossStaveChords later settles which stave keeps a shared chord. Staves of
// different systems exchange nothing, as their links were cleared by linkStavesOfSystems.
void shareStemsWithNeighbours(PageLocalizer& l) {
    const int count = staveSlots(l);
    for (int a = 0; a < count; ++a) {
        StaveParams& s = *l.staveAt(a);
        const int b = s.metrics.staveHeight;
        for (int i = 0; i < s.stemCount(); ++i) {
            try {
                notes::StemRecord& stem = s.getStem(i);
                // A stem already marked shared is not passed on again, so it does not travel from
                // stave to stave down the system.
                if (stem.shared) continue;
                const Rect box = stem.stemBox;
                const int x = box.left;
                if (a > 0 && l.getStaveLink(a).linkedAbove) {
                    StaveParams& up = *l.staveAt(a - 1);
                    const int T = topAt(s, x), B = bottomAt(up, x);
                    // The stem must rise above the middle of the gap, and also either end above
                    // this stave's middle or come within half a stave height of the upper stave.
                    // With B = 100, T = 200 and staves 40 high: top below 150, and bottom below
                    // 220 or top below 120.
                    if (box.top < (T + B + 1) / 2 &&
                        (box.bottom < T + b / 2 || box.top < B + up.metrics.staveHeight / 2))
                        up.insertStemByX(stem);
                }
                if (a + 1 < count && l.getStaveLink(a).linkedBelow) {
                    StaveParams& down = *l.staveAt(a + 1);
                    const int G = bottomAt(s, x), T2 = topAt(down, x);
                    // Downwards three tenths of the gap are enough. With G = 100, T2 = 200 and
                    // staves 40 high, the stem must end below row 130, and either start below row
                    // 80 or end below row 180.
                    if (G + ((T2 - G) * 3 + 5) / 10 < box.bottom &&
                        (G - b / 2 < box.top || T2 - down.metrics.staveHeight / 2 < box.bottom))
                        down.insertStemByX(stem);
                }
            } catch (const common::CLocExc& e) {
                common::countSkipped("page_stem_passes:shareStemsWithNeighbours", e);
            }
        }
    }
}

void analyseStems(PageLocalizer& l, bool hymnalFonts, notes::HeadTrialMemo* trials) {
    for (int a = 0; a < kMaxStaveSlots && l.staveAt(a); ++a) l.staveAt(a)->analyseAllChords(hymnalFonts, trials);
}

namespace {

// A head at the top (end 0) or bottom end of its stem, as a chord's outermost heads are (no blob
// the stem runs past).
bool atStemEnd(const notes::StemRecord& stem, const notes::NoteHeadRecord& h, int end) {
    // The head's centre may lie up to one head height from the stem's end, on either side of it: a
    // head 12 high counts when its centre is at most 12 rows away.
    const int c = (h.box.top + h.box.bottom) / 2, reach = h.box.height();
    return std::abs(c - (end == 0 ? stem.stemBox.top : stem.stemBox.bottom)) <= reach;
}

void keepLedgerlessStep(notes::StemRecord& stem, int step) {
    // Steps 128 to 191 map to bits 0 to 63, so step 130 sets bit 2. Other steps are ignored, as
    // they would shift by a negative amount or past the 64 bits. Setting a step twice changes
    // nothing.
    if (step >= 128 && step < 192) stem.ledgerlessKept |= std::uint64_t(1) << (step - 128);
}

}  // namespace

// Marks ledgerless heads that their surroundings vouch for, first by a head close beneath in the
// same column, then by a beam shared with a chord. It only sets bits in ledgerlessKept and moves
// no head; the beam walk reads the bits set by the first walk, so the two cannot change places.
void keepHeadsStandingOnChords(PageLocalizer& l) {
    forEachStem(l, [](int, StaveParams& s, int i) {
        notes::StemRecord& stem = s.getStem(i);
        for (int d = 0; d < stem.ledgerlessCount; ++d) {
            const notes::NoteHeadRecord& h = stem.ledgerlessHeads[std::size_t(d)];
            if (!atStemEnd(stem, h, 0) && !atStemEnd(stem, h, 1)) continue;
            // A head a third or a fourth over a head of the stave, in its column, belongs to the
            // stave's music (the upper voice over the lower, or the top of a chord) even where its
            // ledger lines were left out; a head standing alone above the stave still needs them.
            bool standsOnChord = false;
            for (int k = 0; k < s.stemCount() && !standsOnChord; ++k) {
                const notes::StemRecord& other = s.getStem(k);
                // The stem's own heads count even while it is not valid; another stem's heads
                // count only when that stem is.
                if (k != i && !other.valid) continue;
                for (int j = 0; j < other.headCount && !standsOnChord; ++j) {
                    const notes::NoteHeadRecord& below = other.heads[std::size_t(j)];
                    // Steps grow upwards, so 2 or 3 is a third or a fourth above. The boxes must
                    // also share at least half of the narrower width: columns 50 to 62 and 55 to
                    // 67 share 7 of 12, which is enough.
                    const int steps = h.step - below.step;
                    const int overlap = std::min(h.box.right, below.box.right) - std::max(h.box.left, below.box.left);
                    standsOnChord =
                        steps >= 2 && steps <= 3 && 2 * overlap >= std::min(h.box.width(), below.box.width());
                }
            }
            if (standsOnChord) keepLedgerlessStep(stem, h.step);
        }
        return false;
    });
    // A beam joins notes of one voice: the stems of a stave beamed at the same end to a chord of
    // that stave are notes of it, with or without their ledger lines (the head at the stem's other
    // end).
    for (const notes::BeamRecord& b : l.beams.beams()) {
        // The stems that can vouch for others are collected before this beam marks anything, so
        // the outcome does not depend on the order of the stems within the beam.
        std::vector<notes::StemRef> voice;
        for (int k = 0; k < b.stemCount; ++k) {
            const notes::StemRef& r = b.stems[std::size_t(k)];
            StaveParams* s = l.staveAt(r.stave);
            // References that no longer name an existing stem are passed over.
            if (!s || r.stem < 0 || r.stem >= s->stemCount()) continue;
            const notes::StemRecord& stem = s->getStem(r.stem);
            if ((stem.valid && stem.headCount > 0) || stem.ledgerlessKept != 0) voice.push_back(r);
        }
        for (int k = 0; k < b.stemCount && !voice.empty(); ++k) {
            const notes::StemRef& r = b.stems[std::size_t(k)];
            StaveParams* s = l.staveAt(r.stave);
            if (!s || r.stem < 0 || r.stem >= s->stemCount()) continue;
            if (std::none_of(voice.begin(), voice.end(), [&r](const notes::StemRef& v) {
                    return v.stave == r.stave && v.side == r.side;
                }))
                continue;
            notes::StemRecord& stem = s->getStem(r.stem);
            for (int d = 0; d < stem.ledgerlessCount; ++d) {
                const notes::NoteHeadRecord& h = stem.ledgerlessHeads[std::size_t(d)];
                // The head sought is at the end away from the beam: for side 0 the bottom end is
                // tested, for side 1 the top end.
                if (atStemEnd(stem, h, 1 - r.side)) keepLedgerlessStep(stem, h.step);
            }
        }
    }
}

void removeStemsWithoutHeads(PageLocalizer& l) {
    // Removed one by one, every later record of a busy stave (3.7 KB each) moved once per stem
    // removed before it; the beam references still go one stem at a time, as they renumber.
    for (int a = 0; a < kMaxStaveSlots; ++a) {
        StaveParams* s = l.staveAt(a);
        if (!s) break;
        std::vector<bool> gone(std::size_t(s->stemCount()));
        int removed = 0;
        for (int i = 0; i < s->stemCount(); ++i) {
            if (s->getStem(i).headCount > 0) continue;
            gone[std::size_t(i)] = true;
            // The beam list has already closed up behind earlier removals, while i still counts
            // the untouched stave. If stems 2 and 4 go, the calls are for 2 and then for 4 - 1 =
            // 3.
            l.beams.removeStemRef(a, i - removed++);
        }
        // Only now do the records go, all at once, after which stave indices and beam references
        // agree again.
        if (removed > 0) s->removeStems(gone);
    }
}

// Judges hollow heads by the width of the filled ones on the same stave and removes those that are
// too wide. Filled heads and whole notes are left alone. A stem may lose its last head here;
// removeStemsWithoutHeads, which runs next in the chain, takes such stems out.
void dropOversizedHollowHeads(PageLocalizer& l) {
    for (int a = 0; a < kMaxStaveSlots && l.staveAt(a); ++a) {
        StaveParams& s = *l.staveAt(a);
        std::vector<int> widths;
        for (int i = 0; i < s.stemCount(); ++i) {
            const notes::StemRecord& stem = s.getStem(i);
            for (int h = 0; stem.valid && h < stem.headCount; ++h)
                if (stem.heads[std::size_t(h)].filled) widths.push_back(stem.heads[std::size_t(h)].box.width());
        }
        // Too few filled heads to know their width by.
        if (widths.size() < 8) continue;
        // Only the middle element is needed, so the widths are not fully sorted; with an even
        // number of them it is the upper of the two middle ones. A middle width of 20 gives a
        // limit of 25, so a hollow head 25 wide stays and one 26 wide goes.
        std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(widths.size() / 2), widths.end());
        const int limit = widths[widths.size() / 2] * 5 / 4;
        for (int i = 0; i < s.stemCount(); ++i) {
            notes::StemRecord& stem = s.getStem(i);
            if (!stem.valid || stem.wholeNote) continue;
            bool removed = false;
            // Runs from the last head to the first, so a removal does not shift heads that are
            // still to be tested.
            for (int h = stem.headCount - 1; h >= 0; --h)
                if (!stem.heads[std::size_t(h)].filled && stem.heads[std::size_t(h)].box.width() > limit) {
                    stem.removeHead(h);
                    removed = true;
                }
            if (!removed) continue;
            // Head order, unions and chord box all derive from the heads, so they are rebuilt once
            // after the removals.
            stem.sortHeadsBySide();
            stem.updateHeadUnions();
            stem.updateChordBox(true);
        }
    }
}

void splitTwoVoiceStems(PageLocalizer& l) {
    for (int a = 0; a < kMaxStaveSlots && l.staveAt(a); ++a) {
        StaveParams& s = *l.staveAt(a);
        for (int k = 0; k < s.stemCount(); ++k) {
            try {
                notes::StemRecord& stem = s.getStem(k);
                if (!stem.hasTwoVoices(s.metrics)) continue;
                notes::StemRecord added;
                stem.splitInto(added, s.metrics);
                insertStemAfter(l, a, k, added);
                // Steps over the stem just inserted at k + 1, so the split-off voice is not itself
                // tested for a split.
                ++k;
            } catch (const common::CLocExc& e) {
                common::countSkipped("page_stem_passes:splitTwoVoiceStems", e);
            }
        }
    }
}

// Compares each stem with the later ones of its stave and merges chords that were read twice.
// References are fetched anew on each turn because a removal shifts the stem records.
void mergeOverlappingChords(PageLocalizer& l) {
    for (int a = 0; a < kMaxStaveSlots && l.staveAt(a); ++a) {
        StaveParams& s = *l.staveAt(a);
        const common::StaveMetrics& g = s.metrics;
        const int h = g.staveHeight;
        for (int i = 0; i < s.stemCount(); ++i) {
            try {
                for (int k = i + 1; k < s.stemCount();) {
                    notes::StemRecord& q = s.getStem(i);
                    notes::StemRecord& r = s.getStem(k);
                    if (r.chordBox.right < q.chordBox.left - h) break;
                    clearDashesOnLedgers(q, g, r, g);
                    if (!meets(q.chordBox, r.chordBox)) {
                        ++k;
                        continue;
                    }
                    int out = 0;
                    // The tests run in this order and stop at the first that merges. That one also
                    // reports through `out` which record is spent: non-zero for q, the stem at i,
                    // and 0 for r, the stem at k.
                    const bool merged = q.testChordMergeByHeads(r, out, g) || q.testFlagOverlap(r, out, g) ||
                                        q.mergeChords(r, out, g);
                    if (!merged) {
                        // Both chords stay, but q gives up the refinements that r covers; r keeps
                        // its own.
                        q.clearRefinementsCoveredBy(r, g);
                        ++k;
                        continue;
                    }
                    if (out) {
                        removeStemOfStave(l, a, i);
                        k = i + 1;  // the stem that moved into i is compared next
                    } else {
                        removeStemOfStave(l, a, k);
                    }
                }
            } catch (const common::CLocExc& e) {
                common::countSkipped("page_stem_passes:mergeOverlappingChords", e);
            }
        }
    }
}

void maskStems(PageLocalizer& l, notes::MaskMode mode) {
    forEachStem(l, [&](int, StaveParams& s, int i) {
        const notes::StemRecord& stem = s.getStem(i);
        // A stem that is not valid masks nothing, so its ink stays on the page mask.
        if (!stem.valid) return false;
        notes::maskRecognisedParts(stem, l.mask, mode, s.metrics);
        // The dots were read with the chord: the scan between the staves is not to take them again.
        if (mode == notes::MaskMode::ChordParts)
            for (int k = 0; k < stem.headCount; ++k) l.mask.fillRect(stem.heads[std::size_t(k)].dotsBox);
        return false;
    });
}

int refineAllHeads(PageLocalizer& l) {
    int refined = 0;
    forEachStem(l, [&](int, StaveParams& s, int i) {
        notes::StemRecord& stem = s.getStem(i);
        // Sorting comes before the copy, so that index k names the same head in `before` and after
        // the second look.
        stem.sortHeadsBySide();
        // An accidental read on the printed page stands: the mask has whited it, and what is left
        // of it reads as another sign.
        std::array<notes::NoteHeadRecord, notes::kMaxHeads> before = stem.heads;
        stem.refineHeadBoxes(s.metrics, 1);
        for (int k = 0; k < stem.headCount; ++k) {
            notes::NoteHeadRecord& h = stem.heads[std::size_t(k)];
            const notes::NoteHeadRecord& was = before[std::size_t(k)];
            // A kind of -1 means nothing was found. If the kinds were {-1, 2} and the second look
            // reads {1, -1}, the first head counts as refined and the second gets its 2 back, so
            // the result is 1.
            if (was.refinedKind != -1) {
                h.refinedKind = was.refinedKind, h.refinedBox = was.refinedBox, h.refinePass = was.refinePass;
            } else if (h.refinedKind != -1) {
                ++refined;
            }
        }
        return false;
    });
    return refined;
}

void trimCoveredHeads(PageLocalizer& l) {
    for (int a = 0; a < kMaxStaveSlots && l.staveAt(a); ++a) {
        StaveParams& s = *l.staveAt(a);
        const int h = s.metrics.staveHeight;
        for (int i = 0; i < s.stemCount(); ++i) {
            try {
                for (int k = i + 1; k < s.stemCount(); ++k) {
                    notes::StemRecord& q = s.getStem(i);
                    const notes::StemRecord& r = s.getStem(k);
                    if (r.chordBox.right < q.chordBox.left - h) break;
                    // The later chord wins, as in mergeOverlappingChords, but here no stem is
                    // removed, so the indices stay put throughout.
                    if (meets(q.chordBox, r.chordBox)) q.clearRefinementsCoveredBy(r, s.metrics);
                }
            } catch (const common::CLocExc& e) {
                common::countSkipped("page_stem_passes:trimCoveredHeads", e);
            }
        }
    }
}

void separateCrossedVoices(PageLocalizer& l) {
    for (int a = 0; a < kMaxStaveSlots && l.staveAt(a); ++a) {
        StaveParams& s = *l.staveAt(a);
        for (int i = 0; i < s.stemCount(); ++i) {
            // Every ordered pair is tried because the roles are fixed: stem i must point up and
            // stem k down, whichever of them comes first in the list.
            for (int k = 0; k < s.stemCount(); ++k) {
                try {
                    notes::StemRecord& up = s.getStem(i);
                    notes::StemRecord& down = s.getStem(k);
                    if (k == i || !up.valid || !down.valid || up.down || !down.down || up.wholeNote || down.wholeNote ||
                        up.headCount <= 0 || down.headCount <= 0 || !meets(up.headsBox, down.headsBox))
                        continue;
                    // A stem running on through the heads of the other voice took a head of it: the
                    // up stem's lowest head lies under the down stem's highest.
                    std::vector<notes::NoteHeadRecord> heads;
                    int lowUp = 1 << 30, highDown = -(1 << 30);
                    for (int h = 0; h < up.headCount; ++h) {
                        heads.push_back(up.heads[std::size_t(h)]);
                        lowUp = std::min(lowUp, up.heads[std::size_t(h)].step);
                    }
                    for (int h = 0; h < down.headCount; ++h) {
                        heads.push_back(down.heads[std::size_t(h)]);
                        highDown = std::max(highDown, down.heads[std::size_t(h)].step);
                    }
                    // When the up stem's lowest head is level with or above the down stem's
                    // highest, the voices do not cross and nothing is exchanged.
                    if (lowUp >= highDown) continue;
                    using Head = notes::NoteHeadRecord;
                    std::sort(heads.begin(), heads.end(), [](const Head& p, const Head& q) { return p.step > q.step; });
                    // A unison is a head both voices sound: nothing to share out.
                    if (std::adjacent_find(heads.begin(), heads.end(), [](const auto& p, const auto& q) {
                            return p.step == q.step;
                        }) != heads.end())
                        continue;
                    // The highest heads go to the up stem and each stem keeps its number of heads,
                    // so neither array can overflow. Up steps {140, 130} and down steps {136, 126}
                    // sort to 140, 136, 130, 126, which gives the up stem 140 and 136 and the down
                    // stem 130 and 126.
                    const int upCount = up.headCount;
                    up.headCount = down.headCount = 0;
                    for (std::size_t h = 0; h < heads.size(); ++h) {
                        notes::StemRecord& to = int(h) < upCount ? up : down;
                        notes::NoteHeadRecord head = heads[h];
                        const int stemX = (to.stemBox.left + to.stemBox.right) / 2;
                        // The side is worked out again, since a head may now hang on a different
                        // stem.
                        head.leftOfStem = (head.box.left + head.box.right) / 2 < stemX;
                        to.heads[std::size_t(to.headCount++)] = head;
                    }
                    // Each stem now ends at its own voice's heads.
                    up.stemBox.bottom = heads[std::size_t(upCount) - 1].box.bottom;
                    down.stemBox.top = heads[std::size_t(upCount)].box.top;
                    for (notes::StemRecord* r : {&up, &down}) {
                        r->sortHeadsBySide();
                        r->updateHeadUnions();
                        r->updateChordBox(true);
                        r->chooseDotCount();
                    }
                } catch (const common::CLocExc& e) {
                    common::countSkipped("page_stem_passes:separateCrossedVoices", e);
                }
            }
        }
    }
}

namespace {

// Ledger lines are drawn from a note's own stave out to it: a head in the gap that needs them
// from either stave belongs to the one whose first ledger line stands under it. 1: the lower
// stave, 0: the upper, -1: both or neither (the heights decide).
int settledByLedgers(const StaveParams& u, const StaveParams& lo, const Rect& upperHead, const Rect& lowerHead,
                     int upperBottom, int lowerTop) {
    const int su = u.metrics.spacing(), sl = lo.metrics.spacing();
    if (su <= 0 || sl <= 0) return -1;
    const int c = (lowerHead.top + lowerHead.bottom) / 2;
    // A centre within half a space of either stave's outer line needs no ledger line there, so
    // ledger lines cannot settle it.
    if (c <= upperBottom + su / 2 || c >= lowerTop - sl / 2) return -1;
    // The first ledger line runs one space outside the stave. With spacings of 10, an upper stave
    // ending at 100 and a lower one starting at 200, rows 110 and 190 are searched; ink at 110
    // alone gives 0, the upper stave.
    const bool upper = ledgerAt(u.metrics, upperHead, upperBottom + su);
    const bool lower = ledgerAt(lo.metrics, lowerHead, lowerTop - sl);
    return upper == lower ? -1 : lower ? 1 : 0;
}

}  // namespace

// Takes each pair of neighbouring staves and leaves a chord in their gap with one of them. The
// first walk shares out chords held by both, by position and ledger lines; the second clears what
// still overlaps. An exception ends the work on that pair only.
void mergeCrossStaveChords(PageLocalizer& l) {
    const int count = staveSlots(l);
    for (int i = 1; i < count; ++i) {
        StaveParams& u = *l.staveAt(i - 1);
        StaveParams& lo = *l.staveAt(i);
        try {
            int n = 0;
            for (int fi = 0; fi < lo.stemCount();) {
                // n remembers where the last partner stood in the upper stave; the search backs up
                // one stem, as neighbouring stems of the lower stave may meet the same one.
                n = std::max(0, n - 1);
                notes::StemRecord& f = lo.getStem(fi);
                const int x = f.stemBox.left;
                const int m = bottomAt(u, x), K = topAt(lo, x), gap = K - m;
                const int c = (f.headsBox.top + f.headsBox.bottom) / 2;
                // Heads lying wholly above the upper stave's bottom line are not the lower stave's
                // music, so that copy goes whether or not it is shared.
                if (f.headsBox.bottom < m) {
                    removeStemOfStave(l, i, fi);
                    continue;
                }
                bool removedF = false;
                if (f.shared) {
                    const int h = lo.metrics.staveHeight;
                    for (int gi = n; gi < u.stemCount() && !removedF; ++gi) {
                        notes::StemRecord& g = u.getStem(gi);
                        if (g.stemBox.right < x) break;
                        if (!g.shared || !meets(g.stemBox, f.stemBox)) continue;
                        n = gi;
                        clearDashesOnLedgers(f, lo.metrics, g, u.metrics);
                        // The ledger lines each stave's analysis found beside the stem: a chord
                        // in the gap is written with the ledger lines of its own stave.
                        const Rect& F = f.linesBox;
                        const Rect& G = g.linesBox;
                        const int fc = f.lineCount, gc = g.lineCount;
                        // A quarter and an eighth of the stave height, halved in integer steps: 40
                        // gives 10 and 5.
                        const int h4 = (h / 2) / 2, h8 = (h / 2) / 4;
                        const int middle = (K + m + 1) / 2;
                        int keepLower;
                        // The first test that holds decides, so their order matters. With m = 100
                        // and K = 200, a centre above 125 goes to the upper stave and one from 175
                        // on to the lower. Between them the ledger lines decide, then how near
                        // each set lies to its own stave, the stem's reach, and last the average
                        // line distance. For nearness, F ending at 190 is 10 from its stave and G
                        // starting at 125 is 25 from its own; with h4 = 10, 10 <= 15 keeps the
                        // lower.
                        if (c < m + gap / 4) keepLower = 0;
                        else if (c >= K - gap / 4) keepLower = 1;
                        else if (fc == 0) keepLower = gc > 0 ? 0 : (c > middle ? 1 : 0);
                        else if (gc == 0) keepLower = 1;
                        else if (const int byLedgers = settledByLedgers(u, lo, g.headsBox, f.headsBox, m, K); byLedgers >= 0)
                            keepLower = byLedgers;
                        else if (F.united(G).bottom < K - h / 2) keepLower = 0;
                        else if (F.united(G).top > m + h / 2) keepLower = 1;
                        else if (K - F.bottom <= G.top - h4 - m) keepLower = 1;
                        else if (G.top - m <= K - h4 - F.bottom) keepLower = 0;
                        else if (f.stemBox.bottom < m + (gap + 1) / 2) keepLower = 0;
                        else if (f.stemBox.top > K - (gap + 1) / 2) keepLower = 1;
                        else if (F.bottom > G.bottom + h8 && c > middle) keepLower = 1;
                        else if (G.top < F.top - h8 && c < middle) keepLower = 0;
                        else if (fc == 1) keepLower = gc == 1 ? (f.headsBox.top - m < K - f.headsBox.bottom ? 0 : 1) : 0;
                        else if (gc == 1) keepLower = 1;
                        else keepLower = F.height() / std::max(1, fc - 1) >= G.height() / std::max(1, gc - 1) ? 0 : 1;
                        if (keepLower) {
                            // The heads are shared out while both records still exist; only then
                            // is the losing stem removed.
                            notes::splitHeadsBetweenStaves(f, g, u.metrics, true);
                            removeStemOfStave(l, i - 1, gi);
                            // Stepping back lets the loop's increment land on the stem that moved
                            // into gi, which f may meet as well.
                            --gi;
                        } else {
                            notes::splitHeadsBetweenStaves(g, f, lo.metrics, false);
                            removeStemOfStave(l, i, fi);
                            removedF = true;
                        }
                    }
                }
                if (!removedF) ++fi;
            }
            // Second walk: what is left overlapping across the gap goes from the lower stave.
            n = 0;
            // This walk also takes stems that were not shared. A merge removes whichever record
            // `out` names; an overlap without a merge always costs the lower stave its stem.
            for (int fi = 0; fi < lo.stemCount();) {
                n = std::max(0, n - 2);
                notes::StemRecord& f = lo.getStem(fi);
                bool removedF = false;
                for (int gi = n; gi < u.stemCount(); ++gi) {
                    notes::StemRecord& g = u.getStem(gi);
                    if (g.chordBox.right < f.chordBox.left) break;
                    n = gi;
                    int out = 0;
                    if (f.testChordMergeByHeads(g, out, lo.metrics)) {
                        if (out) {
                            removeStemOfStave(l, i, fi);
                            removedF = true;
                            break;
                        }
                        removeStemOfStave(l, i - 1, gi);
                        --gi;
                        continue;
                    }
                    // At least one side of the overlap must be heads: two stems that merely cross
                    // are both kept.
                    if (meets(f.headsBox, g.headsBox) || meets(f.stemBox, g.headsBox) || meets(f.headsBox, g.stemBox)) {
                        removeStemOfStave(l, i, fi);
                        removedF = true;
                        break;
                    }
                }
                if (!removedF) ++fi;
            }
        } catch (const common::CLocExc& e) {
            common::countSkipped("page_stem_passes:mergeCrossStaveChords", e);
        }
    }
}

void removeFailingStems(PageLocalizer& l, bool bowingMarks) {
    forEachStem(l, [&l, bowingMarks](int a, StaveParams& s, int i) {
        if (!s.getStem(i).failsStemCheck(s.metrics, bowingMarks)) return false;
        removeStemOfStave(l, a, i);
        // Returning true keeps forEachStem at i, where the next stem now stands.
        return true;
    });
}

// The order matters: ledgerless heads are marked before the chords are analysed, and emptied stems
// go only after the wide hollow heads. Voices are split before chords are merged, crossed voices
// are sorted out among the stems that remain, and the gap between staves comes after each stave is
// settled. The final check sees the stems as all these passes and the beam sides leave them.
void runPageStemPasses(PageLocalizer& l, bool hymnalFonts, bool bowingMarks, notes::HeadTrialMemo* trials) {
    keepHeadsStandingOnChords(l);
    analyseStems(l, hymnalFonts, trials);
    dropOversizedHollowHeads(l);
    removeStemsWithoutHeads(l);
    splitTwoVoiceStems(l);
    mergeOverlappingChords(l);
    separateCrossedVoices(l);
    if (staveSlots(l) > 1) mergeCrossStaveChords(l);
    l.beams.resolveMinoritySides();
    removeFailingStems(l, bowingMarks);
}

}  // namespace recognition::signs
