#include "recognition/notes/note_head_finder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "recognition/common/region_moments.h"
#include "recognition/notes/rest_classifier.h"
#include "recognition/notes/stem_record.h"
#include "recognition/page/run_primitives.h"
#include "recognition/page/run_window.h"

namespace recognition::notes {

namespace {

using Run = page::RunSpan;
using page::columnRunAt;
using page::rowRunAt;

// The steps between the stave's outer lines and one ledger line outside them need no ledger line.
constexpr int kLowestFreeStep = 127;
constexpr int kHighestFreeStep = 137;

// An open interval of a measure.
struct Interval {
    double lo, hi;
    bool holds(double v) const { return v > lo && v < hi; }
};

// What makes a cell a hollow head, against the stave's line spacing (staff spaces unless said).
struct HollowCellLimits {
    // The box is split into rows of this height.
    double rowHeight = 0.9;
    // Cell widths: a neighbouring head a second apart is also tried this far aside.
    double neighbourShift = 0.7;
    // A cell narrower than this takes the mean head width (or two spaces) before it is fitted;
    // fitted, it is higher and wider than minCell.
    double narrowCell = 1.3;
    double minCell = 0.5;
    // Side fitting: a column's run longer by more than risingStep (at least 2 pixels) rises into
    // the head; runs up to rimRun long are the rim beside it; a flat stretch of runs shorter than
    // lineRun for more than flatLineColumns columns is a line, not the head.
    double risingStep = 0.1;
    double rimRun = 0.4;
    double lineRun = 0.5;
    int flatLineColumns = 3;
    // Pixels: more than thinRimRows rows of the hole with a rim thinner than thinRim make no hole
    // (a letter's counter).
    int thinRim = 5;
    int thinRimRows = 5;
    // Ratio of the cell width: a white run this wide in the top or bottom row opens the hole.
    double openRow = 0.4;
    // Pixels: a column's run across the line through the head is at most a line's thickness (a
    // fifth of the column peak) and 2, or minLineRun when that is more.
    int minLineRun = 9;
    // Half a hole on a line lower than halfHoleFlat rises no matter how its columns climb;
    // one higher than maxHalfHole is no half hole.
    double halfHoleFlat = 0.3;
    double maxHalfHole = 0.8;
    // Stave steps a head may stand on (128: the bottom line), and fewer crossings than this.
    int lowestStep = 117;
    int highestStep = 145;
    int maxCrossings = 3;
    // The hole's height; pixels: its mean width above this off a line; ratio of its columns:
    // rising less than maxHoleRise.
    Interval holeHeight{0.49, 1.01};
    int minHoleMeanWidth = 3;
    double maxHoleRise = 0.4;
    // The hole's width is above minHoleWidth and under widestHole, or in a wider head (some fonts
    // draw whole notes two spaces wide, their hole in proportion) under holeShare of the width.
    double minHoleWidth = 0.24;
    double widestHole = 0.91;
    double holeShare = 0.6;
    // The cell's width, above minWidthOnLine (off a line minWidth) less widthSlack and under
    // maxWidth; its height.
    double minWidthOnLine = 1.3;
    double minWidth = 1.33;
    double widthSlack = 0.01;
    double maxWidth = 2.51;
    Interval height{0.49, 1.51};
    // Second moments of the ink (spread mu20 + mu02, elongation), on a line and off one; a head of
    // a chord on a line may stand in chordElongation.
    Interval spreadOnLine{0.24, 0.37};
    Interval elongationOnLine{0.06, 0.205};
    Interval chordElongation{0.2, 0.23};
    Interval spread{0.31, 0.422};
    Interval elongation{0.02, 0.236};
    // Ledger lines: the zone widened by ledgerWiden of the head's width on both sides, from half a
    // space beyond the outer line to ledgerInset inside the head.
    double ledgerWiden = 0.1;
    double ledgerBeyond = 0.5;
    double ledgerInset = 0.3;
    // Ratio of a space: a stroke across a probed row taller than this is no hairline.
    double tallCrossing = 0.2;
};
constexpr HollowCellLimits kHollowCell;

// Whether pixel (x, y) is black, off the page white: signs::isBlack's answer, inline for the walks
// that ask it at every column.
bool blackAt(int x, int y, const page::PageRuns& runs) {
    if (unsigned(x) >= unsigned(runs.width) || unsigned(y) >= unsigned(runs.height)) return false;
    if (const std::uint64_t* bits = runs.rows.lineBits(y)) return (bits[x >> 6] >> (x & 63)) & 1;
    return page::blackCountInSpan(x, x + 1, runs.rows.record(y)) > 0;
}

}  // namespace

NoteHeadFinder::NoteHeadFinder(const page::StaveSystemList& staves, const page::PageRuns& runs)
    : m_staves(staves), m_runs(runs) {}

bool NoteHeadFinder::prepareStave(int stave, const Rect& box) {
    if (stave < 0 || stave > kMaxRecognisedStave || stave >= m_staves.count()) return false;
    m_stave = m_staves[stave];
    if (m_stave.spacing <= 0 || m_stave.pointCount <= 0) return false;
    m_rowCount = int((box.bottom - box.top) / (kHollowCell.rowHeight * m_stave.spacing));
    return true;
}

bool NoteHeadFinder::findHeads(const Rect& box, int stave, const common::StaveMetrics& metrics) {
    m_headCount = 0;
    m_metrics = &metrics;
    const Rect b = page::clipToPage(box, m_runs);
    if (b.isEmpty() || !prepareStave(stave, b)) return false;
    int top = b.top;
    while (top < b.bottom) {
        const Run r = rowRunAt(b.left, top, m_runs);
        if (r.black || r.end < b.right) break;
        ++top;
    }
    if (m_rowCount <= 0) return false;
    const int h = (b.bottom - top) / m_rowCount;
    // Cells that missed only the looser shape bound a chord's later heads get, kept for a retry.
    std::vector<std::pair<Rect, int>> chordOnly;
    auto attempt = [&](Rect cell) {
        const Rect unfitted = cell;
        if (tryHead(cell)) {
            probeNeighbours(cell);
            return true;
        }
        if (m_cell.gate == 9 && m_cell.inChordBand) chordOnly.emplace_back(unfitted, m_cell.step);
        return false;
    };
    for (int r = 0; r < m_rowCount; ++r) {
        Rect cell{b.left, top + r * h, b.right, top + (r + 1) * h};
        if (attempt(cell)) continue;
        if (b.right - b.left <= 2 || cell.isEmpty()) continue;
        // A second try right of the thinnest column of the cell (a stroke touching the head).
        const std::vector<int> cols = page::columnCounts(page::clipToPage(cell, m_runs), m_runs);
        const int lowest = cols.empty() ? 0 : *std::min_element(cols.begin(), cols.end());
        const int i = cols.empty() ? cell.width() : int(std::find(cols.begin(), cols.end(), lowest) - cols.begin());
        cell.left += i + 1;
        if (cell.left >= cell.right) continue;
        attempt(cell);
    }
    // A head on a line may measure longer than a lone head is allowed once another head of the
    // box is found. Where the font's heads on lines all measure so, a chord of them (heads a
    // third apart, all on lines) has no first head: two such cells at different steps of one box
    // vouch for each other as a clean head would, and the order of the rows no longer matters.
    bool twoSteps = false;
    for (const auto& [cell, step] : chordOnly) twoSteps = twoSteps || step != chordOnly.front().second;
    if (m_headCount > 0 || twoSteps) {
        m_chordRetry = true;
        for (const auto& [cell, step] : chordOnly) {
            Rect c = cell;
            if (tryHead(c)) probeNeighbours(c);
        }
        m_chordRetry = false;
    }
    return m_headCount > 0;
}

bool NoteHeadFinder::tryHead(Rect& cell) {
    if (!fitCell(cell) || !headTest(cell)) return false;
    if (m_headCount < kMaxFoundHeads) {
        m_boxes[std::size_t(m_headCount)] = cell;
        m_steps[std::size_t(m_headCount)] = m_cell.step;
        ++m_headCount;
    }
    return true;
}

void NoteHeadFinder::probeNeighbours(const Rect& c) {
    const int a = c.left, b = c.top, cc = c.right, d = c.bottom;
    const int w = cc - a, f = (d - b) / 2;
    auto pair = [&](Rect first, Rect second) { return tryHead(first) || tryHead(second); };
    const double shift = kHollowCell.neighbourShift;
    pair({2 * a - cc, b + f, a, d + f}, {int(a - shift * w), b + f, int(cc - shift * w), d + f});
    pair({cc, b + f, 2 * cc - a, d + f}, {int(a + shift * w), b + f, int(cc + shift * w), d + f});
    if (!pair({cc, b - f, 2 * cc - a, d - f}, {int(a + shift * w), b - f, int(cc + shift * w), d - f})) return;
    pair({2 * a - cc, b - f, a, d - f}, {int(a - shift * w), b - f, int(cc - shift * w), d - f});
}

bool NoteHeadFinder::fitCell(Rect& cell) const {
    const int sp = m_stave.spacing;
    cell = page::clipToPage(cell, m_runs);
    if (cell.isEmpty()) return false;
    if (double(cell.right - cell.left) / sp < kHollowCell.narrowCell)
        cell.right = m_meanCount > 0 ? cell.left + int(m_meanWidth) : int(cell.left + 2 * sp);
    cell.right = std::min(cell.right, m_runs.width);
    trimTopBottom(cell);
    fitHeadSides(cell, m_stave.spacing, m_runs);
    trimTopBottom(cell);
    extendThroughHole(cell);
    fitHeadSides(cell, m_stave.spacing, m_runs);
    cell = page::clipToPage(cell, m_runs);
    return cell.bottom - cell.top > kHollowCell.minCell * sp && cell.right - cell.left > kHollowCell.minCell * sp;
}

void NoteHeadFinder::trimTopBottom(Rect& cell) const {
    const int w = cell.right - cell.left;
    const int half = (cell.bottom - cell.top) / 2;
    // The rows up to the deepest one within half the height, from the edge, whose white run
    // from the left side (else from the right side) covers more than half the width: searched
    // from the middle outwards, the first found.
    // On the page such a run is `need` white pixels from the side, which the row's bits answer
    // without looking for the run's far end.
    const int need = w / 2 + 1;
    const bool onPage =
        w > 0 && cell.left >= 0 && cell.right <= m_runs.width && cell.top >= 0 && cell.bottom <= m_runs.height;
    auto whiteFromLeft = [&](int y) {
        if (onPage) return cell.left + need <= m_runs.width && page::rowIsWhiteIn(y, cell.left, cell.left + need, m_runs);
        const Run r = rowRunAt(cell.left, y, m_runs);
        return !r.black && r.end - cell.left > 0.5 * w;
    };
    auto whiteFromRight = [&](int y) {
        if (onPage) return cell.right - need >= 0 && page::rowIsWhiteIn(y, cell.right - need, cell.right, m_runs);
        const Run r = rowRunAt(cell.right - 1, y, m_runs);
        return !r.black && cell.right - r.start > 0.5 * w;
    };
    auto trimmed = [&](bool fromTop) {
        for (int i = half - 1; i >= 0; --i)
            if (whiteFromLeft(fromTop ? cell.top + i : cell.bottom - 1 - i)) return i + 1;
        for (int i = half - 1; i >= 0; --i)
            if (whiteFromRight(fromTop ? cell.top + i : cell.bottom - 1 - i)) return i + 1;
        return 0;
    };
    // A cell of at most 64 rows on the page: the rows with black among the `need` columns from a
    // side are those columns' bits over the cell's rows ORed, one word a column, and the deepest
    // white row within half the height is the first clear bit from the middle. Both trims read
    // the same words.
    const int h = cell.bottom - cell.top;
    if (onPage && h > 0 && h <= 64 && m_runs.columns.lineBits(0)) {
        const int a = cell.top >> 6, shift = cell.top & 63;
        const std::uint64_t rows = h == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << h) - 1;
        // Bit k set: row top + k holds black in columns [from, to).
        auto blackRows = [&](int from, int to) {
            std::uint64_t m = 0;
            for (int x = from; x < to; ++x) {
                const std::uint64_t* bits = m_runs.columns.lineBits(x) + a;
                m |= shift + h > 64 ? (bits[0] >> shift) | (bits[1] << (64 - shift)) : bits[0] >> shift;
            }
            return m & rows;
        };
        const std::uint64_t half0 = (std::uint64_t(1) << half) - 1;  // rows top .. top + half - 1
        const std::uint64_t half1 = half0 << (h - half);              // rows bottom - half .. bottom - 1
        std::uint64_t left = 0, right = 0;
        bool leftKnown = false, rightKnown = false;
        auto found = [&](bool fromTop, std::uint64_t black) {
            const std::uint64_t white = ~black & (fromTop ? half0 : half1);
            if (!white) return 0;
            return fromTop ? 64 - std::countl_zero(white) : h - std::countr_zero(white);
        };
        auto trimmedByBits = [&](bool fromTop) {
            if (cell.left + need <= m_runs.width) {
                if (!leftKnown) left = blackRows(cell.left, cell.left + need), leftKnown = true;
                if (const int n = found(fromTop, left)) return n;
            }
            if (cell.right - need >= 0) {
                if (!rightKnown) right = blackRows(cell.right - need, cell.right), rightKnown = true;
                if (const int n = found(fromTop, right)) return n;
            }
            return 0;
        };
        const int top = trimmedByBits(true), bottom = trimmedByBits(false);
        cell.top += top;
        cell.bottom -= bottom;
        return;
    }
    cell.top += trimmed(true);
    cell.bottom -= trimmed(false);
}

