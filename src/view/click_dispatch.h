// The click that edits the score: from the edit mode and the current palette command the
// dispatch chooses the handler that inserts, changes or deletes a symbol at the point, each
// handler one undo step at the smallest level it touches; afterwards the linked MIDI of the staff
// is brought up to date and the area to redraw is worked out.
//
// Points are page points in score units (before zoom) on cursor row 0's staff, which the caller
// has made the staff under the point.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/zoom_ratio.h"

namespace model {
class ScoreModel;
}

namespace view {

class PaletteManager;

// What a click handler answers.
enum ClickResult : int {
    kClickRefused = -1,
    kClickNothing = 0,
    kClickRecord = 1,
    kClickStaff = 2,
    kClickSystem = 3,
    kClickWider = 4,  // beyond the current system: the redraw area comes back empty
};

// The mouse buttons held at the click.
struct ClickButtons {
    bool left = true;
    bool right = false;
};

class ClickDispatch {
public:
    ClickDispatch(model::ScoreModel& model, PaletteManager& palette, ClickButtons buttons = {})
        : m_model(model), m_palette(palette), m_buttons(buttons) {}

    // The click at rect's left/top (a drag to its right/bottom for the dragged tools). rect comes
    // back as the page area to redraw; 1 when it is to be redrawn, 0 when nothing changed.
    int InsertSymbolWithUndo(int command, platform::Rect& rect, const platform::ZoomRatio& zoom);
    ClickResult DispatchEditClick(int command, const platform::Rect& rect, const platform::ZoomRatio& zoom);
    // The tracking the view's button-down starts for the command: 0, 3, 9, 15, 17 or 32.
    int ButtonDownTrackStyle(int command) const;

    // --- the handlers ---
    ClickResult InsertNoteOrRestAtPoint(int command, platform::Point p);
    ClickResult EditChordAtPoint(int command, const platform::Rect& rect);
    ClickResult InsertClefAtPoint(int command, platform::Point p);
    ClickResult InsertBarlineAtPoint(int command, platform::Point p);
    ClickResult InsertTimeSignatureAtPoint(int command, platform::Point p);
    ClickResult InsertKeySignatureAtPoint(int command, platform::Point p);
    ClickResult InsertAccidentalAtPoint(int command, platform::Point p);
    ClickResult InsertArticulationAtPoint(int command, platform::Point p);
    ClickResult DeleteAnyAtPoint(platform::Point p);

    // Whether the stem of a new note at the point goes down: the staff half (below the middle line
    // up) flipped by the right button and by Flip Stem.
    bool StemDownAtPoint(platform::Point p) const;

private:
    model::ScoreModel& m_model;
    PaletteManager& m_palette;
    ClickButtons m_buttons;
};

// Duration code of a note or rest command: 1 double whole, 2 whole, k > 2 the 1/2^(k-2); 128 the
// multi-measure rest; 0 for other commands.
int DurationCodeOf(int command);

}  // namespace view
