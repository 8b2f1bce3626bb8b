// The Playback menu's four options (Lock to Time Signature, grace notes on or before the beat,
// swing, trill direction): process-wide, kept in the document settings, and each change makes
// the MIDI of the view's score again.
#pragma once

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

enum : int {
    kCmdSwing = 32794,
    kCmdTrillsUp = 32791, kCmdTrillsDown = 32792,
    kCmdLockToTimeSignature = 32954,
    kCmdGraceOnTheBeat = 32955, kCmdGraceBeforeTheBeat = 32956,
};

void InstallPlaybackOptionCommands(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
