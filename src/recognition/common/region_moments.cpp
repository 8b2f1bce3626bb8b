/*
 * Collects the black pixels of a rectangle and reduces them to moments that describe the shape
 * independently of its position and scale. compute() has to run first: it stores the pixel
 * offsets, then derives raw moments, the centroid and central moments in that order. The
 * invariants read only the stored central moments, while moment() goes back to the pixel list for
 * a power of its own.
 */
#include "recognition/common/region_moments.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "recognition/page/run_primitives.h"

namespace recognition::common {

namespace {

// x^p by repeated multiplication; a negative power gives the reciprocal.
double power(double x, int p) {
    double r = 1;
    for (int k = 0; k < std::abs(p); ++k) r *= x;
    // Zero to a negative power yields 0 instead of infinity, so a pixel on the centre line cannot
    // spoil a sum.
    return p < 0 ? (r == 0 ? 0 : 1 / r) : r;
}

}  // namespace

void RegionMoments::compute(int ax0, int ay0, int ax1, int ay1, const page::PageRuns& runs) {
    // Replaces the whole object, the pixel list included, so a second call does not add to the
    // first.
    clear();
    x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
    // Column by column through the run image: every black pixel of the region once.
    const int from = std::max(0, y0), to = std::min(y1, runs.height);
    for (int x = std::max(0, x0); x < std::min(x1, runs.width); ++x) {
        // The column's bits hold only the region's rows; its record lists the whole page height.
        if (const std::uint64_t* bits = runs.columns.lineBits(x)) {
            // Walks the 64-row words that overlap [from, to). For rows 70 to 74 only word 1 is
            // read: the first mask drops bits below 6, the second those above 10. Both apply when
            // the range starts and ends in the same word.
            for (int w = from >> 6; from < to && w <= (to - 1) >> 6; ++w) {
                std::uint64_t word = bits[w];
                if (w == from >> 6) word &= ~std::uint64_t(0) << (from & 63);
                if (w == (to - 1) >> 6) word &= ~std::uint64_t(0) >> (63 - ((to - 1) & 63));
                // Clearing the lowest set bit each time visits black pixels only; the word number
                // and bit position give the page row, from which y0 is taken.
                for (; word; word &= word - 1) m_black.push_back({x - x0, 64 * w + std::countr_zero(word) - y0});
            }
            continue;
        }
        const page::RunRecord rec = page::columnRecordAt(x, runs);
        if (!rec) continue;
        for (int k = 0; k < rec.pairCount(); ++k) {
            // Clips each run to the region; a run wholly outside ends up with s >= e and adds
            // nothing.
            const int s = std::max(rec.start(k), y0), e = std::min(rec.end(k), y1);
            for (int y = s; y < e; ++y) m_black.push_back({x - x0, y - y0});
        }
    }
    blackCount = int(m_black.size());
    const int w = x1 - x0, h = y1 - y0;
    radius = 0.5 * std::sqrt(double(w) * w + double(h) * h);
    m00 = 1;
    // Every raw moment in one pass over the pixels: each sum takes the products moment() forms, in
    // the same order, so the figures are the same to the last bit.
    double s10 = 0, s01 = 0, s11 = 0, s20 = 0, s02 = 0, s30 = 0, s03 = 0, s12 = 0, s21 = 0;
    // Without ink, or under 2 pixels in either direction, the sums stay 0 and so do all the
    // moments derived from them. The size test also keeps the radius above 0 for the divisions.
    if (blackCount > 0 && w >= 2 && h >= 2) {
        for (const auto& [j, i] : m_black) {
            const double a = (j - w / 2) / radius, b = (i - h / 2) / radius;
            const double a2 = a * a, b2 = b * b;
            s10 += a, s01 += b, s11 += a * b, s20 += a2, s02 += b2;
            s30 += a2 * a, s03 += b2 * b, s12 += a * b2, s21 += a2 * b;
        }
        const double n = blackCount;
        s10 /= n, s01 /= n, s11 /= n, s20 /= n, s02 /= n, s30 /= n, s03 /= n, s12 /= n, s21 /= n;
    }
    if (m00 < 1e-10) {
        xc = yc = 0;
    } else {
        xc = s10 / m00;
        yc = s01 / m00;
    }
    M11 = s11, M20 = s20, M02 = s02, M03 = s03, M30 = s30, M12 = s12, M21 = s21;
    // The moments about the centroid come from expanding the products, so no second pass over the
    // pixels is needed. For two pixels at a = 0 and a = 0.5, M20 is 0.125 and xc is 0.25, which
    // gives mu20 = 0.125 - 0.0625 = 0.0625. The same expansion gives the third-order terms.
    mu20 = M20 - xc * xc * m00;
    mu02 = M02 - yc * yc * m00;
    mu11 = M11 - m00 * yc * xc;
    mu30 = M30 - 3 * M20 * xc + 2 * xc * xc * xc * m00;
    mu03 = M03 - 3 * M02 * yc + 2 * yc * yc * yc * m00;
    mu21 = M21 - M20 * yc - 2 * xc * M11 + 2 * m00 * yc * xc * xc;
    mu12 = M12 - xc * M02 - 2 * M11 * yc + 2 * xc * m00 * yc * yc;
}

// Uses the same centre and scale as compute(), so moment(2, 0) matches M20. An object that has not
// been computed has no pixels and gives 0.
double RegionMoments::moment(int p, int q) const {
    const int w = x1 - x0, h = y1 - y0;
    if (blackCount == 0 || w < 2 || h < 2) return 0;
    const double r = 0.5 * std::sqrt(double(w) * w + double(h) * h);
    double sum = 0;
    for (const auto& [j, i] : m_black) sum += power((j - w / 2) / r, p) * power((i - h / 2) / r, q);
    return sum / blackCount;
}

double RegionMoments::invariant1() const { return mu20 + mu02; }
double RegionMoments::invariant2() const {
    // A sum of squares is never negative, so the root needs no absolute value here, nor in the
    // third and fourth invariants.
    return std::pow(4 * mu11 * mu11 + (mu20 - mu02) * (mu20 - mu02), 0.5);
}
double RegionMoments::invariant3() const {
    const double a = mu30 - 3 * mu12, b = 3 * mu21 - mu03;
    return std::pow(a * a + b * b, 0.5);
}
double RegionMoments::invariant4() const {
    const double s = mu30 + mu12, t = mu21 + mu03;
    return std::pow(s * s + t * t, 0.5);
}
double RegionMoments::invariant5() const {
    const double s = mu30 + mu12, t = mu21 + mu03;
    const double v = (mu30 - 3 * mu12) * s * (s * s - 3 * t * t) + (3 * mu21 - mu03) * t * (3 * s * s - t * t);
    // This expression can be negative, and the root of a negative number would be NaN, so its sign
    // is given up.
    return std::pow(std::abs(v), 0.5);
}
double RegionMoments::invariant6() const {
    const double s = mu30 + mu12, t = mu21 + mu03;
    return std::pow(std::abs((mu20 - mu02) * (s * s - t * t) + 4 * mu11 * s * t), 0.5);
}

std::string dump(const RegionMoments& m) {
    char line[256];
    std::snprintf(line, sizeof line, "region %d,%d,%d,%d black %d invariants %.6f %.6f %.6f %.6f %.6f %.6f\n", m.x0, m.y0,
                  m.x1, m.y1, m.blackCount, m.invariant1(), m.invariant2(), m.invariant3(), m.invariant4(),
                  m.invariant5(), m.invariant6());
    return line;
}

}  // namespace recognition::common
