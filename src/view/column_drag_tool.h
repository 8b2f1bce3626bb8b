// Edit Shape dragging of the selected note columns of a system as one block: every column
// moves by the same distance, and when the position check stops any one of them the whole step
// is taken back, so the block never changes shape. The drag is one undo step of the system.
#pragma once

#include <memory>
#include <vector>

#include "platform/geometry.h"
#include "platform/zoom_ratio.h"

namespace model {
class ScoreModel;
}

namespace view {

class SymbolDrag;

class CColumnDragTool {
public:
    CColumnDragTool(model::ScoreModel& model, const platform::ZoomRatio& zoom);
    ~CColumnDragTool();
    CColumnDragTool(const CColumnDragTool&) = delete;
    CColumnDragTool& operator=(const CColumnDragTool&) = delete;

    // Takes the selected columns of every staff of row 0's system (which must be marked as
    // partly selected) and opens the undo step: false, with nothing opened, when there are none.
    bool Begin(platform::Point p);
    // Moves the block with the pointer's x: true with the area to repaint when it moved.
    bool Track(platform::Point p, platform::Rect* area);
    // Lays the moved columns out and closes the step (dropped when nothing moved).
    bool End(platform::Rect* area);
    int ItemCount() const { return int(m_items.size()); }

private:
    struct Item {
        int staff;
        std::unique_ptr<SymbolDrag> drag;
    };
    void onStaff(int staff);

    model::ScoreModel& m_model;
    platform::ZoomRatio m_zoom;
    std::uint32_t m_home = 0;
    platform::Point m_last{};
    std::vector<Item> m_items;  // staff by staff, left to right in each
    std::vector<int> m_start;   // each column's left edge at the press
    bool m_moved = false;
};

}  // namespace view
