// The page with recognised symbols whited out, for the passes that must not see them again.
//
// The mask keeps two full copies of the page bits: the filled one, in which recognised rectangles
// are whited and the staff lines painted back, and the untouched one. Either can be the current
// page; swapping exchanges them, and the run images are rebuilt from the current bits. Swaps come in
// pairs (SwapGuard), so after every pass the filled page is current again. The caller's page is
// never written.
//
// Staff lines are painted back from short rectangles along each line: every piece between two
// sample points is halved `level` times (level 3: eight sub-pieces), each sub-piece a rectangle
// from its start x to its end x and from its upper y - s / 10 to its lower y + s / 10.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "recognition/page/page_view.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::common {

using platform::Rect;

class PageMask {
public:
    // Copies the page twice and builds the staff-line segments of every stave (strokeWidths[i] is
    // s of stave i; missing entries count as 0). Throws std::bad_alloc.
    void init(const page::PageView& page, const page::StaveSystemList& staves, int level,
              std::span<const int> strokeWidths = {});
    // The same for the page as its row runs draw it: drawn once, straight into the mask.
    void init(const page::PageRuns& page, const page::StaveSystemList& staves, int level,
              std::span<const int> strokeWidths = {});
    void release();
    bool initialised() const { return m_initialised; }

    // Whites rows top..bottom-1 and columns left..right-1 of the current bits, clipped to the page.
    void fillRect(const Rect& r);
    // Blackens every staff-line segment again (rows top..bottom inclusive), clipped to the page.
    void restoreStaffLines();
    // Exchanges the filled and the untouched bits.
    void swapBits() { m_current ^= 1; }
    bool filledIsCurrent() const { return m_current == 0; }
    // Rebuilds the run images of the page from the current bits.
    page::RunBuildStatus rebuildRunImages(page::PageRuns& runs) const;

    page::PageView view() const;
    const std::vector<Rect>& lineSegments() const { return m_segments; }

private:
    void addLineSegments(const page::StaveSystemList& staves, int level, std::span<const int> strokeWidths);

    bool m_initialised = false;
    page::PageView m_layout;                     // size, stride, polarity and row order of the page
    std::vector<std::uint8_t> m_bits[2];         // 0 filled, 1 untouched
    int m_current = 0;
    std::vector<Rect> m_segments;
};

// Swaps a mask on construction and back on destruction, on every path.
class SwapGuard {
public:
    explicit SwapGuard(PageMask& mask) : m_mask(mask) { m_mask.swapBits(); }
    ~SwapGuard() { m_mask.swapBits(); }
    SwapGuard(const SwapGuard&) = delete;
    SwapGuard& operator=(const SwapGuard&) = delete;

private:
    PageMask& m_mask;
};

}  // namespace recognition::common
