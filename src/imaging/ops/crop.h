// Cutting a rectangle out of a page and pasting one black-and-white image into another.
#pragma once

#include "imaging/raster_image.h"

namespace imaging::ops {

// A new image holding the rectangle (x, y, width, height) of a Bilevel or Grey8 image, with the
// source's resolution and its origin moved by (-x, -y). A rectangle reaching past the right or
// bottom edge is cut at the edge. Empty for another type, a corner outside the image or a size
// that is not positive.
RasterImage CropImage(const RasterImage& image, int x, int y, int width, int height);

// Copies every pixel (j, i) of the Bilevel `source` to (x + j, y + i) of the Bilevel `dest`;
// pixels that would land outside `dest` are left out. kImageNoMemory (-1) when either image is not
// Bilevel.
int PasteBilevel(RasterImage& dest, const RasterImage& source, int x, int y);

}  // namespace imaging::ops
