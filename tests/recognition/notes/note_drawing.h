// A drawn stave with notes for the note-recognition tests: filled and hollow heads as ellipses at
// staff steps, stems beside them, beams as parallelograms; with the stave's geometry and measures.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include "recognition/common/stave_metrics.h"
#include "recognition/drawn_page.h"
#include "recognition/page/run_image.h"

namespace recognition::notes::test_notes {

using page::test_pages::DrawnPage;

inline void drawEllipse(DrawnPage& d, double cx, double cy, double rx, double ry, bool filled, double tilt = -0.35) {
    const double c = std::cos(tilt), s = std::sin(tilt);
    for (int y = int(cy - ry - 3); y <= int(cy + ry + 3); ++y)
        for (int x = int(cx - rx - 3); x <= int(cx + rx + 3); ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double u = (dx * c - dy * s) / rx, v = (dx * s + dy * c) / ry;
            const double r = u * u + v * v;
            // A hollow head keeps a ring about a quarter of its height thick.
            const double iu = (dx * c - dy * s) / (rx * 0.75), iv = (dx * s + dy * c) / (ry * 0.45);
            if (r <= 1 && (filled || iu * iu + iv * iv > 1)) d.set(x, y);
        }
}

// A stroke `t` pixels thick from (x0, y0) to (x1, y1).
inline void strokeLine(DrawnPage& d, double x0, double y0, double x1, double y1, int t) {
    const int n = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int i = 0; i <= n; ++i) {
        const int x = int(std::lround(x0 + (x1 - x0) * i / n)), y = int(std::lround(y0 + (y1 - y0) * i / n));
        d.fill(x - t / 2, y - t / 2, x - t / 2 + t, y - t / 2 + t);
    }
}

// An accent wedge 28 px long and 18 px open, its tip at (x, y) on the right.
inline void drawAccent(DrawnPage& d, double x, double y) {
    strokeLine(d, x - 28, y - 9, x, y, 3);
    strokeLine(d, x - 28, y + 9, x, y, 3);
}

// Half a ring of outer radius r, 3 px thick, opening downwards (arch) or upwards (bowl).
inline void halfRing(DrawnPage& d, double cx, double cy, double r, bool arch) {
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
        for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double q = dx * dx + dy * dy;
            if (q <= r * r && q >= (r - 3) * (r - 3) && (arch ? dy <= 0 : dy >= 0)) d.set(x, y);
        }
}

// A fermata 40 px wide over (cx, baseY), opening downwards (above a note), or under it opening
// upwards, with its dot.
inline void drawFermata(DrawnPage& d, double cx, double baseY, bool above) {
    halfRing(d, cx, baseY, 20, above);
    drawEllipse(d, cx, above ? baseY - 5 : baseY + 5, 3, 3, true, 0);
}

// One stave of spacing 20 (height 80), lines 2 px thick, top line at y 200 at x 50, from x 50 to 950.
struct NotePage {
    static constexpr int kSpacing = 20;
    static constexpr int kTop = 200;
    DrawnPage drawn{1000, 500, 300};
    page::test_pages::StaveDrawing stave{50, 950, kTop, kSpacing, 2, 0, {}};
    page::StaveGeometry geometry;
    page::PageRuns runs;
    common::StaveMetrics metrics;
    std::unique_ptr<common::TrBuf> buffers;

    // `slope` in rows per column tilts the stave as a skewed scan does.
    explicit NotePage(double slope = 0) {
        stave.slope = slope;
        stave.draw(drawn);
    }

    // Centre y of a staff step (128 the bottom line).
    double stepY(int step) const { return stave.lineY(4, 50) - (step - 128) * kSpacing / 2.0; }
    // A head centred at x on a step; heads are 26 x 18.
    void head(double cx, int step, bool filled = true) { drawEllipse(drawn, cx, stepY(step), 13, 9, filled); }
    void stem(int x, int y0, int y1) { page::test_pages::drawVertical(drawn, x, y0, y1, 3); }

    // Builds the run images, the geometry and the measures of the drawn page.
    void finish() {
        runs = *page::buildPageRuns(drawn.view()).runs;
        geometry.spacing = kSpacing;
        geometry.leftX = 50;
        geometry.rightX = 950;
        geometry.pointCount = 3;
        for (int p = 0; p < 3; ++p) {
            const int x = 50 + 450 * p;
            geometry.points[std::size_t(p)].x = x;
            for (int k = 0; k < 5; ++k) geometry.points[std::size_t(p)].y[std::size_t(k)] = int(stave.lineY(k, x));
        }
        const int h = 80;
        common::initStaveMetrics(metrics, geometry, runs, common::initialSideHeadWidth(h), common::initialHeadWidth(h), false,
                                3, 10);
        buffers = std::make_unique<common::TrBuf>(drawn.width(), drawn.height());
        metrics.trBuf = buffers.get();
    }
};

}  // namespace recognition::notes::test_notes
