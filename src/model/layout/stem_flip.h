// Flipping a stem the way the layout does: direction bits exchanged, byte 29 bit 3 toggled,
// the selection cleared and each note's head-side bits toggled.
#pragma once

#include "store/score_header.h"

namespace model::layout {

// 1 when the record at `stem` is a stem and was flipped, else 0.
int FlipStemRecord(store::StaffBlockRef b, int stem);

}  // namespace model::layout
