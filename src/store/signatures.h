// The signatures of a staff: its opening group of clef, key and time signature, clef changes,
// the cancellation naturals of key signatures, and key and time signatures inserted across the
// staves of a system.
//
// Row 0 is the caller's editing position; row 3 serves the walks over the staves. Offsets are
// staff-relative stream offsets; failures answer kNone.
#pragma once

#include <cstdint>
#include <span>

#include "platform/geometry.h"
#include "store/score_header.h"

namespace store {

inline constexpr int kPercussionClef = 10;

// The byte length of the staff's opening group (the records after 'sbeg' up to the first column,
// trill, bar line beyond h/2 or other record beyond 2h) when it holds a clef, key or time
// signature, with the row positioned on the first of them; 0 when it holds none.
int SeekStaffStartSignatures(ScoreContext& ctx, int row);
// The clef byte of the staff's opening clef (within 4h of its start, before any key signature);
// 0 when there is none.
int OpeningClefCode(ScoreContext& ctx, int row);

// Re-derives the clef-change bits, the cancellation naturals and clef of every key signature,
// removes redundant key signatures and re-places key and time signatures, on row 3 brought to
// the row's staff. 1 when the record at the row's position is (still) a key signature, else -1.
int UpdateStaffSignatures(ScoreContext& ctx, int row);

// A clef at the page point's x on row 0's staff; a percussion clef is refused anywhere but as
// the staff's opening clef. The clef's offset.
int InsertClef(ScoreContext& ctx, platform::Point pagePoint, int clefCode);
// A key signature (kind 16 sharps, 1 flats) at the staff-relative x of row 0's staff; kNone when
// it could not be inserted or proved redundant and was removed again.
int InsertKeySignature(ScoreContext& ctx, int x, int kind, int count);
// The record alone, as InsertKeySignature inserts it, with the staff's signatures not updated:
// for a caller that makes several edits and updates the staff once after them. Its offset, or
// kNone.
int InsertKeySignatureRecord(ScoreContext& ctx, int x, int kind, int count);

// Key signatures across row 0's system. Kinds and counts are indexed by part-staff reference,
// widths and offsets by staff index. The offset in row 0's staff.
int InsertKeySignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint, int kind, int count);
int InsertKeySignatureAcrossStaves(ScoreContext& ctx, platform::Point pagePoint, std::span<const int> widths,
                                   std::span<const int> offsets, std::span<const int> kinds, std::span<const int> counts);
// Time signatures across row 0's system; `headerFlags` goes into each record's flags byte.
int InsertTimeSignatureAllStaves(ScoreContext& ctx, platform::Point pagePoint, int numerator, int denominator,
                                 int headerFlags);
int InsertTimeSignatureAcrossStaves(ScoreContext& ctx, platform::Point pagePoint, std::span<const int> offsets,
                                    int numerator, int denominator, int headerFlags);

// Whether the score part's settings leave the alignment of a system's signatures on (bits 0x10,
// 0x40 and 0x80 of its settings byte all clear).
bool AlignsSignatures(ScoreContext& ctx, int row);

}  // namespace store
