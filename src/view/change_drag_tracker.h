// Change-mode dragging of the selection: with the chord bit held, a press on a selected stem
// drags every selected note of the system up or down by whole diatonic steps (the same number in
// every staff) and every selected rest by the same distance scaled to its staff. The notes show
// at their new places while the pointer moves; the release applies the move, re-shapes the ties
// between moved notes and drops those to notes left behind, all in one undo step at system level.
// A drag of less than one step moves no note; when it moved rests its step is still kept. With
// the chord bit an unselected rest is dragged up and down alone, in a step of its staff.
// Without the chord bit (or with the Cluster command) a note head of an unselected stem follows
// the pointer up and down the staff; the release puts the note back and hands the press and
// release points to the click edit, which makes the move its own undo step.
#pragma once

#include <cstdint>
#include <vector>

#include "model/staff_metrics.h"
#include "platform/geometry.h"

namespace model {
class ScoreModel;
}

namespace view {

class ChangeDragTracker {
public:
    // Takes a press at a page point of row 0's staff (the caller put row 0 there). True when the
    // point holds a selected stem and the system has selected notes or rests to move.
    // With a single note pressed, `command` is the palette's current command.
    bool Begin(model::ScoreModel& model, platform::Point pagePoint, std::uint32_t editMode, int command = 0);
    // The pointer moved: true when the notes or rests moved with it.
    bool Track(platform::Point pagePoint);
    // Applies the drag and closes its undo step: 0 applied (nothing to undo when it moved nothing),
    // -1 when no drag was in progress, 1 a single note was dragged: it is back at its press
    // position, row 0 holds it, and the caller runs the click edit from the press to the release
    // point. `edited` tells whether the score changed.
    int End(bool* edited = nullptr);
    bool IsActive() const { return m_model != nullptr; }
    // The page area the drag touched so far.
    const platform::Rect& Repaint() const { return m_repaint; }
    // The steps applied so far (positive is upwards).
    int AppliedSteps() const { return m_appliedSteps; }

    // Staff positions from a vertical distance in a staff of that height: the position under a
    // point `dy` below the staff's top, 128 the bottom line, rounded half away from zero.
    static int PackRelativeOffset(int height, int dy);

private:
    struct Note {
        int stem, note;
        int start;  // its position byte at the press
    };
    struct Tie {
        int staff, offset;     // the 'tieb' record
        int linkId;
        bool endMoved = false;  // its 'tie-' follows a moved note
    };
    struct StaffItems {
        int staff = 0;
        model::StaffMetrics metrics;
        platform::Point origin;
        std::vector<int> rests;  // stem offsets of selected rests
        std::vector<store::ShortRect> restStart;
        std::vector<Note> notes;
        int appliedRestShift = 0;
    };

    bool beginRest(model::ScoreModel& model, platform::Point p, int stem);
    bool beginNote(model::ScoreModel& model, platform::Point p);
    bool collect();
    void selectStaff(int staff);
    void moveNotes(StaffItems& s, int steps);
    void reshapeTies(int steps);

    model::ScoreModel* m_model = nullptr;
    platform::Point m_press{};
    int m_pressedStaff = 0;
    int m_appliedSteps = 0;
    bool m_restsMoved = false;
    std::uint32_t m_startPosition = 0;
    platform::Rect m_repaint{};
    std::vector<StaffItems> m_staves;
    std::vector<Tie> m_ties;
    // The single note: its record offset (-1 for none), position byte at the press, and staff.
    int m_note = -1, m_noteStem = -1;
    int m_noteStart = 0;
    platform::Rect m_staffRect{};
};

}  // namespace view
