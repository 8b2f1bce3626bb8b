// Fills a beam between two stems into the page mask: a quadrilateral with two vertical sides,
// x = x0 from top0 to bottom0 and x = x1 from top1 to bottom1, whose upper and lower edges are
// straight lines between them. Rows are filled one by one as one-row rectangles, which the mask
// clips to the page.
#pragma once

#include "recognition/common/page_mask.h"

namespace recognition::notes {

// Page pixels, x0 < x1; rows min(top0, top1) .. max(bottom0, bottom1) - 1 are visited.
void fillQuad(common::PageMask& mask, int x0, int top0, int bottom0, int x1, int top1, int bottom1);

// The span [start, end) of row y inside the quadrilateral, relative to x0 (the row fill's
// arithmetic, exposed for tests).
void quadRowSpan(int y, int top0, int bottom0, int top1, int bottom1, int width, int& start, int& end);

}  // namespace recognition::notes
