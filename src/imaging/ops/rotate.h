// Rotation into a new image of the rotated bounding box.
//
// Directions as displayed (row 0 at the top) for a positive angle: the quarter and half turns and
// the forward-mapping path (Bilevel with white fill) turn counter-clockwise; the resampling path
// (grey pages, or no white fill) turns clockwise. Callers that turn both kinds of page by one
// angle pass the negated angle for the resampling path. Every path records the transform with
// UpdateOrigin.
#pragma once

#include "imaging/raster_image.h"

namespace imaging::ops {

// Turns `source` by `angleDeg` degrees into `dest`. The angle is normalised once into
// (-180, 180]; exactly 90, -90 and 180 are exact turns of Bilevel and Grey8 images, 0 a copy of
// any image; other angles map every black pixel forward for a Bilevel image with `whiteFill`,
// and resample every result pixel otherwise (Bilevel or Grey8), filling the uncovered corners
// white with `whiteFill` and black without. 0, kImageUnsupported (with a level-1 message) for
// other image types, or the creation error.
int Rotate(RasterImage& dest, const RasterImage& source, double angleDeg, bool whiteFill);

// Rotate with white fill, replacing `image`. A quarter turn exchanges the x and y resolutions.
// 0, or kImageNoMemory (-1) when Rotate failed; the image is then unchanged.
int RotateImageInPlace(RasterImage& image, int angleDeg);

}  // namespace imaging::ops
