#include "recognition/signs/spanners/tuplet_figures.h"

#include <algorithm>
#include <array>

namespace recognition::signs::spanners {

namespace {

// Where a digit's strokes stand, as fractions of its height (rows, from the top) and width
// (columns, from the left). An italic figure leans by up to a fifth of its width over its height,
// so the sides are judged with that much room.
struct DigitShapeLimits {
    // Fraction of the figure's area: a white pocket smaller than this is a speck of the print, no
    // loop (and never smaller than minLoopPixels).
    double minLoop = 0.012;
    int minLoopPixels = 2;
    // A row whose ink reaches no further right than this is open on the right; one whose ink
    // starts right of openLeft is open on the left.
    double openRight = 0.62;
    double openLeft = 0.38;
    // A row whose ink spans this much of the width is a bar (the top of a 5 or 7, the foot of a
    // 2, the crossbar of a 4).
    double bar = 0.6;
    // A row whose ink spans at most this much is a single stroke (the stem of a 7 or a 4).
    double stroke = 0.45;
    // A row spanning at most this much is the tail of a 7 (a stroke thickened by the face's slant).
    double tail = 0.55;
    // A bar is solid when this much of its span is black.
    double solid = 0.9;
    // The flag on top of a 5 spans this much of the width at least.
    double flag = 0.35;
    // The crossbar of a 4 reaches this much of the width right of its upright.
    double barPastUpright = 0.1;
    // Rows of a 1 between its flag and its foot span at most this much of its width.
    double one = 0.4;
    // The stroke of a 7 moves this much of the width to the left from its middle to its foot.
    double slant = 0.1;
    // A figure narrower than this against its height is a 1.
    double minAspect = 0.4;
};
constexpr DigitShapeLimits kShape;

struct Loop {
    int area = 0;
    double centreY = 0;  // fraction of the height
};

struct Outline {
    int w = 0, h = 0;
    std::vector<int> left, right;  // first and last black column of each row, -1 for an empty row
    std::vector<int> ink;          // black pixels of each row
    std::vector<int> firstRunEnd;  // the last column of each row's leftmost run
    std::vector<Loop> loops;

    int span(int y) const { return left[std::size_t(y)] < 0 ? 0 : right[std::size_t(y)] - left[std::size_t(y)] + 1; }
    // Rows [from, to) of the height, as fractions.
    template <typename Test>
    bool anyRow(double from, double to, Test test) const {
        const int a = std::clamp(int(from * h), 0, h), b = std::clamp(int(to * h + 0.5), 0, h);
        for (int y = a; y < b; ++y)
            if (left[std::size_t(y)] >= 0 && test(y)) return true;
        return false;
    }
    template <typename Test>
    bool everyRow(double from, double to, Test test) const {
        return !anyRow(from, to, [&](int y) { return !test(y); });
    }
    double centre(int y) const { return (left[std::size_t(y)] + right[std::size_t(y)] + 1) / 2.0; }
    bool opensRight(int y) const { return right[std::size_t(y)] + 0.5 < kShape.openRight * w; }
    bool opensLeft(int y) const { return left[std::size_t(y)] + 0.5 > kShape.openLeft * w; }
    // Ink only right of the middle, out to the right part: the side of a bowl open on the left, as
    // both bowls of a 3 are.
    bool bowlSide(int y) const {
        return left[std::size_t(y)] + 0.5 > 0.5 * w && right[std::size_t(y)] + 1 >= kShape.openRight * w;
    }
    bool isBar(int y) const { return span(y) >= kShape.bar * w; }
    bool isStroke(int y) const { return span(y) <= kShape.stroke * w; }
};

// The ink trimmed to its figure, its rows' extents and its loops (white pockets no white path
// joins to the outside).
bool outlineOf(const FigureInk& ink, Outline& o) {
    int x0 = ink.width, x1 = -1, y0 = ink.height, y1 = -1;
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (ink.black(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0) return false;
    o.w = x1 - x0 + 1, o.h = y1 - y0 + 1;
    o.left.assign(std::size_t(o.h), -1);
    o.right.assign(std::size_t(o.h), -1);
    o.ink.assign(std::size_t(o.h), 0);
    o.firstRunEnd.assign(std::size_t(o.h), -1);
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x)
            if (ink.black(x0 + x, y0 + y)) {
                if (o.left[std::size_t(y)] < 0) o.left[std::size_t(y)] = x;
                ++o.ink[std::size_t(y)];
                if (o.firstRunEnd[std::size_t(y)] == x - 1 || o.firstRunEnd[std::size_t(y)] < 0) o.firstRunEnd[std::size_t(y)] = x;
                o.right[std::size_t(y)] = x;
            }
    // White reached from a margin one pixel round the figure, four ways; what is left white is loops.
    const int W = o.w + 2, H = o.h + 2;
    std::vector<std::uint8_t> seen(std::size_t(W * H), 0);
    auto white = [&](int x, int y) { return !ink.black(x0 + x - 1, y0 + y - 1) || x == 0 || y == 0 || x == W - 1 || y == H - 1; };
    std::vector<int> stack;
    auto fill = [&](int sx, int sy) {
        int area = 0;
        double sumY = 0;
        stack.assign(1, sy * W + sx);
        seen[std::size_t(sy * W + sx)] = 1;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % W, y = p / W;
            ++area;
            sumY += y - 1;
            const std::array<std::array<int, 2>, 4> steps{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
            for (const auto& d : steps) {
                const int nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= W || ny >= H || seen[std::size_t(ny * W + nx)] || !white(nx, ny)) continue;
                seen[std::size_t(ny * W + nx)] = 1;
                stack.push_back(ny * W + nx);
            }
        }
        return Loop{area, area > 0 ? (sumY / area + 0.5) / o.h : 0};
    };
    fill(0, 0);
    const int minArea = std::max(kShape.minLoopPixels, int(kShape.minLoop * o.w * o.h));
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x)
            if (!seen[std::size_t(y * W + x)] && white(x, y)) {
                const Loop l = fill(x, y);
                if (l.area >= minArea) o.loops.push_back(l);
            }
    return true;
}

