// Reduction of a black-and-white page to a smaller grey picture (for display below 100 %) and
// rescaling of a black-and-white page.
#pragma once

#include "imaging/raster_image.h"

namespace imaging::ops {

// Makes `dest` a Grey8 image of width / 2 by height / 2 of the Bilevel `source`: each output
// pixel is (255 x white pixels of its 2 x 2 block) / 4, that is 0, 63, 127, 191 or 255. Two rows
// are read a byte at a time through a table of every pair of bytes, four output pixels at once.
int HalveToGrey(RasterImage& dest, const RasterImage& source);

// Makes `dest` a Grey8 image of the given size from the Bilevel `source`: HalveToGrey when the
// size is exactly half in both directions, else the area average: output pixel (i, j) covers
// source columns j W / w .. (j + 1) W / w and the rows from where the previous output row ended
// to (i + 1) H / h, and is 255 - (black count x 255) / (rows x columns). Meant for reduction: an
// output pixel that covers no source pixel is white.
int ScaleToGrey(RasterImage& dest, const RasterImage& source, int width, int height);

// ScaleToGrey into a temporary grey image, then ThresholdToBilevel at `threshold`. Empty on
// failure.
RasterImage ScaleBilevel(const RasterImage& source, int width, int height, int threshold);

}  // namespace imaging::ops
