// Where the pages of a score lie in the view: one page at a time, or in true scrolling all pages
// of all score parts one below the other (vertical) or side by side (horizontal), with a gap
// between them. Positions are in device pixels at the view's zoom.
#pragma once

#include <vector>

#include "platform/geometry.h"
#include "platform/zoom_ratio.h"

namespace view {

enum TrueScrolling { kPageMode = 0, kVertical = 1, kHorizontal = 2 };

inline constexpr int kPageGap = 200;  // score units between pages
inline constexpr int kPageFrame = 3;  // pixels kept around a page across the scrolling axis

struct PageSize {
    int width = 0, height = 0;  // score units
};

struct PlacedPage {
    int number = 0;        // 1-based over all score parts
    platform::Rect rect;   // device pixels in the layout
};

struct ViewLayout {
    int mode = kPageMode;
    platform::Point extent;              // score units, at least the client's size unscaled
    std::vector<PlacedPage> pages;       // in page order

    // The page whose step (its extent and the gap after it) holds the coordinate along the
    // scrolling axis; the last page below the end; -1 without pages. A point in the gap belongs
    // to the page above (or left).
    int LocatePageAtPoint(int coordinate) const;
};

// `current` is the page shown in page mode (1-based). `client` is the client size in pixels.
ViewLayout layoutPages(const std::vector<PageSize>& pages, int mode, int current, const platform::ZoomRatio& zoom,
                       platform::Point client);

}  // namespace view
