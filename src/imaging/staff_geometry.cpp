/*
 * Measures line spacing and skew from narrow vertical strips instead of the whole page. In each
 * strip, runs of dark rows become line centres, and five evenly spaced centres become a stave. The
 * band of rows examined moves down until enough strips hold staves. One stave is then followed
 * left and right from the richest strip, and a straight line fitted through its positions gives
 * the angle. The gaps between centres feed a histogram for the spacing.
 */
#include "imaging/staff_geometry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace imaging {

namespace {

constexpr int kStripWidthPx = 16;
constexpr int kStripStepPx = 17;
constexpr int kDarkRowBlackPx = 8;       // more black pixels than this in a strip row: a dark row
constexpr int kMaxCentresPerStrip = 32;
constexpr int kMaxGapPx = 150;           // gaps of the histogram: 1 .. 149
constexpr int kStaveGapTolerancePx = 3;  // five lines whose gaps differ by at most this: a stave
constexpr int kMaxStavesPerStrip = 20;
constexpr int kMaxStrips = 20;
constexpr int kMinStrips = 5;            // fewer strips with staves: the band moves down
constexpr int kMinMatches = 5;           // a chain needs more than four matches for a slope
constexpr int kMaxBandRows = 1024;
constexpr double kDegreesPerRadian = 57.29577950560105;

// The staves of one strip, top to bottom. Strips are collected from left to right, and the
// following of a stave relies on that order.
struct StripStaves {
    int x = 0;
    std::vector<StaveEntry> staves;
};

// Black pixels (0 bits) of the two bytes from byte x / 8 of a row.
int blackInStrip(const std::uint8_t* row, int byte, int stride) {
    // Counts the 1 bits, which are white, and subtracts. Bytes 0x00 and 0xF0 hold 4 white pixels,
    // so 12 are black and the row is dark. A second byte beyond the stride counts as 8 white
    // pixels.
    int white = std::popcount(unsigned(row[byte]));
    white += byte + 1 < stride ? std::popcount(unsigned(row[byte + 1])) : 8;
    return kStripWidthPx - white;
}

}  // namespace

int NearestStaveEntry(std::span<const StaveEntry> entries, StaveEntry& position) {
    int best = INT_MAX;
    const StaveEntry* found = nullptr;
    for (const StaveEntry& e : entries) {
        const int d = std::abs(e.y - position.y);
        if (d < best) best = d, found = &e;
    }
    // Copies the whole entry, so x moves along with y; the line fit needs both.
    if (found) position = *found;
    return best;
}

