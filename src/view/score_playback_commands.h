// Playback commands of a score view: Play-Pause, Stop and Rewind act on the hidden MIDI document
// of the view's score; without one they are disabled.
#pragma once

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

enum : int { kCmdScorePlayPause = 32869, kCmdScoreStop = 32870, kCmdScoreRewind = 22441, kCmdScoreSpacePlay = 32922 };

// Play-Pause of the view's score: pauses while it plays; else the view follows playback (a paired
// window's score side alone, its image pane closed until playback ends) and play starts.
void PlayPauseFromView(CEMFView& view);

// Registers the commands in the view's command map.
void InstallScorePlaybackCommands(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
