// The score document's side of the score clipboard: pasting "EMFD" data at the selection or the
// cursor, deleting and cutting the selection. Records are pasted and deleted in place as one
// recorded undo step; systems are pasted and deleted inside the edit bracket, one version step.
#pragma once

#include <optional>

#include "platform/geometry.h"

class QClipboard;

namespace document {

class CEMFDoc;

// Kinds answered: 5 a score part, 3 systems, 1 records, 0 nothing.
inline constexpr int kBlocksNone = 0;
inline constexpr int kBlocksRecords = 1;
inline constexpr int kBlocksSystems = 3;
inline constexpr int kBlocksScorePart = 5;

// The selection deleted: a marked score part (through Remove Part, never the last one), marked
// systems (never the last system of a score part: string 45), or the selected records of the
// marked staves of the first system that holds any.
int DeleteSelectedBlocks(CEMFDoc& doc);
// Copy, then delete; 0 when nothing was selected.
int CutBlocks(CEMFDoc& doc, QClipboard* clipboard = nullptr);
// Copy of the selection: the number of bytes placed on the clipboard.
int CopyBlocks(CEMFDoc& doc, QClipboard* clipboard = nullptr);
// Pastes the clipboard's score data at the point (page coordinates) or, without one, at row 0's
// position. Replace overwrites as many systems as the data holds (only once the paste has
// succeeded) or clears the records' area first. Data that fails validation pastes nothing and
// the user is told; systems whose staves differ from the target part's give string 24697.
int PasteBlocks(CEMFDoc& doc, bool replace, std::optional<platform::Point> point = std::nullopt,
                const QClipboard* clipboard = nullptr);

}  // namespace document
