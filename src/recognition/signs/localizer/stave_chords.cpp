/*
 * Turns a page's runs into stems, heads and beams in two phases. The first works stave by stave:
 * it initialises the stave's measures, lets the localizer's one collector gather candidate boxes
 * zone by zone, and adds them to the stave's stem table. The second needs those tables filled,
 * because it shares, analyses and removes stems across staves and builds the page's beams between
 * its two analyses. A failure in either phase is recorded as text in the result, and the counts
 * and the optional trace are taken from whatever stems and beams the localizer holds at the end.
 */
#include "recognition/signs/localizer/stave_chords.h"

#include <algorithm>
#include <new>
#include <vector>

#include "recognition/page/systems.h"
#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/common/zone_bands.h"
#include "recognition/signs/localizer/page_stem_passes.h"

namespace recognition::signs {

namespace {

constexpr std::uint32_t kCandidateColour = 0x9090FF;
constexpr std::uint32_t kUpStemColour = 0x00A000;
constexpr std::uint32_t kDownStemColour = 0xC000C0;
constexpr std::uint32_t kFilledHeadColour = 0xE00000;
constexpr std::uint32_t kHollowHeadColour = 0x0060FF;
constexpr std::uint32_t kDotColour = 0xFF8000;
constexpr std::uint32_t kFlagColour = 0xFFB000;
constexpr std::uint32_t kBeamColour = 0x00C0C0;
// Filled heads use the same value, but they go to the chords trace and these dots to the beams
// trace, so the two never mix.
constexpr std::uint32_t kBeamStemColour = 0xE00000;
constexpr std::uint32_t kMarkColour = 0x008040;
constexpr std::uint32_t kAccidentalColour = 0xA000FF;

// Candidates and chords go to separate lists because candidates are shown as collected, while
// stems are read after the page passes. A candidate with no stem over it may thus point to one
// that a pass removed.
void traceStave(StaveParams& stave, const std::vector<Rect>& candidates, std::vector<page::TraceMark>& candMarks,
                std::vector<page::TraceMark>& chordMarks) {
    using Shape = page::TraceMark::Shape;
    for (const Rect& r : candidates) candMarks.push_back({Shape::Box, r.left, r.top, r.right, r.bottom, kCandidateColour});
    for (int i = 0; i < stave.stemCount(); ++i) {
        const notes::StemRecord& s = stave.getStem(i);
        if (!s.valid) continue;
        // One is added to the right edge so that a stem box with equal sides still has a width:
        // left and right both 120 give 120 to 121.
        chordMarks.push_back({Shape::Box, s.stemBox.left, s.stemBox.top, s.stemBox.right + 1, s.stemBox.bottom,
                              s.down ? kDownStemColour : kUpStemColour});
        for (int k = 0; k < s.headCount; ++k) {
            const notes::NoteHeadRecord& h = s.heads[std::size_t(k)];
            chordMarks.push_back({Shape::Box, h.box.left, h.box.top, h.box.right, h.box.bottom,
                                  h.filled ? kFilledHeadColour : kHollowHeadColour});
            // A refinedKind of -1 means the head has no accidental, so its refinedBox is not
            // drawn.
            if (h.refinedKind != -1)
                chordMarks.push_back({Shape::Box, h.refinedBox.left, h.refinedBox.top, h.refinedBox.right,
                                      h.refinedBox.bottom, kAccidentalColour});
            // One mark stands for all the dots of a head, at the middle of their common box: a box
            // from 100 to 112 is marked at x 106, whatever dotCount is.
            if (h.dotCount > 0)
                chordMarks.push_back({Shape::Dot, (h.dotsBox.left + h.dotsBox.right) / 2,
                                      (h.dotsBox.top + h.dotsBox.bottom) / 2, 0, 0, kDotColour});
        }
        if (s.flagCount > 0)
            chordMarks.push_back({Shape::Box, s.flagBox.left, s.flagBox.top, s.flagBox.right, s.flagBox.bottom, kFlagColour});
        for (const notes::BeamLine& b : s.beamLines)
            if (b.valid) chordMarks.push_back({Shape::Line, b.x0, b.y0, b.x1, b.y1, kBeamColour});
        // Bit k of markFlags tells whether markRects[k] is in use; flags of 5 draw rectangles 0
        // and 2 and pass over the rest.
        for (int k = 0; k < notes::kMaxMarks; ++k)
            if (s.markFlags & (1u << k)) {
                const Rect& r = s.markRects[std::size_t(k)];
                chordMarks.push_back({Shape::Box, r.left, r.top, r.right, r.bottom, kMarkColour});
            }
    }
}

}  // namespace

// The stave measures keep a pointer to `buffers`, so it must outlive later work on these staves.
// `bars` and the vectors in the options may be shorter than the stave list: a missing entry counts
// as no bar lines or as a position not known.
ChordPassResult recognizeStaveChords(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                     const page::PageRuns& runs, common::TrBuf& buffers, const ChordPassOptions& options,
                                     std::span<const std::vector<Rect>> bars, page::StageTrace* trace) {
    ChordPassResult result;
    std::vector<page::TraceMark> candMarks, chordMarks;
    std::vector<std::pair<int, std::vector<Rect>>> candidatesOf;
    std::string text;
    const int u = runs.units.unitSmall;
    // One pen draws every stem of a page: a stave too bare to measure its strokes (its commonest
    // width seen fewer than three times, a tie of single strokes decided by order) takes the
    // median width of the staves that could be measured.
    constexpr int kStrokeVotes = 3;
    std::vector<common::StaveStrokes> strokes;
    std::vector<int> measured;
    for (int i = 0; i < staves.count() && i < kMaxStaveSlots; ++i) {
        // A stave without points still gets an entry, which keeps strokes[i] in step with stave i
        // for the second loop.
        strokes.push_back(staves[i].pointCount > 0 ? common::measureStaveStrokes(staves[i], runs) : common::StaveStrokes{});
        if (strokes.back().strokeVotes >= kStrokeVotes) measured.push_back(strokes.back().strokeWidth);
    }
    std::sort(measured.begin(), measured.end());
    // With an even number of widths the upper of the middle two is taken: 2, 3, 4, 6 gives 4. When
    // no stave could be measured the result is 0, the same value that a measurable stave passes on
    // below.
    const int pageStroke = measured.empty() ? 0 : measured[measured.size() / 2];
    for (int i = 0; i < staves.count() && i < kMaxStaveSlots; ++i) {
        try {
            const page::StaveGeometry& g = staves[i];
            StaveParams& stave = localizer.getStave(i);
            // Stems of an earlier run go before anything here can throw, so a stave that fails
            // cannot keep them.
            stave.resetStems();
            // The height comes from the outer two lines at the stave's first point; without
            // points, four line spacings stand in for it.
            const int h0 = g.pointCount > 0 ? g.firstPoint().y[4] - g.firstPoint().y[0] : 4 * g.spacing;
            // The neighbours are null at the top and bottom of the page, not at system borders.
            common::StaveContext context{i > 0 ? &staves[i - 1] : nullptr, &g, i + 1 < staves.count() ? &staves[i + 1] : nullptr};
            // Measures first: the collector's width limit needs the stave's column peak.
            const int strokeWidth = strokes[std::size_t(i)].strokeVotes < kStrokeVotes ? pageStroke : 0;
            common::initStaveMetrics(stave.metrics, g, runs, common::initialSideHeadWidth(h0), common::initialHeadWidth(h0), options.heavyBeams,
                             strokeWidth);
            stave.metrics.accidentalsFromX = i < int(options.keyEnds.size()) ? options.keyEnds[std::size_t(i)] : 0;
            localizer.collector.setStave(i);
            localizer.collector.reset();
            // The collector serves one stave after another, so its list is emptied before the
            // page's gap strokes are entered again.
            localizer.collector.knownStrokes.clear();
            for (const common::SymbolItem& it : localizer.gapStrokes.items()) localizer.collector.knownStrokes.push_back(it.rect);
            localizer.collector.signOverlap = [&localizer](Rect& box) { return localizer.findSignOverlap(box); };
            const std::vector<Rect> none;
            // Both sides of the choice are named vectors, so the reference binds without a copy
            // and never to a temporary.
            const std::vector<Rect>& staveBars = i < int(bars.size()) ? bars[std::size_t(i)] : none;
            common::ZoneBands bands;
            const int known = i < int(options.signatureEnds.size()) ? options.signatureEnds[std::size_t(i)] : 0;
            // With leftX 100, a stave height of 40 and no known end this gives 140; with u at 10
            // the bands below then start no further left than 150.
            bands.signatureEndX = known > 0 ? known : g.leftX + stave.metrics.staveHeight;
            const int n = int(staveBars.size());
            // Without bar lines only zone 0 runs. With three bar lines zones 1 to 3 run, and the
            // first zone that yields no bands ends the loop.
            for (int zone = n > 0 ? 1 : 0; zone <= n; ++zone) {
                if (!common::computeZoneBands(zone, context, runs.height, u, staveBars, n > 0 ? 1 : 0, bands)) {
                    if (zone > 0) break;
                    continue;
                }
                // The opening zone starts after the opening signatures.
                for (Rect* band : {&bands.above, &bands.stave, &bands.below})
                    band->left = std::max(band->left, bands.signatureEndX + u);
                localizer.collector.collect(context.previous, g, context.next, bands, stave.metrics.columnPeak, runs);
            }
            // Pruning waits until all zones are collected, so that boxes from different zones are
            // compared too.
            localizer.collector.pruneContained();
            const std::vector<Rect> candidates = localizer.collector.candidates();
            // This counts boxes before the table takes them, so empty boxes and those refused by a
            // full table are included.
            result.candidates += int(candidates.size());
            stave.addStemCandidates(buffers, candidates);
            // The boxes are copied because the collector is reset for the next stave, while the
            // trace is drawn after the page passes. Reaching this line means the stave did not
            // fail, so failed staves draw nothing.
            if (trace) candidatesOf.push_back({i, candidates});
            ++result.staves;
        } catch (const common::CLocExc& e) {
            result.failures.push_back("stave " + std::to_string(i) + ": " + e.message());
            // A stave that failed keeps no stems; the slots after it stay in use.
            if (StaveParams* s = localizer.staveAt(i)) s->resetStems();
        } catch (const std::bad_alloc&) {
            result.failures.push_back("stave " + std::to_string(i) + ": out of memory");
            if (StaveParams* s = localizer.staveAt(i)) s->resetStems();
        }
    }
    // The page-wide passes over the stems of all staves.
    try {
        // One catch covers the whole sequence: an exception that gets out of any step skips the
        // steps after it, and the counts below then describe the stems as they were left.
        const std::vector<page::SystemSpan> systems = page::systemsOf(staves);
        linkStavesOfSystems(localizer, systems);
        shareStemsWithNeighbours(localizer);
        // The page's pixels stay as they are through both analyses.
        notes::HeadTrialMemo trials(runs);
        analyseStems(localizer, options.hymnalFonts, &trials);
        // The beam lines of the stem ends become the page's beams; each referenced stem end is
        // moved onto its beam before the stems are analysed again.
        localizer.beams.clear();
        // Beams name their stems by stave and index, so they are built once the stems are shared;
        // later insertions and removals must keep those indices in step.
        localizer.beams.build();
        runPageStemPasses(localizer, options.hymnalFonts, options.bowingMarks, &trials);
    } catch (const common::CLocExc& e) {
        result.failures.push_back("page passes: " + e.message());
    } catch (const std::bad_alloc&) {
        result.failures.push_back("page passes: out of memory");
    }
    for (int i = 0; i < kMaxStaveSlots && localizer.staveAt(i); ++i) {
        StaveParams& stave = *localizer.staveAt(i);
        for (int k = 0; k < stave.stemCount(); ++k) {
            // Records within the count may be invalid, so stemCount alone would give too high a
            // number.
            const notes::StemRecord& s = stave.getStem(k);
            if (!s.valid) continue;
            ++result.stems;
            result.heads += s.headCount;
        }
    }
    result.beams = localizer.beams.count();
    for (int i = 0; i < kMaxStaveSlots && localizer.staveAt(i); ++i) {
        StaveParams& stave = *localizer.staveAt(i);
        if (trace) text += "stave " + std::to_string(i) + ": " + dump(stave);
    }
    if (trace) {
        for (const auto& [i, candidates] : candidatesOf) traceStave(*localizer.staveAt(i), candidates, candMarks, chordMarks);
    }
    if (trace) {
        trace->marks("stem_candidates", std::move(candMarks));
        trace->marks("chords", std::move(chordMarks));
        trace->text("chords", text + dump(result));
        std::vector<page::TraceMark> beamMarks;
        for (const notes::BeamRecord& b : localizer.beams.beams()) {
            // A beam is drawn as two lines, the second lower by its thickness: y0 of 200 and a
            // thickness of 6 give lines starting at 200 and 206.
            beamMarks.push_back({page::TraceMark::Shape::Line, b.line.x0, b.line.y0, b.line.x1, b.line.y1, kBeamColour});
            beamMarks.push_back({page::TraceMark::Shape::Line, b.line.x0, b.line.y0 + b.line.thickness, b.line.x1,
                                 b.line.y1 + b.line.thickness, kBeamColour});
            for (int k = 0; k < b.stemCount; ++k) {
                const notes::StemRef& r = b.stems[std::size_t(k)];
                // A reference that no longer leads to a stem costs only its own dot; the beam's
                // lines are already drawn.
                try {
                    const Rect& box = localizer.stem(r.stave, r.stem).stemBox;
                    const int y = r.side ? box.bottom : box.top;
                    beamMarks.push_back({page::TraceMark::Shape::Dot, (box.left + box.right) / 2, y, 0, 0, kBeamStemColour});
                } catch (const common::CLocExc& e) {
                    common::countSkipped("stave_chords:recognizeStaveChords", e);
                }
            }
        }
        trace->marks("beams", std::move(beamMarks));
        trace->text("beams", notes::dump(localizer.beams));
    }
    return result;
}

// A missing slot is passed over and does not end the count, so the range may run past the last
// stave.
int countHeads(PageLocalizer& localizer, int first, int count) {
    int heads = 0;
    for (int i = first; i < first + count; ++i) {
        StaveParams* s = localizer.staveAt(i);
        if (!s) continue;
        for (int k = 0; k < s->stemCount(); ++k)
            if (s->getStem(k).valid) heads += s->getStem(k).headCount;
    }
    return heads;
}

std::string dump(const ChordPassResult& r) {
    std::string out = "staves " + std::to_string(r.staves) + " candidates " + std::to_string(r.candidates) + " stems " +
                      std::to_string(r.stems) + " heads " + std::to_string(r.heads) + " beams " +
                      std::to_string(r.beams) + "\n";
    for (const std::string& f : r.failures) out += "failed " + f + "\n";
    return out;
}

}  // namespace recognition::signs
