/*
 * Measures a beam from the black runs of the page columns: one edge is followed column by column,
 * the stack's thickness and number of beams are read from the runs at that edge, and a straight
 * line is fitted to it. BeamLine::trace runs these steps in that order, each able to shorten the
 * shared column count n, so the length is tested again after each. Traces going left and right
 * from one start are joined by combineSides. The helpers at the end count pixels in slanted strips
 * to find a band parallel to a known slope.
 */
#include "recognition/notes/beam_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "recognition/page/run_primitives.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::notes {

using page::kBlackRun;
using page::nextColumnRun;

int roundHalfUp(double v) { return int(v + 0.5); }

// Starts from the full row count and takes away the overlap with each stave line at column x, so a
// single row lying on a line gives 0, which fitBeamLine relies on. Without stave geometry every
// row counts as off the lines.
int rowsOffStaveLines(int yFrom, int yTo, int x, const StaveMetrics& m) {
    if (yTo < yFrom) std::swap(yFrom, yTo);
    int rows = yTo - yFrom + 1;
    if (!m.geometry || m.geometry->pointCount <= 0) return rows;
    // A line's rows: its centre, half its thickness either way and a row for the interpolation.
    const int half = std::max(1, (m.columnPeak + 5) / 10) + 1;
    for (const int y : page::getStaveLinesAtX(*m.geometry, x).y) {
        const int top = std::max(yFrom, y - half), bottom = std::min(yTo, y + half);
        if (bottom >= top) rows -= bottom - top + 1;
    }
    return rows;
}

namespace {

// The black run of column x holding y: true with [s, e).
bool blackRunAt(int x, int y, int& s, int& e, const page::PageRuns& runs) {
    // s is both input and output: the row to look at going in, the start of its run coming out.
    s = y;
    return nextColumnRun(x, s, e, runs) == kBlackRun && e > s;
}

}  // namespace

// On entry n is the most columns to trace, on return the number traced; edge[k] belongs to column
// xStart + k * xStep. With `down` the edge is the top row of the black run, otherwise its bottom
// row, so it is the side met first when coming from yStart.
void traceBeamEdge(int xStart, int yStart, int xStep, bool down, int& n, std::span<int> edge, const StaveMetrics& m) {
    const page::PageRuns& runs = m.runs();
    const int capacity = std::min(n, int(edge.size()));
    n = 0;
    if (capacity <= 0) return;
    const int staveHeight = m.staveHeight, beamThickness = m.beam.mean, strokeWidth = m.strokeWidth;
    // The limit for both the step between columns and the change of that step: a stave height of
    // 40 allows (40 + 4) / 8 = 5 rows.
    const int maxStep = (staveHeight + 4) / 8;
    // Runs shorter than this are taken for something thinner than a beam, such as a stave line,
    // and stepped over once.
    const int thin = std::max({(beamThickness + 1) / 2, (staveHeight + 8) / 16, (3 * strokeWidth + 5) / 10});
    const int height = runs.height;
    // Column xStart: snap onto the nearer black pixel.
    {
        int s = yStart, e = 0;
        if (nextColumnRun(xStart, s, e, runs) == kBlackRun && e > s) {
            edge[0] = yStart;
        } else {
            const int gapStart = s, gapEnd = e;  // white [gapStart, gapEnd)
            edge[0] = (yStart - gapStart < gapEnd - yStart) ? gapStart - 1 : gapEnd;
        }
    }
    n = 1;
    for (int x = xStart + xStep; x >= 0 && x < runs.width && n < capacity; x += xStep) {
        int y = edge[n - 1];
        int yp = y;
        // The first pass may step over one thin run; the second accepts whatever run it meets, so
        // a beam that is thin here still yields an edge. Where there is no room to step further,
        // yp keeps the thin run's edge.
        for (int pass = 0; pass < 2; ++pass) {
            int s = y, e = 0;
            if (y >= 0 && y < height && nextColumnRun(x, s, e, runs) == kBlackRun && e > s) {
                yp = down ? s : e - 1;
                if (yp <= 0 || yp >= height - 1 || e - s >= thin || pass == 1) break;
                // Step over the thin run to the next black run beyond it.
                int s2 = e, e2 = 0;
                if (down) {
                    if (nextColumnRun(x, s2, e2, runs) == kBlackRun) y = s2;
                    else y = e2;  // white gap: its end is the next black start
                } else {
                    s2 = s - 1;
                    if (s2 < 0) break;
                    if (nextColumnRun(x, s2, e2, runs) == kBlackRun) y = e2 - 1;
                    else y = s2 - 1;
                }
                if (y <= 0 || y >= height - 1) break;
            } else {
                // White at y: the black pixel beyond the gap.
                yp = down ? e : s - 1;
                if (yp <= 0 || yp >= height - 1) break;
                int rs = 0, re = 0;
                if (!blackRunAt(x, yp, rs, re, runs)) break;
                if (re - rs >= thin || pass == 1) break;
                y = down ? re : rs - 1;
            }
        }
        if (yp < 0 || yp >= height) break;
        // The second column is compared with yStart itself, not with the snapped edge[0], so a
        // long snap in the first column also counts as a jump.
        const int previous = n == 1 ? yStart : edge[n - 1];
        if (std::abs(yp - previous) > maxStep) break;
        // Bounds the change of direction as well: with a limit of 5, a step of +3 followed by one
        // of -3 differs by 6 and ends the trace, though each step alone would pass.
        if (n >= 2 && std::abs((yp - edge[n - 1]) - (edge[n - 1] - edge[n - 2])) > maxStep) break;
        edge[n++] = yp;
    }
}

