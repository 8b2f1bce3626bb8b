// Grey to black-and-white: a fixed threshold and the automatic threshold of maximum
// between-class variance (Otsu) over the grey histogram.
#pragma once

#include "imaging/raster_image.h"

namespace imaging::ops {

// Makes `dest` a Bilevel image of the Grey8 `source`'s size and resolution: every source value
// below `threshold` (0 .. 255) becomes a 1 (black) bit, every other a 0 bit. Answers CreateImage's
// error, or kImageUnsupported when the source is not 8 bits per pixel.
int ThresholdToBilevel(RasterImage& dest, const RasterImage& source, int threshold);

// In place: a Bilevel image stays as it is (0); a Grey8 image is replaced by its threshold image
// (0, or the creation error); any other type, or an empty record, kImageNoMemory (-1).
int MakeBilevel(RasterImage& image, int threshold);

// The threshold to use for a Grey8 image, 20 .. 254: the first t of maximum correlation between
// each value and its class mean (v <= t against v > t), which orders the thresholds as the
// between-class variance does, plus 20.
int OtsuThreshold(const RasterImage& image);

}  // namespace imaging::ops
