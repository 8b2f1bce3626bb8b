// Pages drawn in code for the recognition tests: staves of a chosen spacing, thickness, skew and
// breaks, vertical lines and blocks, with the exact truth of where everything is.
#pragma once

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "recognition/page/page_view.h"

namespace recognition::page::test_pages {

class DrawnPage {
public:
    DrawnPage(int width, int height, int dpi)
        : m_width(width), m_height(height), m_stride((width + 31) / 32 * 4), m_dpi(dpi),
          m_bits(std::size_t(m_stride) * std::size_t(height), 0) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    // A copy of a page, top-down with 1 for black.
    static DrawnPage copyOf(const PageView& page) {
        DrawnPage copy(page.width, page.height, page.dpi);
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (page.isBlack(x, y)) copy.set(x, y);
        return copy;
    }

    bool get(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
        return (m_bits[std::size_t(y) * std::size_t(m_stride) + std::size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    }
    void set(int x, int y, bool black = true) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
        std::uint8_t& byte = m_bits[std::size_t(y) * std::size_t(m_stride) + std::size_t(x >> 3)];
        const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
        byte = black ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
    }
    void fill(int x0, int y0, int x1, int y1, bool black = true) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, black);
    }
    // A line `thickness` rows thick whose top row is y0 + slope * (x - x0), rounded down.
    void sloped(int x0, int x1, double y0, double slope, int thickness) {
        for (int x = x0; x < x1; ++x) {
            const int top = int(std::floor(y0 + slope * (x - x0)));
            fill(x, top, x + 1, top + thickness);
        }
    }

    PageView view(Polarity polarity = Polarity::OneIsBlack) const {
        return {m_bits.data(), m_width, m_height, m_stride, m_dpi, polarity, RowOrder::TopDown};
    }
    std::vector<std::uint8_t>& bits() { return m_bits; }
    int stride() const { return m_stride; }

private:
    int m_width, m_height, m_stride, m_dpi;
    std::vector<std::uint8_t> m_bits;
};

// A stave drawn on a page, with its truth.
struct StaveDrawing {
    int left = 0;
    int right = 0;
    double top = 0;           // top row of the top line at `left`
    int spacing = 20;         // from one line's top row to the next
    int thickness = 2;
    double slope = 0;         // rows per column
    std::vector<std::pair<int, int>> breaks;  // column ranges [from, to) left white on every line
    int wear = 0;  // 0: whole lines; n: as noise breaks a thin scanned line, a break of one or two
                   // columns starts in about one column of n, at different columns on every line

    // Centre row of line k (0 = top) at x, as a line of `thickness` rows is centred.
    double lineY(int k, int x) const {
        return std::floor(top + k * spacing + slope * (x - left)) + (thickness - 1) / 2.0;
    }
    double bottom(int x) const { return lineY(4, x); }

    void draw(DrawnPage& page) const {
        for (int k = 0; k < 5; ++k) page.sloped(left, right, top + k * spacing, slope, thickness);
        for (const auto& [from, to] : breaks)
            for (int k = 0; k < 5; ++k)
                for (int x = from; x < to; ++x) {
                    const int row = int(std::floor(top + k * spacing + slope * (x - left)));
                    page.fill(x, row, x + 1, row + thickness, false);
                }
        if (wear <= 0) return;
        std::uint32_t seed = std::uint32_t(top * 7919) ^ 0x9E3779B9u;
        for (int k = 0; k < 5; ++k)
            for (int x = left; x < right; ++x) {
                seed = seed * 1664525u + 1013904223u;
                if ((seed >> 8) % std::uint32_t(wear) != 0) continue;
                const int width = 1 + int((seed >> 4) & 1);
                for (int c = x; c < std::min(x + width, right); ++c) {
                    const int row = int(std::floor(top + k * spacing + slope * (c - left)));
                    page.fill(c, row, c + 1, row + thickness, false);
                }
                x += width;
            }
    }
};

// A vertical stroke of `width` columns from row y0 to y1 (exclusive).
inline void drawVertical(DrawnPage& page, int x, int y0, int y1, int width) { page.fill(x, y0, x + width, y1); }

}  // namespace recognition::page::test_pages
