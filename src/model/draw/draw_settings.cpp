/*
 * Reads the score-view settings, the document settings and the palette's edit-mode word and hands
 * them out as plain numbers, colours and flags. Each call goes back to the settings or the hook
 * and nothing is kept here, so drawing code sees a change at its next call. Bytes and words are
 * masked, shifted or clamped before they leave, which spares callers the layout and some of the
 * out-of-range values.
 */
#include "model/draw/draw_settings.h"

#include <algorithm>

#include "model/model_hooks.h"
#include "model/palette_symbol_table.h"
#include "platform/app_settings.h"

namespace model::draw {
namespace {
const platform::EnfViewSettings& view() { return platform::programSettings().enfView; }
const platform::EnfDocumentSettings& document() { return platform::programSettings().enfDocument; }
}  // namespace

std::uint32_t ViewOptions() { return view().u16(0); }
int ColourMode() { return int(ViewOptions() & view_option::kColourModeMask); }
// The two bits are moved down so that the result runs from 0 to 3: an option word of 0x0049 gives
// 0x08, then 2.
int StaffNameMode() { return int(ViewOptions() & view_option::kStaffNameModeMask) >> 2; }
int MeasureNumberMode() { return view().u8(2); }
Colour BackgroundColour() { return view().u32(8); }
Colour SymbolColour() { return view().u32(16); }
Colour BehindControllersColour() { return view().u32(20); }
Colour CurrentSystemColour() { return view().u32(56); }
Colour HiddenColour() { return view().u32(60); }
Colour NoVoiceColour() { return view().u32(68); }
// The double remainder keeps a negative voice in range: voice -1 gives -1, then 3, and reads byte
// 84, while voice 5 gives 1 and reads byte 76.
Colour VoiceColour(int voice) { return view().u32(72 + 4 * std::size_t(((voice % 4) + 4) % 4)); }
Colour HiddenVoiceColour(int voice) { return view().u32(88 + 4 * std::size_t(((voice % 4) + 4) % 4)); }
// A controller byte of an unknown type or mode (a newer or damaged setting) shows nothing.
int ControllerDisplayMode() {
    const int type = view().u8(104) >> 4, mode = view().u8(104) & 0x0F;
    // Byte 0x23 gives mode 3; 0x33 (type 3) and 0x25 (mode 5) both give 0.
    return (type == 1 || type == 2) && mode <= 3 ? mode : 0;
}
int ControllerKinds() { return view().u8(104) >> 4; }
bool ControllersOverStaves() { return ControllerDisplayMode() == 2 || ControllerDisplayMode() == 3; }
int PageNumberWord() { return view().u16(108); }
// Steps run 0..6; a larger stored step reads as 6.
int ViewSettingsBandStep(bool tempo) { return std::min(tempo ? view().u8(105) >> 4 : view().u8(105) & 0x0F, 6); }
bool AlternateFingerings() { return (view().u8(174) & 1) != 0; }

bool SolidConnectingLines() { return (document().u8(38) & 0x20) != 0; }
bool BreakBarLines() { return (document().u16(38) & 0x100) != 0; }
bool ExtenderForHyphens() { return (document().u16(44) & 0x80) != 0; }

std::uint32_t EditMode() { return modelHooks().EditModeWord(); }
bool EditShapeMode() { return (EditMode() & edit_mode::kEditShape) != 0; }
bool ShowHidden() { return (EditMode() & edit_mode::kShowHidden) != 0; }

bool IsShapeEditableTag(store::TagWord tag) { return model::IsShapeEditableTag(tag, EditMode()); }

}  // namespace model::draw
