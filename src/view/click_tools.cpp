// The arpeggio and glissando tools of the click dispatch.
#include <algorithm>

#include "model/column_cursor.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "store/byte_fields.h"
#include "store/score_levels.h"
#include "view/click_dispatch.h"
#include "view/click_undo.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"

namespace view {
namespace {

using namespace edit_mode;
using store::kEditRow;
// Answers of the glissando search: the partner in the same staff, or elsewhere.
constexpr int kGlissandoSameStaff = 256;
constexpr int kNoPartner = 0xFFFF;

platform::Point cornerOf(const platform::Rect& r) { return {std::min(r.left, r.right), std::min(r.top, r.bottom)}; }

// The placement answers (partner << 16 | own): a placed partner reaches into a second staff.
ClickResult placedResult(int packed) {
    if (packed < 0) return kClickNothing;
    const int partner = (packed >> 16) & 0xFFFF;
    return partner != 0 && partner != kNoPartner ? kClickSystem : kClickStaff;
}

}  // namespace

ClickResult ClickDispatch::ArpeggioAtPoint(int, const platform::Rect& rect) {
    if (!m_model.GetContext()) return kClickRefused;
    const std::uint32_t mode = m_palette.Mode();
    const platform::Point corner = cornerOf(rect);
    UndoStep undo(m_model, kUndoSystem);
    model::CArpeggioCursor arpeggio(&m_model, kEditRow, 0);
    ClickResult result = kClickNothing;
    if (mode == kInsert) {
        // Drawn downwards the arpeggio rolls down, otherwise up.
        const int direction = rect.bottom >= rect.top ? 1 : 0;
        result = placedResult(arpeggio.InsertOverSelection(direction, (m_palette.EditMode() & kShowHidden) != 0));
    } else if (mode == kChange) {
        result = placedResult(arpeggio.RelayoutAt(corner, -1));
    } else if (mode == kDeleteByGroup) {
        const int deleted = arpeggio.DeleteAt(corner);
        result = deleted == 2 ? kClickSystem : deleted == 1 ? kClickStaff : kClickNothing;
    } else if (mode == kEditShape) {
        // The arpeggio being reshaped (else the one at the corner) goes back beside its column.
        const int dragged = m_model.m_DragState.draggedRecord;
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        if (b && dragged > 0 && dragged < b.sendOffset() && store::loadTag(b.record(dragged)) == store::tagWord("arpg"))
            result = placedResult(model::CArpeggioCursor(&m_model, kEditRow, dragged).Relayout(-1));
        else
            result = placedResult(arpeggio.RelayoutAt(corner, -1));
    }
    return undo.close(result);
}

ClickResult ClickDispatch::GlissandoAtPoint(int, const platform::Rect& rect) {
    if (!m_model.GetContext()) return kClickRefused;
    const std::uint32_t mode = m_palette.Mode();
    if (mode != kInsert && mode != kChange && mode != kDeleteByGroup) return kClickNothing;
    const platform::Point corner = cornerOf(rect);
    // The partner may lie in the next system or on the next page.
    UndoStep undo(m_model, kUndoScorePart);
    model::CStemCursor stem(&m_model, kEditRow, 0);
    if (stem.FindStemAtPoint(corner) < 0) return undo.close(kClickNothing);
    const int found = mode == kDeleteByGroup ? stem.RemoveGlissando(true) : stem.AddGlissando();
    return undo.close(found == 0 ? kClickNothing : found == kGlissandoSameStaff ? kClickStaff : kClickWider);
}

}  // namespace view
