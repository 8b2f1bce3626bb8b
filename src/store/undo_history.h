// The undo history of a score: one ring of 150 steps that undo walks back and redo forward.
//
// Steps of three techniques share the ring, chosen per edit by the engine's edit bracket:
//   16   context step: the score became a new version (score_versions.h); the old version's
//        records wait in its slot's snapshot file
//   32   snapshot step: the records of the whole score before or after an edit, in a file
//   64   cursor step: cursor rows 0 to 2 at the start of a staff or system edit
//   128  system marker, opening and closing the staff snapshots of one system
//   256  the same for two systems (the current and the following one)
//   512  staff snapshot: an in-memory copy of one staff block with cursor row 0
// An edit leaves, oldest first: 32 32 (whole score); 512 64 512 (one staff); 128-group 64
// 128-group (one system); the same with 256 groups (two systems); 16 (structure); 32 16 32
// (structure with records changed around it).
//
// The data of the steps lives in rings of the header: context slots (8), temporary files (16),
// cursor states (64) and staff snapshots (128). In every ring the entry at the oldest index is
// a boundary: the valid entries are those after it up to the newest. A full ring drops the
// oldest steps, with their data, before it takes a new one.
//
// Recording needs the enabled flag (set by PushUndoSnapshot) and, for staff and system steps,
// the recording flag (set by the bracket around its calls). A recording that fails records
// nothing: what it had appended is taken back.
//
// Undo and redo restore the score's bytes exactly. Each checks everything it needs (files read
// and matching the version, snapshots present and their staves found) before it changes
// anything, so a refused or failed step leaves the score and the rings as they were. (An edit
// left open, a cursor step without its after-edit records, is undone in two such parts.)
#pragma once

#include "store/score_header.h"

namespace store {

inline constexpr int kStepContext = 16;
inline constexpr int kStepSnapshot = 32;
inline constexpr int kStepCursor = 64;
inline constexpr int kStepSystem = 128;
inline constexpr int kStepTwoSystems = 256;
inline constexpr int kStepStaff = 512;

// The base state of a new, opened or imported score: two record files of the current version,
// a copy of its first staff and cursor row 0; sets the recording and enabled flags. Row 0 ends
// on the first staff. 0 when a file cannot be written or the staff copy cannot be allocated.
int PushUndoSnapshot(ScoreHeader* header);
void EnableUndoHistory(ScoreHeader* header, int flag);
int SetUndoRecording(ScoreHeader* header, int flag);  // answers the flag
int CanUndo(const ScoreHeader* header);
int CanRedo(const ScoreHeader* header);

// A snapshot step of the current version's records (before or after a whole-score edit).
// 0 when redo steps cannot be dropped, redo files wait, or the file cannot be written.
int RecordSnapshotUndoStep(ScoreHeader* header);
// A staff snapshot step of the block with cursor row 0.
int RecordStaffSnapshotStep(ScoreHeader* header, BlockHandle staff);
// RecordStaffSnapshotStep of row 0's staff when recording and row 0 is at staff level.
int RecordCurrentStaffStep(ScoreHeader* header);
// A group of row 0's system: a marker (128 or 256), a staff snapshot of every staff, a marker.
// Row 0 stays where it was. 1; 0 when not recording or row 0 is above staff level; -1 when a
// staff cannot be selected.
int RecordSystemGroup(ScoreHeader* header, int marker);
// The group of row 0's system (128), or of it and the following system (256).
int RecordSystemStep(ScoreHeader* header, int level);
// The before-edit records of a staff (512) or system (128, 256) edit and its cursor step.
int RecordEditStart(ScoreHeader* header, int level);
// Takes back the records of an edit that was begun but not finished: 1 when it did.
int DiscardOpenStep(ScoreHeader* header);

// Undoes the step at the current index. Answers the kind undone (0 when nothing was undone)
// and the current version in `current` (a context step changes it).
int UndoStep(ScoreHeader* header, ScoreContext** current);
// Redoes the next step; answers the kind now current, or 0.
int RedoStep(ScoreHeader* header, ScoreContext** current);

// Drops every redo step with its data: 1 when none is left.
int DiscardRedoSteps(ScoreHeader* header);
// Drops the oldest step with its data (only without redo steps): a snapshot step goes with its
// pair, a context step releases the oldest version. 1 or 0.
int DropOldestUndoStep(ScoreHeader* header);
// Drops the newest step with its data (a snapshot pair at once, with a context step between).
int DropNewestStep(ScoreHeader* header);
// Appends a step of a kind, dropping the oldest step first when the ring is full. 1 or 0.
int AppendUndoStep(ScoreHeader* header, int kind);

}  // namespace store
