// What the score-to-MIDI creation writes back into a measure's stems once its voices are known:
// each stem's voice becomes the lane it plays in, and its beam nibbles are made to agree with
// the beam groups of that lane. A stem whose nibbles changed is marked, and its column is laid
// out again after the staff has been read.
#pragma once

#include <cstdint>
#include <span>

#include "store/score_header.h"

namespace model {
class ScoreModel;
}

namespace conversion {

// One stem of a measure as the beam groups see it. The stems are given in column order.
struct BeamLaneStem {
    int recordOffset = 0;
    int lane = -1;
    bool grace = false;
    bool hasNotes = false;
    int code = 0;               // duration code
    std::uint8_t flags = 0;     // stem byte 18
    std::uint8_t levels = 0;    // stem byte 20: beams from the previous stem (high), to the next (low)
    std::uint8_t cut = 0;       // stem byte 31: the group goes on across the next (low) or previous (high) bar line
    // Out: the group (1-based within the measure, 0 none), the place in it (from 1) and the beams
    // of the members before and after it (0 at the group's ends).
    int group = 0;
    int index = 0;
    int previousBeams = 0;
    int nextBeams = 0;
};

// Beams of a value: one for an eighth, two for a sixteenth ...; none from a quarter up.
int BeamsOfCode(int code);

// The lanes' beam groups: per lane, over the normal stems and then over the grace stems, a stem
// beamed to its neighbour joins the running group; a stem with notes that is not beamed from its
// left ends it, a rest does not. Answers the number of groups.
int BuildLaneBeamGroups(std::span<BeamLaneStem> stems);

// Writes a stem's beam nibbles from its own beam count and those of the group members beside it
// (`inGroup` false: it stands in no group and keeps no beam), then its voice (the explicit-voice
// bit kept) through the staff's voice counts. While beams are kept across bar lines, a stem whose
// group goes on across a bar line beams on to it. A stem that lost its beams and is shorter
// than a quarter draws its own flag. True when byte 20 changed.
bool SetStemBeamAndVoice(store::StaffBlockRef block, int stemOffset, int ownBeams, int nextBeams, int previousBeams,
                         bool inGroup, int voice, bool beamsCrossBarLines);

// Makes the beam records after the stems agree with their lanes' groups, from the last stem to
// the first: a group's first stem has a "beam", each further one a "bea~" with the group's id,
// stem count and its index; a stem in no group keeps a "beam" of its own when it had a beam
// record. A group that runs across a bar line is left alone. Records of the wrong kind
// go, missing ones are inserted after their stems (each change marks the stem). True when a
// record was inserted or removed: the offsets of the staff after it moved.
bool WriteLaneBeamRecords(store::ScoreContext& ctx, int row, std::span<const BeamLaneStem> stems);

// Stems whose beams the creation changed wait, marked, for their column to be laid out again.
// The marking is switched off while recognition writes a page (it lays out its own columns).
void EnableStemMarking();
void DisableStemMarking();
bool IsStemMarkingEnabled();
void MarkStemForRelayout(store::StaffBlockRef block, int stemOffset);
int MarkedStemCount();
// Lays out again the column of every marked stem of the row's staff (through the score's engine;
// without one only the marks go) and clears the marks. The number of columns laid out.
int RelayoutMarkedStems(store::ScoreContext& ctx, int row);

// After groups cut at bar lines were joined again: lays out again, through the engine, the column
// of every stem of the row's staff whose beam arrives across a bar line. The number of columns.
int RelayoutBeamedColumns(store::ScoreContext& ctx, int row, model::ScoreModel& engine);

}  // namespace conversion