void fitHeadSides(Rect& cell, int spacing, const page::PageRuns& runs) {
    if (cell.isEmpty()) return;
    const double sp = spacing;
    const int ym = (cell.top + cell.bottom) / 2;
    const int g = std::max(2, int(kHollowCell.risingStep * sp));
    // The column runs at ym are compared with the cell's width, its rows or at most
    // ceil(0.4 sp) + g, so they are looked for within k rows of ym: a run the window cuts is at
    // least k + 1 long, cut or whole, and compares alike. Only two rising runs compared with each
    // other (`rising`) need the whole runs when one is cut.
    const int k = std::max({cell.right - cell.left, cell.bottom - cell.top, int(std::ceil(kHollowCell.rimRun * sp)) + g});
    const int lo = ym - k, hi = ym + k + 1;
    // The walks below ask for the same few columns over and over: each is looked up once. Where
    // only a column's colour at ym matters, the pixel answers (the white runs beside a head reach
    // far and their lookups search on for the ends).
    auto black = [&](int x) { return blackAt(x, ym, runs); };
    struct Cached {
        int x = std::numeric_limits<int>::min();
        Run run;
    };
    std::array<Cached, 16> cache{};
    auto col = [&](int x) {
        Cached& c = cache[std::size_t(x) & 15];
        if (c.x != x) c = {x, page::columnRunWithin(x, ym, lo, hi, runs)};
        return c.run;
    };
    auto blackLength = [](const Run& r) { return r.black ? r.length() : 0; };
    auto cutBlack = [&](const Run& r) { return r.black && (r.start == lo || r.end == hi); };
    // Columns a, b, c rise: b's black run longer than a's by more than g, c's than b's. a's run is
    // at most ceil(0.4 sp) long, so the first comparison is answered in the window.
    auto rising = [&](int a, int b, int c) {
        const int l0 = blackLength(col(a));
        const Run r1 = col(b);
        if (blackLength(r1) <= g + l0) return false;
        const Run r2 = col(c);
        if (cutBlack(r1) || cutBlack(r2))
            return blackLength(columnRunAt(c, ym, runs)) > g + blackLength(columnRunAt(b, ym, runs));
        return blackLength(r2) > g + blackLength(r1);
    };
    // Grow left while the column runs do not lengthen.
    if (black(cell.left)) {
        int limit = cell.right - cell.left;
        while (cell.left > 0) {
            const int len = col(cell.left).length();
            if (len > limit) break;
            if (len == limit) {
                const Run next = col(cell.left - 1);
                if (next.length() >= limit) break;
                limit = next.length();
            } else {
                limit = len;
            }
            --cell.left;
            if (!black(cell.left)) break;
        }
    }
    while (cell.left < cell.right && !black(cell.left)) ++cell.left;
    while (cell.left < cell.right && col(cell.left).length() <= std::ceil(kHollowCell.rimRun * sp)) {
        if (rising(cell.left, cell.left + 1, cell.left + 2)) break;
        ++cell.left;
    }
    // Grow right over the rim; a long flat stretch of short runs is a line, not the head.
    auto clamped = [&](int x) {
        if (!black(x)) return 0;
        const Run r = col(x);
        return std::min(r.end, cell.bottom) - std::max(r.start, cell.top);
    };
    int right = cell.right - 1;  // last column of the cell
    int prev = cell.bottom - cell.top, n = 0;
    while (right + 1 < runs.width) {
        const int len = clamped(right + 1);
        if (len <= 0 || len > prev) break;
        if (len == prev && len < kHollowCell.lineRun * sp) {
            if (++n > kHollowCell.flatLineColumns) {
                right -= n;
                break;
            }
            if (clamped(right + 2) > prev) break;
            ++right;
            prev = len;
        } else {
            n = 0;
            ++right;
            prev = len;
        }
    }
    cell.right = right + 1;
    while (cell.left < cell.right - 1 && !black(cell.right - 1)) --cell.right;
    while (cell.right - 1 > cell.left && col(cell.right - 1).length() < kHollowCell.rimRun * sp) {
        if (rising(cell.right - 1, cell.right - 2, cell.right - 3)) break;
        --cell.right;
    }
}

