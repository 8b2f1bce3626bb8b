// The eyedropper: a Ctrl-click on a symbol makes the palette command that creates such a symbol
// current (with its beam, dot and grace buttons for notes, and the custom values of unusual
// time signatures, tuplets and multi-measure rests) and switches to Insert mode.
#pragma once

#include "platform/geometry.h"

namespace model {
class ScoreModel;
}

namespace view {

class PaletteManager;

// Row 0 stands on the staff under the page point. False when nothing lies there or its kind has
// no palette command; the palette is then left as it was.
bool PickSymbolKind(model::ScoreModel& model, PaletteManager& palette, platform::Point pagePoint);

}  // namespace view
