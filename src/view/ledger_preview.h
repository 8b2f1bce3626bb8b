// The ledger lines a note would get, shown under the pointer while a note value is chosen in
// Insert mode, so a pitch far above or below the staff can be aimed at before the click. The
// view offers every hover here, repaints the answered areas and has the preview paint itself
// over the page.
#pragma once

#include <QRect>

#include "model/staff_metrics.h"
#include "platform/geometry.h"
#include "platform/zoom_ratio.h"

class QPainter;

namespace model {
class ScoreModel;
}

namespace view {

class PaletteManager;

class LedgerPreview {
public:
    // Whether the palette asks for the preview: a note value (or Cluster) chosen in Insert mode.
    static bool Wanted(const PaletteManager& palette);

    // The pointer at a page point (score units) of page `page`, row 0 on the staff under it. The
    // areas to repaint, in zoomed page coordinates of the old and of the new page (empty when
    // nothing changed there).
    struct Areas {
        int oldPage = 0;
        QRect oldArea;
        int newPage = 0;
        QRect newArea;
    };
    Areas Follow(model::ScoreModel& model, int page, platform::Point point, const platform::ZoomRatio& zoom);
    // No preview any more: the area it covered.
    Areas Hide();

    int Page() const { return m_page; }
    // Inverts the ledger bands over what was painted; `origin` is the page's top-left corner in
    // the painter's coordinates.
    void Paint(QPainter& painter, QPoint origin) const;

private:
    QRect area() const;
    int m_page = 0;
    platform::Point m_point{};
    platform::ZoomRatio m_zoom{1, 1};
    model::StaffMetrics m_metrics{};
};

}  // namespace view
