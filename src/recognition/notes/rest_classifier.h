// Tells whether a box of ink near a stave holds a rest, and which one.
//
// The inter-stave scanner hands over boxes of connected ink with the index of their stave. Block
// rests (whole and half) are recognised first on the box as cut: a solid block about 1.3 x 0.6
// spacings hanging from the second line (whole) or sitting on the middle line (half). Any other
// box is first grown over the ink it cuts between the stave lines and trimmed to its inked
// columns, then put through the flagged-rest tests (eighth, sixteenth, thirty-second: a stem with
// one, two or three hooks) and last the quarter-rest test. Every test scores a few shape features
// against fuzzy intervals; the first to accept decides.
//
// All lengths are compared with the stave's line spacing sp; coordinates are page pixels, boxes
// half-open.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::notes {

using platform::Rect;

// Note-type codes of the rests, as the score stores durations.
enum RestCode : int {
    kNoRest = 0,
    kWholeRest = 2,
    kHalfRest = 3,
    kQuarterRest = 4,
    kEighthRest = 5,
    kSixteenthRest = 6,
    kThirtySecondRest = 7,
};

// The highest stave index a recogniser of this kind serves.
inline constexpr int kMaxRecognisedStave = 35;

// A rest candidate of the page: accepted, or refused although it nearly fits. A quarter rest nearly
// fits when a single feature lies outside its interval while the others alone score above the
// acceptance line; a block rest hanging from or sitting on a line when all its features lie inside
// their intervals but their score stays under the line. A music font, or print thickened by a
// scan, that differs from what the intervals describe gives a run of such candidates of one size
// on a page; `confirmedRestVariants` accepts them when they repeat. A quarter rest of a second voice
// hung below or above the stave has no staff line through its middle where the intervals expect
// one, and misses more than one feature: it is kept when the page prints an accepted quarter rest
// of its size (one glyph of one font).
struct RestCandidate {
    Rect box;
    int code = kQuarterRest;
    int stave = 0;
    int tag = -1;        // the caller's handle of the box (see setTag)
    int missed = -1;     // index of the one feature outside its interval; -1 when none
    double spacing = 0;  // the stave's line spacing in pixels
    bool accepted = false;
    int score = 0;       // percent, the other features alone for a variant
    bool sizeOnly = false;  // confirmed only by an accepted rest of its size (see below)
};

struct RestHook {
    Rect box;
    double height = 0;  // in spacings
    double width = 0;
    double fill = 0;    // black pixels / area
};

class RestClassifier {
public:
    RestClassifier(const page::StaveSystemList& staves, const page::PageRuns& runs);

    // Copies stave `stave` and the box's size. False for a stave index above 35 or past the list,
    // or a stave without spacing.
    bool setStave(const Rect& box, int stave);

    // 1 and a code 2..7 when the box holds a rest, else 0 (code 0). For codes 4..7 `box` becomes the
    // rest's box and `score` the accepting test's score in percent; for 2 and 3 the score stays 0 and
    // the box as given, less the ledger line a block was cut with.
    int classify(Rect& box, int stave, int& code, int& score);

    // The single tests, on a box already set with setStave (public for the tests and the trace).
    bool testBlockRest(Rect& box, bool& hangs);
    bool testQuarterRest(Rect& box, const Rect& unprepared);
    // The eighth, sixteenth or thirty-second rest test (`code` 5..7): a stem with one, two or three
    // hooks; false for any other code.
    bool testFlaggedRest(Rect& box, int code);
    // Grows the box over the ink it cuts between the stave lines (box preparation).
    void growBetweenLines(Rect& box);
    void trimEmptyColumns(Rect& box);

    // Tags the rest candidates the next calls record; -1 records none.
    void setTag(int tag) { m_tag = tag; }
    // The refused candidates that another candidate of the page confirms: one of the same code and
    // size (within a fifth of a spacing) that was accepted, or refused by the same feature.
    std::vector<RestCandidate> confirmedRestVariants() const;

    double blockScore() const { return m_blockScore; }
    double lastScore() const { return m_lastScore; }
    const Rect& stemRect() const { return m_stem; }

private:
    struct Stem {
        Rect box;
        double length = 0;  // spacings
        double width = 0;
    };