double MeasureStaffGeometry(const RasterImage& page, bool wantSpacing, int& spacing, int dpi) {
    spacing = 0;
    if (page.GetBitCount() != 1) return 0.0;
    const int width = page.GetWidth(), height = page.GetHeight(), stride = page.GetStride();
    // The thickest run of dark rows still taken as a line: 61 rows at 300 dpi. Thicker runs give
    // no centre.
    const int maxThick = dpi / 5 + 1;
    const int x0 = (width / 4) / 8 * 8;
    const int bandHeight = std::min(height / 2, kMaxBandRows);
    std::array<int, kMaxGapPx> histogram{};
    std::vector<StripStaves> strips;
    int bandTop = height / 8;
    for (;;) {
        strips.clear();
        for (int x = x0; x + kStripWidthPx <= width - width / 4; x += kStripStepPx) {
            std::vector<int> centres;
            int runStart = -1;
            // Runs one step past the band: the extra row is never dark, so a run touching the
            // bottom edge is still closed and counted.
            for (int r = 0; r <= bandHeight; ++r) {
                const int y = bandTop + r;
                const bool dark = r < bandHeight && y < height &&
                                  blackInStrip(page.GetRow(y), x / 8, stride) > kDarkRowBlackPx;
                if (dark && runStart < 0) runStart = r;
                if (!dark && runStart >= 0) {
                    if (r - runStart <= maxThick && int(centres.size()) < kMaxCentresPerStrip)
                        centres.push_back(bandTop + (runStart + r - 1) / 2);
                    runStart = -1;
                }
            }
            for (std::size_t i = 1; i < centres.size(); ++i) {
                const int gap = centres[i] - centres[i - 1];
                // The histogram is not cleared when the band moves, so gaps from earlier bands
                // keep counting.
                if (gap > 0 && gap < kMaxGapPx) ++histogram[std::size_t(gap)];
            }
            // Each strip with two centres overwrites this, so the last one wins. The histogram's
            // result replaces it below if the spacing is wanted and the band search succeeds.
            if (centres.size() >= 2) spacing = centres.back() - centres[centres.size() - 2];
            StripStaves found{x, {}};
            for (std::size_t i = 0; i + 4 < centres.size() && found.staves.size() < kMaxStavesPerStrip;) {
                const int first = centres[i + 1] - centres[i];
                bool even = true;
                // Compares the second to fourth gaps with the first. Centres 100, 123, 147, 170,
                // 192 have gaps 23, 24, 23, 22 and pass.
                for (std::size_t k = 2; k <= 4; ++k)
                    even = even && std::abs(centres[i + k] - centres[i + k - 1] - first) <= kStaveGapTolerancePx;
                if (even) {
                    // The second line's centre stands for the stave in every strip, so positions
                    // stay comparable. Skipping five centres keeps a line from belonging to two
                    // staves.
                    found.staves.push_back({x, centres[i + 1]});
                    i += 5;
                } else {
                    ++i;
                }
            }
            if (!found.staves.empty() && int(strips.size()) < kMaxStrips) strips.push_back(std::move(found));
        }
        if (int(strips.size()) >= kMinStrips) break;
        const int bandBottom = bandTop + bandHeight;
        // Moves down by half the band's height, so a stave cut by one band's edge can lie whole in
        // the next. On a page 3300 rows high the tops tried are 412, 924 and 1436.
        bandTop = (bandTop + bandBottom) / 2;
        if (bandTop + bandHeight >= height - height / 8) return 0.0;
    }
    // The stave of the reference strip that can be followed through most strips.
    std::size_t reference = 0;
    for (std::size_t i = 1; i < strips.size(); ++i)
        if (strips[i].staves.size() > strips[reference].staves.size()) reference = i;
    std::vector<StaveEntry> bestChain;
    for (const StaveEntry& start : strips[reference].staves) {
        std::vector<StaveEntry> chain{start};
        StaveEntry at = start;
        for (std::size_t i = reference; i-- > 0;) {
            // Works on a copy, because the nearest entry is written even when it is too far away.
            // After a miss the search goes on from the last match, and since each match becomes
            // the new position, a steady slope can drift far beyond 16 pixels overall.
            StaveEntry candidate = at;
            if (NearestStaveEntry(strips[i].staves, candidate) < kStaveFollowPx) chain.push_back(at = candidate);
        }
        at = start;
        for (std::size_t i = reference + 1; i < strips.size(); ++i) {
            StaveEntry candidate = at;
            if (NearestStaveEntry(strips[i].staves, candidate) < kStaveFollowPx) chain.push_back(at = candidate);
        }
        if (chain.size() > bestChain.size()) bestChain = std::move(chain);
    }
    if (wantSpacing) {
        int best = -1;
        for (int g = 0; g < kMaxGapPx; ++g) {
            // Weights a gap double and adds its neighbours up to 2 away, so a peak spread by
            // rounding still wins. Counts of 10, 12 and 9 at 22, 23 and 24 give 41, 43 and 40,
            // hence 23.
            int smoothed = 2 * histogram[std::size_t(g)];
            for (int d : {-2, -1, 1, 2})
                if (g + d >= 1 && g + d < kMaxGapPx) smoothed += histogram[std::size_t(g + d)];
            if (smoothed > best) best = smoothed, spacing = g;
        }
    }
    // The matches, not counting the reference itself.
    if (int(bestChain.size()) - 1 < kMinMatches) return 0.0;
    // Least-squares fit of y over x. The chain has at least six entries here, so an angle needs
    // staves in six strips or more.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = double(bestChain.size());
    for (const StaveEntry& e : bestChain) {
        sx += e.x;
        sy += e.y;
        sxx += double(e.x) * e.x;
        sxy += double(e.x) * e.y;
    }
    const double denominator = n * sxx - sx * sx;
    if (denominator == 0) return 0.0;
    const double slope = (n * sxy - sx * sy) / denominator;
    // Rows count downwards, so staves falling to the right have a positive slope; the sign is
    // turned. A slope of 0.01 gives about -0.57 degrees.
    return -std::atan(slope) * kDegreesPerRadian;
}

std::pair<int, int> NormalizeResolution(const RasterImage& image) {
    if (image.IsEmpty()) return {0, 0};
    const auto toDpi = [](std::int32_t pelsPerMeter) {
        // An inch is 0.0254 m: 11811 pixels per metre give 299.9994, rounded to 300. A value of
        // 1181100 gives about 30000, is scaled by 0.01 and also ends as 300. Each axis is judged
        // separately.
        double dpi = pelsPerMeter * 0.0254;
        if (dpi > 7000) dpi *= 0.01;
        return int(dpi + 0.5);
    };
    return {toDpi(image.GetXPelsPerMeter()), toDpi(image.GetYPelsPerMeter())};
}

}  // namespace imaging
