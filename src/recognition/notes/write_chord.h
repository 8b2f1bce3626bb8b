// Writing a recognised chord into the score: a column, a 'stem' record with the duration, dots,
// direction, beam levels, marks and box of the chord, and one 'not~' per head, through the store's
// note entry at a point. The beam list writes beamed chords; the localizer's emission writes every
// other chord of a stave; the stemless-chord driver writes whole notes.
#pragma once

#include "recognition/notes/stem_record.h"
#include "store/score_header.h"

namespace recognition::notes {

class BeamRecord;

// Where a chord meets its beam, for writeChord. Unbeamed chords pass kNoBeam.
struct ChordBeam {
    const BeamRecord* beam = nullptr;  // null: unbeamed
    int beamValue = -1;                // link id written into the 'beam' record (the list index)
    int beamSide = 0;                  // the stem end (0 top, 1 bottom) most of the beam's stems carry it at
    int stemSide = 0;                  // the stem end of this chord that carries the beam
    bool joinGroup = false;            // join the group of the beamed column to the right
};
inline constexpr ChordBeam kNoBeam{};

// Writes `stem` into the current staff of cursor row `row` (the store's note entry works on row 0,
// so row is 0 in practice). `m` are the measures of the stave whose lines place the chord;
// `staveMark` is 0 for a chord of that stave, +1 when it belongs to the stave below, -1 above.
// Nothing happens without a current staff or without heads. Otherwise the chord is marked
// written, also when the store refused its first note (the chord is then left out); a refused
// further head only loses that head. Returns the number of notes written.
int writeChord(StemRecord& stem, store::ScoreContext& ctx, int row, const StaveMetrics& m, int staveMark = 0,
               const ChordBeam& beam = kNoBeam);

// Makes the beam records of the current staff of cursor row `row` that carry `link` ("beam" or
// "bea~") one group per measure: a "beam" after the group's first stem, a "bea~" with the group's
// count and index after each further one. The store joins a new beamed stem only to a partner of
// its own stem direction and voice, so a kneed beam, or a beam over a second voice of the same
// staff, was left as one-stem "beam" records sharing the link. A group the store cut at a bar line
// keeps a group on each side, its stems marked as crossing. Returns the records changed.
int writeBeamGroup(store::ScoreContext& ctx, int row, int link);

// The score duration code of a chord: 2 stemless (whole), 3 hollow with a stem (half) unless
// `beamed` with strokes at its beamed end, else 4 plus the strokes at the beamed end `stemSide`
// (beams), or plus its flags when that end has none.
int chordDurationCode(const StemRecord& stem, int stemSide, bool beamed = false);

// The mark flags of a chord as the bits of 'stem' bytes 21 (articulations) and 25 (fermata, bowing).
struct StemMarkBytes {
    std::uint8_t articulations = 0;
    std::uint8_t fermataBowing = 0;
};
StemMarkBytes stemMarkBytes(unsigned markFlags);

// The page y of a staff step (128 bottom line, 136 top line) between the staff's top and bottom y.
int staffStepToY(int step, int staffTop, int staffBottom);

}  // namespace recognition::notes
