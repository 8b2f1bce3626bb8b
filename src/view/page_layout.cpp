/*
 * Computes page rectangles for the view and finds the page at a scroll position. layoutPages adds
 * up sizes and gaps in score units and scales them to pixels last, while the extent stays in score
 * units. LocatePageAtPoint then searches those pixel rectangles, so its coordinate must be in
 * layout pixels too.
 */
#include "view/page_layout.h"

#include <algorithm>

namespace view {

// Answers an index into `pages`, not a page number: in page mode the list holds one entry, so the
// index is 0 whichever page is shown.
int ViewLayout::LocatePageAtPoint(int coordinate) const {
    if (pages.empty()) return -1;
    if (mode == kPageMode) return 0;
    for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
        const platform::Rect& next = pages[i + 1].rect;
        const int nextStart = mode == kVertical ? next.top : next.left;
        // The gap before the next page's start belongs to this page.
        if (coordinate < nextStart - 0) return int(i);
    }
    return int(pages.size()) - 1;
}

ViewLayout layoutPages(const std::vector<PageSize>& pages, int mode, int current, const platform::ZoomRatio& zoom,
                       platform::Point client) {
    ViewLayout out;
    out.mode = mode;
    if (pages.empty()) return out;
    const platform::Point clientUnits = zoom.UnscalePoint(client.x, client.y);
    if (mode == kPageMode) {
        const int index = std::clamp(current, 1, int(pages.size())) - 1;
        const PageSize& p = pages[index];
        out.extent = {std::max(p.width, clientUnits.x), std::max(p.height, clientUnits.y)};
        out.pages.push_back({index + 1, {0, 0, zoom.Scale(p.width), zoom.Scale(p.height)}});
        return out;
    }
    const bool vertical = mode == kVertical;
    int along = 0, across = 0;
    for (const PageSize& p : pages) {
        along += (vertical ? p.height : p.width) + kPageGap;
        across = std::max(across, vertical ? p.width : p.height);
    }
    across += kPageFrame;
    out.extent = vertical ? platform::Point{across, along} : platform::Point{along, across};
    out.extent = {std::max(out.extent.x, clientUnits.x), std::max(out.extent.y, clientUnits.y)};
    const int layoutAcross = zoom.Scale(vertical ? out.extent.x : out.extent.y);
    // The first page starts half a gap in; each page after it one page and one gap further.
    int start = 0;
    int sum = kPageGap / 2;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageSize& p = pages[i];
        // Scaling the running sum, not adding up scaled heights, keeps rounding errors from
        // growing page by page. At half size, two vertical pages 3000 high have sums 100 and 3300
        // and start at pixels 50 and 1650; coordinate 1600 still belongs to the first.
        start = zoom.Scale(sum);
        const int w = zoom.Scale(p.width), h = zoom.Scale(p.height);
        const int centring = std::max(0, (layoutAcross - (vertical ? w : h)) / 2 - kPageFrame);
        platform::Rect r = vertical ? platform::Rect{centring, start, centring + w, start + h}
                                    : platform::Rect{start, centring, start + w, centring + h};
        out.pages.push_back({int(i) + 1, r});
        sum += (vertical ? p.height : p.width) + kPageGap;
    }
    return out;
}

}  // namespace view