void NoteHeadFinder::extendThroughHole(Rect& cell) const {
    const int sp = m_stave.spacing;
    if (cell.isEmpty() || (cell.bottom - cell.top) / sp >= 1) return;
    // Bottom: while the row below the cell is a white gap inside the rim, the head goes on.
    int x = (cell.left + cell.right) / 2;
    Run r = rowRunAt(x, cell.bottom - 1, m_runs);
    bool ran = false;
    const int limit = cell.top + 2 * sp;
    while (!r.black && r.start > cell.left && r.end < cell.right && cell.bottom < limit) {
        ++cell.bottom;
        ran = true;
        if (r.length() <= 0) break;
        x = (r.start + r.end) / 2;
        r = rowRunAt(x, cell.bottom - 1, m_runs);
    }
    if (ran || r.black) {
        x = (r.start + r.end) / 2;
        Run below = rowRunAt(x, cell.bottom, m_runs);
        while (below.black && below.start > cell.left && below.end < cell.right && cell.bottom < limit) {
            ++cell.bottom;
            x = (below.start + below.end) / 2;
            below = rowRunAt(x, cell.bottom, m_runs);
        }
    }
    if ((cell.bottom - cell.top) / sp >= 1) return;
    x = (cell.left + cell.right) / 2;
    r = rowRunAt(x, cell.top, m_runs);
    while (!r.black && r.start > cell.left && r.end < cell.right && cell.top > cell.bottom - 2 * sp && cell.top > 0) {
        --cell.top;
        if (r.length() <= 0) break;
        x = (r.start + r.end) / 2;
        r = rowRunAt(x, cell.top, m_runs);
    }
}

