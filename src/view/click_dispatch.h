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
    // A note dragged up or down in Change mode is handed over with its press and release points:
    // with a note or rest value current (or none) it moves to where it was let go, as with Cluster;
    // let go at its own staff position it is the click that gives the note the value.
    bool IsChangeDragOfNote(int command, const platform::Rect& rect) const;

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
    // Spanners over a dragged rectangle (a click is a rectangle of no size) and ties by note.
    ClickResult InsertTieAtPoint(int command, platform::Point p);
    ClickResult InsertTupletAtPoint(int command, const platform::Rect& rect);
    ClickResult InsertHairpinAtPoint(int command, const platform::Rect& rect);
    ClickResult InsertSlurAtPoint(int command, const platform::Rect& rect);
    ClickResult InsertTrillAtPoint(int command, const platform::Rect& rect);
    // The arpeggio over the chords selected by the dragged rectangle (its direction that of the
    // drag), re-placed or deleted at the rectangle's corner; the glissando from the stem at the
    // corner to the next single note of its voice, or taken away.
    ClickResult ArpeggioAtPoint(int command, const platform::Rect& rect);
    ClickResult GlissandoAtPoint(int command, const platform::Rect& rect);
    // Marks and lines attached to the music.
    ClickResult InsertDynamicAtPoint(int command, platform::Point p);
    ClickResult InsertTempoWordAtPoint(int command, platform::Point p);
    ClickResult InsertRepeatMarkAtPoint(int command, platform::Point p);
    ClickResult InsertSingleMarkAtPoint(int command, const platform::Rect& rect);
    ClickResult InsertLineSymbolAtPoint(int command, const platform::Rect& rect);
    ClickResult InsertPedalLineAtPoint(int command, const platform::Rect& rect);
    ClickResult InsertMetronomeMarkAtPoint(int command, const platform::Rect& rect);
    ClickResult InsertEndingAtPoint(int command, platform::Point p);
    // The click without a palette command: the clicked note becomes the cursor position and the
    // clicked symbol is laid out again (or, showing hidden symbols, hidden or shown).
    ClickResult RelayoutSymbolAtPoint(platform::Point p);

    // Whether the stem of a new note at the point goes down: the staff half (below the middle line
    // up) flipped by the right button and by Flip Stem.
    bool StemDownAtPoint(platform::Point p) const;
    // Clef edits that place, change or remove a percussion clef: allowed only in the first system
    // that holds the staff and, inserted, at the staff's start. `drum` 1 a drum clef is placed, -1
    // one is changed or deleted, 0 none is concerned. False when refused.
    bool CheckDrumClefChange(std::uint32_t mode, int code, platform::Point p, int& drum);
    // Whether a clef or signature edit at page x stays within row 0's system.
    bool IsSignatureChangeLocal(int x, std::uint32_t tag);

private:
    model::ScoreModel& m_model;
    PaletteManager& m_palette;
    ClickButtons m_buttons;
};

// Duration code of a note or rest command: 1 double whole, 2 whole, k > 2 the 1/2^(k-2); 128 the
// multi-measure rest; 0 for other commands.
int DurationCodeOf(int command);

}  // namespace view
