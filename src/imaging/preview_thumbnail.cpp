/*
 * Shrinks a page to a preview and finds the rectangle of its printed part. ComputeReduction picks
 * a whole number n of page pixels per preview pixel; BuildThumbnail counts the black pixels of
 * each n x n block and, once the darkest block is known, turns the counts into greys.
 * FindContentRect trims the full page, adds a margin and divides by the reduction it is given, so
 * its result fits a thumbnail only when both use the same n.
 */
#include "imaging/preview_thumbnail.h"

#include <algorithm>
#include <vector>

#include "imaging/io/dib.h"

namespace imaging {

namespace {

// A band or row has content when its share of white (set) bits lies strictly between these.
constexpr double kEmptyDensity = 0.005;
constexpr double kFullDensity = 0.995;
// Rows with content in a row before the top or bottom counts: specks are shorter.
constexpr int kContentRunRows = 7;
constexpr int kBandWidthPx = 8;

// Pixels run from the most significant bit: x = 10 is byte 1, shifted by 5. Nothing checks x and
// y, so callers keep them inside the page.
bool bitSet(const RasterImage& page, int x, int y) { return (page.GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1; }

bool hasContent(int set, int total) {
    if (total <= 0) return false;
    const double d = double(set) / total;
    return d > kEmptyDensity && d < kFullDensity;
}

// Narrows an inclusive rectangle to its content; true when it changed.
bool refineContentRect(const RasterImage& page, platform::Rect& r) {
    if (r.right <= r.left || r.bottom <= r.top) return false;
    int firstBand = -1, lastBand = -1;
    const int bands = (r.right - r.left) / kBandWidthPx;
    for (int b = 0; b < bands; ++b) {
        const int x0 = r.left + b * kBandWidthPx;
        const int x1 = std::min(x0 + kBandWidthPx, r.right + 1);
        int set = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = x0; x < x1; ++x) set += bitSet(page, x, y);
        if (hasContent(set, (x1 - x0) * (r.bottom - r.top + 1))) {
            if (firstBand < 0) firstBand = b;
            lastBand = b;
        }
    }
    const auto rowHasContent = [&](int y) {
        int set = 0;
        for (int x = r.left; x <= r.right; ++x) set += bitSet(page, x, y);
        return hasContent(set, r.right - r.left + 1);
    };
    int top = 0, bottom = 0;
    for (int y = r.top, run = 0; y < r.bottom; ++y) {
        // A row without content resets the run, and the edge lands on the seventh row: with
        // content from row 100 on, top becomes 106.
        run = rowHasContent(y) ? run + 1 : 0;
        if (run == kContentRunRows) {
            top = y;
            break;
        }
    }
    for (int y = r.bottom - 1, run = 0; y >= r.top; --y) {
        run = rowHasContent(y) ? run + 1 : 0;
        if (run == kContentRunRows) {
            bottom = y;
            break;
        }
    }
    const platform::Rect found{firstBand < 0 ? 0 : r.left + kBandWidthPx * firstBand, top,
                               lastBand < 0 ? 0 : r.left + kBandWidthPx * lastBand, bottom};
    // With no band or no run found, the edges stay 0 and the test fails here, leaving r as it was.
    if (found.right <= found.left || found.bottom <= found.top) return false;
    const bool changed = found.left != r.left || found.top != r.top || found.right != r.right || found.bottom != r.bottom;
    r = found;
    return changed;
}

}  // namespace

ThumbnailSize ComputeReduction(int width, int height, QSize client) {
    const int cw = client.width(), ch = client.height();
    if (cw <= 0 || ch <= 0 || width <= 0 || height <= 0) return {};
    // Division rounds down, so this start can be too small: 205 x 100 into 100 x 100 starts at 2,
    // but 205 / 2 = 102 is too wide, so n becomes 3 and the size 68 x 33.
    int n = std::max({height / ch, width / cw, 1});
    while (width / n > cw || height / n > ch) ++n;
    return {n, width / n, height / n};
}

QImage BuildThumbnail(const RasterImage& page, QSize client, ThumbnailSize* size) {
    const ThumbnailSize t = ComputeReduction(page.GetWidth(), page.GetHeight(), client);
    if (size) *size = t;
    if (page.IsEmpty() || t.width <= 0 || t.height <= 0) return {};
    if (page.GetBitCount() != 1) {
        return io::CreateDibSectionFromImage(page)
            .convertToFormat(QImage::Format_RGB32)
            .scaled(t.width, t.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const int n = t.reduction, w = page.GetWidth(), h = page.GetHeight();
    std::vector<int> level(std::size_t(t.width) * std::size_t(t.height));
    int maxLevel = 0;
    for (int by = 0; by < t.height; ++by)
        for (int bx = 0; bx < t.width; ++bx) {
            int black = 0;
            for (int y = by * n; y < std::min(h, (by + 1) * n); ++y)
                for (int x = bx * n; x < std::min(w, (bx + 1) * n); ++x) black += !bitSet(page, x, y);
            const int l = black * 255 / (n * n);
            level[std::size_t(by) * std::size_t(t.width) + std::size_t(bx)] = l;
            maxLevel = std::max(maxLevel, l);
        }
    QImage thumb(t.width, t.height, QImage::Format_Grayscale8);
    for (int by = 0; by < t.height; ++by) {
        uchar* out = thumb.scanLine(by);
        for (int bx = 0; bx < t.width; ++bx) {
            if (maxLevel == 0) {
                out[bx] = 255;
                continue;
            }
            // Darkness grows with the square of the black share, relative to the darkest block.
            const double x = 1.0 - double(level[std::size_t(by) * std::size_t(t.width) + std::size_t(bx)]) / maxLevel;
            // At half the top level x is 0.5 and the pixel 255 - 191 = 64, darker than a straight
            // scale would make it.
            out[bx] = uchar(255 - int((1.0 - x * x) * 255));
        }
    }
    return thumb;
}

bool FindContentRect(const RasterImage& page, int reduction, platform::Rect& rect) {
    rect = {};
    if (page.GetBitCount() != 1 || reduction < 1) return false;
    const int w = page.GetWidth(), h = page.GetHeight();
    platform::Rect r{0, 0, w - 1, h - 1};
    // The second pass sees the rows without the columns cut by the first. On a page 1000 wide with
    // 8 black border columns, a blank row is 992 / 1000 white and counts as content; once the
    // border is gone it is all white and is dropped.
    if (refineContentRect(page, r)) refineContentRect(page, r);
    const int m = std::min(w / 32, h / 32);
    r = {std::max(r.left - m, 0), std::max(r.top - m, 0), std::min(r.right + m, w - 1), std::min(r.bottom + m, h - 1)};
    rect = {r.left / reduction, r.top / reduction, r.right / reduction, r.bottom / reduction};
    return !rect.isEmpty();
}

}  // namespace imaging