void NoteHeadFinder::findCrossingLine(const Rect& cell) {
    m_cell.onLine = false;
    m_lineY = 0;
    const int n = (cell.bottom - cell.top) / 4;
    const int yc = (cell.top + cell.bottom) / 2;
    auto spans = [&](int y) {
        const Run r = rowRunAt(cell.left, y, m_runs);
        return r.black && r.start <= cell.left && r.end >= cell.right;
    };
    for (int i = 0; i < n && !m_cell.onLine; ++i) {
        for (int dir : {-1, 1}) {
            const int row = yc + dir * i;
            if (!spans(row)) continue;
            m_cell.onLine = true;
            int count = 0;
            while (spans(row + dir * count)) ++count;
            m_lineY = row + dir * (count / 2);
            break;
        }
    }
    if (m_lineY == 0 || std::min(m_lineY - cell.top, cell.bottom - m_lineY) < std::abs(m_lineY - yc)) m_cell.onLine = false;
}

int NoteHeadFinder::holeWidth(const Rect& box) {
    const int x0 = (box.left + box.right) / 2, ym = (box.top + box.bottom) / 2;
    // The hole's rows: the white run of the centre column through the middle row.
    const Run c = columnRunAt(x0, ym, m_runs);
    if (c.black) return 0;
    const int lo = std::max(c.start, box.top + 1), hi = std::min(c.end, box.bottom - 1);
    int widest = 0, sum = 0, thinRims = 0;
    for (int y = lo; y < hi; ++y) {
        const Run r = rowRunAt(x0, y, m_runs);
        if (r.black) continue;
        const int w = std::min(r.end, box.right) - std::max(r.start, box.left);
        sum += w;
        widest = std::max(widest, w);
        const Run rim = rowRunAt(r.start - 1, y, m_runs);
        if (rim.black && rim.length() < kHollowCell.thinRim && ++thinRims > kHollowCell.thinRimRows) return 0;
    }
    m_cell.holeMeanWidth = hi > lo ? sum / (hi - lo) : 0;
    return widest;
}

