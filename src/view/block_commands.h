// Edit > Cut, Copy, Paste, Paste Replace, Delete and Select All of the score window when no text
// is being typed: they act on the selected records, systems or score part through the score
// clipboard. Paste without a selection switches the view into a paste mode in which the next
// click places the clipboard's content.
#pragma once

#include "platform/geometry.h"

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

enum : int { kCmdBlockDelete = 57632, kCmdBlockCopy = 57634, kCmdBlockCut = 57635, kCmdBlockPaste = 57637,
             kCmdBlockPasteReplace = 57639, kCmdSelectAll = 57642 };

void InstallBlockCommands(CEMFView& view, framework::CommandMap& commands);

// A press in paste mode: the clipboard's content pasted at the page point (score units of the
// page row 0 is on), then the mode in force before the paste mode comes back. False, with
// nothing done, outside paste mode.
bool PasteAtClick(CEMFView& view, platform::Point pagePoint);

}  // namespace view
