#include "recognition/measures/note_spacing.h"

#include <cmath>

namespace recognition::measures {

namespace {

// The fewest pairs of columns a page's spacing is fitted over.
constexpr int kFewestPairs = 8;

// Each pair of neighbouring columns that starts later and stands further right: (log2 of the time
// between them in quarters, the room between them in pixels).
template <typename Visit>
void pairsOf(const MeasureTimes& t, Visit&& visit) {
    constexpr double kQuarter = double(kWholeUnits) / 4;
    for (std::size_t k = 0; k + 1 < t.columns.size(); ++k) {
        const std::int64_t dt = t.columns[k + 1].start - t.columns[k].start;
        const int dx = t.columns[k + 1].x - t.columns[k].x;
        if (dt > 0 && dx > 0) visit(std::log2(double(dt) / kQuarter), double(dx));
    }
}

}  // namespace

double NoteSpacing::misfit(const MeasureTimes& t) const {
    if (!fitted) return 0;
    double sum = 0;
    pairsOf(t, [&](double time, double room) {
        const double d = room - (base + perDoubling * time);
        sum += d * d;
    });
    return sum;
}

NoteSpacing fitNoteSpacing(std::span<const MeasureTimes* const> measures) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const MeasureTimes* t : measures)
        if (t && t->timed)
            pairsOf(*t, [&](double time, double room) {
                n += 1, sx += time, sy += room, sxx += time * time, sxy += time * room;
            });
    NoteSpacing s;
    const double spread = n * sxx - sx * sx;
    if (n < kFewestPairs || spread <= 0) return s;
    s.perDoubling = (n * sxy - sx * sy) / spread;
    s.base = (sy - s.perDoubling * sx) / n;
    s.fitted = s.perDoubling > 0;
    return s;
}

}  // namespace recognition::measures
