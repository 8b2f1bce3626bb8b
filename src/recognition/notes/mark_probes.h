// The articulation probes around a chord: each kind of mark is looked for in fixed windows above
// and below the chord box by a shape tracer of its own, on the page's run images.
//
// Every probe returns its flag bits (see the StemRecord mark flags) and writes the rectangle of a
// mark found into the output of its side; the output of a side without a mark must not be read.
// `unit` and `width` are the probes' two length scales: a chord passes the stave's column peak and
// its mean filled-head width, a rest the line spacing and its own width. yTop and yBottom are the
// stave's top and bottom line at the chord. The probes overwrite work buffers 4 and 5 of the
// measures; a window off the page finds nothing. No probe throws.
#pragma once

#include "recognition/notes/stem_record.h"

namespace recognition::notes {

// Mark flags of a chord (StemRecord::markFlags); bit k has its rectangle in markRects[k].
enum MarkFlag : unsigned {
    kMarkUpBow = 0x1,
    kMarkDownBow = 0x2,
    kMarkFermataAbove = 0x4,
    kMarkFermataBelow = 0x8,
    kMarkAccentAbove = 0x10,
    kMarkAccentBelow = 0x20,
    kMarkSoftAccentAbove = 0x40,
    kMarkSoftAccentBelow = 0x80,
    kMarkTenutoAbove = 0x100,
    kMarkTenutoBelow = 0x200,
    kMarkStaccatoAbove = 0x400,
    kMarkStaccatoBelow = 0x800,
};

// The mark's rectangle slot in markRects.
int markRectIndex(unsigned flag);
// "staccato above", ... for one flag bit; "" for none.
const char* markName(unsigned flag);

unsigned findAccentMark(const Rect& chord, int unit, int width, int yTop, int yBottom, const StaveMetrics& m,
                        Rect& above, Rect& below);
unsigned findSoftAccentMark(const Rect& chord, int unit, int width, int yTop, int yBottom, const StaveMetrics& m,
                            Rect& above, Rect& below);
// Both bow signs are searched above the chord: the down-bow bracket (flag 2, `downBow`) and the
// up-bow V (flag 1, `upBow`).
unsigned findBowMark(const Rect& chord, int unit, int width, int yTop, int yBottom, const StaveMetrics& m,
                     Rect& downBow, Rect& upBow);
// A rest passes the same rectangle for both sides.
unsigned findFermataMark(const Rect& chord, int unit, int width, int yTop, int yBottom, const StaveMetrics& m,
                         Rect& above, Rect& below);
unsigned findTenutoMark(const Rect& chord, int unit, int width, const StaveMetrics& m, Rect& above, Rect& below);
// Below first: a dot found there is the only answer (0x800); else 0x400 for a dot above, or 0.
unsigned findStaccatoMark(const Rect& chord, int unit, const StaveMetrics& m, Rect& above, Rect& below);

// The shape tracers, each in one window. An angle mark's result carries its two leg thicknesses;
// a mark whose two legs coincide (a single stroke) is traced with thicknesses -1.
struct AngleTrace {
    bool found = false;
    Rect box;
    int thickness1 = 0;
    int thickness2 = 0;
};
enum class Apex { Up, Down };
bool traceAccentWedge(const Rect& window, int unit, int width, const StaveMetrics& m, Rect& out);
AngleTrace traceAngleMark(const Rect& window, int unit, int width, Apex apex, const StaveMetrics& m);
AngleTrace traceFermataArc(const Rect& window, int unit, int width, Apex apex, const StaveMetrics& m);
bool traceDownBowBracket(const Rect& window, int width, const StaveMetrics& m, Rect& out);
// `downwards`: the dash nearest the window's top is taken first, else the one nearest its bottom.
bool traceTenutoDash(const Rect& window, int unit, int width, bool downwards, const StaveMetrics& m, Rect& out);

// The row among from..to (inclusive) whose black row run through x reaches farthest left (right)
// of x; a white position or a run of `limit` or more reaches 0. Ties: the first row, or the last
// with `takeLast`. An empty range gives `from`.
int rowOfFarthestLeftReach(int x, int from, int to, bool takeLast, int limit, const page::PageRuns& runs);
int rowOfFarthestRightReach(int x, int from, int to, bool takeLast, int limit, const page::PageRuns& runs);
// The column among from..to whose black column run through y reaches farthest down (up) from y.
// mode < 0: the first maximum from the left; > 0: the last; 0: visited from the middle outwards,
// the first strict maximum wins. Default `from`.
int columnOfFarthestDownReach(int from, int to, int y, int mode, int limit, const page::PageRuns& runs);
int columnOfFarthestUpReach(int from, int to, int y, int mode, int limit, const page::PageRuns& runs);

}  // namespace recognition::notes
