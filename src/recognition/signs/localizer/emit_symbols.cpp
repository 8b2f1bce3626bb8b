/*
 * Moves the localizer's stems into the score in two passes, beam groups first and then a walk over
 * the stave slots for the stems still unwritten, and counts each pass separately.
 */
#include "recognition/signs/localizer/emit_symbols.h"

#include "recognition/common/loc_exc.h"
#include "recognition/common/select_page_staff.h"
#include "recognition/common/skipped_items.h"
#include "recognition/notes/write_chord.h"

namespace recognition::signs {

int writeStaveChords(PageLocalizer& l, store::ScoreContext& ctx, int row) {
    int written = 0;
    // The first slot without a record ends the walk, so a stave behind a gap is not reached.
    for (int i = 0; i < kMaxStaveSlots && l.staveAt(i); ++i) {
        if (!common::selectPageStaff(ctx, row, i)) continue;
        StaveParams& stave = *l.staveAt(i);
        for (int k = 0; k < stave.stemCount(); ++k) {
            try {
                notes::StemRecord& stem = stave.getStem(k);
                if (stem.written || !stem.valid) continue;
                // A result of zero or less leaves the count alone and, unlike an exception, is not
                // recorded as skipped.
                if (notes::writeChord(stem, ctx, row, stave.metrics) > 0) ++written;
            } catch (const common::CLocExc& e) {
                common::countSkipped("emit_symbols:writeStaveChords", e);
            }
        }
    }
    return written;
}

EmitCounts emitRecognisedSymbols(PageLocalizer& l, store::ScoreContext& ctx, int row) {
    EmitCounts counts;
    // Must precede the stave walk, which does not check for beams and would take a beamed stem
    // still unwritten as a single chord.
    counts.beamedChords = l.beams.emit(ctx, row);
    counts.chords = writeStaveChords(l, ctx, row);
    return counts;
}

}  // namespace recognition::signs
