/*
 * Remembers where the ledger line preview stands and works out which areas must be repainted as it
 * moves. Follow and Hide answer the areas, and Paint later draws from the stored point, zoom and
 * staff metrics. A page of 0 means that nothing is shown.
 */
#include "view/ledger_preview.h"

#include <QPainter>

#include "model/draw/draw_primitives.h"
#include "model/painter.h"
#include "model/score_model.h"
#include "store/score_levels.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"

namespace view {

bool LedgerPreview::Wanted(const PaletteManager& palette) {
    return (palette.EditMode() & edit_mode::kInsert) && palette.FindPressedCommand(kNote2_1, kCluster) != 0;
}

QRect LedgerPreview::area() const {
    if (!m_page) return {};
    const model::StaffMetrics& m = m_metrics;
    const platform::Point pt = m_zoom.ScalePoint(m_point.x, m_point.y);
    const int s = m.zoomedLineSpacing, h = m.zoomedHeight, t = m.zoomedLineThickness;
    // Every band the preview may draw: one line spacing either side of the point, from a space
    // above the reach over the staff to a space below the reach under it.
    return QRect(QPoint(pt.x - s - 1, m.zoomedTop - 2 * s - h - 1), QPoint(pt.x + s + 1, m.zoomedTop + 2 * h + 2 * s + t + 1));
}

LedgerPreview::Areas LedgerPreview::Follow(model::ScoreModel& model, int page, platform::Point point,
                                           const platform::ZoomRatio& zoom) {
    Areas a;
    a.oldPage = m_page;
    // The old area is taken before the members change, since area() computes from them.
    a.oldArea = area();
    // Without a staff in the edit row the preview is withdrawn, leaving the new area empty.
    if (model.GetRowStaffIndex(store::kEditRow) < 0) return Hide();
    m_page = page;
    m_point = point;
    m_zoom = zoom;
    m_metrics = model::ComputeStaffMetrics(model, store::kEditRow, &zoom);
    a.newPage = m_page;
    a.newArea = area();
    return a;
}

LedgerPreview::Areas LedgerPreview::Hide() {
    Areas a;
    a.oldPage = m_page;
    a.oldArea = area();
    // Cleared last, because area() is empty once the page is 0.
    m_page = 0;
    return a;
}

// Inverting twice would cancel out, so this runs once over a freshly painted page.
void LedgerPreview::Paint(QPainter& painter, QPoint origin) const {
    if (!m_page) return;
    model::QtPainter p(painter);
    model::draw::LedgerLinePreview preview;
    preview.Invert(&p, m_point, &m_zoom, &m_metrics, origin.x(), origin.y());
}

}  // namespace view
