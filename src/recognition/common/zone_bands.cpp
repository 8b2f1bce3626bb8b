/*
 * Turns a zone number into a left and a right x, then derives the bands above, on and below the
 * stave from its line positions at those two x. Both public functions end in bandsBetween, which
 * takes its limits from the neighbouring staves and from the page edge where there is none. An
 * early return leaves the bands with their previous contents, so the result of computeZoneBands
 * must be tested before they are read. signatureEndX is an input and is not written here.
 */
#include "recognition/common/zone_bands.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace recognition::common {

using page::getStaveLinesAtX;

namespace {

int lineAt(const page::StaveGeometry& g, int line, int x) { return getStaveLinesAtX(g, x).y[std::size_t(line)]; }

// Fills the bands between x0 and x1 (the stave's ends for the whole stave).
void bandsBetween(int x0, int x1, const StaveContext& st, int pageHeight, bool limitBelowToNextBottom, ZoneBands& b) {
    const page::StaveGeometry& g = *st.current;
    const int l1 = lineAt(g, 0, x0), l5 = lineAt(g, 4, x0), r1 = lineAt(g, 0, x1), r5 = lineAt(g, 4, x1);
    // With the first line at 100 and the fifth at 140 on both sides, h is 40, hh 20 and mid 120.
    // Before any limit the stave band is 80..160, the band above 20..100 and the band below
    // 140..220, so each outer band shares 20 rows with the stave band.
    const int h = ((l5 - l1) + (r5 - r1)) / 2, hh = h / 2;
    const int mid = (l1 + r1 + l5 + r5) / 4;
    int top = std::min(l1, r1) - hh;
    int bottom = std::max(l5, r5) + hh;
    int previousBottom = 0;
    if (st.previous) {
        previousBottom = (lineAt(*st.previous, 4, x0) + lineAt(*st.previous, 4, x1)) / 2;
        const int g0 = std::min(l1, r1) - previousBottom;
        // For a first line at 100 and a previous stave ending at 84 the gap is 16, so the top
        // moves from 80 down to 88.
        top = std::max(top, previousBottom + g0 / 4);
    } else {
        top = std::max(top, 0);
    }
    int nextTop = pageHeight;
    if (st.next) {
        nextTop = (lineAt(*st.next, 0, x0) + lineAt(*st.next, 0, x1)) / 2;
        const int gap = nextTop - bottom;
        top = std::min(top, top - hh + gap - gap / 4);
    } else {
        bottom = std::min(bottom, pageHeight);
    }
    b.stave = {x0, top, x1, bottom};

    int aboveTop = mid - hh - 2 * h;
    aboveTop = st.previous ? std::max(aboveTop, previousBottom + h / 4) : std::max(aboveTop, 0);
    b.above = {x0, aboveTop, x1, mid - hh};

    int belowBottom = mid + hh + 2 * h;
    belowBottom = st.next ? std::min(belowBottom, nextTop - h / 4) : std::min(belowBottom, pageHeight);
    b.below = {x0, mid + hh, x1, belowBottom};
    if (limitBelowToNextBottom && st.next) {
        const int nextBottom = (lineAt(*st.next, 4, x0) + lineAt(*st.next, 4, x1)) / 2;
        b.below.top = std::min(b.below.top, nextBottom);
    }
}

}  // namespace

void computeStaveBand(const StaveContext& staves, int pageHeight, ZoneBands& bands) {
    if (!staves.current) return;
    bandsBetween(staves.current->leftX, staves.current->rightX, staves, pageHeight, false, bands);
}

bool computeZoneBands(int zone, const StaveContext& staves, int pageHeight, int u, std::span<const Rect> bars,
                      int openingIndex, ZoneBands& bands) {
    if (!staves.current) return false;
    const page::StaveGeometry& g = *staves.current;
    const int n = int(bars.size());
    // Bar line k is record k, at bars[k - 1].
    auto bar = [&](int k) -> const Rect& { return bars[std::size_t(k - 1)]; };
    int x0;
    // The opening zone ignores signatureEndX; later zones start right of both their bar line and
    // the signatures.
    if (zone == openingIndex) {
        x0 = g.leftX + u;
    } else {
        if (zone - 1 < 1 || zone - 1 > n) return false;
        const int e = bar(zone - 1).right;
        if (std::abs(g.rightX - e) <= g.spacing) return false;
        x0 = std::max(e + u, bands.signatureEndX + u);
    }
    int x1;
    if (zone >= n) x1 = g.rightX - u;
    else x1 = bar(std::max(zone, 1)).left - u;
    if (x1 <= x0) return false;
    bandsBetween(x0, x1, staves, pageHeight, true, bands);
    return true;
}

std::string dump(const ZoneBands& b) {
    std::ostringstream out;
    auto rect = [&](const char* name, const Rect& r) {
        out << name << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom << "\n";
    };
    out << "signature end " << b.signatureEndX << "\n";
    rect("above", b.above);
    rect("stave", b.stave);
    rect("below", b.below);
    return out.str();
}

}  // namespace recognition::common
