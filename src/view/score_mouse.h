// The score view's mouse, apart from the widget: a press in a page of the view becomes a zoom
// step, a click edit through the click dispatch or nothing, by the edit mode and the current
// palette command; hovering makes the staff under the pointer the editing staff and keeps the
// note cursor's stem direction. The view converts its device points to page points (score units
// of the page under the pointer) and acts on the answer.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/zoom_ratio.h"
#include "view/click_dispatch.h"

namespace model {
class ScoreModel;
}

namespace view {

class PaletteManager;

struct MouseAnswer {
    enum Kind { kNone, kRedraw, kRedrawAll, kZoomIn, kZoomOut };
    Kind kind = kNone;
    platform::Rect area;  // page area in score units for kRedraw
    bool edited = false;  // the score changed: the document is modified
};

class ScoreMouseController {
public:
    ScoreMouseController(model::ScoreModel& model, PaletteManager& palette) : m_model(model), m_palette(palette) {}

    // A button went down at a point of page `pageNumber` (1-based over all score parts).
    MouseAnswer Press(int pageNumber, platform::Point pagePoint, ClickButtons buttons, const platform::ZoomRatio& zoom);
    // The pointer moved without a button: the editing staff follows it (and notes sounded at once
    // take its instrument) unless `staffHeld`, and the stem direction bit of the edit mode is kept.
    // True when the mode cursor changed.
    bool Hover(int pageNumber, platform::Point pagePoint, ClickButtons buttons = {false, false}, bool staffHeld = false);

    // Puts row 0 on the staff of the page that holds the point. Outside every staff row 0 stays
    // on its staff when that lies in the nearest system, else it takes the nearest staff by
    // height among the systems that span the point's x. 1 when row 0 moved, 0 when it stays, -1
    // when the page has no staff there.
    int ActivateStaffAtPoint(int pageNumber, platform::Point pagePoint);
    // The press's click edit: the dispatch and, after an edit with a short note current, the
    // alternation of Right and Left Beam for the next note.
    MouseAnswer EditAtPoint(platform::Rect rect, ClickButtons buttons, const platform::ZoomRatio& zoom);

    int PendingTrackStyle() const { return m_trackStyle; }

    // The range key (M) held: in Insert mode with a spanning symbol, a press picks stems instead
    // of editing, and the second pick on the staff places the symbol over the two.
    void SetRangeKey(bool held) { m_rangeKey = held; }
    static bool IsRangeCommand(int command);
    // Toggles the stem under the point: 1 the first stem of a range was picked, 2 a further one
    // on the staff that holds the range, 0 a picked stem was let go, -1 no stem there (or the
    // selection lies elsewhere on the page). `area` receives the stem's page box.
    int PickRangeStem(platform::Point pagePoint, platform::Rect* area);

private:
    model::ScoreModel& m_model;
    PaletteManager& m_palette;
    int m_trackStyle = 0;
    bool m_rangeKey = false;
    std::uint32_t m_lastStemPair = 0;
};

}  // namespace view
