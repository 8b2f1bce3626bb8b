// Edit Shape dragging of one symbol of row 0's staff: a press on a handle reshapes the symbol
// (the control points of a slur or tie, the corners of a hairpin, the ends of a trill line), a
// press elsewhere on it moves it (note columns, clefs, signatures and bar lines sideways only,
// ties and slurs up and down only, other marks freely). The records change in place as the
// pointer moves; the whole drag is one undo step of the staff, dropped when nothing moved.
#pragma once

#include <cstdint>
#include <vector>

#include "model/staff_metrics.h"
#include "platform/geometry.h"
#include "platform/zoom_ratio.h"
#include "store/record_types.h"
#include "store/short_rect.h"

namespace model {
class ScoreModel;
}

namespace view {

class SymbolDrag {
public:
    enum State { kArmed = 1, kMoving = 2, kHandle = 3 };

    SymbolDrag(model::ScoreModel& model, const platform::ZoomRatio& zoom);

    // Picks the symbol under the page point on row 0's staff and opens the undo step.
    bool Begin(platform::Point p);
    // Takes the note column at `column` of row 0's staff for a drag whose undo step the caller
    // holds (the column drag tool).
    bool AdoptColumn(int column, platform::Point p);
    // Moves an adopted column by dx without the position check (the tool putting it back).
    void ShiftColumn(int dx);
    // Whether the last step was corrected by the position check.
    bool WasCorrected() const { return m_corrected; }
    void SetLastPoint(platform::Point p) { m_last = p; }
    store::ShortRect Box() const { return box(); }
    // Follows the pointer: true with the area to repaint (page units) when something moved.
    bool Track(platform::Point p, platform::Rect* area);
    // Closes the undo step (kept only when the symbol moved): true when the score changed.
    bool End(platform::Rect* area);

    int DraggedRecord() const { return m_record; }
    int Handle() const { return m_handle; }
    State state() const { return m_state; }
    store::TagWord Tag() const { return m_tag; }

    // Whether the dragged record may stay at its present box; otherwise the horizontal
    // correction that puts it back inside its limits (its ordered neighbours and the staff).
    bool CheckDragPosition(int* correction) const;
    // The hairpin leg test: a collapsed hairpin (open x equal to closed x) has no legs to hit.
    static bool HitsHairpinLeg(const store::ShortRect& box, bool opensRight, platform::Point p, int tolerance);

private:
    std::uint8_t* record() const;
    std::vector<std::uint8_t> staffBytes() const;
    store::ShortRect box() const;
    void setBox(const store::ShortRect& r) const;
    platform::Rect toPage(const store::ShortRect& r) const;
    bool pickCurve(platform::Point local);
    bool pickRecord(platform::Point local);
    bool freeMove(int dx, int dy, platform::Rect* area);
    bool moveColumn(int dx, platform::Rect* area, bool check = true);
    bool dragCurve(int dx, int dy, platform::Rect* area);
    bool dragHairpin(int dx, int dy);
    bool dragTrill(int dx);
    // The line between the two ends of the beam or tuplet bracket at `offset` (RECT-shaped:
    // left/top the first end, right/bottom the second, staff units); empty when it has none.
    platform::Rect endLine(int offset) const;
    bool dragEnd(int dy, platform::Rect* area);
    void moveSystemBarLines(int dx, platform::Rect* area);
    bool dragArpeggio(int dx, platform::Rect* area);
    void settleGroup();
    void reseat();

    model::ScoreModel& m_model;
    platform::ZoomRatio m_zoom;
    model::StaffMetrics m_metrics;
    platform::Point m_origin{};
    platform::Point m_last{};
    State m_state = kArmed;
    int m_record = -1;
    int m_handle = -1;
    store::TagWord m_tag = 0;
    store::ShortRect m_saved{};
    bool m_moved = false;
    bool m_corrected = false;
    std::vector<std::uint8_t> m_before;
};

}  // namespace view
