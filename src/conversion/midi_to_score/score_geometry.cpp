/*
 * Turns staff and measure counts, plus optional layout wishes, into page geometry by integer steps
 * whose order matters: staff size first, then systems per page, then the gaps sharing the height
 * left over, and last pages and measure columns. Too many staves returns early with no columns,
 * while too many pages still returns a full layout, so the verdict must be read before the rest.
 */
#include "conversion/midi_to_score/score_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace conversion::midi_to_score {
namespace {

bool fineTripletGrid(int divisor) { return divisor == 32 || divisor == 64 || divisor == 96; }

}  // namespace

int firstPageGapCut(int systemsPerPage, int staffCount) {
    const int staves = systemsPerPage * staffCount;
    // One staff on the page has no gap to take from.
    if (staves <= 1) return 0;
    // Rounds 200 / (staves - 1) up, so the cuts together free at least 200 units: 10 staves give
    // 208 / 9 = 23, and 9 * 23 = 207.
    return (staves + 198) / (staves - 1);
}

ScoreGeometry computeScoreGeometry(const GeometryRequest& req) {
    ScoreGeometry g;
    const int n = std::max(1, req.staffCount);
    g.staffCount = n;
    if (n > kMaxConvertedStaves) {
        g.verdict = GeometryVerdict::TooManyStaves;
        return g;
    }
    const bool automatic = req.measuresPerSystem <= 0 && req.systemsPerPage <= 0;
    int m = req.measuresPerSystem;
    int s = req.systemsPerPage;
    if (!automatic && m <= 0) m = fineTripletGrid(req.noteOnDivisor) ? 2 : 3;
    const int bigM = std::max(1, req.measureCount);
    int z;
    bool sizeFixed = false;
    if (automatic) {
        z = 40;
        m = fineTripletGrid(req.noteOnDivisor) ? 3 : 4;
        if (n < 16 && bigM < 220) {
            z += 16;
            m -= 1;
        }
    } else if (s > 0) {
        z = 64;
        sizeFixed = true;
    } else {
        z = 40;
        if (n < 12 && bigM < 220) z += 16;
    }
    if (!sizeFixed) {
        if (n < 8 && bigM < 150) z += 16;
        if (s <= 0) {
            // Height of one system with gaps of two staff sizes; each further system adds h + 3z,
            // and the 0.1 admits one that falls short by up to a tenth of that.
            const int h = (3 * n - 2) * z;
            s = 1;
            if (2 * h + 2 * z <= kUsableHeight)
                s = 1 + static_cast<int>(std::trunc(static_cast<double>(kUsableHeight - h) / (h + 3 * z) + 0.1));
        }
    }
    double f = 2.0;
    double r = 1.5;
    if (s > 1) {
        if (!automatic) {
            z = static_cast<int>(std::trunc(static_cast<double>(kUsableHeight) /
                                                (3 * (s - 1) + 2 * (n - 1) * s + n * s) + 0.5));
            // Rounds down to a multiple of 8, so 27 becomes 24, within 8 to 72.
            z = z <= 72 ? z / 8 * 8 : 72;
            z = std::max(z, 8);
        }
        const int q = static_cast<int>(std::trunc(kUsableHeight - z * s * n - 2.0 * z * (n - 1) * s + 0.5)) / (s - 1);
        r = static_cast<double>(q) / (2.0 * z);
        // Caps the system gap at 1.8 staff gaps and widens the staff gaps with the height this
        // frees.
        if (r > 1.8) {
            r = 1.8;
            f = std::trunc((kUsableHeight - z * s * n) / (1.8 * (s - 1) + (n - 1) * s)) / z;
        } else {
            f = 2.0;
        }
    } else if (n > 1) {
        const int q = (kUsableHeight - z * n) / (n - 1);
        f = static_cast<double>(std::min(q, 3 * z)) / z;
    }
    g.measuresPerSystem = m;
    g.systemsPerPage = s;
    g.measureCount = bigM;
    // Both divisions round up: 50 measures at m 3 and s 5 make 4 pages, with 17 - 15 = 2 systems
    // on the last.
    g.pageCount = std::max(1, (bigM + m * s - 1) / (m * s));
    g.systemsOnLastPage = (bigM + m - 1) / m - (g.pageCount - 1) * s;
    g.staffSize = z;
    g.halfSpace = (z + 4) / 8;
    int gap = static_cast<int>(std::trunc(z * f + 0.5));
    int bigG = static_cast<int>(std::trunc(gap * r + 0.5));
    // Rounding can push the ratio back over 1.8: gaps 162 and 292 become 162 and 291.
    if (gap > 0 && static_cast<double>(bigG) / gap > 1.8) {
        const int total = bigG * (s - 1) + gap * (n - 1) * s;
        gap = static_cast<int>(std::trunc(total / (1.8 * (s - 1) + (n - 1) * s)));
        bigG = static_cast<int>(std::trunc(gap * 1.8));
    }
    g.staffGap = gap;
    g.systemGap = bigG;
    g.firstPageGapCut = firstPageGapCut(s, n);
    g.measureX.resize(static_cast<std::size_t>(m) + 1);
    g.measureX[0] = 100;
    for (int i = 1; i < m; ++i) g.measureX[i] = g.measureX[i - 1] + 2350 / m;
    // Set directly, so the last column absorbs the remainder of 2350 / m.
    g.measureX[m] = 2449;
    if (g.pageCount > kMaxConvertedPages) g.verdict = GeometryVerdict::TooManyPages;
    return g;
}

std::string dump(const ScoreGeometry& g) {
    char line[200];
    std::snprintf(line, sizeof line, "staves %d measures %d m %d s %d last %d pages %d z %d u %d g %d G %d d %d\nx",
                  g.staffCount, g.measureCount, g.measuresPerSystem, g.systemsPerPage, g.systemsOnLastPage,
                  g.pageCount, g.staffSize, g.halfSpace, g.staffGap, g.systemGap, g.firstPageGapCut);
    std::string out = line;
    for (int x : g.measureX) out += " " + std::to_string(x);
    return out + "\n";
}

}  // namespace conversion::midi_to_score
