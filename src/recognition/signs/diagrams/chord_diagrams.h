// Chord diagrams (fretboard grids) above the first stave of each system: upright strokes in the
// gap above the stave are grouped into evenly spaced strings, and each group is read as a grid of
// fret lines with dots on the frets, marks above open strings and a barre bracket. A diagram read
// becomes a 'guch' record of the stave's staff and its box a gap stroke of the page localizer, so
// no later pass takes its strings for stems.
//
// Units: u the page's small unit (4 at 300 dpi), v the stave's line spacing, d the grid's string
// spacing. Boxes are half-open page rectangles unless said.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace model {
class ScoreModel;
}

namespace recognition::signs {

class PageLocalizer;
using platform::Rect;

// An upright stroke above a stave: its columns [left, left + width) and rows [top, top + length).
struct GapStroke {
    int left = 0, width = 0, top = 0, length = 0;
    bool erased = false;
    int right() const { return left + width; }
    int bottom() const { return top + length; }
};

// A line of a grid: rows (fret lines) or columns (strings) [start, end).
struct GridLine {
    int start = 0, end = 0;
    int centre() const { return (start + end) / 2; }
};

struct ChordDiagram {
    int stave = 0;  // the stave it stands above
    Rect box;       // page pixels, marks above the grid and the barre included
    int strings = 0;
    int frets = 0;  // fret lines
    std::vector<std::int16_t> entries;  // one per string: 0, 0x10 | fret space, 0x10; barre bits
    bool barre = false;
    // Byte 38 of the record: 16 x strings + fret lines.
    int countByte() const { return 16 * strings + frets; }
};

struct DiagramContext {
    const page::StaveSystemList& staves;
    const page::PageRuns& runs;
    int stave = 0;       // the system's first stave
    int u = 4;           // the page's small unit
    int staffHeight = 0; // the score staff's height (pixels); 0: four spacings of the stave
};

// Splits the runs of columns in `strokes` (page columns) at sharp steps of `profile`, the column
// counts of a box whose first column is `boxLeft`, and trims a wide piece to its fullest columns;
// a run with no sharp rise is dropped. v: the stave's line spacing.
void findChordStrings(int v, int u, int boxLeft, const std::vector<int>& profile, std::vector<GapStroke>& strokes);

// The strokes above stave `stave` (taller than two and a quarter spacings), split into strings,
// with their rows, widened to the neighbouring columns nearly as full.
std::vector<GapStroke> collectGapStrokes(const DiagramContext& c);

// The dominant distance between neighbouring strokes from `start` on; 0 when there is none.
int estimateStringSpacing(const std::vector<GapStroke>& strokes, int v, int u, std::size_t start = 0);

// The fret lines of the grid box (page pixels), top to bottom, at most 18; j: a quarter of the
// staff height.
std::vector<GridLine> findFretLines(const Rect& grid, int j, int u, const page::PageRuns& runs);

// Regular spacing of a grid's lines (a line too near its neighbours removed, one missing between
// two inserted); j: a quarter of the staff height.
void regularizeGridLines(std::vector<GridLine>& lines, int j, int u);

// The grid in `grid` (page pixels) with string spacing d, or false when it is no fretboard.
bool readChordDiagram(const DiagramContext& c, const Rect& grid, int d, ChordDiagram& out);

// Groups the strokes into grids of `strings` strings (0: any number) and reads each.
std::vector<ChordDiagram> findChordDiagrams(const DiagramContext& c, std::vector<GapStroke> strokes, int strings);

// The diagrams above the first stave of every system of the page; their boxes go into the
// localizer's gap strokes.
std::vector<ChordDiagram> searchChordDiagrams(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                              const page::PageRuns& runs, int strings);

// Writes the diagrams as 'guch' records of their staves' staffs on `row`; a diagram whose record
// cannot be inserted is left out and the score stays as it was. Returns the records written.
int writeChordDiagrams(model::ScoreModel& model, int row, const std::vector<ChordDiagram>& diagrams);

std::string dump(const ChordDiagram& d);

}  // namespace recognition::signs
