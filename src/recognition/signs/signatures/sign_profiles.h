// Row and column profiles of small boxes as the sign recognisers read them: one entry per column
// (row) of the box, columns or rows outside the page counting 0, with minimum, maximum and rounded
// mean. Reading an index outside the profile gives 0, so no scan can leave it.
#pragma once

#include <vector>

#include "platform/geometry.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::signs {

using platform::Rect;

struct Profile {
    std::vector<int> v;
    int min = 0;
    int max = 0;
    int mean = 0;  // (sum + n/2) / n

    int size() const { return int(v.size()); }
    int operator[](int i) const { return i >= 0 && i < size() ? v[std::size_t(i)] : 0; }
    // A profile is varied when its minimum lies below mean - 1 and its maximum above mean + 1.
    bool varied() const { return min < mean - 1 && mean + 1 < max; }
};

// Black pixels of each column of r (x1, y1 exclusive).
Profile columnProfile(const Rect& r, const page::PageRuns& runs);
// Black pixels of each row of r.
Profile rowProfile(const Rect& r, const page::PageRuns& runs);
// Recomputes minimum, maximum and mean of the entries.
void updateStats(Profile& p);

bool isBlack(int x, int y, const page::PageRuns& runs);

// What the sign recognisers know of the page: its runs, its width and the pixel unit.
struct SignPage {
    const page::PageRuns& runs;
    int unit = 4;  // PixelUnit: dpi / 64
    int width() const { return runs.width; }
    int height() const { return runs.height; }
};

// The five line heights of the stave at x.
std::array<int, 5> linesAt(const page::StaveGeometry& stave, int x);

}  // namespace recognition::signs