// The figure's own ink: its largest piece (eight ways connected). A bracket's end or a speck beside
// it in the same box is no part of it.
FigureInk largestPiece(const FigureInk& ink) {
    FigureInk out = ink;
    std::fill(out.pixels.begin(), out.pixels.end(), 0);
    std::vector<int> label(ink.pixels.size(), 0), stack;
    int best = 0, bestArea = 0, next = 0;
    for (int start = 0; start < int(ink.pixels.size()); ++start) {
        if (!ink.pixels[std::size_t(start)] || label[std::size_t(start)]) continue;
        label[std::size_t(start)] = ++next;
        stack.assign(1, start);
        int area = 0;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            ++area;
            const int x = p % ink.width, y = p / ink.width;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (!ink.black(nx, ny) || label[std::size_t(ny * ink.width + nx)]) continue;
                    label[std::size_t(ny * ink.width + nx)] = next;
                    stack.push_back(ny * ink.width + nx);
                }
        }
        if (area > bestArea) best = next, bestArea = area;
    }
    for (std::size_t i = 0; i < label.size(); ++i) out.pixels[i] = label[i] == best && best > 0;
    return out;
}

// The ink with its gaps of one or two pixels filled (a dilation and an erosion by one pixel all
// round): thin or worn print opens a digit's loop where its strokes meet, or parts a stroke, by
// that much.
FigureInk withGapsClosed(const FigureInk& ink) {
    auto grow = [](const FigureInk& in, bool black) {
        FigureInk out = in;
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) {
                bool any = false;
                for (int dy = -1; dy <= 1 && !any; ++dy)
                    for (int dx = -1; dx <= 1 && !any; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        // Outside the box is as the step leaves it: ink at the box's edge neither
                        // grows nor wears from it.
                        const bool inside = nx >= 0 && ny >= 0 && nx < in.width && ny < in.height;
                        const bool b = inside ? in.black(nx, ny) : !black;
                        any = black ? b : !b;
                    }
                out.pixels[std::size_t(y * in.width + x)] = black ? any : !any;
            }
        return out;
    };
    return grow(grow(ink, true), false);
}

}  // namespace

FigureInk figureInkOf(const page::Rect& box, const page::PageRuns& runs) {
    FigureInk ink;
    const page::Rect b = page::clipToPage(box, runs);
    if (b.isEmpty()) return ink;
    ink.width = b.right - b.left, ink.height = b.bottom - b.top;
    ink.pixels.assign(std::size_t(ink.width * ink.height), 0);
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right;) {
            const page::RunSpan r = page::rowRunAt(x, y, runs);
            if (r.end <= x) break;
            if (r.black)
                for (int k = std::max(r.start, b.left); k < std::min(r.end, b.right); ++k)
                    ink.pixels[std::size_t((y - b.top) * ink.width + k - b.left)] = 1;
            x = r.end;
        }
    return ink;
}

