// Four small drags that move one kind of object up or down, writing the new place straight into
// the score while the pointer moves; none of them is an undo step. A text moves in Change mode
// with the chord bit, a guitar chord likewise with every other selected chord of its staff, the
// lyric line of a staff and the title block of the first page in Edit Shape mode or with the
// chord bit. Points are page points in score units on row 0's staff.
#pragma once

#include <cstdint>

#include "model/staff_metrics.h"
#include "platform/geometry.h"
#include "store/record_types.h"

namespace model {
class ScoreModel;
}

namespace view {

// A text or guitar-chord record dragged vertically.
class RecordDragTracker {
public:
    // Takes a press on a record of the tracker's kind in row 0's staff.
    bool Begin(model::ScoreModel& model, platform::Point p, std::uint32_t editMode);
    // True when the record moved; the page area touched so far is then in Repaint().
    bool Track(platform::Point p);
    // True when a drag was in progress.
    bool End();
    bool IsActive() const { return m_active; }
    // Whether the drag moved anything (the document is then modified).
    bool Moved() const { return m_moved; }
    const platform::Rect& Repaint() const { return m_repaint; }

protected:
    RecordDragTracker(store::TagWord tag, bool withSelected) : m_tag(tag), m_withSelected(withSelected) {}

private:
    // Moves the record's box by dy, growing the repaint by its new place.
    void shift(int offset, int dy);

    store::TagWord m_tag;
    bool m_withSelected;
    model::ScoreModel* m_model = nullptr;
    model::StaffMetrics m_metrics;
    bool m_active = false;
    bool m_moved = false;
    int m_offset = -1;
    int m_startTop = 0;
    platform::Point m_press{};
    platform::Rect m_repaint{};
};

class TextDragTracker : public RecordDragTracker {
public:
    TextDragTracker() : RecordDragTracker(store::tagWord("text"), false) {}
};

// Also moves every other selected guitar chord of the staff by the same steps.
class GuitarChordDragTracker : public RecordDragTracker {
public:
    GuitarChordDragTracker() : RecordDragTracker(store::tagWord("guch"), true) {}
};

// The distance of a staff's lyric line below the staff's top.
class LyricLineDragTracker {
public:
    // Takes a press in the lyric band of row 0's staff when the staff has lyrics; the offset in
    // force becomes the staff's stored one.
    bool Begin(model::ScoreModel& model, platform::Point p, std::uint32_t editMode);
    // The offset follows the pointer, between 1 and the room down to the staff or system below.
    bool Track(platform::Point p);
    bool End();
    bool IsActive() const { return m_startOffset != 0; }

    // The lyric line offset in force for row 0's staff: the stored one, else centred in the gap
    // to the next staff of the system, else 20 below the staff.
    static int LyricLineOffset(model::ScoreModel& model, const model::StaffMetrics& m);

private:
    model::ScoreModel* m_model = nullptr;
    model::StaffMetrics m_metrics;
    int m_startOffset = 0;
    platform::Point m_press{};
};

// The title block on the first page of row 0's score part.
class TitleDragTracker {
public:
    static constexpr int kIdle = -32768;
    static constexpr int kBandHeight = 200;  // score units of the title band below its position

    bool Begin(model::ScoreModel& model, platform::Point p, std::uint32_t editMode);
    // The title position follows the pointer without limits (within its 16 bits).
    bool Track(platform::Point p);
    bool End();
    bool IsActive() const { return m_startY != kIdle; }
    // The page area to redraw after a move: the strip from the top to 400 below the lower of the
    // press and the pointer, across the page.
    platform::Rect Repaint(platform::Point p) const;

private:
    model::ScoreModel* m_model = nullptr;
    int m_startY = kIdle;
    platform::Point m_press{};
};

}  // namespace view
