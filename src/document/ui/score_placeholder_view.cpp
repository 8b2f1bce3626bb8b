/*
 * Draws a simple picture of the score: white page sheets side by side, the title on the first, and
 * five lines for each staff. Painting walks the model with a cursor row of its own, going down
 * from score part to page, system and staff and releasing each level before the next item is
 * selected. Document updates arrive as hints, which either ask for the view's pane slot, refresh
 * the window title or cause a repaint.
 */
#include "document/ui/score_placeholder_view.h"

#include <QPainter>

#include "document/score_document.h"
#include "framework/ui/child_frame.h"
#include "model/score_model.h"
#include "store/score_cursor.h"

namespace document {
namespace {

// A page 2480 dots wide is drawn 620 pixels wide.
constexpr double kPageScale = 0.25;  // screen pixels per page dot
constexpr int kPageGap = 16;         // pixels between pages and around them
constexpr int kStaffLines = 5;

}  // namespace

ScorePlaceholderView::ScorePlaceholderView() {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
    setMinimumSize(200, 150);
}

void ScorePlaceholderView::onDocumentUpdate(framework::DocumentView*, int hint, void* object) {
    if (hint == kHintPaneSlots && object) {
        // The object is an array of view pointers indexed by cursor row, so it needs at least
        // three entries; this view fills only 1 or 2. Each view writes its own slot, and those
        // left untouched show which rows are free.
        auto** slots = static_cast<framework::DocumentView**>(object);
        if (m_pane >= 1 && m_pane <= 2) slots[m_pane] = this;
        return;
    }
    if (hint == kHintTitle) {
        if (framework::ChildFrame* f = frame(); f && document()) f->setWindowTitle(document()->title());
        return;
    }
    update();
}

void ScorePlaceholderView::onInitialUpdate() {
    if (framework::ChildFrame* f = frame(); f && document()) f->setWindowTitle(document()->title());
    update();
}

void ScorePlaceholderView::setSplitterRow(int row, int rowCount) {
    // Rows count from 0 and panes from 1. A later setCursorRow call replaces this value in a
    // second window.
    m_pane = row + 1;
    m_rowCount = rowCount;
}

void ScorePlaceholderView::paintEvent(QPaintEvent*) {
    auto* doc = dynamic_cast<CEMFDoc*>(document());
    model::ScoreModel* m = doc ? doc->scoreModel() : nullptr;
    if (!m || !m->GetContext()) return;
    QPainter p(this);
    constexpr int row = store::kWalkRow;
    int x = kPageGap;
    // Starts the walk from a known level, whatever an earlier use of this cursor row left
    // selected.
    m->ReleaseCursorToLevel(row, store::kLevelScore);
    if (!m->SelectRowPart(row, 0)) return;
    // Pages that would begin beyond the right edge are not visited, which bounds the work of a
    // repaint in a long score.
    for (int page = 0; page < m->GetRowPageCount(row) && x < width(); ++page) {
        if (!m->SelectRowPage(row, page)) break;
        const store::PageFormatRef format = m->GetRowPageFormat(row);
        const int pageWidth = format ? int(format.word(6) * kPageScale) : 640;
        const int pageHeight = format ? int(format.word(7) * kPageScale) : 820;
        // A missing format, or a size that scales to zero or less, falls back to 640 by 820 pixels
        // so the sheet stays visible.
        const QRect sheet(x, kPageGap, pageWidth > 0 ? pageWidth : 640, pageHeight > 0 ? pageHeight : 820);
        p.fillRect(sheet, Qt::white);
        p.setPen(Qt::black);
        if (page == 0) {
            QFont f = p.font();
            f.setPointSize(12);
            p.setFont(f);
            p.drawText(sheet.adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromLatin1(m->GetTitle().c_str()));
        }
        for (int system = 0; system < m->GetRowSystemCount(row); ++system) {
            if (!m->SelectRowSystem(row, system)) break;
            for (int staff = 0; staff < m->GetRowStaffCount(row); ++staff) {
                platform::Rect r{};
                if (!m->SelectRowStaff(row, staff) || !m->GetStaffRect(row, &r)) continue;
                const double top = sheet.top() + r.top * kPageScale;
                const double gap = (r.bottom - r.top) * kPageScale / (kStaffLines - 1);
                for (int line = 0; line < kStaffLines; ++line)
                    p.drawLine(QPointF(sheet.left() + r.left * kPageScale, top + line * gap),
                               QPointF(sheet.left() + r.right * kPageScale, top + line * gap));
            }
            // Drops the system and staff selection but keeps the page, so the next system is
            // selected from the same page.
            m->ReleaseCursorToLevel(row, store::kLevelPage);
        }
        m->ReleaseCursorToLevel(row, store::kLevelScorePart);
        x = sheet.right() + kPageGap;
    }
    m->ReleaseCursorToLevel(row, store::kLevelScore);
}

}  // namespace document
