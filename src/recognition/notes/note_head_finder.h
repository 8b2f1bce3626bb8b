// Finds hollow note heads without a stem (whole notes and their chords) in a box of ink cut from a
// stave band.
//
// The box is split into rows about one head high; a cell is fitted around the ink of each row
// (blank rows and thin side strokes trimmed, edges grown to the head's rim) and accepted as a
// head by a chain of gates: its size in spacings, the size and closure of its hole, the second
// moments of its ink and, outside the stave, the number of ledger lines its step needs. Around each
// head the places of a neighbouring head a second apart are tried as well. At most ten heads are
// kept per box; the running means of accepted head sizes carry over the boxes of a page.
#pragma once

#include <array>
#include <string>

#include "platform/geometry.h"
#include "recognition/common/stave_metrics.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::notes {

using platform::Rect;

inline constexpr int kMaxFoundHeads = 10;

class NoteHeadFinder {
public:
    NoteHeadFinder(const page::StaveSystemList& staves, const page::PageRuns& runs);

    // Looks for heads in `box` (page pixels) of stave `stave`; `metrics` are the stave's measures
    // (its geometry and column peak). True when at least one head was found; a stave index above 35
    // or past the list finds none.
    bool findHeads(const Rect& box, int stave, const common::StaveMetrics& metrics);

    int headCount() const { return m_headCount; }
    const Rect& headBox(int k) const { return m_boxes[std::size_t(k)]; }
    int headStep(int k) const { return m_steps[std::size_t(k)]; }
    // Drops the heads of the last box for which `claimed` is true; returns the heads left.
    template <class Pred>
    int dropHeads(Pred claimed) {
        int kept = 0;
        for (int k = 0; k < m_headCount; ++k) {
            if (claimed(m_boxes[std::size_t(k)])) continue;
            m_boxes[std::size_t(kept)] = m_boxes[std::size_t(k)];
            m_steps[std::size_t(kept)] = m_steps[std::size_t(k)];
            ++kept;
        }
        return m_headCount = kept;
    }

    // Staff step of a cell on the current stave (128 bottom line, 136 top line).
    int headStep(const Rect& cell) const;
    // Ledger lines found between a head at `step` and the stave (0 on or inside the stave).
    static int countLedgerLines(int step, const Rect& head, const page::StaveGeometry& g, const common::StaveMetrics& m);

    // The measures of the last cell tested, for the trace and the tests.
    struct CellMeasures {
        int step = 0;
        bool onLine = false;
        int holeWidth = 0, holeHeight = 0, holeMeanWidth = 0;
        double holeRise = 0, spread = 0, elongation = 0;
        int crossings = 0, ledgerFound = 0, ledgerExpected = -1;
        int gate = 0;  // the first gate that failed (0: all held)
        bool inChordBand = false;  // on a line, shaped as a chord's later head but not a lone one
    };
    const CellMeasures& lastCell() const { return m_cell; }
    double meanWidth() const { return m_meanWidth; }
    int meanCount() const { return m_meanCount; }

private:
    bool prepareStave(int stave, const Rect& box);
    bool tryHead(Rect& cell);  // the cell is left as fitted
    void probeNeighbours(const Rect& cell);
    bool fitCell(Rect& cell) const;
    void trimTopBottom(Rect& cell) const;
    void extendThroughHole(Rect& cell) const;
    bool headTest(const Rect& cell);
    void findCrossingLine(const Rect& cell);
    void measureHole(const Rect& cell);
    int holeWidth(const Rect& box);
    int holeHeight(const Rect& box, double& rise) const;
    int countCrossings(const Rect& cell) const;
    void updateMeans(const Rect& cell);

    const page::StaveSystemList& m_staves;
    const page::PageRuns& m_runs;
    const common::StaveMetrics* m_metrics = nullptr;
    page::StaveGeometry m_stave;
    int m_rowCount = 0;
    int m_lineY = 0;
    int m_meanCount = 0;
    double m_meanHeight = 0;
    double m_meanWidth = 0;
    CellMeasures m_cell;
    std::array<Rect, kMaxFoundHeads> m_boxes{};
    std::array<int, kMaxFoundHeads> m_steps{};
    int m_headCount = 0;
    bool m_chordRetry = false;
};

// Moves a head cell's sides onto the head: the left side out while the column runs through the
// cell's middle row do not lengthen, then in past white and thin columns; the right side out over
// the rim within the cell's rows, then back past white and thin columns. `spacing`: the stave's.
void fitHeadSides(Rect& cell, int spacing, const page::PageRuns& runs);

}  // namespace recognition::notes
