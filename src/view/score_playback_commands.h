// Playback commands of a score view: Play-Pause, Stop and Rewind act on the hidden MIDI document
// of the view's score; without one they are disabled.
#pragma once

namespace framework {
class CommandMap;
}
namespace store {
struct ScoreContext;
struct ScoreHeader;
}

namespace view {

class CEMFView;

enum : int { kCmdScorePlayPause = 32869, kCmdScoreStop = 32870, kCmdScoreRewind = 22441, kCmdScoreSpacePlay = 32922 };
enum : int { kCmdScoreMidiDevices = 22433 };

// The score a view shows, as the MIDI link knows it; both null without a score.
struct ScoreKey {
    store::ScoreHeader* header = nullptr;
    store::ScoreContext* ctx = nullptr;
};
ScoreKey keyOf(CEMFView& view);

// Play-Pause of the view's score: pauses while it plays; else the view follows playback (a paired
// window's score side alone, its image pane closed until playback ends) and play starts.
void PlayPauseFromView(CEMFView& view);

// Registers the commands in the view's command map.
void InstallScorePlaybackCommands(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
