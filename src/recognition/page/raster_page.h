// The page view of a 1-bit image of the image library, without copying its bits.
#pragma once

#include <optional>

#include "imaging/raster_image.h"
#include "recognition/page/page_view.h"

namespace recognition::page {

// A view of a Bilevel image: its rows bottom-up in memory, its polarity read from the colour table
// (entry 0 black: a 0 bit is black), its resolution in whole dpi. Nothing for an empty image or
// another type. The view lives as long as the image is not changed or freed.
std::optional<PageView> pageViewOf(const imaging::RasterImage& image);

}  // namespace recognition::page