// Each column votes for a number of beams by the length of its black run. Returns false when a
// traced edge row is not black, when too many columns miss, or when no number gets five votes; n
// is cut where the stack ends.
bool measureBeamStack(int xStart, int xStep, int& n, std::span<const int> edge, const StaveMetrics& m, BeamLine& line) {
    const page::PageRuns& runs = m.runs();
    const int strokeWidth = m.strokeWidth, spacing = m.spacing(), beamThickness = std::max(1, m.beam.mean);
    const int d = std::min(4, (strokeWidth + 3) / 5);
    const int minRun = std::max((9 * d + 3) / 5, (2 * spacing + 3) / 5);
    const int shortRun = (3 * d + 1) / 2;
    int sum[5] = {}, count[5] = {};
    int misses = 0, consecutive = 0;
    for (int j = 1; j < n; ++j) {
        const int x = xStart + j * xStep;
        int s = edge[std::size_t(j)], e = 0;
        if (nextColumnRun(x, s, e, runs) != kBlackRun || e <= s) return false;
        int len = e - s;
        // A very short run may be a beam split by a speck of white: a gap under three rows is
        // bridged, and the length then reaches to the end of the next run, gap included.
        if (len < shortRun) {
            int gs = e, ge = 0;
            if (nextColumnRun(x, gs, ge, runs) != kBlackRun && ge - gs < 3 && ge < runs.height) {
                int ns = ge, ne = 0;
                if (nextColumnRun(x, ns, ne, runs) == kBlackRun) len = ne - s;
            }
        }
        bool miss = len < minRun;
        if (!miss) {
            // With a thickness of 6, a run of 3 already rounds up to one beam: (3 + 2 + 1) / 6.
            // From 6 up it rounds to nearest.
            int nb = len < beamThickness ? (len + beamThickness / 3 + 1) / beamThickness
                                         : (len + beamThickness / 2) / beamThickness;
            // Tall runs include the white or filled gaps between beams, so each beam is charged a
            // quarter more than its thickness. With thickness 6, a run of 21 first gives 4, then
            // (18 + 84) / 30 = 3.
            if (nb > 2) nb = (3 * beamThickness + 4 * len) / (5 * beamThickness);
            // A stack of nb beams holds nb beam thicknesses and a gap between each two: a run
            // that cannot is fewer, thicker beams (print thickened by a scan or a heavy font).
            while (nb > 1 && len < nb * beamThickness + nb - 1) --nb;
            if (nb <= 0) miss = true;
            else if (nb <= 4) {
                sum[nb] += len;
                count[nb] += 1;
                consecutive = 0;
            }
        }
        if (miss) {
            ++misses;
            // Three misses with no counted column between them mark the end of the stack. They
            // then weigh as one miss, so that the natural end of a beam does not use up the
            // allowance below.
            if (++consecutive == 3) {
                n = j + 1;
                misses -= 2;
                break;
            }
        }
    }
    // One miss is allowed per 16 columns kept; below 16 columns a single miss fails the stack.
    if (misses > n / 16) return false;
    // The smallest number with five votes wins, not the most frequent one. The thickness is the
    // mean run divided by the number of beams, so it includes a share of the gaps: two beams in
    // runs of 15 give 7.
    for (int k = 1; k <= 4; ++k)
        if (count[k] >= 5) {
            line.beamCount = k;
            line.thickness = ((sum[k] + count[k] / 2) / count[k]) / k;
            return true;
        }
    return false;
}

