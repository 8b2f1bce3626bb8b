/*
 * Keeps a filled and an untouched copy of a page bitmap and paints rectangles and staff lines into
 * whichever is current. Both init() overloads start from release(), fill the two copies and then
 * derive the staff-line segments. fillRect() erases everything in its rectangle, lines included,
 * so restoreStaffLines() has to follow it on the same copy. view() joins the stored layout with
 * the current bits, and painting and run rebuilding both go through it.
 */
#include "recognition/common/page_mask.h"

#include <algorithm>
#include <cstring>

namespace recognition::common {

void PageMask::init(const page::PageView& page, const page::StaveSystemList& staves, int level,
                    std::span<const int> strokeWidths) {
    // Frees the old bits before the new page is read, so the page passed in must not be a view of
    // this mask.
    release();
    m_layout = page;
    // The layout never keeps a pointer to the caller's bits; view() puts in the current copy's
    // address on each call, so swaps and reallocations cannot leave it stale.
    m_layout.bits = nullptr;
    const std::size_t bytes = std::size_t(page.strideBytes) * std::size_t(std::max(0, page.height));
    for (auto& b : m_bits) b.assign(page.bits, page.bits + bytes);
    addLineSegments(staves, level, strokeWidths);
}

void PageMask::init(const page::PageRuns& page, const page::StaveSystemList& staves, int level,
                    std::span<const int> strokeWidths) {
    release();
    m_layout = page::paintRowRuns(page, m_bits[1]);
    m_layout.bits = nullptr;
    m_bits[0] = m_bits[1];
    addLineSegments(staves, level, strokeWidths);
}

void PageMask::addLineSegments(const page::StaveSystemList& staves, int level, std::span<const int> strokeWidths) {
    m_current = 0;
    const int t = 1 << level;
    for (int i = 0; i < staves.count(); ++i) {
        const page::StaveGeometry& g = staves[i];
        // A stave without an entry gets 0, which leaves its segments with no extra height.
        const int s = i < int(strokeWidths.size()) ? strokeWidths[std::size_t(i)] : 0;
        for (int line = 0; line < page::kStaveLines; ++line)
            for (int p = 0; p + 1 < g.pointCount; ++p) {
                const int x0 = g.points[std::size_t(p)].x, y0 = g.points[std::size_t(p)].y[std::size_t(line)];
                const int x1 = g.points[std::size_t(p + 1)].x, y1 = g.points[std::size_t(p + 1)].y[std::size_t(line)];
                // Sub-piece k of t by repeated integer midpoints, as the halving gives them.
                for (int k = 0; k < t; ++k) {
                    // The bits of k, highest first, choose the right or left half. With level 3, x
                    // from 0 to 10 and k = 5 (binary 101), the piece goes to [5, 10], [5, 7] and
                    // then [6, 7]. Neighbouring pieces share an end point, so rounding leaves no
                    // gap between them.
                    int ax = x0, ay = y0, bx = x1, by = y1;
                    for (int bit = level - 1; bit >= 0; --bit) {
                        const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
                        if (k & (1 << bit)) ax = mx, ay = my;
                        else bx = mx, by = my;
                    }
                    // The margin is an integer division: a width below 10 adds no rows, 10 to 19
                    // adds one on each side.
                    m_segments.push_back({ax, std::min(ay, by) - s / 10, bx, std::max(ay, by) + s / 10});
                }
            }
    }
    m_initialised = true;
}

void PageMask::release() {
    m_segments.clear();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    for (auto& b : m_bits) std::vector<std::uint8_t>().swap(b);
    m_initialised = false;
    m_current = 0;
}

namespace {

// Sets the pixels [x0, x1) of one stored row to `black`.
void paintSpan(std::uint8_t* row, int x0, int x1, bool setBits) {
    for (int x = x0; x < x1;) {
        const int byte = x >> 3, first = x & 7;
        const int last = std::min(8, first + (x1 - x));
        // The leftmost pixel is the highest bit. For x0 = 3 and x1 = 6, first is 3 and last is 6,
        // so 0x1F & 0xFC gives 0x1C, bits 3 to 5 from the left. A longer span continues at the
        // next byte boundary.
        const std::uint8_t mask = std::uint8_t((0xFF >> first) & (0xFF << (8 - last)));
        row[byte] = setBits ? std::uint8_t(row[byte] | mask) : std::uint8_t(row[byte] & ~mask);
        x += last - first;
    }
}

}  // namespace

void PageMask::fillRect(const Rect& r) {
    if (!m_initialised || r.right - r.left <= 0) return;
    const int x0 = std::max(0, r.left), x1 = std::min(m_layout.width, r.right);
    const int y0 = std::max(0, r.top), y1 = std::min(m_layout.height, r.bottom);
    // Only the columns need this test; an empty row range simply runs no loop.
    if (x0 >= x1) return;
    const bool whiteIsOne = m_layout.polarity == page::Polarity::ZeroIsBlack;
    page::PageView v = view();
    // The cast is valid because the view points into m_bits, which this non-const method may
    // write.
    for (int y = y0; y < y1; ++y) paintSpan(const_cast<std::uint8_t*>(v.row(y)), x0, x1, whiteIsOne);
}

void PageMask::restoreStaffLines() {
    if (!m_initialised) return;
    const bool blackIsOne = m_layout.polarity == page::Polarity::OneIsBlack;
    page::PageView v = view();
    for (const Rect& s : m_segments) {
        const int x0 = std::max(0, s.left), x1 = std::min(m_layout.width, s.right);
        // Segment bottoms are inclusive, hence the limit of height - 1 and the <= in the loop; a
        // flat line with no margin still paints one row.
        const int y0 = std::max(0, s.top), y1 = std::min(m_layout.height - 1, s.bottom);
        if (x0 >= x1) continue;
        for (int y = y0; y <= y1; ++y) paintSpan(const_cast<std::uint8_t*>(v.row(y)), x0, x1, blackIsOne);
    }
}

page::PageView PageMask::view() const {
    page::PageView v = m_layout;
    v.bits = m_bits[m_current].data();
    return v;
}

page::RunBuildStatus PageMask::rebuildRunImages(page::PageRuns& runs) const {
    return page::rebuildRunImages(runs, view());
}

}  // namespace recognition::common
