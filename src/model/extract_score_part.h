// A new score part made from chosen part staves (and voices) of another score's score part:
// pages and systems copied, the other part staves left out, staves of the first system given
// their part staff's first clef and key, then key and time signatures unified and empty measures
// filled with rests.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "store/score_header.h"

namespace model {

inline constexpr int kMaxPartStaves = 36;
// Per part staff of the source: a non-zero flag deletes that voice (0..3).
using ExtractVoiceMask = std::array<std::uint32_t, 4>;
// Per part staff of the new score part: the source part staff it came from, -1 none.
using PartStaffMap = std::array<std::int16_t, kMaxPartStaves>;

// Bit 7 of a staff block's first byte: the staff was copied from the source.
inline constexpr std::uint8_t kCopiedStaffMark = 0x80;

// Copies the score part that row 3 of `source` stands on into `target`. `chosen` is indexed by
// the source's part-staff reference (non-zero keeps it), `voiceMasks` likewise (missing entries
// delete nothing). Without `replace` the score part is added after the target's last one; with
// it the target takes the source's tables (as the score versions copy them: its own tempo block,
// rows reset) and holds the copy as its only score part. The source is not changed; its row 3 is
// put back. 1 done, 0 nothing chosen, -1 when row 3 is above score-part level, the target has
// score parts in replace mode, or a block could not be made (what was copied stays).
int ExtractScorePart(store::ScoreHeader* targetHeader, store::ScoreContext& target, store::ScoreContext& source,
                     std::span<const std::uint32_t> chosen, std::span<const ExtractVoiceMask> voiceMasks,
                     PartStaffMap& map, bool replace);

// For each staff of row 0's system in `ctx` that is not marked as copied: the clef code and key
// signature that its part staff (through `map`) first has in the score part `sourceRow` of
// `source` stands on, inserted at the staff's start. The source row is put back. The number of
// clefs and key signatures inserted.
int InsertInitialSignatures(store::ScoreContext& ctx, store::ScoreContext& source, int sourceRow,
                            const PartStaffMap& map);

}  // namespace model
