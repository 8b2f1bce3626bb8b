// Edit > Cut, Copy, Paste, Paste Replace and Delete of the score window when no text is being
// typed: they act on the selected records, systems or score part through the score clipboard.
#pragma once

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

enum : int { kCmdBlockDelete = 57632, kCmdBlockCopy = 57634, kCmdBlockCut = 57635, kCmdBlockPaste = 57637,
             kCmdBlockPasteReplace = 57639 };

void InstallBlockCommands(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