int NoteHeadFinder::holeHeight(const Rect& box, double& rise) const {
    rise = 0;
    const int x0 = (box.left + box.right) / 2;
    int y = (box.top + box.bottom) / 2;
    while (y < box.bottom && rowRunAt(x0, y, m_runs).black) ++y;
    if (y >= box.bottom) return 0;
    const Run gap = rowRunAt(x0, y, m_runs);
    const int from = std::max(gap.start, box.left), to = std::min(gap.end, box.right);
    int tallest = 0, rising = 0, prevStart = box.top;
    for (int x = from; x < to; ++x) {
        const Run c = columnRunAt(x, y, m_runs);
        const int s = std::max(c.start, box.top), e = std::min(c.end, box.bottom);
        if (s < prevStart) ++rising;
        prevStart = s;
        if (!c.black) tallest = std::max(tallest, e - s);
    }
    rise = to > from ? double(rising) / (to - from) : 1.0;
    return tallest;
}

void NoteHeadFinder::measureHole(const Rect& cell) {
    m_cell.holeWidth = m_cell.holeHeight = 0;
    m_cell.holeMeanWidth = 0;
    m_cell.holeRise = 0;
    if (!m_cell.onLine) {
        m_cell.holeWidth = holeWidth(cell);
        m_cell.holeHeight = holeHeight(cell, m_cell.holeRise);
        const int x = (cell.left + cell.right) / 2;
        Run r = rowRunAt(x, cell.top + 1, m_runs);
        if (r.black) r = rowRunAt(x, cell.bottom - 2, m_runs);
        if (!r.black && r.start > cell.left && r.end < cell.right && r.length() > kHollowCell.openRow * (cell.right - cell.left))
            m_cell.holeWidth = -1;
        return;
    }
    // A line through the head: the hole is measured as its two halves above and below the line.
    const int sp = m_stave.spacing;
    const int L = std::max(kHollowCell.minLineRun, (m_metrics ? m_metrics->columnPeak : m_stave.columnPeak) / page::kStaveLines + 2);
    int left = cell.left, right = cell.right;
    const int xc = (cell.left + cell.right) / 2;
    bool upperFound = false, lowerFound = false;
    Rect upperBox, lowerBox;
    double upperRise = 0, lowerRise = 0;
    auto takeHole = [&](const Rect& hole, double& rise) {
        m_cell.holeWidth = std::max(m_cell.holeWidth, holeWidth(hole));
        double r = 0;
        const int h = holeHeight(hole, r);
        rise = h < kHollowCell.halfHoleFlat * sp ? 0 : r;
        if (h == 0 || double(h) / sp > kHollowCell.maxHalfHole) {
            m_cell.holeHeight = 0;
            return false;
        }
        m_cell.holeHeight += h;
        return true;
    };
    for (int k = 0; xc + k < right; ++k) {
        for (int x : {xc + k, xc - 1 - k}) {
            Run line = columnRunAt(x, m_lineY, m_runs);
            if (x == xc + k && !line.black) {
                const Run below = columnRunAt(x, line.end, m_runs);
                line = below.black ? below : columnRunAt(x, line.start - 1, m_runs);
            }
            if (!line.black || line.length() > L || line.start <= cell.top || line.end >= cell.bottom) continue;
            if (!upperFound) {
                const Run above = columnRunAt(x, line.start - 1, m_runs);
                if (!above.black && above.start >= cell.top) {
                    upperFound = true;
                    upperBox = {left, above.start, right, line.start};
                    if (!takeHole(upperBox, upperRise)) return;
                    if (x - left < right - x) right = 2 * x - left;
                    else left = 2 * x - right;
                }
            }
            if (!lowerFound) {
                const Run under = columnRunAt(x, line.end, m_runs);
                if (!under.black && under.end <= cell.bottom) {
                    lowerFound = true;
                    lowerBox = {left, line.end, right, under.end};
                    if (!takeHole(lowerBox, lowerRise)) return;
                    if (x - left < right - x) right = 2 * x - left;
                    else left = 2 * x - right;
                }
            }
            if (upperFound && lowerFound) {
                m_cell.holeHeight += lowerBox.top - upperBox.bottom;
                m_cell.holeRise = std::max(upperRise, lowerRise);
                return;
            }
        }
    }
    m_cell.holeRise = std::max(upperRise, lowerRise);
}