// The intercept is the row at page column 0, not at xFirst. Values that do not fix a slope, such
// as a single column, give 0 for both.
void fitLineLeastSquares(int xFirst, int xStep, int count, std::span<const int> values, double& slope,
                         double& intercept) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int k = 0; k < count; ++k) {
        const double x = xFirst + k * xStep, y = values[std::size_t(k)];
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double d = count * sxx - sx * sx;
    if (std::abs(d) < 1e-6) {
        slope = intercept = 0;
        return;
    }
    slope = (count * sxy - sx * sy) / d;
    intercept = (sy * sxx - sxy * sx) / d;
}

// Averages the lines of five-column windows placed every two columns, leaving out the first two
// and last five columns where the ends are ragged. Below 17 columns it returns at once with slope,
// intercept and n untouched.
bool fitBeamLine(int xStart, int xStep, int& n, std::span<const int> edge, const StaveMetrics& m, BeamLine& line) {
    if (n < 17) return true;
    // A stave line crossing a slanted beam at a shallow angle merges with its edge for a stretch:
    // there the traced edge runs flat along the line, not with the beam. Such windows (flat, mostly
    // on line rows, where the edge as a whole falls or rises two pixels over a window) are left out
    // of the fit, unless every window is one.
    const double rough = double(edge[std::size_t(n - 1)] - edge[0]) / (n - 1);
    auto onLines = [&](int start) {
        if (std::abs(rough) * 4 < 2) return false;
        int rows = 0, lo = edge[std::size_t(start)], hi = lo;
        for (int k = start; k < start + 5; ++k) {
            const int y = edge[std::size_t(k)];
            lo = std::min(lo, y), hi = std::max(hi, y);
            if (rowsOffStaveLines(y, y, xStart + k * xStep, m) == 0) ++rows;
        }
        return rows >= 3 && hi - lo <= 1;
    };
    int first = 2;
    while (first <= n - 10 && onLines(first)) first += 2;
    const bool skipLines = first <= n - 10;
    if (!skipLines) first = 2;
    double s0 = 0, i0 = 0;
    fitLineLeastSquares(xStart + first * xStep, xStep, 5, edge.subspan(std::size_t(first)), s0, i0);
    double slopeSum = s0, interceptSum = i0, sMin = s0, sMax = s0;
    int accepted = 1, rejected = 0;
    for (int start = first + 2; start <= n - 10; start += 2) {
        if (skipLines && onLines(start)) continue;
        double s = 0, i = 0;
        fitLineLeastSquares(xStart + start * xStep, xStep, 5, edge.subspan(std::size_t(start)), s, i);
        // A window must agree with the first window and with both extremes accepted so far, so the
        // slopes cannot drift apart by small steps.
        if (std::abs(s - s0) <= 1.0 && std::abs(s - sMin) <= 1.0 && std::abs(s - sMax) <= 1.0) {
            slopeSum += s, interceptSum += i, ++accepted;
            sMin = std::min(sMin, s), sMax = std::max(sMax, s);
            rejected = 0;
        } else if (++rejected == 3) {
            // Three rejected windows in a row mean the edge has left the beam; the trace is cut
            // shortly after the last of them begins.
            n = start + 8;
            break;
        }
    }
    line.slope = slopeSum / accepted;
    line.intercept = interceptSum / accepted;
    const int beamThickness = m.beam.mean;
    int dropped = 0;
    for (int c = n - 1; c >= 0 && dropped < 5; --c) {
        // Up to five columns are trimmed from the far end while they stand more than half a beam
        // thickness off the line drawn from edge[2] at the mean slope. The first column that fits
        // stops the trimming.
        if (std::abs(edge[2] + roundHalfUp((c - 2) * xStep * line.slope) - edge[std::size_t(c)]) >
            (beamThickness + 1) / 2)
            ++dropped;
        else
            break;
    }
    n -= dropped;
    return true;
}

