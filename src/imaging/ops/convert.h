// Pixel conversions in place or into a new image: inversion, colour to grey, palette to grey.
#pragma once

#include "imaging/raster_image.h"

namespace imaging::ops {

// Bilevel: every byte of every row, padding included, is complemented; Grey8: every value v
// becomes 255 - v. Any other type: level-1 message and kImageUnsupported, nothing changed.
int Invert(RasterImage& image);

// Makes `dest` a Grey8 image of the Rgb24 `source`: (blue + green + red) / 3, truncated.
// kImageUnsupported for another source type.
int RgbToGrey(RasterImage& dest, const RasterImage& source);

// The Grey8 image of an Rgb24 image, which is consumed whatever the outcome; empty on failure.
RasterImage NewGreyFromRgb(RasterImage&& rgb);

// Replaces the pixel values of a 4- or 8-bit image by the grey level (luminance, rounded) of
// their colour in `table` (4 bytes per entry: blue, green, red, 0), so that a palette image of
// any colours becomes the grey image it shows. The image keeps its own grey table. Values
// without an entry in `table` become white. Other bit counts are left unchanged.
void MapThroughLuminance(RasterImage& image, std::span<const std::uint8_t> table);

// Luminance of a colour, 0 .. 255.
inline int Luminance(int red, int green, int blue) { return (299 * red + 587 * green + 114 * blue + 500) / 1000; }

}  // namespace imaging::ops
