// The settings that score drawing reads on every call: the score-view and document settings blobs
// and the palette's edit-mode word, by name instead of by byte offset.
#pragma once

#include <cstdint>

#include "model/painter.h"
#include "store/record_types.h"

namespace model::draw {

// Score-view option word (byte 0 of the score-view settings).
namespace view_option {
inline constexpr std::uint32_t kColourModeMask = 0x0003;  // 0 plain, 1 by voice, 2 by part
inline constexpr std::uint32_t kStaffNameModeMask = 0x000C;
inline constexpr std::uint32_t kGreyOtherStaves = 0x0040;
inline constexpr std::uint32_t kBlackLyrics = 0x0200;
inline constexpr std::uint32_t kTupletRatio = 0x1000;
inline constexpr std::uint32_t kRecordFrames = 0x2000;  // "Draw ENF rectangles"
}  // namespace view_option

// Edit-mode word of the palette.
namespace edit_mode {
inline constexpr std::uint32_t kEditShape = 0x8000;
inline constexpr std::uint32_t kShowHidden = 0x10000;
}  // namespace edit_mode

// Fixed colours (0x00BBGGRR).
namespace colour {
inline constexpr Colour kSelected = 0xFF00FF;
inline constexpr Colour kGreyed = 0xC0C0C0;
inline constexpr Colour kReshapable = 0x466AB5;
inline constexpr Colour kFrameBrush = 0xFF0000;
inline constexpr Colour kAnchorLine = 0x0000FF;
inline constexpr Colour kBlack = 0x000000;
}  // namespace colour

std::uint32_t ViewOptions();
int ColourMode();
int StaffNameMode();
int MeasureNumberMode();  // 0 none, 1 first bar of a staff, 2 every bar
Colour BackgroundColour();
Colour SymbolColour();
Colour BehindControllersColour();
Colour CurrentSystemColour();
Colour HiddenColour();
Colour NoVoiceColour();
Colour VoiceColour(int voice);        // voice mod 4
Colour HiddenVoiceColour(int voice);  // voice mod 4
int ControllerDisplayMode();          // low four bits of the controller byte; 0 for an unknown type or mode
int ControllerKinds();                // high four bits: 0x1 velocity, 0x2 tempo
bool ControllersOverStaves();         // display mode 2 or 3
int PageNumberWord();
// The controller band step in eighths: tempo (high four bits of byte 105) or velocity (low four).
int ViewSettingsBandStep(bool tempo);
bool AlternateFingerings();

bool SolidConnectingLines();    // document byte 38 bit 0x20
bool BreakBarLines();           // document word 38 bit 0x100
bool ExtenderForHyphens();      // document word 44 bit 0x80

std::uint32_t EditMode();
bool EditShapeMode();
bool ShowHidden();
// Tags whose records show handles and take the reshape colour in Edit Shape mode.
bool IsShapeEditableTag(store::TagWord tag);

}  // namespace model::draw