// The limits only give directions: xLimit chooses left or right, yLimit which side of the beam is
// followed; tracing does not stop at them. `valid` is set only after the last test.
bool BeamLine::trace(int xStart, int yStart, int xLimit, int yLimit, StaveMetrics& m) {
    const int xStep = xStart < xLimit ? 1 : -1;
    const bool down = yStart < yLimit;
    valid = false;
    x0 = xStart;
    y0 = yStart;
    const int staveHeight = m.staveHeight;
    std::span<int> edge = m.getTrBuf(4);
    int n = int(edge.size());
    traceBeamEdge(xStart, yStart, xStep, down, n, edge, m);
    if (n < staveHeight / 3) return false;
    if (!measureBeamStack(xStart, xStep, n, edge, m, *this) || n < staveHeight / 3) return false;
    fitBeamLine(xStart, xStep, n, edge, m, *this);
    if (n < staveHeight / 3) return false;
    // Only traces longer than half a stave height are reported to the metrics, and before the sign
    // is applied, so that they get a positive thickness.
    if (n > staveHeight / 2) m.addBeamThickness(thickness, beamCount);
    x1 = xStart + (n - 1) * xStep;
    // The end row is the mean of the fitted line's row and the traced one: from yStart 100, a rise
    // of 10 and a traced 113 give 224 / 2 = 112.
    y1 = (roundHalfUp((n - 1) * slope * xStep) + edge[std::size_t(n - 1)] + yStart + 1) / 2;
    // A negative thickness means that the beam extends upward from the stored edge; combineSides
    // compares these signs.
    if (!down) thickness = -thickness;
    valid = true;
    return true;
}

// Checks the count against the current mean thickness, which may have changed since the trace, and
// moves it by one at most. Three beams of 4 make 12 rows; with a mean of 6 they would need 18,
// more than 12 + 3, so they become two beams of 6.
void BeamLine::recountBeams(const StaveMetrics& m) {
    if (!valid || beamCount < 2 || thickness == 0) return;
    const int total = beamCount * std::abs(thickness), T = m.beam.mean;
    int count = beamCount;
    if (beamCount * T > total + T / 2) --count;
    else if (beamCount * T < total - T / 2) ++count;
    if (count != beamCount && count > 0) {
        beamCount = count;
        thickness = (total + count / 2) / count;
    }
}

// Uses the slope through (x0, y0), not the fitted intercept, so x0 and y0 must be moved together.
int BeamLine::yAt(int x) const { return roundHalfUp((x - x0) * slope) + y0; }

void BeamLine::setEnds(int newX0, int newX1) {
    // Both new ends are computed from the old start point, saved here because the next line may
    // overwrite it.
    const int ox = x0, oy = y0;
    if (newX0 != x0) y0 = roundHalfUp((newX0 - ox) * slope) + oy, x0 = newX0;
    if (newX1 != x1) y1 = roundHalfUp((newX1 - ox) * slope) + oy, x1 = newX1;
}

int BeamLine::slopeFromEnds() {
    if (x1 != x0) slope = double(y1 - y0) / double(x1 - x0);
    return x1 - x0;
}