namespace {

int readDigitOf(const FigureInk& boxInk) {
    const FigureInk ink = largestPiece(boxInk);
    Outline o;
    if (!outlineOf(ink, o) || o.h < 5 || o.w < kShape.minAspect * o.h) return 0;
    const std::size_t loops = o.loops.size();
    // A 1: one narrow stroke from its flag to its foot, with no bar on top (a 7).
    if (loops == 0 && o.everyRow(0.15, 0.85, [&](int y) { return o.span(y) <= kShape.one * o.w; }) &&
        !o.anyRow(0.0, 0.15, [&](int y) { return o.isBar(y); }))
        return 0;
    auto bar = [&](int y) { return o.isBar(y); };
    auto opensLeft = [&](int y) { return o.opensLeft(y); };
    auto opensRight = [&](int y) { return o.opensRight(y); };
    auto bowlSide = [&](int y) { return o.bowlSide(y); };
    // A 4: a straight crossbar low in the figure, reaching right past the upright that alone goes on
    // under it down to the foot (a foot's serif in the last rows may be wide). The loop of a 9 ends
    // in a curve, its tail leaving from its right side.
    const int foot = int(0.88 * o.h);
    for (int y = foot - 1; y >= int(0.45 * o.h); --y) {
        if (o.left[std::size_t(y)] < 0 || !o.isBar(y)) continue;
        bool upright = o.h - 1 - y >= std::max(2.0, 0.15 * o.h) && o.ink[std::size_t(y)] >= kShape.solid * o.span(y);
        for (int k = y + 1; k < foot && upright; ++k)
            upright = o.isStroke(k) && o.centre(k) > 0.45 * o.w &&
                      o.right[std::size_t(y)] - o.right[std::size_t(k)] >= kShape.barPastUpright * o.w;
        if (upright && loops <= 2) return 4;
        break;
    }
    if (loops == 2) return o.loops[0].centreY < 0.5 && o.loops[1].centreY > 0.5 ? 8 : 0;
    if (loops == 1) {
        const double y = o.loops[0].centreY;
        // A 6: its loop below, the stroke above it open on the right.
        if (y > 0.5 && o.anyRow(0.1, 0.45, opensRight)) return 6;
        // A 9: its loop above, the tail below it open on the left.
        if (y < 0.5 && o.anyRow(0.55, 0.9, opensLeft)) return 9;
        return 0;
    }
    if (loops != 0) return 0;
    // A 7: a bar on top, then one stroke down to its foot, slanting to the left (a stem under a beam
    // stands upright).
    if (o.anyRow(0.0, 0.15, bar) && o.everyRow(0.5, 1.0, [&](int y) { return o.span(y) <= kShape.tail * o.w; }) &&
        o.everyRow(0.75, 1.0, [&](int y) { return o.centre(y) < kShape.openRight * o.w; }) &&
        o.anyRow(0.85, 1.0, [&](int y) {
            return o.anyRow(0.4, 0.6, [&](int k) { return o.centre(k) - o.centre(y) >= kShape.slant * o.w; });
        }))
        return 7;
    // A 5: a flag on top, its upright on the left under it (open on the right, where a 3 has its
    // upper bowl), then a bowl open on the left.
    if (o.anyRow(0.0, 0.25, [&](int y) { return o.span(y) >= kShape.flag * o.w; }) &&
        o.anyRow(0.2, 0.5, [&](int y) { return o.opensRight(y) && !o.opensLeft(y); }) && o.anyRow(0.55, 0.9, opensLeft) &&
        !o.anyRow(0.1, 0.4, bowlSide))
        return 5;
    // A 2: an arch open on the left, a diagonal left of the middle (the leftmost stroke of its rows:
    // the foot's serif may rise on the right) where a 3 has its lower bowl, a solid bar at its foot.
    if (o.anyRow(0.0, 0.25, [&](int y) { return o.span(y) >= kShape.stroke * o.w; }) &&
        o.anyRow(0.2, 0.5, [&](int y) { return o.opensLeft(y) && !o.opensRight(y); }) &&
        o.anyRow(0.55, 0.85, [&](int y) {
            const int first = o.firstRunEnd[std::size_t(y)] - o.left[std::size_t(y)] + 1;
            return first <= kShape.stroke * o.w && (o.left[std::size_t(y)] + o.firstRunEnd[std::size_t(y)] + 1) / 2.0 < 0.5 * o.w;
        }) &&
        o.anyRow(0.8, 1.0, [&](int y) { return o.isBar(y) && o.ink[std::size_t(y)] >= kShape.solid * o.span(y); }) &&
        !o.anyRow(0.62, 0.8, [&](int y) { return o.bowlSide(y) && o.right[std::size_t(y)] + 1 >= 0.8 * o.w; }))
        return 2;
    // A 3: two bowls open on the left, an arm on top, one in the middle reaching in from the right
    // side, one at its foot.
    auto bowl = [&](int y) { return o.opensLeft(y) && !o.opensRight(y); };
    if (o.anyRow(0.0, 0.2, [&](int y) { return o.span(y) >= kShape.flag * o.w; }) && o.anyRow(0.15, 0.45, bowl) &&
        o.anyRow(0.35, 0.65, [&](int y) { return o.left[std::size_t(y)] < 0.55 * o.w && !o.opensRight(y); }) &&
        o.anyRow(0.55, 0.85, bowl) && o.anyRow(0.8, 1.0, [&](int y) { return o.span(y) >= kShape.flag * o.w; }))
        return 3;
    return 0;
}

}  // namespace

int readFigureDigit(const FigureInk& boxInk) {
    // A figure that reads as none may be one that thin print parted: read again with those gaps
    // closed. Only then, as closing them would fill the narrow openings of a small bold figure.
    const int digit = readDigitOf(boxInk);
    return digit ? digit : readDigitOf(withGapsClosed(boxInk));
}

int conventionalInTimeOf(int shown) {
    switch (shown) {
        case 2: return 3;
        case 3: return 2;
        case 4: return 3;
        case 5: case 6: case 7: return 4;
        case 8: return 6;
        case 9: return 8;
        default: return 0;
    }
}

}  // namespace recognition::signs::spanners
