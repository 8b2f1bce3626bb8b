// The box of a dynamic or pedal candidate grown to the ink around it: the scanner's box may hold
// only part of a mark. Boxes are half-open page rectangles.
#pragma once

#include "platform/geometry.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::signs {

using platform::Rect;

// Grows `g` on stave `stave` to the connected ink, no further than four line spacings either way.
// False (g then as far as it got) when the box lies too far above the first or below the last
// stave, reaches past four spacings, straddles the stave's bottom line or ends lower than one
// spacing.
bool growMarkBox(Rect& g, int stave, const page::StaveSystemList& staves, const page::PageRuns& runs);

}  // namespace recognition::signs