    std::array<int, 5> linesAt(int x) const;
    int sp() const { return m_stave.spacing; }
    double nearestLineDistance(int y, const std::array<int, 5>& lines) const;
    std::vector<int> rowCountsOf(const Rect& r) const;
    std::vector<int> columnCountsOf(const Rect& r) const;
    bool isColumnWhite(int x, int y0, int y1) const;

    void trimLedgerLine(Rect& box) const;
    void trimRaggedEdgeRows(Rect& box) const;
    bool ledgerLineNear(const Rect& box, int ly) const;
    void trimRowsAtLines(Rect& box, int x0, int x1) const;
    // The rows of [y0, y1) that are a stave line crossing the columns [x0, x1).
    int lineRowsBetween(int x0, int x1, int y0, int y1) const;
    int stemToHook(const Rect& box, const Stem& stem, const RestHook& hook) const;
    void growToWhiteColumns(Rect& box, int y0, int y1) const;
    bool hasJaggedProfile(const Rect& box) const;
    double widthFeature(const Rect& box) const;
    double measureColumnFullness(const Rect& box) const;
    double measureRowFullness(const Rect& box) const;

    // The measurements of the quarter test.
    double measureStraightEdge(const Rect& box) const;  // the longest straight stretch, in spacings
    struct QuarterBands {
        double lowerPos = 0, lowerCount = 0, midPos = 0, midCount = 0, upperPos = 0, upperCount = 0;
    };
    QuarterBands measureQuarterBands(const Rect& box) const;
    struct ColumnPeaks {
        double position = 0;  // the last column of the highest count, in spacings
        double height = 0;    // that count, in two spacings
    };
    ColumnPeaks measureColumnPeaks(const Rect& box) const;
    struct QuarterMeasure {
        double score = 0;
        int misses = 0;          // interval features that scored 0
        int missed = -1;         // the last of them
        double withoutMiss = 0;  // the score of the others when exactly one missed
    };
    bool measureQuarter(const Rect& box, QuarterMeasure& m) const;
    void recordQuarter(const Rect& box, const QuarterMeasure& m, bool accepted);
    void record(const RestCandidate& c);
    bool prepareFlagged(Rect& box, bool eighth) const;
    Stem traceRestStem(const Rect& box) const;
    // A flagged rest's hooks from the top, each from its own seed in the box: a single one grown
    // from the middle of the box's upper part, else the first from the box's top and each next a
    // spacing lower (`liftLowest`: the last as hookBelow's liftBottom).
    using FlaggedHooks = std::array<RestHook, 3>;
    FlaggedHooks findHooks(const Rect& box, int count, bool liftLowest) const;
    // The stem's place and size against the first `count` hooks.
    bool stemCarriesHooks(const Rect& box, const Stem& stem, const FlaggedHooks& hooks, int count) const;
    // A hook seeded `spacingsDown` spacings below the box's top, under the hook `above`.
    // `liftBottom`: the hook's last rows white at the box's left over 0.15 of its width are the
    // stem running on below it (a thirty-second rest's lowest hook).
    RestHook hookBelow(const Rect& box, int spacingsDown, const RestHook& above, bool liftBottom = false) const;
    RestHook traceHook(const Rect& box, int seedTop, int seedBottom, bool growDown, bool liftBottom = false) const;

    const page::StaveSystemList& m_staves;
    const page::PageRuns& m_runs;
    page::StaveGeometry m_stave;
    int m_boxHeight = 0;
    int m_boxWidth = 0;
    int m_unitFifth = 0;
    int m_maxExtent = 0;
    double m_blockScore = 0;
    bool m_blockNearlyFits = false;  // the last block test refused a block that nearly fits
    double m_lastScore = 0;
    Rect m_stem;
    int m_tag = -1;
    int m_staveIndex = 0;
    std::vector<RestCandidate> m_quarters;
};

// Scores one feature: 1 - |f - centre| when lo < f < hi, else 0.
double fuzzyTerm(double f, double lo, double hi, double centre);

std::string restName(int code);

}  // namespace recognition::notes
