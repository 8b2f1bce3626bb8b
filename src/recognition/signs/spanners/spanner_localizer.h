// The spanner localizer: long, thin, nearly horizontal strokes off the staff lines. Each stave's
// window (from halfway to the stave above to halfway to the stave below) is scanned top-down and
// bottom-up for row runs longer than a head; each seed is offered to the volta and tuplet-bracket
// finders, then taken as a hairpin or traced as a tie or slur. Nothing is reported: a seed that
// fails a test is dropped and the scan goes on.
//
// Lengths, all page pixels: the stave's head width, beam thickness, vertical stroke width, staff
// space (line spacing) and height, and top(x) and bottom(x), its outer lines.
#pragma once

#include <algorithm>
#include <string>

#include "recognition/page/run_image.h"
#include "recognition/page/run_primitives.h"
#include "recognition/page/stage_trace.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "recognition/signs/spanners/spanner_candidates.h"

namespace recognition::signs::spanners {

struct SpannerOptions {
    bool endings = true;   // look for volta brackets
    bool triplets = true;  // look for tuplet brackets
    bool implied = false;  // every beamed group of three is a triplet, "3" printed or not
    // Without it a beamed group whose "3" is not printed becomes a triplet only where its measure
    // is too long for the time signature without and fits it with the triplets (or its staff
    // showed the "3" over earlier groups of its shape).
};

// The upper and lower rows of the band between two staves that holds a point off the stave.
struct FreeBand {
    int upper = 0;
    int lower = 0;
};

class SpannerLocalizer {
public:
    // The localizer's staves must hold the measures of the chord pass (head widths, beams).
    SpannerLocalizer(PageLocalizer& localizer, const page::StaveSystemList& staves, const page::PageRuns& runs,
                     SpannerOptions options = {});

    // Finds every candidate of the page. A CLocExc leaves with the candidates found so far kept.
    void localizeStaves(page::StageTrace* trace = nullptr);

    SpannerCandidates candidates;

    // --- the steps, public for the tests and the writer ---
    // Makes stave n current: its measures and lengths.
    void selectStave(int n);
    int currentStave() const { return m_current; }
    int staveCount() const { return m_staves.count(); }
    void scanStaveWindow(int left, int top, int right, int bottom);
    bool traceSeed(Rect seed, bool topDown);
    void removeClosedCurves();

    // Curves (tie and slur tracing).
    bool findCurve(const Rect& seed, bool topDown);
    bool crossingColumnsTest(int x0, int row, int x1) const;
    FreeBand freeBand(int x, int y) const;

    // Hairpins.
    bool findCrescendo(Rect& seed);
    bool findDecrescendo(Rect& seed);

    // Volta and tuplet brackets.
    bool findVolta(const Rect& seed);
    void extendRunEnds(Rect& r, bool bridge, int* top = nullptr) const;
    double meanLineThickness(int x0, int row, int x1) const;
    void findTupletBracket(const Rect& seed);
    bool findDigitThree(Rect& box, int side, bool trim) const;
    // The box tightened to the figure in it (the first steps of findDigitThree); false when what
    // it holds is no figure's size.
    bool figureExtent(Rect& box, int side, bool trim) const;
    // Where a figure is looked for: in the gap of a bracket; over the middle of a beamed group or
    // a short slur, where what is read is written as it is; along a beam, where the measure has
    // its say.
    enum class FigurePlace { InBracket, OverGroup, AlongBeam };
    // The number of a tuplet's figure in the box (tightened to it), 0 when none is read.
    int findTupletFigure(Rect& box, int side, bool trim, FigurePlace place = FigurePlace::InBracket) const;
    void completeTupletBrackets();
    void tupletsFromBeams();
    // A bracket over the beamed group from `a` to `b` on stave c: with the "3" read, else implied.
    void bracketOverBeamedGroup(int c, int side, Point a, Point b, int groupStems, int groupFigure = 0);
    // The figure over the middle of the beam from a to b: its number (0 none) and box.
    int figureOverBeam(int side, Point a, Point b, Rect& figure) const;
    // Whether the figure stands in the gap of a bracket drawn along the beam from a to b: a line
    // on each side of it, through its middle and parallel to the beam.
    bool bracketBesideFigure(const Rect& figure, Point a, Point b) const;
    // Figures over a beam away from its middle, each a candidate whose notes the writing chooses.
    void figuresAlongBeam(int beam);
    // Ink beside the figure's box (tightened to it) as a word's letters have it.
    bool besideLetters(const Rect& figure) const;
    bool tupletFromSlur(const SpannerCandidate& q);

    // Lengths of the current stave (pixels).
    int headWidth() const { return m_headWidth; }
    int beamThickness() const { return m_beamThickness; }
    int strokeWidth() const { return m_strokeWidth; }
    int staffSpace() const { return m_staffSpace; }
    int staveHeight() const { return m_staveHeight; }
    int top(int x) const;
    int bottom(int x) const { return top(x) + m_staveHeight; }
    // Outer lines of another stave at x, with its own slope and first sample point.
    int topOf(int stave, int x) const;
    int bottomOf(int stave, int x) const;
    const page::PageRuns& runs() const { return m_runs; }
    // Whether row y lies on one of the current stave's lines at x, and how many rows a line
    // and its merging with a stroke take at most.
    bool onStaffLine(int x, int y) const;
    // The same against the lines at a column, looked up once for its rows.
    bool onStaffLine(const page::LinesAtX& lines, int y) const;
    int lineReach() const { return std::max(3, m_staffSpace / 4); }

private:
    friend struct CurveTracer;
    bool appendCurve(SpannerCandidate& c, bool inStave);
    bool mergeCurve(SpannerCandidate& q);
    bool overlapsCurve(SpannerCandidate& q);
    bool filledEndsTest(const SpannerCandidate& c) const;
    bool offStaveShapeTest(const SpannerCandidate& c) const;
    bool thickColumnsTest(const SpannerCandidate& c) const;
    double endDensity(const SpannerCandidate& c) const;
    bool followLeftEdgeDown(Point& p, const Point& q) const;
    bool followRightEdgeDown(const Point& q, Point& p) const;
    bool crescendoGapTest(const SpannerCandidate& c, bool crescendo) const;
    bool placeBetweenStaves(SpannerCandidate& c) const;
    bool insideVolta(const Rect& r) const;
    bool joinHalves(TupletBracketCandidate& e, const TupletBracketCandidate& p);
    void completeHalf(TupletBracketCandidate& t);
    void appendBracketUnlessOverlapping(const TupletBracketCandidate& p);
    int clampStave(int n) const;

    PageLocalizer& m_localizer;
    const page::StaveSystemList& m_staves;
    const page::PageRuns& m_runs;
    SpannerOptions m_options;
    common::StaveMetrics m_metrics;
    const page::StaveGeometry* m_geometry = nullptr;
    int m_current = 0;
    int m_headWidth = 0, m_beamThickness = 0, m_strokeWidth = 0, m_staffSpace = 0, m_staveHeight = 0;
    int m_pageWidth = 0;
    int m_halfHead = 0;
};

}  // namespace recognition::signs::spanners
