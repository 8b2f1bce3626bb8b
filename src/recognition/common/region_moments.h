// Moment invariants of the ink inside a rectangle of the page, for the recognisers that describe
// symbols by shape (dynamics, pedal marks, stray note heads).
//
// Raw moments are normalised: offsets from the region's centre (w / 2, h / 2 truncated) are divided
// by R, half the region's diagonal, and the sums by the number of black pixels. Central moments
// are taken about the centroid; the invariants are Hu's first six, the last five as square roots
// of their absolute values.
#pragma once

#include <string>
#include <vector>

#include "recognition/page/run_image.h"

namespace recognition::common {

struct RegionMoments {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int blackCount = 0;  // N
    double radius = 0;   // R
    double m00 = 1, xc = 0, yc = 0;
    double M11 = 0, M20 = 0, M02 = 0, M03 = 0, M30 = 0, M12 = 0, M21 = 0;
    double mu11 = 0, mu20 = 0, mu02 = 0, mu30 = 0, mu03 = 0, mu21 = 0, mu12 = 0;

    void clear() { *this = RegionMoments{}; }
    // Stores the region [x0, x1) x [y0, y1), counts its black pixels and computes every moment.
    void compute(int x0, int y0, int x1, int y1, const page::PageRuns& runs);
    // One normalised raw moment; 0 without black pixels or for a region under 2 pixels wide or high.
    double moment(int p, int q) const;

    double invariant1() const;
    double invariant2() const;
    double invariant3() const;
    double invariant4() const;
    double invariant5() const;
    double invariant6() const;

private:
    std::vector<std::pair<int, int>> m_black;  // (j, i) offsets of the black pixels in the region
};

std::string dump(const RegionMoments& m);

}  // namespace recognition::common
