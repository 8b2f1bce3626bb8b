// Fills the recognised parts of a chord into the page mask, so the passes after it do not see
// them again: the stem, its flags and its heads, leaving the staff lines just outside a head.
#pragma once

#include "recognition/common/page_mask.h"
#include "recognition/notes/stem_record.h"

namespace recognition::notes {

enum class MaskMode {
    ChordParts,     // stem (grown by max(2, stem width) and s / 4), flags, heads and refined heads
    LaterRefined,   // only heads refined by a later refinement pass
};

// Returns the number of heads visited (0 for a chord without heads).
int maskRecognisedParts(const StemRecord& stem, common::PageMask& mask, MaskMode mode, const StaveMetrics& m);

}  // namespace recognition::notes
