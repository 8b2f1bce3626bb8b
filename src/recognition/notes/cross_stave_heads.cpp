/*
 * Orders a chord's heads by their distance from the neighbouring stave, sets the farthest aside so
 * that the chord keeps it, and hands over those of the rest that stand on the neighbour's lines.
 * Their new step comes from the other stave's copy where boxes overlap, else from the head's
 * height.
 */
#include "recognition/notes/cross_stave_heads.h"

#include <algorithm>
#include <vector>

namespace recognition::notes {

void splitHeadsBetweenStaves(StemRecord& stem, const StemRecord& copy, const StaveMetrics& neighbour, bool towardsAbove) {
    stem.shared = false;
    if (stem.headCount < 2 || !neighbour.geometry) return;
    const int top = neighbour.topLineAt(stem.stemBox.left);
    const int bottom = top + neighbour.staveHeight;
    const int t = std::max(1, (neighbour.staveHeight + 4) / 8);
    // Heads from the one nearest the neighbour on; the head at the far end stays.
    std::vector<int> order;
    for (int k = 0; k < stem.headCount && k < kMaxHeads; ++k) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return towardsAbove ? stem.heads[std::size_t(a)].step > stem.heads[std::size_t(b)].step
                            : stem.heads[std::size_t(a)].step < stem.heads[std::size_t(b)].step;
    });
    order.pop_back();
    const int mark = towardsAbove ? -1 : 1;
    for (int k : order) {
        NoteHeadRecord& h = stem.heads[std::size_t(k)];
        const int half = h.box.height() / 2;
        const int centre = (h.box.top + h.box.bottom) / 2;
        if (centre < top - half || centre > bottom + half) continue;
        h.stave = mark;
        int best = -1, step = 0;
        for (int j = 0; j + 1 < copy.headCount; ++j) {
            const Rect o = h.box.intersected(copy.heads[std::size_t(j)].box);
            if (o.isEmpty()) continue;
            if (o.width() + o.height() > best) best = o.width() + o.height(), step = copy.heads[std::size_t(j)].step;
        }
        // The bottom line is step 128 and each half line gap above it adds one: with t = 4, bottom
        // = 132 and centre = 124, (2 + 8) / 4 = 2 gives 130.
        h.step = best >= 0 ? step : 128 + (t / 2 + bottom - centre) / t;
    }
}

}  // namespace recognition::notes
