/*
 * Drags objects vertically in three steps: Begin tests the edit mode and the press point and notes
 * where the object starts, Track writes that start plus the pointer's travel into the score's
 * blocks, and End returns to idle. Since Track measures from the press and not from the previous
 * call, skipped mouse moves add no error. Track fetches the block from the model anew on every
 * call; the model pointer is kept until End, so the model must outlive the drag.
 */
#include "view/small_trackers.h"

#include <algorithm>
#include <limits>

#include "model/column_cursor.h"
#include "model/record_cursor.h"
#include "model/score_model.h"
#include "store/block_layouts.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "view/palette_commands.h"

namespace view {
namespace {

using namespace edit_mode;
using store::kEditRow;
constexpr int kLyricGapBelowStaff = 20;  // score units of an automatic lyric line below a last staff
constexpr int kTitleRepaintBelow = 400;  // score units redrawn below a moved title

// Places in the score are stored in 16 bits; without the limit 32800 would wrap round to -32736.
std::int16_t clampI16(int v) {
    return std::int16_t(std::clamp<int>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

// --- text and guitar chord ---

bool RecordDragTracker::Begin(model::ScoreModel& model, platform::Point p, std::uint32_t editMode) {
    if ((editMode & (kChange | kChord)) != (kChange | kChord)) return false;
    const model::StaffMetrics metrics = model::ComputeStaffMetrics(model, kEditRow, nullptr);
    model::CRecordCursor c(&model, kEditRow, -1);
    // Record boxes count from the staff's origin, so the press is converted before the search, and
    // the metrics' left and top bring the box back to page points for the repaint.
    const platform::Point b = c.ToBlockPoint(p.x, p.y);
    const int offset = c.FindAt(b.x, b.y, m_tag);
    if (offset < 0) return false;
    const store::ShortRect box = store::RecordView(model.GetRowStaffBlock(kEditRow).record(offset)).box();
    m_model = &model;
    m_metrics = metrics;
    m_offset = offset;
    m_press = p;
    m_startTop = box.top;
    m_repaint = {box.left + metrics.left, box.top + metrics.top, box.right + metrics.left, box.bottom + metrics.top};
    m_active = true;
    // Cleared here and not in End, so that Moved() and Repaint() still answer for the finished
    // drag.
    m_moved = false;
    return true;
}

void RecordDragTracker::shift(int offset, int dy) {
    const store::RecordView r(m_model->GetRowStaffBlock(kEditRow).record(offset));
    store::ShortRect box = r.box();
    box.top = clampI16(box.top + dy);
    box.bottom = clampI16(box.bottom + dy);
    r.setBox(box);  // the anchor dx is relative to the left edge, which stays
    const int s = m_metrics.lineSpacing;
    m_repaint = m_repaint.united({box.left + m_metrics.left - s, box.top + m_metrics.top - s,
                                  box.right + m_metrics.left + s, box.bottom + m_metrics.top + s});
}

bool RecordDragTracker::Track(platform::Point p) {
    if (!m_active || p.y == m_press.y) return false;
    const store::StaffBlockRef block = m_model->GetRowStaffBlock(kEditRow);
    if (!block.data()) return false;
    // The step is what is still missing to the target: with a start top of 40 and the pointer 10
    // below the press the target is 50, so a box already at 47 moves by 3. Other selected records
    // move by this same step.
    const int dy = m_startTop + (p.y - m_press.y) - store::RecordView(block.record(m_offset)).box().top;
    if (dy == 0) return false;
    shift(m_offset, dy);
    if (m_withSelected) {
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(m_model->GetRowStaffBlock(kEditRow), off)) {
            if (off == m_offset) continue;
            const store::RecordView r(m_model->GetRowStaffBlock(kEditRow).record(off));
            if (r.tag() == m_tag && r.isSelected() && r.shape() == store::RecordShape::Full) shift(off, dy);
        }
    }
    m_moved = true;
    return true;
}

bool RecordDragTracker::End() {
    if (!m_active) return false;
    m_active = false;
    m_model = nullptr;
    m_offset = -1;
    m_startTop = 0;
    return true;
}

// --- lyric line ---

int LyricLineDragTracker::LyricLineOffset(model::ScoreModel& model, const model::StaffMetrics& m) {
    const store::StaffBlockRef block = model.GetRowStaffBlock(kEditRow);
    // A stored 0 means that no position was set and the automatic one applies.
    if (block.data() && block.lyricPosition() != 0) return block.lyricPosition();
    const int staff = model.GetRowStaffIndex(kEditRow);
    if (staff >= 0 && staff + 1 < model.GetRowStaffCount(kEditRow)) {
        platform::Rect here, next;
        // The rectangle is that of the selected staff, so the next staff is selected to measure
        // it, and the first one is selected again before going on.
        model.GetStaffRect(kEditRow, &here);
        const bool found = model.SelectRowStaff(kEditRow, staff + 1) && model.GetStaffRect(kEditRow, &next);
        model.SelectRowStaff(kEditRow, staff);
        const int distance = next.top - here.top;
        // This centres a band one staff high in the gap. With a height of 80 and the next top 240
        // further down, the answer is 80 + (240 - 160) / 2 = 120, leaving 40 free above and below
        // the band.
        if (found && distance != m.height) return m.height + ((distance - 2 * m.height) >> 1);
    }
    return m.height + kLyricGapBelowStaff;
}

bool LyricLineDragTracker::Begin(model::ScoreModel& model, platform::Point p, std::uint32_t editMode) {
    if (!(editMode & (kEditShape | kChord))) return false;
    const store::StaffBlockRef block = model.GetRowStaffBlock(kEditRow);
    if (!block.data()) return false;
    bool lyrics = false;
    for (int off = 0; off >= 0 && !lyrics; off = store::streams::nextTopLevel(model.GetRowStaffBlock(kEditRow), off))
        if (store::loadTag(model.GetRowStaffBlock(kEditRow).record(off)) == store::tagWord("vrte"))
            lyrics = model::CColumnCursor(&model, kEditRow, off).GetColumnText() != nullptr;
    if (!lyrics) return false;
    const model::StaffMetrics m = model::ComputeStaffMetrics(model, kEditRow, nullptr);
    const int offset = LyricLineOffset(model, m);
    const platform::Rect band{m.left, m.top + offset, m.left + m.width, m.top + offset + m.height};
    if (!band.contains(p) || offset <= 0) return false;
    // Even a press without a move turns the automatic offset into a stored one. An offset of 0 was
    // refused above because it marks the idle tracker.
    model.GetRowStaffBlock(kEditRow).setLyricPosition(clampI16(offset));
    m_model = &model;
    m_metrics = m;
    m_startOffset = offset;
    m_press = p;
    return true;
}

bool LyricLineDragTracker::Track(platform::Point p) {
    if (!IsActive() || p.y == m_press.y) return false;
    platform::Rect staff, room;
    if (!m_model->GetStaffVerticalRoom(kEditRow, staff, room)) return false;
    // The limit is at least 1 because std::clamp needs its bounds in order; the lower bound is 1
    // because a stored 0 would bring back the automatic place.
    const int limit = std::max(1, room.bottom - staff.top);
    const int offset = std::clamp(m_startOffset + (p.y - m_press.y), 1, limit);
    m_model->GetRowStaffBlock(kEditRow).setLyricPosition(clampI16(offset));
    return true;
}

bool LyricLineDragTracker::End() {
    if (!IsActive()) return false;
    m_startOffset = 0;
    m_model = nullptr;
    return true;
}

// --- title ---

bool TitleDragTracker::Begin(model::ScoreModel& model, platform::Point p, std::uint32_t editMode) {
    if (!(editMode & (kEditShape | kChord))) return false;
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || model.GetRowPageIndex(kEditRow) != 0 || !ctx->rows[kEditRow].scorePart) return false;
    const store::ScorePartBlockRef part(ctx->rows[kEditRow].scorePart);
    // A line counts only when its switch is on and its text is not empty; with neither there is
    // nothing to grab.
    const bool title = (part.headerSwitches() & 0x01) && !model.GetTitle().empty();
    const bool composer = (part.headerSwitches() & 0x02) && !model.GetComposer().empty();
    if (!title && !composer) return false;
    const store::PageFormatRef format = model.GetRowPageFormat(kEditRow);
    if (!format.data()) return false;
    const int y = part.headerY();
    const platform::Rect band{format.leftMargin(), y, format.pageWidth() - format.rightMargin(), y + kBandHeight};
    if (!band.contains(p)) return false;
    m_model = &model;
    m_startY = y;
    m_press = p;
    return true;
}

bool TitleDragTracker::Track(platform::Point p) {
    if (!IsActive() || p.y == m_press.y) return false;
    store::ScoreContext* ctx = m_model->GetContext();
    if (!ctx || !ctx->rows[kEditRow].scorePart) return false;
    store::ScorePartBlockRef(ctx->rows[kEditRow].scorePart).setHeaderY(clampI16(m_startY + (p.y - m_press.y)));
    return true;
}

bool TitleDragTracker::End() {
    if (!IsActive()) return false;
    m_startY = kIdle;
    m_model = nullptr;
    return true;
}

platform::Rect TitleDragTracker::Repaint(platform::Point p) const {
    // End drops the model, so the strip must be asked for before End or it comes back empty. With
    // a press at 150 and the pointer at 90 it reaches down to 550, or to the page's end if that
    // comes first.
    if (!m_model) return {};
    const store::PageFormatRef format = m_model->GetRowPageFormat(kEditRow);
    const int height = format.data() ? format.pageHeight() : 0;
    const int width = format.data() ? format.pageWidth() : 0;
    return {0, 0, width, std::min(height, std::max(m_press.y, p.y) + kTitleRepaintBelow)};
}

}  // namespace view
