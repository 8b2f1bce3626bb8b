// The score view's display and mode commands: options of the score-view settings (active staff,
// part names, page and measure numbers, rehearsal marks, colour mode, record rectangles, hidden
// symbols), the Select, Hand and Properties modes, the current voice, the graphical-controller
// display and heights, and the background colours. The options are program-wide and persist.
#pragma once

#include <cstdint>

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

enum : int {
    kCmdShowActiveStaff = 32918,
    kCmdPartNamesFirst = 32940, kCmdPartNamesLast = 32943,
    kCmdPageNumbersFirst = 33179, kCmdPageNumbersLast = 33184,
    kCmdRehearsalNumbers = 338, kCmdRehearsalLetters = 339,
    kCmdMeasureNumbersNone = 32858, kCmdMeasureNumbersEveryMeasure = 32859, kCmdMeasureNumbersEveryStaff = 32860,
    kCmdColourModeFirst = 115, kCmdColourModeLast = 117,
    kCmdVoiceVisibility = 33189, kCmdVoiceColour = 32839,
    kCmdVoiceFirst = 300, kCmdVoiceLast = 304,
    kCmdHiddenSymbols = 33159,
    kCmdRecordRectangles = 32902,
    kCmdHintBox = 337,
    kCmdSelectMode = 32855, kCmdHandMode = 33207, kCmdPropertiesMode = 33186,
    kCmdControllerDisplayFirst = 32980, kCmdControllerDisplayLast = 32983,
    kCmdControllerHigher = 32968, kCmdControllerLower = 32969,
    kCmdControllerVelocity = 32988, kCmdControllerTempo = 32989,
    kCmdBackgroundImagePane = 32931, kCmdBackgroundScorePane = 32932,
    kCmdUpdateControllersInBackground = 32990,
    kCmdImageInformation = 32815,
    kCmdCrossMeasureBeams = 63002,
};

// Offsets and bits of the score-view settings these commands change.
namespace view_settings {
inline constexpr std::uint16_t kShowActiveStaff = 0x40;
inline constexpr std::uint16_t kPartNameBits = 0x0C;
inline constexpr std::uint16_t kColourModeBits = 0x03;
inline constexpr std::uint16_t kRecordRectangles = 0x2000;
inline constexpr std::uint16_t kKeepBeamsAcrossBarlines = 0x80;  // "Do Not Break"
inline constexpr int kMeasureNumbers = 2;      // byte
inline constexpr int kImagePaneBackground = 4;
inline constexpr int kScorePaneBackground = 8;
inline constexpr int kImageInk = 12;             // ink of one-bit page images
inline constexpr int kSymbolColour = 16;         // default colour of the score's symbols
inline constexpr int kControllerBackground = 40;
inline constexpr int kControllerDisplay = 104;  // low nibble display, high nibble kind
inline constexpr int kControllersInLineView = 3;  // display nibble: 0 hidden, 1 background, 2 filled
inline constexpr int kControllerHeights = 105;  // low nibble velocity, high nibble tempo
inline constexpr int kPageNumbers = 108;        // word
inline constexpr int kRehearsal = 174;          // bit 0 letters
inline constexpr int kMaxControllerHeight = 6;
}  // namespace view_settings

// The application setting's hint-box bit.
inline constexpr std::uint32_t kAppHintBox = 0x2000000;

void InstallScoreViewCommands(CEMFView& view, framework::CommandMap& commands);

// The controllers' display mode (0 hidden, 1 background, 2 filled, 3 line view) into the settings;
// as they come over the staves (2 or 3) the palettes' state is put aside, no edit mode and no
// pressed button left, and it comes back as they leave.
void SetControllerDisplayMode(int mode);

// Select mode on and off: on saves the mode in force; off returns to it (Insert when it was Select).
void ToggleSelectMode();
// The voice pop-up's mode: voice pick, entered unless music is selected or it is on already.
// True when it was entered.
bool EnterVoicePick(CEMFView& view);
// The current voice, 1-4 a voice, 5 none. With a selection nothing changes (0 answered).
int ChooseVoice(CEMFView& view, int command);
// One step of the controller height of the current kind; false when refused (invisible, or at
// the end of 0..6).
bool StepControllerHeight(int direction);

}  // namespace view
