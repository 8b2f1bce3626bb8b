// The score view: a score document's pages on screen, one page at a time or all pages scrolling
// (true scrolling), at twelve zoom steps. Pages are drawn once per zoom into page images kept
// between paints; a paint copies only the exposed part, an update hint re-draws only its area.
#pragma once

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <map>
#include <optional>

#include "document/ui/score_frame.h"
#include "framework/ui/view.h"
#include "imaging/image_pane.h"
#include "platform/zoom_ratio.h"
#include "store/score_levels.h"
#include "view/ledger_preview.h"
#include "view/page_layout.h"
#include "view/score_navigation.h"
#include "view/score_preview_mode.h"
#include "view/score_gesture.h"
#include "view/score_key_input.h"
#include "view/scroll_math.h"
#include "view/zoom_window.h"

class QScrollBar;
class QToolButton;

namespace document {
class CEMFDoc;
}
namespace model {
class ScoreModel;
}

namespace view {

class PlaybackFollow;

// Commands of the navigation buttons.
enum : int {
    kCmdPreviousPage = 32807, kCmdNextPage = 32808,
    kCmdTrueScrollingOff = 32809, kCmdTrueScrollingVertical = 32810, kCmdTrueScrollingHorizontal = 32811,
    kCmdZoomWindowNone = 282, kCmdZoomWindowLast = 287, kCmdZoomWindowToggle = 288,
    kCmdSystemInsertAbove = 32827, kCmdSystemInsertBelow = 32830, kCmdSystemRemove = 32833,
    kCmdBeamNotes = 32895, kCmdDeleteSelectedMarkings = 32900,
    kCmdFlipStem = 32837, kCmdSwapStems = 61472, kCmdSplitVoices = 32936, kCmdDefaultVoices = 32892,
    kCmdVerticalAlignment = 32901,
};

class CEMFView : public framework::View, public document::SplitterPane, public ZoomSource {
    Q_OBJECT
public:
    static constexpr int kAutoSaveMs = 30'000;

    CEMFView();
    ~CEMFView() override;

    int viewKind() const override { return framework::kScoreView; }
    void onDocumentUpdate(framework::DocumentView* sender, int hint, void* object) override;
    void onInitialUpdate() override;
    void closeFrame() override;
    void setSplitterRow(int row, int rowCount) override;
    // The cursor row that keeps the page this view shows: its pane number.
    int cursorRow() const override { return m_pane; }
    void setCursorRow(int row) override { m_pane = row; }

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
    // The measures Set Play Range gave this view.
    ViewPlayRange& PlayRange() { return m_playRange; }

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
    // Moves the controller windows to where the pages are shown now.
    void showControllerWindows();

    // Draws an area (zoomed page pixels) of a page's kept picture again and repaints it where it
    // is shown; a null area drops the kept picture (drawn in full when next shown).
    void RedrawPageArea(int pageNumber, const QRect& area);
    // Scrolls so that the layout point (zoomed pixels) is at the top-left corner.
    void ScrollToTruePoint(platform::Point point);
    // Shows the page (1-based over all score parts) with its point (page units) at the top-left
    // corner, as far as the scroll range allows.
    void ScrollToPagePoint(int pageNumber, platform::Point pagePoint);
    // The dialogs that move cursor row 0 by system bring its current staff to the top of the
    // window (score_navigation.cpp).
    void ScrollToCurrentSystem();
    // The error check's marked position: the view's row and row 0 go to its staff, and the marked
    // measure shows with the mark's height of room to its left and above; false when the position
    // is no longer in the score.
    bool ShowMarkedPosition();
    // Playback follow of this view.
    PlaybackFollow& Follow() const { return *m_follow; }
    // The view's own print preview (File > Print Preview).
    PreviewMode& Preview() { return m_previewMode; }
    // The upper pane of a split window shows the page images the score was recognised from.
    bool IsImagePane() const { return m_splitterRows == 2 && m_splitterRow == 0; }
    // The image of a page (1-based), loaded at the view's zoom when first asked; null without one.
    imaging::CImagePane* PageImagePane(int number);
    // While Instrument Templates or the System Manager run, the view fills the system of cursor
    // row 0, which they work on; with `redraw` the whole view is drawn again.
    void SetDialogDrawFlag(int value, bool redraw);
    // The image pane's inverting frame (View > Hint Box): the frame drawn before is erased and one
    // of w x h client pixels at (x, y) drawn; an empty one only erases. Nothing in a score pane.
    void DrawImageFrame(int x, int y, int w, int h);
    QRect ImageFrame() const { return m_imageFrame; }