int NoteHeadFinder::headStep(const Rect& cell) const {
    const int x = (cell.left + cell.right) / 2;
    const double yc = (cell.top + cell.bottom) / 2;
    const std::array<int, 5> y = page::getStaveLinesAtX(m_stave, x).y;
    const double half = 0.5 * m_stave.spacing;
    const double q = (y[4] - yc) / half;
    const int n = q - std::trunc(q) > 0.5 ? int(std::trunc(q)) + 1 : int(std::trunc(q));
    const bool even = n % 2 == 0;
    if (even == m_cell.onLine) return 128 + n;
    if (y[0] - half < yc && yc < y[4] + half) {
        if (m_cell.onLine) {
            for (int i = 0; i < 5; ++i)
                if (std::fabs(yc - y[std::size_t(i)]) < half) return 128 + 2 * (4 - i);
        } else {
            for (int i = 0; i < 4; ++i)
                if (y[std::size_t(i)] < yc && yc < y[std::size_t(i + 1)]) return 128 + 7 - 2 * i;
        }
    }
    return 128 + n - 1;
}

int NoteHeadFinder::countCrossings(const Rect& cell) const {
    const int sp = m_stave.spacing;
    const int ym = (cell.top + cell.bottom) / 2;
    const int xc = (cell.left + cell.right) / 2;
    auto count = [&](int y, bool middle) {
        int n = 0;
        for (int x = cell.left; x < cell.right;) {
            const Run r = rowRunAt(x, y, m_runs);
            x = std::max(r.end, x + 1);
            if (!r.black) continue;
            const int s = std::max(r.start, cell.left), e = std::min(r.end, cell.right);
            const int centre = (s + e) / 2;
            const bool tall = columnRunAt(centre, y, m_runs).length() > int(kHollowCell.tallCrossing * sp);
            if (!middle) {
                if (e - s > 2 || tall) ++n;
                continue;
            }
            if (e - s <= 2 || (m_cell.onLine && !tall)) continue;
            const int t = xc >= s ? s : e;
            n += std::abs(t - xc) < std::min(t - cell.left, cell.right - t) ? 9 : 1;
        }
        return n;
    };
    int best = count((cell.top + ym) / 2, false);
    if (best > 2) return best;
    best = std::max(best, count(ym, true));
    if (best > 2) return best;
    return std::max(best, count((ym + cell.bottom) / 2, false));
}