// Weights each line by its horizontal length: 30 columns against 10 give this slope a weight of
// 0.75. The ends stay as they are, and a line without length takes the other's values whole.
void BeamLine::mergeSlope(const BeamLine& other) {
    const int a = std::abs(x1 - x0), b = std::abs(other.x1 - other.x0);
    const double w = a <= 0 ? 0 : (b > 0 ? double(a) / (a + b) : 1);
    slope = (1 - w) * other.slope + w * slope;
    intercept = (1 - w) * other.intercept + w * intercept;
}

bool BeamLine::combineSides(const BeamLine& left, const BeamLine& right) {
    valid = false;
    if (left.valid && !right.valid) {
        *this = left;
        return valid;
    }
    if (right.valid && !left.valid) {
        *this = right;
        return valid;
    }
    // Past this test slope and intercept are overwritten even if the sides then fail to join, so
    // callers must go by the result or `valid`.
    if (!left.valid || !right.valid || !slopesAgree(left.slope, right.slope)) return false;
    BeamLine l = left;
    l.mergeSlope(right);
    slope = l.slope;
    intercept = l.intercept;
    // The left side must have been traced leftward and the right side rightward, along the same
    // edge of the beam. The joined line runs from the left trace's far end to the right one's.
    if (l.x1 < l.x0 && right.x1 > right.x0 && (l.thickness < 0) == (right.thickness < 0)) {
        x0 = l.x1, y0 = l.y1, x1 = right.x1, y1 = right.y1;
        thickness = (l.thickness + right.thickness + 1) / 2;
        beamCount = std::max(l.beamCount, right.beamCount);
        valid = true;
    }
    return valid;
}

bool slopesAgree(double a, double b) { return std::abs(a - b) < 0.9; }

// Vertical distance of p from the line through q: with p (110, 52), q (100, 50) and slope 0.5 the
// line is at row 55, 3 away.
int lineDistance(Point p, Point q, double slope) { return std::abs(roundHalfUp((p.x - q.x) * slope) + q.y - p.y); }

// yTop is the strip's top at xFirst, the left end, and follows the slope from there. The count is
// cut to the page and to the buffer; with nothing left to count, mn, mx and mean are 0.
void bandColumnCounts(int xFirst, int yTop, int count, int height, double slope, std::span<int> counts, int& mn,
                      int& mx, int& mean, const StaveMetrics& m) {
    mn = mx = mean = 0;
    if (count <= 0 || height <= 0) return;
    const page::PageRuns& runs = m.runs();
    count = std::min({count, runs.width - xFirst, int(counts.size())});
    if (count <= 0 || xFirst < 0) return;
    // The band's top at each column, counted a chunk of columns at a time.
    constexpr int kChunk = 64;
    std::array<int, kChunk> tops;
    for (int i0 = 0; i0 < count; i0 += kChunk) {
        const int n = std::min(kChunk, count - i0);
        for (int k = 0; k < n; ++k) tops[std::size_t(k)] = yTop + roundHalfUp(slope * (i0 + k));
        page::slantedColumnCounts(xFirst + i0, std::span<const int>(tops).first(std::size_t(n)), height,
                                  counts.subspan(std::size_t(i0), std::size_t(n)), runs);
    }
    long sum = 0;
    mn = 1 << 30;
    for (int i = 0; i < count; ++i) {
        const int c = counts[std::size_t(i)];
        mn = std::min(mn, c), mx = std::max(mx, c);
        sum += c;
    }
    mean = int((sum + count / 2) / count);
}

