// The three horizontal bands in which a stave is searched: the band above the stave, the stave
// itself with a margin and the band below, over the whole stave or over one measure zone (the
// stretch between two bar lines).
//
// With L and R the five line y at the zone's left and right x, h = ((L5 - L1) + (R5 - R1)) / 2,
// hh = h / 2 and mid the mean of L1, R1, L5, R5:
//   stave band  min(L1, R1) - hh .. max(L5, R5) + hh, kept below a quarter of the gap to the
//               stave above; its top is pulled up by the gap to the stave below
//   band above  mid - hh - 2h .. mid - hh, no higher than the previous stave's bottom + h / 4
//   band below  mid + hh .. mid + hh + 2h, no lower than the next stave's top - h / 4
#pragma once

#include <span>
#include <string>

#include "platform/geometry.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::common {

using platform::Rect;

struct ZoneBands {
    int signatureEndX = 0;  // right edge of the opening signatures: zones start no further left
    Rect above;
    Rect stave;
    Rect below;
};

// The previous, current and next stave of a walk over the page (null at the page's ends).
struct StaveContext {
    const page::StaveGeometry* previous = nullptr;
    const page::StaveGeometry* current = nullptr;
    const page::StaveGeometry* next = nullptr;
};

// The bands over the whole stave.
void computeStaveBand(const StaveContext& staves, int pageHeight, ZoneBands& bands);

// The bands of zone `zone` of a stave whose bar lines are `bars` (record k at bars[k - 1], k =
// 1..N) and whose zones start at `openingIndex`; u is the PixelUnit. False when the zone is to be
// skipped: its left bar line lies within a line spacing of the stave's right end.
bool computeZoneBands(int zone, const StaveContext& staves, int pageHeight, int u, std::span<const Rect> bars,
                      int openingIndex, ZoneBands& bands);

std::string dump(const ZoneBands& bands);

}  // namespace recognition::common
