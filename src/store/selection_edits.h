// The selection kept in the score: a mark bit on each block (score part, page, system, staff)
// and the selected bit of each record.
#pragma once

#include "store/score_header.h"

namespace store {

// Bit 7 of byte 0 of a score-part, page, system or staff block: the whole block is selected.
inline constexpr std::uint8_t kBlockMarked = 0x80;

// Sets (on) or clears the marks below row 0's position at a level: 16 the whole score, 32 the
// current score part, 64 the page, 128 the system, 256 the staff; every record of the staves
// reached gets its selected bit set or cleared. Row 0 is put back on its score part, page,
// system and staff; the result is that last select's (0 when the level is deeper than row 0's).
int MarkSelection(ScoreContext& ctx, int level, bool on);

}  // namespace store
