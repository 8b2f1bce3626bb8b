/*
 * Works from the rectangles stored in the stem record alone and changes nothing but the mask; each
 * head box is stretched, then cut back at nearby stave lines, before it is filled.
 */
#include "recognition/notes/mask_chord.h"

#include <algorithm>

namespace recognition::notes {

int maskRecognisedParts(const StemRecord& stem, common::PageMask& mask, MaskMode mode, const StaveMetrics& m) {
    const int s = m.spacing();
    if (mode == MaskMode::LaterRefined) {
        for (int k = 0; k < stem.headCount; ++k) {
            const NoteHeadRecord& h = stem.heads[std::size_t(k)];
            if (h.refinedKind != -1 && h.refinePass != 0) mask.fillRect(h.refinedBox);
        }
        // Leaves before the stem, flags and plain head boxes are touched; the count includes heads
        // the test above skipped.
        return stem.headCount;
    }
    const int grow = std::max(2, stem.stemBox.width());
    mask.fillRect({stem.stemBox.left - grow, stem.stemBox.top - s / 4, stem.stemBox.right + grow, stem.stemBox.bottom + s / 4});
    if (stem.flagCount > 0) mask.fillRect(stem.flagBox);
    for (int k = 0; k < stem.headCount; ++k) {
        const NoteHeadRecord& h = stem.heads[std::size_t(k)];
        Rect box = h.box;
        // Integer quarter: a box 22 high grows by 5 at each end, one under 4 high not at all.
        const int q = box.height() / 4;
        box.top -= q;
        box.bottom += q;
        if (m.geometry) {
            // Stave lines just outside the head stay: a grown edge stops at a line within s / 4.
            const page::LinesAtX lines = page::getStaveLinesAtX(*m.geometry, (box.left + box.right) / 2);
            // With s = 20, a bottom of 105 and a line at 101, the gap 4 is under 5 and the bottom
            // becomes 101; a line at 100 changes nothing.
            for (int y : lines.y)
                if (y < box.bottom && box.bottom - y < s / 4) {
                    box.bottom = y;
                    break;
                }
            for (int y : lines.y)
                if (y > box.top && y - box.top < s / 4) {
                    box.top = y;
                    break;
                }
        }
        mask.fillRect(box);
        // Filled as stored, without the stretch or the cut at stave lines.
        if (h.refinedKind != -1) mask.fillRect(h.refinedBox);
    }
    return stem.headCount;
}

}  // namespace recognition::notes
