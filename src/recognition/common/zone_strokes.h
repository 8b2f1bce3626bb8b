// Vertical strokes of one measure zone: column runs of ink in the band above, the stave band and
// the band below, leaving out the boxes of signs already found, merged across the bands and then
// re-measured on the union of the outer bands and split where they break vertically. They are the
// candidates for stems, bar-like signs and the strokes of key and time signatures.
//
// A stroke entry is (left x, width, peak column count, centre y); after refinement the third value
// is the stroke's length. The lists follow the pass's work-list rule: at most 249 entries (indexes
// 4..999 of a 16-bit list of four-value entries), new entries form the latest batch.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/common/zone_bands.h"
#include "recognition/page/run_image.h"

namespace recognition::common {

inline constexpr int kMaxWorkListEntries = (1000 - 4) / 4;
// Refinement widens a stroke only over columns holding a run of ink this many line spacings long.
inline constexpr int kWideningRunSpaces = 1;

struct StrokeEntry {
    int left = 0;
    int width = 0;
    int value = 0;    // peak column count; the length once refined
    int centreY = 0;
    friend bool operator==(const StrokeEntry&, const StrokeEntry&) = default;
};

struct StrokeList {
    std::vector<StrokeEntry> entries;
    int batchStart = 0;  // the first entry of the latest batch
    bool full() const { return int(entries.size()) >= kMaxWorkListEntries; }
    void clear() { entries.clear(), batchStart = 0; }
};

// A box list kept in ascending left x, then ascending top.
struct BoxList {
    std::vector<Rect> boxes;
    int lastIndex = 0;  // where the latest box was put
};
// False (nothing taken) when the list is full.
bool insertBoxSorted(const Rect& box, BoxList& list);

// One entry per maximal run of columns of `rect` whose profile value (profile[x - rect.left]) is at
// least `threshold`; returns the number appended.
int collectColumnRuns(int threshold, const Rect& rect, std::span<const int> profile, StrokeList& list);
// Merges the latest batches of a, b and c by ascending left x (ties: b, c, a) into `out`; u is the
// PixelUnit.
void mergeStrokeLists(StrokeList& out, const StrokeList& a, const StrokeList& b, const StrokeList& c, int u);
// Subtracts B's column counts from A's over their shared columns; false when they do not meet.
bool subtractProfile(const Rect& a, std::span<int> profileA, const Rect& b, std::span<const int> profileB);

struct ZoneStrokeLists {
    StrokeList merged;  // list 0
    StrokeList above;   // list 1
    StrokeList stave;   // list 2
    StrokeList below;   // list 3
    BoxList boxesAbove;  // list 6: signs in the band above and the stave
    BoxList boxesBelow;  // list 7: signs in the band below
};

// The strokes of one zone into lists.merged; false when the band above is empty. u is the
// PixelUnit, v the line spacing, s the vertical stroke width.
bool findZoneStrokes(const ZoneBands& bands, ZoneStrokeLists& lists, int u, int v, int s, const page::PageRuns& runs);
void refineZoneStrokes(const ZoneBands& bands, ZoneStrokeLists& lists, int v, int s, const page::PageRuns& runs);

std::string dump(const StrokeList& list);

}  // namespace recognition::common
