// The mouse cursors of the edit modes: the palette cursors (a command's symbol from the music
// font, with marks for the Change and Delete variants, a stem-down note flipped, a beamed note
// with its beam stroke) and the program's own cursors of the other modes.
#pragma once

#include <QCursor>

#include "view/palette_manager.h"

namespace view {

// The cursor set drawn from the music font; it has every palette cursor once the font is loaded.
class FontCursorLibrary : public PaletteCursorLibrary {
public:
    bool HasCursor(int id) override;
};

// Makes the palette cursors available to the palette state: false (nothing installed) when they
// cannot be made because the music font is missing; the caller warns once.
bool InstallPaletteCursors(PaletteManager& manager = paletteManager());

// The cursor of a mode cursor id (ApplyModeCursor's answer).
QCursor ModeCursorFor(int id);

}  // namespace view
