// The score window's structure commands: remove the current part, insert a system above or below
// the current one, remove it, insert a staff above or below the current one and remove it. Each
// is one edit bracket (one undo step) followed by the repairs the new structure needs: start
// signatures of new staves, bar lines, measure numbers, the first system's indent, grouping and
// the linked MIDI.
#pragma once

#include <cstdint>

namespace framework {
class CommandMap;
struct CommandUpdate;
}  // namespace framework
namespace model {
class ScoreModel;
}
namespace store {
struct ScoreContext;
}

namespace document {

class CEMFDoc;

inline constexpr int kCmdSystemInsertAbove = 32827;
inline constexpr int kCmdSystemInsertBelow = 32830;
inline constexpr int kCmdPartRemove = 32831;
inline constexpr int kCmdSystemRemove = 32833;
inline constexpr int kCmdStaffInsertAbove = 32917;
inline constexpr int kCmdStaffInsertBelow = 32919;
inline constexpr int kCmdStaffRemove = 32921;

// Kinds of the signature mask.
inline constexpr int kSignClef = 1;
inline constexpr int kSignKey = 2;
inline constexpr int kSignTime = 4;
inline constexpr int kSignBarLine = 8;
inline constexpr int kSignAllButBarLines = ~kSignBarLine;

// The commands answer true when the score changed.
bool RemoveCurrentPart(CEMFDoc& doc);
bool InsertSystem(CEMFDoc& doc, bool below);
bool RemoveCurrentSystem(CEMFDoc& doc);
bool InsertStaff(CEMFDoc& doc, bool below);
bool RemoveCurrentStaff(CEMFDoc& doc);

// The enabling rules, on the editing position (its first system and staff when it stands higher).
void UpdateStructureCommand(CEMFDoc& doc, framework::CommandUpdate& u);

// Copies the source staff's opening clef, key and time signature (the kinds of `mask`) to the
// start of the destination staff, after its opening bar line. With keepClefCode 0 a copied clef
// becomes the default treble clef. Both rows stand on their staves; the number of bytes copied.
int CopyStartSignatures(model::ScoreModel& m, int destinationRow, int sourceRow, int keepClefCode, int mask);
// A clef of the code at the start of row 0's staff: one line spacing in, on the top line. 1 when
// inserted.
int InsertDefaultClef(model::ScoreModel& m, int clefCode);

// Copies the key signature and the time signature that open the source staff (after its 'sbeg',
// bar line and clef) to the start of the destination staff, after its own opening bar line and
// clef. Both rows stand on their staves; the number of bytes copied (0 when the source opens
// with neither).
int CopyKeyTimeGroup(store::ScoreContext& source, int sourceRow, store::ScoreContext& destination, int destinationRow);
// After a score part was inserted next to another, row 0 standing in the new one: every system of
// it gets the start clefs of `systemType`, and its first staff the key and time signatures that
// open the neighbouring part (`direction` +1 the part after it, -1 the part before it). Row 0 ends
// on the new part's first staff. 1, or 0 when there is no such neighbour.
int CopyNeighbourPartSignatures(model::ScoreModel& m, int systemType, int direction);

void InstallStructureCommands(CEMFDoc& doc, framework::CommandMap& commands);

}  // namespace document
