// The score view: a score document's pages on screen, one page at a time or all pages scrolling
// (true scrolling), at twelve zoom steps. Pages are drawn once per zoom into page images kept
// between paints; a paint copies only the exposed part, an update hint re-draws only its area.
#pragma once

#include <QImage>
#include <QTimer>
#include <map>
#include <optional>

#include "document/ui/score_frame.h"
#include "framework/ui/view.h"
#include "platform/zoom_ratio.h"
#include "view/page_layout.h"
#include "view/scroll_math.h"

class QScrollBar;
class QToolButton;

namespace document {
class CEMFDoc;
}
namespace model {
class ScoreModel;
}

namespace view {

// Commands of the navigation buttons.
enum : int {
    kCmdPreviousPage = 32807, kCmdNextPage = 32808,
    kCmdTrueScrollingOff = 32809, kCmdTrueScrollingVertical = 32810, kCmdTrueScrollingHorizontal = 32811,
};

class CEMFView : public framework::View, public document::SplitterPane {
    Q_OBJECT
public:
    static constexpr int kAutoSaveMs = 30'000;

    CEMFView();
    ~CEMFView() override;

    int viewKind() const override { return framework::kScoreView; }
    void onDocumentUpdate(framework::DocumentView* sender, int hint, void* object) override;
    void onInitialUpdate() override;
    void setSplitterRow(int row, int rowCount) override;

    // Zoom steps 0-11; an index outside is brought to the nearest end, the current one changes
    // nothing. The centre of what is shown stays in place.
    void SetZoomIndex(int index);
    int ZoomIndex() const { return m_zoomIndex; }
    const platform::ZoomRatio& Zoom() const { return m_zoom; }
    void SetTrueScrolling(int mode);
    int TrueScrolling() const { return m_trueScrolling; }
    // Page mode: the page shown, 1-based over all score parts.
    void ShowPage(int number);
    int CurrentPage() const { return m_currentPage; }
    int PageCount() const { return int(m_pageSizes.size()); }

    // The page under a point of the client area (1-based), 0 for none; `pagePoint` receives the
    // point in page pixels at the view's zoom.
    int PageAtClientPoint(QPoint client, QPoint* pagePoint = nullptr) const;

    const ViewScroller& Scroller() const { return m_scroll; }
    const ViewLayout& Layout() const { return m_layout; }
    // The client area the pages are shown in (without the scroll bars).
    QRect ContentRect() const;
    // Page pixels drawn since the counter was last reset: what an update really re-drew.
    long long DrawnArea() const { return m_drawnArea; }
    void ResetDrawnArea() { m_drawnArea = 0; }
    // Scrolls by a request code per axis (kLineUp ... kBottom, -1 none).
    void ScrollRequest(int horizontal, int vertical);

    // The model the view draws; null without a score document.
    model::ScoreModel* Model() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void relayout(bool keepCentre);
    void syncScrollBars();
    void scrollContent(platform::Point moved);
    const QImage& pageImage(int number);
    void redrawPageArea(int number, const QRect& pageRect);
    void otherViewFollows();
    void placeButtons();
    void showReadouts();
    void readPageSizes();

    ViewScroller m_scroll;
    ViewLayout m_layout;
    std::vector<PageSize> m_pageSizes;
    int m_zoomIndex;
    platform::ZoomRatio m_zoom;
    int m_trueScrolling = kPageMode;
    int m_currentPage = 1;
    int m_pane = 1;
    int m_splitterRow = 0, m_splitterRows = 1;
    std::map<int, QImage> m_pages;  // page number -> image at the current zoom
    long long m_drawnArea = 0;
    bool m_syncingBars = false;
    QScrollBar* m_hbar;
    QScrollBar* m_vbar;
    QToolButton* m_buttons[5] = {};
    QTimer m_autoSave;
};

// Installs the score view as the view of score-document panes.
void installScoreView();

}  // namespace view
