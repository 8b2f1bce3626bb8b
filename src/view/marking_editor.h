// Articulations and ornaments put on, or taken off, every selected note of the current page at
// once: a click with a marking pressed on the palette applies it to the selected stems on the
// side of the stem where the click lies (Insert or Change mode) or removes it (Delete by Group);
// Delete Selected Articulations clears every stem mark, trill and slur of the selection. A
// wholly selected page or system counts as selected throughout. Each action is one undo step
// of the score part, left out when nothing changed.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace model {
class ScoreModel;
}

namespace view {

class PaletteManager;

class MarkingEditor {
public:
    MarkingEditor(model::ScoreModel& model, const PaletteManager& palette) : m_model(model), m_palette(palette) {}

    // Without a point: DeleteSelectedMarkings; with a point in Delete by Group mode the pressed
    // marking is removed, otherwise applied. True when anything changed.
    bool Run(const platform::Point* pagePoint);
    // The first pressed and enabled marking command (0 when none, or when Legato comes first
    // outside Delete by Group); remembers the mode.
    int FindPressedCommand();

    bool DeleteSelectedMarkings();
    bool DeletePressedMarking();
    bool ApplyPressedMarking(platform::Point pagePoint);

    // The stem's mark for a command and side (1 above, 2 below): true when the stem changed.
    static bool ApplyStemMark(std::uint8_t* stem, int command, int side);
    static bool RemoveStemMark(std::uint8_t* stem, int command);

private:
    enum Action { kDeleteAll, kDeletePressed, kApply };
    bool walkPage(Action action);
    int staffAction(Action action, bool wholeScope);

    model::ScoreModel& m_model;
    const PaletteManager& m_palette;
    int m_mode = 0;
    int m_command = 0;
    int m_side = 0;
};

}  // namespace view
