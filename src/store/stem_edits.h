// The Change, Delete and Properties tools on the stem or note under the pointer: deleting a note
// head or a whole chord or rest, changing a stem's duration, dots, direction and beaming or
// flipping it, articulation marks, note accidentals, and Delete Any, which deletes whatever lies
// under the pointer inside its own undo step.
//
// Everything works on row 0's staff at a page point. Failures answer -1 (0 where said) and
// change nothing.
#pragma once

#include "platform/geometry.h"
#include "store/score_header.h"

namespace store {

// Mark kinds of the stem-mark operations.
enum StemMarkKind : int {
    kMarkTenuto = 1,
    kMarkStaccato = 2,
    kMarkAccent = 3,
    kMarkSoftAccent = 4,
    kMarkMordent = 5,
    kMarkInvertedMordent = 6,
    kMarkTremolo = 7,
    kMarkDots = 8,
    kMarkFermata = 9,
    kMarkTurn = 10,
    kMarkDownBow = 11,
    kMarkUpBow = 12,
};

// The stem under the point of the kind asked for (withNotes, grace). A duration with bit 7
// deletes the system's multi-measure rests instead. The column's offset while it remains, 0
// when it went, for a beamed stem the column of another stem of its group.
int DeleteStemAtPoint(ScoreContext& ctx, platform::Point pagePoint, int duration, int dots, int flags, int withNotes,
                      int beamValue, int grace, int wholeStaff);
// The note head under the point, or the whole stem when it holds fewer than two notes.
int DeleteNoteAtPoint(ScoreContext& ctx, platform::Point pagePoint);
// How far deleting the stem under the point reaches (tie_reach.h): the reach of its notes' ties,
// else kReachSelection when an arpeggio of its column spans staves, else kReachNone (also when no
// stem is there). Row 0 is left on the stem.
int UndoLevelForStemDeletion(ScoreContext& ctx, platform::Point pagePoint);

// What ChangeStemAtPoint is told of the mouse buttons.
struct StemChangeButtons {
    bool flip = false;  // the right button is held: flip the stem instead of changing it
    bool left = false;  // the left button is held: a beam value opening a group joins the one before
};
// Changes (or flips) the stem under the point: the column, or (far stem's column << 16) |
// changed column when the change reaches along a beam group.
int ChangeStemAtPoint(ScoreContext& ctx, platform::Point pagePoint, int duration, int dots, int stemFlags,
                      int withNotes, int beamValue, int grace, StemChangeButtons buttons);

// Deletes the stem or symbol under the point inside an undo step of the level its reach needs.
int DeleteAnyAtPoint(ScoreContext& ctx, platform::Point pagePoint);

int SetStemMarkAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int value);
int SetOnlyStemMarkAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int value);
int ClearStemMarkAt(ScoreContext& ctx, platform::Point pagePoint, int kind, int value);

// Attribute 1: the accidental (byte 12); 2: byte 11 of the note under the point. 1, or 0.
int SetNoteAttributeAt(ScoreContext& ctx, platform::Point pagePoint, int attribute, int value);
int ClearNoteAttributeAt(ScoreContext& ctx, platform::Point pagePoint, int attribute);

}  // namespace store