int NoteHeadFinder::countLedgerLines(int step, const Rect& head, const page::StaveGeometry& g,
                                     const common::StaveMetrics& m) {
    if (step >= 128 && step <= 136) return 0;
    const int k = step < 128 ? (128 - step) / 2 : (step - 136) / 2;
    const int capacity = std::min(20, k + 2);
    const int sp = g.spacing;
    const int x = (head.left + head.right) / 2;
    const std::array<int, 5> y = page::getStaveLinesAtX(g, x).y;
    Rect zone = head;
    zone.left -= int(kHollowCell.ledgerWiden * (zone.right - zone.left));
    zone.right += int(kHollowCell.ledgerWiden * (zone.right - zone.left));
    if (step > 136) {
        zone.bottom = int(y[0] - kHollowCell.ledgerBeyond * sp);
        zone.top += int(kHollowCell.ledgerInset * sp);
    } else {
        zone.top = int(kHollowCell.ledgerBeyond * sp + y[4]);
        zone.bottom -= int(kHollowCell.ledgerInset * sp);
    }
    std::vector<LinePosition> lines;
    Rect ledgerBox;
    const int found = findLedgerLines(zone, y, lines, capacity, ledgerBox, Rect{}, m);
    // A ledger line runs on across the whole head; the crossbar of a letter above the stave
    // (an "A" in a tempo word) stops short of its feet.
    int across = 0;
    for (const LinePosition& p : lines) {
        if (p.step >= 128 && p.step <= 136) continue;
        for (int dy = -1; dy <= 1; ++dy) {
            if (p.y + dy < 0 || p.y + dy >= m.runs().height) continue;
            const page::RunSpan r = page::rowRunAt(x, p.y + dy, m.runs());
            if (r.black && r.start <= head.left + 1 && r.end >= head.right - 1) {
                ++across;
                break;
            }
        }
    }
    return std::min(found, across);
}

