/*
 * Drags the selected columns of one system sideways together, each through its own SymbolDrag.
 * Begin collects the columns staff by staff and opens an undo step, Track moves all of them or
 * none, and End lays them out again and closes the step. The model works on the current staff of
 * the edit row, so the staff of an item is selected before its drag is used, and m_home is
 * restored afterwards.
 */
#include "view/column_drag_tool.h"

#include "model/area_selection.h"
#include "model/record_reseating.h"
#include "model/score_model.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "view/symbol_drag.h"

namespace view {
namespace {

using store::kEditRow;

}  // namespace

CColumnDragTool::CColumnDragTool(model::ScoreModel& model, const platform::ZoomRatio& zoom) : m_model(model), m_zoom(zoom) {}
CColumnDragTool::~CColumnDragTool() = default;

void CColumnDragTool::onStaff(int staff) { m_model.SelectRowStaff(kEditRow, staff); }

bool CColumnDragTool::Begin(platform::Point p) {
    m_items.clear();
    m_start.clear();
    store::SystemBlockRef system = m_model.GetRowSystemBlock(kEditRow);
    if (!system.data() || !(system.flags() & model::kSystemPartlySelected)) return false;
    m_home = m_model.GetPackedCursorPosition(kEditRow);
    m_last = p;
    for (int staff = 0; staff < m_model.GetRowStaffCount(kEditRow); ++staff) {
        onStaff(staff);
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        for (int off = 0; b.data() && off >= 0; off = store::streams::nextRecord(b, off)) {
            const store::RecordView r(b.record(off));
            if (!store::streams::isColumnTag(r.tag()) || !r.isSelected()) continue;
            auto drag = std::make_unique<SymbolDrag>(m_model, m_zoom);
            if (drag->AdoptColumn(off, p)) {
                m_start.push_back(drag->Box().left);
                m_items.push_back({staff, std::move(drag)});
            }
        }
    }
    m_model.SelectPackedPosition(m_home, kEditRow);
    // Leaving before BeginUndoStep keeps the steps paired, since End also returns early when there
    // are no items.
    if (m_items.empty()) return false;
    m_model.BeginUndoStep(store::kStepSystem);
    m_model.m_DragState.draggedRecord = m_items[0].drag->DraggedRecord();
    return true;
}

bool CColumnDragTool::Track(platform::Point p, platform::Rect* area) {
    *area = {};
    if (m_items.empty() || p.x == m_last.x) return false;
    // The leading edge moves first, so no column runs into one not yet moved.
    const bool left = p.x < m_last.x;
    std::vector<int> before;
    for (Item& item : m_items) {
        onStaff(item.staff);
        before.push_back(item.drag->Box().left);
    }
    bool corrected = false;
    const int n = int(m_items.size());
    for (int k = 0; k < n && !corrected; ++k) {
        // Items run left to right within a staff, so a move to the right goes backwards: three
        // items are taken as 2, 1, 0.
        Item& item = m_items[std::size_t(left ? k : n - 1 - k)];
        onStaff(item.staff);
        platform::Rect moved;
        item.drag->Track({p.x, m_last.y}, &moved);
        corrected = item.drag->WasCorrected();
        *area = area->united(moved);
    }
    // One column stopped: the whole step goes back.
    if (corrected) {
        for (int k = 0; k < n; ++k) {
            onStaff(m_items[std::size_t(k)].staff);
            // A column that went from 100 to 112 is shifted by -12; one the loop above had not
            // reached is shifted by 0.
            m_items[std::size_t(k)].drag->ShiftColumn(before[std::size_t(k)] - m_items[std::size_t(k)].drag->Box().left);
            // m_last still holds the last accepted point, so the next Track measures from there
            // and not from the refused one.
            m_items[std::size_t(k)].drag->SetLastPoint(m_last);
        }
    } else {
        m_last = p;
        for (Item& item : m_items) item.drag->SetLastPoint(p);
    }
    m_model.SelectPackedPosition(m_home, kEditRow);
    return !corrected;
}

bool CColumnDragTool::End(platform::Rect* area) {
    *area = {};
    if (m_items.empty()) return false;
    // Released where it started: no step.
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        onStaff(m_items[k].staff);
        // One column with a changed left edge is enough for all of them to be laid out again
        // below.
        m_moved = m_moved || m_items[k].drag->Box().left != m_start[k];
    }
    for (Item& item : m_items) {
        onStaff(item.staff);
        if (m_moved) {
            m_model.RelayoutNoteColumn(item.drag->DraggedRecord(), 4, kEditRow, 0);
            model::ReseatMovedColumn(m_model, kEditRow, item.drag->DraggedRecord());
        }
        platform::Rect staff;
        m_model.GetStaffRect(kEditRow, &staff);
        *area = area->united(staff);
    }
    // The step is closed at the position where Begin opened it.
    m_model.SelectPackedPosition(m_home, kEditRow);
    m_model.m_DragState.draggedRecord = -1;
    m_model.EndUndoStep(m_moved ? 1 : 0);
    m_items.clear();
    m_start.clear();
    return m_moved;
}

}  // namespace view