    // ZoomSource: the page around a point, magnified, for the Zoom Window.
    bool paintZoomed(QPainter& p, QSize size, QPoint centre, int magnification, bool imageMode) override;
    QWidget* zoomSourceWidget() override { return this; }

    // While a text or lyric is typed, Copy, Cut, Paste and Paste Replace act on its text.
    bool onCommand(int id) override;
    // Whether keys go to the in-place text editor: the Text or Lyric tool is current and a text is
    // open in it.
    bool IsTypingText() const;
    // The single keys of the view (palette commands, Shift's chord mode, the range key).
    ScoreKeyInput& KeyInput() { return *m_keyInput; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    bool event(QEvent*) override;
    void inputMethodEvent(QInputMethodEvent*) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void relayout(bool keepCentre);
    void syncScrollBars();
    void scrollContent(platform::Point moved);
    const QImage& pageImage(int number);
    void redrawPageArea(int number, const QRect& pageRect);
    // Only the score's tempo changed: its mark is drawn again over the kept first page.
    void redrawTempoMark();
    void otherViewFollows();
    void placeButtons();
    void showReadouts();
    void readPageSizes();
    void zoomWindowCommand(int id);
    void refreshZoomWindow(QPoint client, unsigned trackBit);
    // The page (1-based) and score point under a client point, clamped to the page; 0 for none.
    int scorePointAt(QPoint client, platform::Point* scorePoint) const;
    // Palette editing: a press edits by the edit mode, a move without buttons follows the staff.
    void editAtClick(QPoint client, bool rightButton);
    void hoverAt(QPoint client);
    // With the Hint Box on, the image panes of the document frame the part of the page image the
    // pointer stands over in this score pane (none off the pages).
    void followImageFrame(QPoint client);
    // The ledger-line preview follows the hover on `page` (0: none there) and is repainted.
    void followLedgerPreview(int page, platform::Point at);
    void showModeCursor();
    // The drag gestures: a move or the release at a client point, on the gesture's page.
    void gestureAt(QPoint client, bool release);
    // Properties mode's context menu of the system under a right press.
    void showSystemMenu(QPoint client);
    // score_view_text.cpp: typing into the open text, and the single keys.
    bool typeKey(QKeyEvent* e);
    bool shortcutKey(QKeyEvent* e);
    void redrawTypedText();
    void followTextEditor();
    // A palette change commits a text the current tool no longer edits.
    void paletteChanged(bool commandChosen);
    // Commits an open text or lyric and redraws.
    void finishTypedText();
    // The range key and Escape: the selection of the editing row is cleared and redrawn.
    void clearSelection();

    void paintImagePane(QPainter& p, const QRect& exposed);
    // Page images given up keep their memory for the next page of the same size.
    void askForPairedMode();

    ViewScroller m_scroll;
    ViewLayout m_layout;
    std::vector<PageSize> m_pageSizes;
    int m_zoomIndex;
    platform::ZoomRatio m_zoom;
    int m_trueScrolling = kPageMode;
    int m_currentPage = 1;
    ViewPlayRange m_playRange;
    int m_pane = store::kViewRow;
    int m_splitterRow = 0, m_splitterRows = 1;
    std::map<int, QImage> m_pages;  // page number -> image at the current zoom
    std::map<int, QRegion> m_stale;  // parts of those images to draw again before they are shown
    // Page number -> its page image at the current zoom (a few at most; null: the page has none).
    std::map<int, std::unique_ptr<imaging::CImagePane>> m_pageImages;
    long long m_drawnArea = 0;
    bool m_syncingBars = false;
    QScrollBar* m_hbar;
    QScrollBar* m_vbar;
    QToolButton* m_buttons[5] = {};
    QTimer m_autoSave;
    PlaybackFollow* m_follow = nullptr;
    PreviewMode m_previewMode{*this};
    int m_shownCursor = 0;
    bool m_countedOpen = false;  // counted among the open score views (palette placement)
    // The Hand tool: where the page was grabbed and the scroll position then.
    bool m_handDragging = false;
    QPoint m_handPress;
    platform::Point m_handScroll;
    // The selection band and the drags from press to release.
    ScoreGesture m_gesture;
    LedgerPreview m_ledger;
    std::unique_ptr<ScoreKeyInput> m_keyInput;
    int m_paletteListener = 0;
    QRect m_imageFrame;  // client pixels of the image pane
    int m_dialogDrawFlag = 0;
};

// Installs the score view as the view of score-document panes.
void installScoreView();

}  // namespace view
