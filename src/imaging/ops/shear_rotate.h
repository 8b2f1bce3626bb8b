// In-place rotation by three shears, used to deskew a page: the image keeps its size, pixels
// shifted beyond it are lost, and the uncovered corners are filled (1 bits below 8 bits per
// pixel, 0 bytes from 8 bits up). A positive angle turns the picture clockwise as displayed.
//
// With t = -tan(a / 2) and s = sin a, rows counted in memory order (0 = bottom row) and every
// shift the real amount + 0.5 truncated toward zero:
//   1. row i moves right by t (H / 2 - i) pixels;
//   2. column j moves up (towards higher memory rows) by s (W / 2 - j) rows;
//   3. row i moves right by t (H / 2 - i) pixels again.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/raster_image.h"

namespace imaging::ops {

// Turns the packed DIB `dib` (BITMAPINFOHEADER, colour table of biClrUsed entries or 2, 16 or 256
// for 1, 4 or 8 bits per pixel, rows) by `angleDeg` in place. `rows` may name the pixel rows;
// empty means the rows that follow the header and colour table. 1 when it turned the bitmap;
// 0 when `doIt` is false, or the DIB is not one it can read (nothing changed).
int RotateDibByShears(std::span<std::uint8_t> dib, double angleDeg, bool doIt, std::span<std::uint8_t> rows = {});

// RotateDibByShears on the image's own bitmap; 0 for an empty image.
int ShearRotateImage(RasterImage& image, double angleDeg, bool doIt);

}  // namespace imaging::ops
