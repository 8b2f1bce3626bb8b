// A quick look at a freshly scanned black-and-white page the way recognition will see it: the
// staff-line spacing (recognition works best at about 23 pixels, so a scan can advise another
// resolution) and the skew of the staves (by which the page is deskewed). Strips 16 pixels wide
// across the middle half of the page find line centres; five evenly spaced centres are a stave,
// and one stave followed from strip to strip gives the slope.
#pragma once

#include <span>
#include <utility>

#include "imaging/raster_image.h"

namespace imaging {

// Pixels across which staves found in neighbouring strips still count as the same stave.
inline constexpr int kStaveFollowPx = 16;

struct StaveEntry {
    int x = 0;
    int y = 0;
};

// Skew in degrees of the staves of a Bilevel page in display polarity (a 0 bit is black): a
// negative angle for staves that fall to the right, 0.0 when no stave chain was found. `spacing`
// receives the most frequent gap between line centres when `wantSpacing` is set, else the last
// gap of the last strip with two line centres (0 when none).
double MeasureStaffGeometry(const RasterImage& page, bool wantSpacing, int& spacing, int dpi);

// The entry whose y lies nearest to `position.y` (the first on a tie) is written into
// `position`; answers that distance. An empty span leaves `position` and answers INT_MAX.
int NearestStaveEntry(std::span<const StaveEntry> entries, StaveEntry& position);

// The page's resolution in whole dpi (x, y), rounded; (0, 0) for an empty image. Values read as
// above 7000 dpi are taken as hundredths. The image is not changed.
std::pair<int, int> NormalizeResolution(const RasterImage& image);

}  // namespace imaging