// yNear and yFar are the expected edges at column xa, and their order gives the search direction.
// They are moved to the band found, keeping their distance, and yOut gets its measured far edge.
// All three are already changed when the continuity test below returns false.
bool findParallelBand(int& yNear, int& yFar, int& yOut, int xa, int xb, double slope, const StaveMetrics& m) {
    if (std::abs(yNear - yFar) < 4 || std::abs(xa - xb) < 4) return false;
    const page::PageRuns& runs = m.runs();
    const int xs = std::min(xa, xb), width = std::abs(xb - xa);
    // Strips are counted from their left end, so when xb lies left of xa the rows are carried
    // there along the slope and carried back once the band is found.
    const int shift = xa < xb ? 0 : int(std::lround((xb - xa) * slope));
    const int yS = std::clamp(yNear + shift, 0, runs.height - 1);
    const int span = yFar > yNear ? yFar - yNear + 2 : yFar - yNear - 2;
    const int q = span / 4, h = std::abs(q);
    if (h == 0) return false;
    std::vector<int> counts(std::size_t(width) + 1);
    int means[20];
    int tops[20];
    const int m0 = yS + std::min(q, 0);
    bool found = false;
    int nearEdge = 0, farEdge = 0;
    for (int i = 0; i < 20; ++i) {
        // Twenty strips overlap by half: edges 100 and 114 give a quarter q of 4 and tops at 100,
        // 102, 104 and so on. Searching upward q is negative, and m0 is already the top of the
        // first strip.
        tops[i] = i % 2 == 0 ? m0 + q * (i / 2) : m0 + q / 2 + q * (i / 2);
        int mn, mx;
        bandColumnCounts(xs, tops[i], width, h, slope, counts, mn, mx, means[i], m);
        if (i < 4) continue;
        // Strips i, i - 2 and i - 4 lie against each other and cover 3h rows, of which about 80%
        // must be filled: 10 of 12 for h = 4.
        const int S = means[i] + means[i - 2] + means[i - 4];
        if (S >= (12 * h + 4) / 5) {
            // Upward, strip i - 4 lies two strip heights below strip i, so its bottom, the near
            // edge, is 3h below the top of strip i.
            if (!found) nearEdge = q > 0 ? tops[i - 4] : tops[i] + 3 * h;
            found = true;
            farEdge = tops[i] + std::max(q, 0);
        } else if (found) {
            break;
        }
    }
    if (!found) return false;
    yFar += nearEdge - yNear;
    yNear = nearEdge;
    yOut = farEdge;
    if (shift != 0) yNear -= shift, yFar -= shift, yOut -= shift;
    // Continuity along x.
    const int A = std::clamp(2 * xb - xa, 0, runs.width - 1);
    const int cw = std::abs(A - xa);
    if (cw <= 0) return true;
    int top = std::min(yNear, yFar);
    const int bandHeight = std::abs(yFar - yNear);
    if (A < xa) top += roundHalfUp((A - xa) * slope);
    std::vector<int> cc(static_cast<std::size_t>(cw));
    int mn, mx, mean;
    bandColumnCounts(std::min(xa, A), top, cw, bandHeight, slope, cc, mn, mx, mean, m);
    const int half = (bandHeight + 1) / 2, third = (cw + 2) / 3;
    int total = 0, gaps = 0;
    bool inBand = true;
    for (int k = 0; k < cw; ++k) {
        const int idx = A < xa ? cw - 1 - k : k;
        const int c = cc[std::size_t(idx)];
        if (inBand) {
            if (c >= half) continue;
            // The first weak column is forgiven; the second ends the band, which must not happen
            // within the first third.
            if (gaps == 0) {
                gaps = 1, total += 1;
            } else {
                total -= 1;
                inBand = false;
                if (k < third) return false;
            }
        } else if (c > half) {
            // Past the end, columns still more than half filled speak against a clean end. Over 80
            // columns at most 10 are tolerated.
            total += 1;
        }
    }
    return total <= (cw + 4) / 8;
}

// The thickness is printed with its sign, so a beam traced along its lower edge shows a negative
// one.
std::string dump(const BeamLine& l) {
    char text[160];
    std::snprintf(text, sizeof text, "beam %d (%d,%d)-(%d,%d) thickness %d count %d slope %.3f\n", int(l.valid), l.x0,
                  l.y0, l.x1, l.y1, l.thickness, l.beamCount, l.slope);
    return text;
}

}  // namespace recognition::notes