bool NoteHeadFinder::headTest(const Rect& cell) {
    m_cell = CellMeasures{};
    findCrossingLine(cell);
    const std::vector<int> rows = page::rowCounts(page::clipToPage({cell.left, cell.top + 1, cell.right, cell.bottom - 1}, m_runs), m_runs);
    if (rows.empty() || *std::min_element(rows.begin(), rows.end()) == 0) {
        m_cell.gate = 1;
        return false;
    }
    measureHole(cell);
    m_cell.step = headStep(cell);
    for (int k = 0; k < m_headCount; ++k)
        if (m_steps[std::size_t(k)] == m_cell.step) {
            m_cell.gate = 2;
            return false;
        }
    const double sp = m_stave.spacing;
    const double w = (cell.right - cell.left) / sp, h = (cell.bottom - cell.top) / sp;
    // A hole is at most 0.91 spacing wide, or in a wider head (some fonts draw whole notes two
    // spacings wide, their hole in proportion) leaves a rim of a fifth of the head on either side.
    const double widestHole = std::max(kHollowCell.widestHole, kHollowCell.holeShare * w);
    m_cell.crossings = countCrossings(cell);
    common::RegionMoments mom;
    auto gate = [&](int n, bool ok) {
        if (!ok && m_cell.gate == 0) m_cell.gate = n;
        return ok;
    };
    const HollowCellLimits& lim = kHollowCell;
    bool ok = gate(3, m_cell.step >= lim.lowestStep && m_cell.step <= lim.highestStep && m_cell.crossings < lim.maxCrossings) &&
              gate(4, lim.holeHeight.holds(m_cell.holeHeight / sp)) &&
              gate(5, (m_cell.onLine || m_cell.holeMeanWidth > lim.minHoleMeanWidth) && m_cell.holeRise < lim.maxHoleRise) &&
              gate(6, m_cell.holeWidth / sp > lim.minHoleWidth && m_cell.holeWidth / sp < widestHole) &&
              gate(7, w > (m_cell.onLine ? lim.minWidthOnLine : lim.minWidth) - lim.widthSlack && w < lim.maxWidth) &&
              gate(8, lim.height.holds(h));
    if (ok) {
        mom.compute(cell.left, cell.top, cell.right, cell.bottom, m_runs);
        const double mu20 = mom.mu20, mu02 = mom.mu02, mu11 = mom.mu11;
        m_cell.spread = mu20 + mu02;
        m_cell.elongation = std::sqrt((mu20 - mu02) * (mu20 - mu02) + 4 * mu11 * mu11);
        const double s = m_cell.spread, e = m_cell.elongation;
        m_cell.inChordBand = m_cell.onLine && lim.spreadOnLine.holds(s) && lim.chordElongation.holds(e);
        ok = m_cell.onLine ? gate(9, lim.spreadOnLine.holds(s) && (lim.elongationOnLine.holds(e) ||
                                                                 (m_cell.inChordBand && (m_headCount > 0 || m_chordRetry))))
                           : gate(9, lim.spread.holds(s) && lim.elongation.holds(e));
    }
    bool accepted = false;
    if (ok) {
        // Outside the stave the head needs its ledger lines.
        if (m_cell.step >= kLowestFreeStep && m_cell.step <= kHighestFreeStep) {
            accepted = true;
        } else if (m_metrics) {
            m_cell.ledgerExpected = m_cell.step < 128 ? (128 - m_cell.step) / 2 : (m_cell.step - 136) / 2;
            m_cell.ledgerFound = countLedgerLines(m_cell.step, cell, m_stave, *m_metrics);
            accepted = m_cell.ledgerFound > 0 && m_cell.ledgerFound == m_cell.ledgerExpected;
            gate(10, accepted);
        }
    }
    if (accepted) updateMeans(cell);
    return accepted;
}

void NoteHeadFinder::updateMeans(const Rect& cell) {
    const double n = ++m_meanCount;
    m_meanHeight = (cell.bottom - cell.top) / n + (n - 1) / n * m_meanHeight;
    m_meanWidth = (cell.right - cell.left) / n + (n - 1) / n * m_meanWidth;
}

}  // namespace recognition::notes
