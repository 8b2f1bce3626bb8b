// The view of an image document: the current page at one of the twelve zoom steps, the mouse
// tools of the image editor (Selection, Line, Brush, Deskew, Zoom In/Out), the floating selection
// the Selection tool moves, the clipboard, crop, printing and Save as PDF.
//
// Coordinates: view pixels are the zoomed page (0,0 at its top-left); image pixels are page
// pixels; view to image multiplies by 100 / percent, truncated.
#pragma once

#include <QCursor>
#include <QPoint>
#include <vector>

#include "framework/ui/view.h"
#include "imaging/image_pane.h"
#include "imaging/ui/image_doc.h"
#include "view/selection_tracker.h"

class QScrollArea;
class QPrinter;

namespace imaging::ui {

namespace view_cmd {
inline constexpr int kZoomFirst = 270, kZoomLast = 281;
inline constexpr int kCrop = 32805, kCopy = 57634, kCut = 57635, kDelete = 57632, kPaste = 57637;
inline constexpr int kCancel = 2, kPrint = 57607, kSaveAsPdf = 34106;
}  // namespace view_cmd

class CImageView : public framework::View {
    Q_OBJECT
public:
    explicit CImageView(CImageDoc& doc);
    ~CImageView() override;

    int viewKind() const override { return framework::kImageView; }
    void onDocumentUpdate(framework::DocumentView* sender, int hint, void* object) override;
    void onInitialUpdate() override;

    CImageDoc* doc() const;
    int ZoomIndex() const { return m_nZoom; }
    int ZoomPercent() const;
    void SetZoomIndex(int index);
    const CImagePane& pane() const { return m_pane; }
    const ::view::SelectionTracker& tracker() const { return m_tracker; }
    bool IsFloating() const;
    // The selection as it stands, in view pixels (the frame included).
    platform::Rect SelectionRect() const { return m_tracker.Rect(); }
    void CancelSelection();

    // The mouse, in view pixels (what the canvas receives).
    void MousePress(QPoint at, Qt::MouseButton button);
    void MouseMove(QPoint at, Qt::MouseButtons buttons);
    void MouseRelease(QPoint at, Qt::MouseButton button);

    // The mouse cursor at a point of the page (view pixels): by the Selection tool's handle there,
    // a cross for Line, Brush and Deskew, the magnifier for Zoom In/Out.
    QCursor CursorAt(QPoint at) const;

    // Paints the view's client picture (page, floating selection, tool feedback) for `exposed`.
    void PaintCanvas(QPainter& p, const QRect& exposed);
    // Prints the document's pages (or to a PDF file when the printer says so).
    void PrintPages(QPrinter& printer);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // An activated view shows its page, size and zoom in the status bar.
    void focusInEvent(QFocusEvent* e) override;

private:
    friend class ImageCanvas;
    void installCommands();
    void refreshDisplay();
    void showStatus();
    int toImage(int v) const;
    int toView(int v) const;
    platform::Rect toImage(const platform::Rect& r) const;
    // The selected area: the rectangle without its one-pixel frame, in image pixels.
    platform::Rect innerImageRect() const;
    void selectPress(QPoint at, bool copy);
    void putDown();
    void lift(bool erase);
    void eraseInner();
    void commitLineOrStroke();
    void autoScroll(QPoint at);
    void onCut();
    void onDelete();
    void onPaste();
    void onCrop();
    void onCopy();
    void saveAsPdf();
    void print();
    bool hasSelection() const;

    int m_nZoom;
    CImagePane m_pane;       // the current page in display polarity
    CImagePane m_floatPane;  // the floating selection as shown
    ::view::SelectionTracker m_tracker;
    QPoint m_liftStart;
    QPoint m_lineStart, m_linePoint;
    std::vector<QPoint> m_strokePoints;  // image pixels
    bool m_lineTracking = false;
    QScrollArea* m_scroll;
    QWidget* m_canvas;
};

}  // namespace imaging::ui
