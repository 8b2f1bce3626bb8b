/*
 * Shows the document's current page, zoomed, in a scroll area and turns mouse, keys and commands
 * into edits of it. The canvas passes its events to the view, whose press, move and release
 * methods drive either the selection tracker or a line being drawn. After a change refreshDisplay
 * rebuilds the shown page, the canvas size and the floating piece from the document. The tracker
 * and the line's ends are in canvas pixels while brush points are in page pixels, so toImage and
 * toView must stand between them. A pixel edit changes the document's page in place and ends with
 * CommitPageEdit.
 */
#include "imaging/ui/image_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "framework/doc_template.h"
#include "framework/ui/child_frame.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "imaging/io/dib.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/crop.h"
#include "imaging/ops/threshold.h"
#include "platform/app_settings.h"
#include "platform/strings.h"
#include "view/mode_cursors.h"
#include "view/palette_commands.h"
#include "view/zoom_steps.h"

namespace imaging::ui {

namespace {

// The position and size fields have a second use during a drag: they then show a line's two ends,
// or how far a piece has moved.
constexpr int kStatusPage = 1, kStatusPosition = 2, kStatusSize = 3, kStatusZoom = 4;
// A button held this near the window's edge scrolls the page this far towards it on each move.
constexpr int kAutoScrollEdgePx = 10, kAutoScrollStepPx = 10;
const QColor kWorkspace(0x80, 0x80, 0x80);

// The page as an image QPainter can draw on, and back: a Bilevel page stays Bilevel (dark
// paint is ink), a grey page stays grey.
QImage paintable(const RasterImage& page) {
    QImage q = io::CreateDibSectionFromImage(page);
    // QPainter cannot paint on indexed images, and writeBack reads the rows as 32-bit pixels, so
    // both depend on this format.
    return q.convertToFormat(QImage::Format_RGB32);
}

// Expects `painted` to be at least as wide as the page, as an image from paintable() is; the
// height is checked against both.
void writeBack(const QImage& painted, RasterImage& page) {
    const int bits = page.GetBitCount();
    for (int y = 0; y < page.GetHeight() && y < painted.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
        std::uint8_t* row = page.GetRow(y);
        for (int x = 0; x < page.GetWidth(); ++x) {
            const int grey = qGray(s[x]);
            if (bits == 1) {
                // The leftmost pixel is the highest bit: x = 10 lies in byte 1 under mask 0x20.
                const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
                // The page has no grey to keep here, so the middle decides: 127 becomes ink and
                // 128 becomes paper.
                if (grey < 128) row[x >> 3] |= mask;
                else row[x >> 3] &= std::uint8_t(~mask);
            } else if (bits == 8) {
                row[x] = std::uint8_t(grey);
            }
        }
    }
}

// A page (library polarity) as the view shows it.
void showInPane(CImagePane& pane, const RasterImage& page) {
    // The pane gets its own copy, so the polarity change below never reaches the document's page.
    // If the copy leaves the pane without an image, nothing more is done.
    pane.CopyFrom(page);
    if (!pane.HasImage()) return;
    pane.RecalcRects();
    if (page.GetBitCount() == 1) {
        ToPaneConvention(pane.mutableImage(), nullptr);
        // The pixels were changed through mutableImage(), behind the pane's back, so the pane has
        // to be told.
        pane.ImageChanged();
    }
}

// Needs a page of at least one pixel each way, or the upper bound would fall below the lower. On a
// page 100 wide, 120 becomes 99 and -5 becomes 0.
QPoint clampToPage(QPoint p, const RasterImage& page) {
    return {std::clamp(p.x(), 0, page.GetWidth() - 1), std::clamp(p.y(), 0, page.GetHeight() - 1)};
}

}  // namespace

// The zoomed page inside the scroll area; it hands its paint and mouse events to the view.
class ImageCanvas : public QWidget {
public:
    explicit ImageCanvas(CImageView& view) : QWidget(nullptr), m_view(view) {
        // Qt then skips erasing the background, which PaintCanvas makes good by filling the
        // exposed area first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, moves would arrive only while a button is down, and the cursor and
        // position display would stand still in between.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        m_view.PaintCanvas(p, e->rect());
    }
    void mousePressEvent(QMouseEvent* e) override { m_view.MousePress(e->position().toPoint(), e->button()); }
    void mouseMoveEvent(QMouseEvent* e) override { m_view.MouseMove(e->position().toPoint(), e->buttons()); }
    void mouseReleaseEvent(QMouseEvent* e) override { m_view.MouseRelease(e->position().toPoint(), e->button()); }

private:
    CImageView& m_view;
};

// The zoom index comes from the saved settings and is clamped, so a stored value out of range
// still gives a usable step.
CImageView::CImageView(CImageDoc& doc)
    : m_nZoom(::view::clampZoomIndex(platform::programSettings().imageView.u8(1))), m_scroll(new QScrollArea(this)),
      m_canvas(new ImageCanvas(*this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setWidget(m_canvas);
    // The canvas keeps the size refreshDisplay gives it; a resizable widget would be stretched to
    // the viewport instead of scrolling.
    m_scroll->setWidgetResizable(false);
    m_scroll->setBackgroundRole(QPalette::Dark);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(120, 120);
    // Lets the document have the selection dropped. The callback holds `this`, and the destructor
    // clears it when the document has no other view.
    doc.onDropSelection = [this] { CancelSelection(); };
    installCommands();
}

CImageView::~CImageView() {
    platform::programSettings().imageView.setU8(1, std::uint8_t(m_nZoom));
    if (CImageDoc* d = doc(); d && d->views().size() <= 1) d->onDropSelection = nullptr;
}

// May return null, which is why callers that can run without a document test it. The cast relies
// on this view being attached to image documents alone, as registerImageDocuments does.
CImageDoc* CImageView::doc() const { return static_cast<CImageDoc*>(document()); }

int CImageView::ZoomPercent() const { return ::view::zoomPercent(m_nZoom); }

// Both conversions cut towards zero, so a round trip can lose a pixel: at 200 percent canvas 101
// gives page 50, which goes back to 100.
int CImageView::toImage(int v) const { return int(v / (ZoomPercent() * 0.01)); }
int CImageView::toView(int v) const { return int(v * (ZoomPercent() * 0.01)); }

platform::Rect CImageView::toImage(const platform::Rect& r) const {
    return {toImage(r.left), toImage(r.top), toImage(r.right), toImage(r.bottom)};
}

// The selection frame lies one canvas pixel outside what it selects. At 100 percent a tracker of
// 9,9 to 111,61 selects 10,10 to 110,60.
platform::Rect CImageView::innerImageRect() const {
    platform::Rect r = m_tracker.Rect();
    return toImage(platform::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
}

// The cast is there because GetFloatImage is called on a non-const document; nothing is changed.
bool CImageView::IsFloating() const { return doc() && const_cast<CImageDoc*>(doc())->GetFloatImage(); }

// A band dragged up or left has its edges swapped, so they are ordered before the test: left 50,
// right 10 counts as 10 to 50, not as empty.
bool CImageView::hasSelection() const {
    const platform::Rect& r = m_tracker.Rect();
    return doc() && doc()->GetTool() == kToolSelection && !platform::Rect{std::min(r.left, r.right), std::min(r.top, r.bottom),
                                                                          std::max(r.left, r.right), std::max(r.top, r.bottom)}
                                                               .isEmpty();
}

void CImageView::SetZoomIndex(int index) {
    index = ::view::clampZoomIndex(index);
    // An unchanged index ends here, so pressing plus at the last step does not rebuild the
    // display.
    if (index == m_nZoom) return;
    m_nZoom = index;
    platform::programSettings().imageView.setU8(1, std::uint8_t(index));
    // No view is left out of the update, because this one also needs it to redraw at the new zoom.
    if (doc()) doc()->updateAllViews(nullptr);
}

void CImageView::onInitialUpdate() {
    if (framework::ChildFrame* f = frame(); f && document()) {
        f->setWindowTitle(document()->title());
        // A first size that shows a good part of the page; the window is the user's to change.
        if (QMdiArea* area = f->mdiArea())
            f->resize(std::max(f->width(), area->width() * 2 / 3), std::max(f->height(), area->height() * 2 / 3));
    }
    onDocumentUpdate(nullptr, 0, nullptr);
    // The frame becomes the active one once it is shown.
    QTimer::singleShot(0, this, [this] { showStatus(); });
}

void CImageView::focusInEvent(QFocusEvent* e) {
    View::focusInEvent(e);
    showStatus();
}

// The hints are ignored: whatever changed, the display is rebuilt from the document.
void CImageView::onDocumentUpdate(framework::DocumentView*, int, void*) { refreshDisplay(); }

// Brings what is shown into line with the document. It also removes selection state that no longer
// fits the tool, so it must run after the tool, the tracker and the floating image have been set.
void CImageView::refreshDisplay() {
    CImageDoc* d = doc();
    RasterImage* page = d ? d->GetCurrentImage() : nullptr;
    if (!page) {
        m_pane.FreeImages();
        // A canvas of no size leaves the scroll area without a page and without scroll range.
        m_canvas->resize(0, 0);
        return;
    }
    showInPane(m_pane, *page);
    // The zoom must be set before the rectangles are recalculated, since the canvas takes its size
    // from destRect().
    m_pane.SetZoom(ZoomPercent());
    m_pane.RecalcRects();
    m_canvas->resize(m_pane.destRect().width(), m_pane.destRect().height());
    if (d->GetTool() != kToolSelection) m_tracker.SetRect({});
    // The tracker alone records where a floating piece lies, so a piece without a band has no
    // place and is removed.
    if (d->GetFloatImage() && m_tracker.Rect().isEmpty()) d->SetFloatImage(RasterImage());
    if (RasterImage* f = d->GetFloatImage()) {
        RasterImage shown;
        // A grey piece over a black-and-white page shows as it will be put down.
        if (f->GetBitCount() == 8 && page->GetBitCount() == 1) ops::ThresholdToBilevel(shown, *f, ops::OtsuThreshold(*f));
        else CopyImage(shown, *f);
        showInPane(m_floatPane, shown);
    } else {
        m_floatPane.FreeImages();
    }
    showStatus();
    m_canvas->update();
}

void CImageView::showStatus() {
    CImageDoc* d = doc();
    // The status bar is shared by the views, so one that is not active must not write to it.
    if (!d || framework::shell().activeView() != this) return;
    // The page index counts from 0, so index 0 of 3 pages shows as "1 / 3". The replacement needs
    // the exact text "%d / %d" in the loaded string.
    framework::shell().setStatusText(
        kStatusPage, platform::loadQString(24695).replace(QLatin1String("%d / %d"),
                                                          QStringLiteral("%1 / %2").arg(d->GetCurrentPageIndex() + 1).arg(d->GetPageCount())));
    if (const RasterImage* page = d->GetCurrentImage())
        framework::shell().setStatusText(kStatusSize, QStringLiteral("%1\u00D7%2").arg(page->GetWidth()).arg(page->GetHeight()));
    framework::shell().setStatusText(kStatusZoom, QStringLiteral("%1%").arg(ZoomPercent()));
}

// The band, the shown piece and the document's piece are cleared together, as one without the
// others could not be drawn or placed. The piece is not merged into the page here; putDown does
// that.
void CImageView::CancelSelection() {
    m_tracker.SetRect({});
    m_floatPane.FreeImages();
    if (CImageDoc* d = doc(); d && d->GetFloatImage()) d->SetFloatImage(RasterImage());
    m_canvas->update();
}

// Paints from back to front: workspace, page, then the floating piece or the band, and last the
// line in progress. Each part that changes the painter's mode restores it for the next.
void CImageView::PaintCanvas(QPainter& p, const QRect& exposed) {
    p.fillRect(exposed, kWorkspace);
    if (!m_pane.HasImage()) return;
    m_pane.Draw(p, exposed);
    const platform::Rect& r = m_tracker.Rect();
    if (IsFloating() && m_floatPane.HasImage()) {
        // Leaves out the frame's pixel on each side, so a tracker 102 wide gives the piece 100.
        // The piece is scaled to this area, which is how it follows the zoom.
        const QRect inner(r.left + 1, r.top + 1, std::max(0, r.width() - 2), std::max(0, r.height() - 2));
        p.save();
        // Transparent: both the page's ink and the piece's ink show.
        if (doc()->GetSelectionRop() == kSelectTransparent) p.setCompositionMode(QPainter::CompositionMode_Darken);
        p.drawImage(inner, m_floatPane.paintImage().convertToFormat(QImage::Format_RGB32));
        p.restore();
        p.setPen(Qt::black);
        // A one-pixel outline reaches one pixel beyond the given width and height, so both are
        // reduced to keep the frame inside the tracker's rectangle.
        p.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
    } else if (!r.isEmpty() && doc()->GetTool() == kToolSelection) {
        // The rubber band inverts what lies below, so it shows over ink and paper alike.
        p.save();
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        m_tracker.DrawFrame(p);
        p.restore();
    }
    if (m_lineTracking) {
        const int tool = doc()->GetTool();
        p.save();
        // The Brush paints as it will stay; the Line (black) and the Deskew line (red) are drawn
        // so that they show over ink too: black inverts, red is red on paper and cyan on ink.
        QPen pen(tool == kToolDeskew ? QColor(255, 0, 0) : tool == kToolBrush && doc()->GetPenColor() == kPenWhite ? Qt::white : Qt::black);
        pen.setWidth(tool == kToolDeskew ? 1 : int(std::ceil(doc()->GetLineWidth() * ZoomPercent() * 0.01)));
        p.setPen(pen);
        // The mode inverts the pen and XORs it with what lies below: red FF0000 becomes 00FFFF,
        // which gives FF0000 over white and 00FFFF over black.
        if (tool != kToolBrush) p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        if (tool == kToolBrush) {
            // Points are converted at the current zoom on each paint, so a stroke stays in place
            // on the page if the zoom changes during it.
            for (std::size_t i = 1; i < m_strokePoints.size(); ++i)
                p.drawLine(QPoint(toView(m_strokePoints[i - 1].x()), toView(m_strokePoints[i - 1].y())),
                           QPoint(toView(m_strokePoints[i].x()), toView(m_strokePoints[i].y())));
        } else {
            p.drawLine(m_lineStart, m_linePoint);
        }
        p.restore();
    }
}

// Makes the selected area a floating piece. With `erase` its old place turns white, which makes
// the drag a move; without it the page stays as it was, which makes it a copy.
void CImageView::lift(bool erase) {
    CImageDoc* d = doc();
    // MouseMove measures the distance moved from this corner.
    m_liftStart = QPoint(m_tracker.Rect().left, m_tracker.Rect().top);
    if (!d->GetFloatImage()) {
        RasterImage* page = d->GetCurrentImage();
        platform::Rect inner = innerImageRect().intersected({0, 0, page->GetWidth(), page->GetHeight()});
        // A band that misses the page, or a lift that fails, must end here, before anything is
        // erased.
        if (inner.isEmpty() || !d->LiftSelection(inner)) return;
    }
    // Erasing follows lifting because the piece is taken from these same pixels.
    if (erase) eraseInner();
    refreshDisplay();
}

// Whitens the inside of the band on the page. It saves no undo image itself, so onCut and onDelete
// do that before they call it.
void CImageView::eraseInner() {
    CImageDoc* d = doc();
    RasterImage* page = d->GetCurrentImage();
    if (!page) return;
    const platform::Rect inner = innerImageRect();
    // White is a 0 bit on a black-and-white page but 255 on a grey one.
    const std::uint32_t white = page->GetBitCount() == 1 ? 0 : 255;
    for (int y = std::max(0, inner.top); y < std::min(page->GetHeight(), inner.bottom); ++y)
        for (int x = std::max(0, inner.left); x < std::min(page->GetWidth(), inner.right); ++x) {
            std::uint8_t* row = page->GetRow(y);
            if (page->GetBitCount() == 1) row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
            else if (page->GetBitCount() == 8) row[x] = std::uint8_t(white);
        }
    d->CommitPageEdit();
}

// Merges the floating piece into the page at the band's position and ends the floating state. The
// piece is first brought to the page's depth, and the parts outside the page are dropped.
void CImageView::putDown() {
    CImageDoc* d = doc();
    RasterImage* page = d ? d->GetCurrentImage() : nullptr;
    RasterImage* floating = d ? d->GetFloatImage() : nullptr;
    if (!page || !floating) return;
    BusyStatus busy;
    RasterImage piece;
    if (floating->GetBitCount() == 8 && page->GetBitCount() == 1) ops::ThresholdToBilevel(piece, *floating, ops::OtsuThreshold(*floating));
    else CopyImage(piece, *floating);
    // Only the top left corner of this is used. The extent comes from the piece, so rounding at a
    // zoom cannot stretch or trim it.
    const platform::Rect at = innerImageRect();
    // Transparency applies to black-and-white pages; on a grey page the piece's white covers what
    // was there.
    const bool transparent = d->GetSelectionRop() == kSelectTransparent && page->GetBitCount() == 1;
    if (page->GetBitCount() == 1 && piece.GetBitCount() == 1) {
        for (int y = 0; y < piece.GetHeight(); ++y) {
            const int py = at.top + y;
            if (py < 0 || py >= page->GetHeight()) continue;
            for (int x = 0; x < piece.GetWidth(); ++x) {
                const int px = at.left + x;
                if (px < 0 || px >= page->GetWidth()) continue;
                // Picks one bit, highest first: x = 10 is byte 1 shifted right by 5.
                const bool black = (piece.GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1;
                std::uint8_t& b = page->GetRow(py)[px >> 3];
                const std::uint8_t mask = std::uint8_t(0x80 >> (px & 7));
                // Ink is set in either mode. White clears the page's pixel when opaque and leaves
                // it alone when transparent.
                if (black) b |= mask;
                else if (!transparent) b &= std::uint8_t(~mask);
            }
        }
    } else if (page->GetBitCount() == 8) {
        RasterImage grey;
        // A black-and-white piece becomes 0 for ink and 255 for paper, so one copy loop serves
        // both kinds.
        if (piece.GetBitCount() == 1) {
            CreateImage(grey, piece.GetHeight(), piece.GetWidth(), RasterType::Grey8);
            for (int y = 0; y < piece.GetHeight(); ++y)
                for (int x = 0; x < piece.GetWidth(); ++x)
                    grey.GetRow(y)[x] = ((piece.GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;
        } else {
            grey = std::move(piece);
        }
        for (int y = 0; y < grey.GetHeight(); ++y)
            for (int x = 0; x < grey.GetWidth(); ++x) {
                const int px = at.left + x, py = at.top + y;
                if (px >= 0 && py >= 0 && px < page->GetWidth() && py < page->GetHeight()) page->GetRow(py)[px] = grey.GetRow(y)[x];
            }
    }
    // Done after the copying, because `floating` points to the image that this call replaces.
    d->SetFloatImage(RasterImage());
    m_floatPane.FreeImages();
    d->CommitPageEdit();
}

// Decides by where the press falls. Outside the band it puts down a floating piece and starts a
// new band; inside, it starts a move; on an edge or corner, it starts a resize unless a piece is
// floating.
void CImageView::selectPress(QPoint at, bool copy) {
    // Without a band there is nothing to grab: a press starts a new one.
    const int hit = m_tracker.Rect().isEmpty() ? ::view::kTrackNone : m_tracker.HitTest(at.x(), at.y());
    if (hit == ::view::kTrackNone) {
        if (IsFloating()) putDown();
        m_tracker.Begin(at.x(), at.y(), ::view::kTrackNone);
    } else if (hit == ::view::kTrackMove) {
        // The pixels are lifted on the first drag only; later drags move the same piece and leave
        // the page alone.
        if (!IsFloating()) lift(!copy);
        m_tracker.Begin(at.x(), at.y(), ::view::kTrackMove);
    } else if (!IsFloating()) {
        m_tracker.Begin(at.x(), at.y(), hit);
    }
    m_canvas->update();
}

void CImageView::MousePress(QPoint at, Qt::MouseButton button) {
    CImageDoc* d = doc();
    if (!d || !d->GetCurrentImage()) return;
    // The canvas receives the click, but the keys are handled in the view.
    setFocus();
    const int tool = d->GetTool();
    if (button == Qt::RightButton) {
        // The right button is the variant of the left: it drags a copy instead of moving, and
        // zooms out instead of in. Zooming out by click stops at index 1, while the minus key can
        // go on to 0.
        if (tool == kToolSelection) selectPress(at, true);
        else if (tool == kToolZoom && m_nZoom >= 2) SetZoomIndex(m_nZoom - 1);
        return;
    }
    if (button != Qt::LeftButton) return;
    switch (tool) {
        case kToolSelection: selectPress(at, false); break;
        case kToolLine:
        case kToolDeskew:
            m_lineTracking = true;
            // Both ends start at the press, so a click without a move gives a line of no length,
            // not one from an earlier drag's end.
            m_lineStart = m_linePoint = at;
            break;
        case kToolBrush:
            m_lineTracking = true;
            // Starting a new list also removes points left over from an earlier stroke.
            m_strokePoints = {QPoint(toImage(at.x()), toImage(at.y()))};
            break;
        case kToolZoom: {
            BusyStatus busy;
            SetZoomIndex(m_nZoom + 1);
            break;
        }
        default: break;
    }
}

// Without a button this updates only the cursor and the position. With one it also scrolls near
// the edge and then extends the line, the stroke or the band.
void CImageView::MouseMove(QPoint at, Qt::MouseButtons buttons) {
    CImageDoc* d = doc();
    if (!d || !d->GetCurrentImage()) return;
    m_canvas->setCursor(CursorAt(at));
    framework::shell().setStatusText(kStatusPosition, QStringLiteral("%1,%2").arg(toImage(at.x())).arg(toImage(at.y())));
    if (buttons == Qt::NoButton) return;
    autoScroll(at);
    if (m_lineTracking) {
        if (d->GetTool() == kToolBrush) {
            m_strokePoints.push_back(QPoint(toImage(at.x()), toImage(at.y())));
        } else {
            // While a line is drawn the position field holds its start, replacing the pointer
            // position written above, and the size field holds its current end.
            framework::shell().setStatusText(
                kStatusPosition, QStringLiteral("%1,%2").arg(toImage(m_lineStart.x())).arg(toImage(m_lineStart.y())));
            framework::shell().setStatusText(kStatusSize, QStringLiteral("%1,%2").arg(toImage(at.x())).arg(toImage(at.y())));
        }
        m_linePoint = at;
        m_canvas->update();
        return;
    }
    if (d->GetTool() == kToolSelection && m_tracker.Kind() != ::view::kTrackNone) {
        // A drag with the right button can move a floating piece but cannot shape a band.
        if ((buttons & Qt::RightButton) && !IsFloating()) return;
        m_tracker.Track(at.x(), at.y());
        const platform::Rect& r = m_tracker.Rect();
        if (IsFloating()) {
            // The offset is in page pixels: 30 canvas pixels to the right at 200 percent show as
            // 15.
            framework::shell().setStatusText(
                kStatusSize, QStringLiteral("%1,%2").arg(toImage(r.left - m_liftStart.x())).arg(toImage(r.top - m_liftStart.y())));
        } else {
            // During the drag the edges may still be swapped, so the smaller of each pair is the
            // top left corner, and the size below is made positive.
            framework::shell().setStatusText(
                kStatusPosition,
                QStringLiteral("%1,%2").arg(toImage(std::min(r.left, r.right))).arg(toImage(std::min(r.top, r.bottom))));
            framework::shell().setStatusText(kStatusSize, QStringLiteral("%1\u00D7%2").arg(std::abs(toImage(r.width()))).arg(std::abs(toImage(r.height()))));
        }
        m_canvas->update();
    }
}

QCursor CImageView::CursorAt(QPoint at) const {
    const CImageDoc* d = doc();
    if (!d || !const_cast<CImageDoc*>(d)->GetCurrentImage()) return QCursor(Qt::ArrowCursor);
    switch (d->GetTool()) {
        case kToolSelection: {
            const int hit = m_tracker.Rect().isEmpty() ? ::view::kTrackNone : m_tracker.HitTest(at.x(), at.y());
            // A floating piece is moved, never resized.
            if (IsFloating() && hit != ::view::kTrackMove) return QCursor(Qt::ArrowCursor);
            switch (hit) {
                case ::view::kTrackMove: return QCursor(Qt::SizeAllCursor);
                case ::view::kTrackLeft:
                case ::view::kTrackRight: return QCursor(Qt::SizeHorCursor);
                case ::view::kTrackTop:
                case ::view::kTrackBottom: return QCursor(Qt::SizeVerCursor);
                case ::view::kTrackTopLeft:
                case ::view::kTrackBottomRight: return QCursor(Qt::SizeFDiagCursor);
                case ::view::kTrackTopRight:
                case ::view::kTrackBottomLeft: return QCursor(Qt::SizeBDiagCursor);
                default: return QCursor(Qt::ArrowCursor);
            }
        }
        case kToolLine:
        case kToolBrush:
        case kToolDeskew: return QCursor(Qt::CrossCursor);
        case kToolZoom: return ::view::ModeCursorFor(::view::kCursorZoom);
        default: return QCursor(Qt::ArrowCursor);
    }
}

void CImageView::autoScroll(QPoint at) {
    // `at` counts from the canvas's corner, which may be scrolled out of sight, so it is mapped to
    // the visible part. With 495 pixels scrolled off, canvas x = 500 is 5 from the edge and
    // scrolls left.
    const QPoint p = m_canvas->mapTo(m_scroll->viewport(), at);
    const QSize client = m_scroll->viewport()->size();
    QScrollBar* h = m_scroll->horizontalScrollBar();
    QScrollBar* v = m_scroll->verticalScrollBar();
    // The scroll bar holds the value within its range, so no check is needed at the ends of the
    // page.
    if (p.x() < kAutoScrollEdgePx) h->setValue(h->value() - kAutoScrollStepPx);
    else if (p.x() >= client.width() - kAutoScrollEdgePx) h->setValue(h->value() + kAutoScrollStepPx);
    if (p.y() < kAutoScrollEdgePx) v->setValue(v->value() - kAutoScrollStepPx);
    else if (p.y() >= client.height() - kAutoScrollEdgePx) v->setValue(v->value() + kAutoScrollStepPx);
}

// Finishes a drag of the Line, Brush or Deskew tool. Deskew hands its line to the document; the
// other two paint on a 32-bit copy of the page, which is then written back at the page's own
// depth.
void CImageView::commitLineOrStroke() {
    CImageDoc* d = doc();
    RasterImage* page = d->GetCurrentImage();
    const int tool = d->GetTool();
    // Cleared before the page changes, so a repaint does not draw the temporary line over the
    // result.
    m_lineTracking = false;
    if (tool == kToolDeskew) {
        BusyStatus busy;
        // The ends are in canvas pixels. One zoom factor scales both directions, so the line's
        // slope is the same as on the page.
        d->DeskewByLine(m_lineStart.x(), m_lineStart.y(), m_linePoint.x(), m_linePoint.y());
        return;
    }
    BusyStatus busy;
    // The undo image has to be taken before painting; if that fails, the page stays unpainted.
    if (!d->SaveUndoImage()) return;
    QImage canvas = paintable(*page);
    {
        // The inner block ends the painter before writeBack reads the image.
        QPainter p(&canvas);
        QPen pen(d->GetPenColor() == kPenWhite ? Qt::white : Qt::black);
        pen.setWidth(d->GetLineWidth());
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        if (tool == kToolLine) {
            // The start is held to the page, while the end may lie outside and is clipped by the
            // painter.
            p.drawLine(clampToPage(QPoint(toImage(m_lineStart.x()), toImage(m_lineStart.y())), *page),
                       QPoint(toImage(m_linePoint.x()), toImage(m_linePoint.y())));
        } else if (m_strokePoints.size() > 1) {
            // The points are already in page pixels, so they need no conversion, and a single
            // click leaves no mark.
            p.drawPolyline(m_strokePoints.data(), int(m_strokePoints.size()));
        }
    }
    m_strokePoints.clear();
    writeBack(canvas, *page);
    d->CommitPageEdit();
}

void CImageView::MouseRelease(QPoint at, Qt::MouseButton button) {
    CImageDoc* d = doc();
    if (!d || !d->GetCurrentImage()) return;
    if (m_lineTracking && button == Qt::LeftButton) {
        // The release point becomes the line's end. The brush does not use it: its stroke ends at
        // the last move.
        m_linePoint = at;
        commitLineOrStroke();
        return;
    }
    if (d->GetTool() != kToolSelection || m_tracker.Kind() == ::view::kTrackNone) return;
    m_tracker.End(true);
    if (!IsFloating()) {
        // The band stays on the page, with its frame.
        const platform::Rect page{-1, -1, m_pane.destRect().width() + 1, m_pane.destRect().height() + 1};
        // The limit is one pixel larger than the page on each side to leave room for the frame. On
        // a page shown 800 by 600 it runs from -1,-1 to 801,601, whose inside is the whole page.
        m_tracker.SetRect(m_tracker.Rect().intersected(page));
        if (const platform::Rect& r = m_tracker.Rect(); !r.isEmpty())
            framework::shell().setStatusText(kStatusPosition, QStringLiteral("%1,%2").arg(toImage(r.left)).arg(toImage(r.top)));
    }
    m_canvas->setCursor(CursorAt(at));
    m_canvas->update();
}

// hasSelection() also covers a missing document, so what follows can use doc() freely.
void CImageView::onCrop() {
    if (!hasSelection()) return;
    BusyStatus busy;
    m_tracker.End(true);
    RasterImage* page = doc()->GetCurrentImage();
    const platform::Rect r = toImage(m_tracker.Rect()).intersected({0, 0, page->GetWidth(), page->GetHeight()});
    // The band is removed before the crop because its position refers to the page as it was.
    m_tracker.SetRect({});
    doc()->CropToRect(r, true);
}

// Copies the floating piece if there is one, otherwise the part of the page under the band. The
// page itself is not changed.
void CImageView::onCopy() {
    if (!hasSelection()) return;
    BusyStatus busy;
    m_tracker.End(true);
    CImageDoc* d = doc();
    RasterImage* page = d->GetCurrentImage();
    RasterImage cut;
    if (RasterImage* f = d->GetFloatImage()) {
        CopyImage(cut, *f);
    } else {
        const platform::Rect r = toImage(m_tracker.Rect()).intersected({0, 0, page->GetWidth(), page->GetHeight()});
        cut = ops::CropImage(*page, r.left, r.top, r.width(), r.height());
    }
    // A band that lies off the page gives nothing, and the clipboard then keeps its contents.
    if (cut.IsEmpty()) return;
    QApplication::clipboard()->setImage(io::CreateDibSectionFromImage(cut).convertToFormat(QImage::Format_RGB32));
}

void CImageView::onCut() {
    if (!hasSelection()) return;
    BusyStatus busy;
    CImageDoc* d = doc();
    if (d->GetFloatImage()) {
        onCopy();
        // A floating piece is already apart from the page, so discarding it is enough and no page
        // pixels are erased.
        d->DiscardFloatImage();
    } else {
        // Saved before the erase; if it fails, neither the page nor the clipboard is touched.
        if (!d->SaveUndoImage()) return;
        // The copy must come before the erase, as both work on the same pixels.
        onCopy();
        eraseInner();
    }
    m_tracker.SetRect({});
    d->setModifiedFlag(true);
    refreshDisplay();
}

void CImageView::onDelete() {
    if (!hasSelection()) return;
    BusyStatus busy;
    m_tracker.End(true);
    CImageDoc* d = doc();
    if (d->GetFloatImage()) {
        d->DiscardFloatImage();
    } else {
        // The same order as in onCut: without an undo image nothing is erased.
        if (!d->SaveUndoImage()) return;
        eraseInner();
    }
    m_tracker.SetRect({});
    d->setModifiedFlag(true);
    refreshDisplay();
}

// Makes the clipboard's image a floating piece at the top left of the visible area. The page keeps
// its pixels until putDown merges the piece.
void CImageView::onPaste() {
    CImageDoc* d = doc();
    RasterImage* page = d ? d->GetCurrentImage() : nullptr;
    if (!page) return;
    // The size test below counts four bytes for each pixel, so 1000 by 1000 counts as 4,000,000
    // bytes.
    const QImage clip = QApplication::clipboard()->image();
    // Another program's bitmap is held to the same size limit as a file's.
    if (clip.isNull() || std::size_t(clip.width()) * std::size_t(clip.height()) * 4 > GetImageByteLimit()) return;
    BusyStatus busy;
    // A piece still floating is put down first, so none of its pixels is lost.
    if (d->GetFloatImage()) putDown();
    // Comes after putDown, so the saved state includes the piece that was just merged.
    if (!d->SaveUndoImage()) return;
    const QImage grey = clip.convertToFormat(QImage::Format_Grayscale8);
    RasterImage piece;
    if (CreateImage(piece, grey.height(), grey.width(), RasterType::Grey8) != kImageOk) return;
    // Copied row by row because the two images may pad their rows differently.
    for (int y = 0; y < grey.height(); ++y) std::memcpy(piece.GetRow(y), grey.constScanLine(y), std::size_t(grey.width()));
    if (page->GetBitCount() == 1) {
        RasterImage bw;
        if (ops::ThresholdToBilevel(bw, piece, 128) != kImageOk) return;
        piece = std::move(bw);
    }
    // Measured before the piece is moved into the document, after which it can no longer be asked.
    const int w = toView(piece.GetWidth()), h = toView(piece.GetHeight());
    d->SetFloatImage(std::move(piece));
    // refreshDisplay clears the band under another tool, and with it the new piece, so the tool
    // must be Selection by then.
    d->SetTool(kToolSelection);
    const int left = m_scroll->horizontalScrollBar()->value(), top = m_scroll->verticalScrollBar()->value();
    // The frame goes one pixel outside the piece, to match innerImageRect: a piece shown 100 wide
    // gets a tracker 102 wide.
    m_tracker.SetRect({left - 1, top - 1, left + w + 1, top + h + 1});
    m_liftStart = QPoint(left - 1, top - 1);
    refreshDisplay();
}

// Draws each page of the document on its own sheet, as large as fits and centred. print() and
// saveAsPdf() differ only in how they set up the printer.
void CImageView::PrintPages(QPrinter& printer) {
    CImageDoc* d = doc();
    if (!d) return;
    QPainter p;
    if (!p.begin(&printer)) return;
    for (int i = 0; i < d->GetPageCount(); ++i) {
        // begin() has already opened the first sheet, so a new one is needed only from the second
        // page on.
        if (i > 0) printer.newPage();
        const RasterImage* page = d->GetPage(i);
        const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
        // Starts at 0,0 because the painter's origin is the corner of the printable area, not of
        // the paper.
        const QRect target(0, 0, area.width(), area.height());
        // A page of 1000 by 2000 on an area of 4000 by 6000 becomes 3000 by 6000, with 500 free on
        // either side.
        const QSize size = QSize(page->GetWidth(), page->GetHeight()).scaled(target.size(), Qt::KeepAspectRatio);
        const QRect placed((target.width() - size.width()) / 2, (target.height() - size.height()) / 2, size.width(), size.height());
        p.drawImage(placed, io::CreateDibSectionFromImage(*page));
    }
    p.end();
}

void CImageView::print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) PrintPages(printer);
}

void CImageView::saveAsPdf() {
    framework::FileDialogRequest request;
    request.caption = tr("Save as PDF");
    QString name = doc()->pathName();
    name = name.mid(name.lastIndexOf('/') + 1);
    // Cuts the last extension only, so "page.1.tif" suggests "page.1". A dot in first place is
    // kept, as cutting there would leave no name.
    if (const int dot = name.lastIndexOf('.'); dot > 0) name.truncate(dot);
    // A document without a path has no file name to offer, so its title is used.
    request.fileName = name.isEmpty() ? doc()->title() : name;
    request.filters << QStringLiteral("PDF Files (*.pdf)");
    request.defaultExtension = QStringLiteral("pdf");
    const QString path = framework::fileDialogs().saveFile(request);
    if (path.isEmpty()) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    PrintPages(printer);
}

// Arrow keys scroll by a step, or by a page with Shift. Plus and minus need no limit here because
// SetZoomIndex clamps.
void CImageView::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    QScrollBar* h = m_scroll->horizontalScrollBar();
    QScrollBar* v = m_scroll->verticalScrollBar();
    switch (e->key()) {
        case Qt::Key_Left: h->setValue(h->value() - (shift ? h->pageStep() : h->singleStep())); break;
        case Qt::Key_Right: h->setValue(h->value() + (shift ? h->pageStep() : h->singleStep())); break;
        case Qt::Key_Up: v->setValue(v->value() - (shift ? v->pageStep() : v->singleStep())); break;
        case Qt::Key_Down: v->setValue(v->value() + (shift ? v->pageStep() : v->singleStep())); break;
        case Qt::Key_Plus: SetZoomIndex(m_nZoom + 1); break;
        case Qt::Key_Minus: SetZoomIndex(m_nZoom - 1); break;
        // Goes through the command, so the key and the menu entry cancel in the same way.
        case Qt::Key_Escape: onCommand(view_cmd::kCancel); break;
        // Returns before accept(), leaving it to the base class whether the key was handled.
        default: View::keyPressEvent(e); return;
    }
    e->accept();
}

void CImageView::installCommands() {
    using namespace view_cmd;
    auto& c = commands();
    // Command numbers map straight to zoom steps: kZoomFirst + 3 selects index 3, and the update
    // marks the current one.
    c.onRange(kZoomFirst, kZoomLast, [this](int id) { SetZoomIndex(id - kZoomFirst); }, [this](framework::CommandUpdate& u) {
        u.enable();
        u.setRadio(u.id == kZoomFirst + m_nZoom);
    });
    const auto selected = [this](framework::CommandUpdate& u) { u.enable(hasSelection()); };
    c.on(kCrop, [this] { onCrop(); }, selected);
    c.on(kCopy, [this] { onCopy(); }, selected);
    c.on(kCut, [this] { onCut(); }, selected);
    // Stays enabled without a selection; onDelete checks for one itself and then does nothing.
    c.on(kDelete, [this] { onDelete(); }, [](framework::CommandUpdate& u) { u.enable(); });
    c.on(kPaste, [this] { onPaste(); }, [](framework::CommandUpdate& u) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        // Asks only whether an image is offered, so the picture need not be fetched each time the
        // command's state is updated.
        u.enable(data && data->hasImage());
    });
    // Abandons whatever is in progress. A stroke or line has not reached the page before the
    // button is released, so dropping its points is enough.
    c.on(kCancel, [this] {
        if (!m_tracker.Rect().isEmpty()) m_tracker.End(false);
        m_strokePoints.clear();
        m_lineTracking = false;
        CancelSelection();
    }, [](framework::CommandUpdate& u) { u.enable(); });
    c.on(kPrint, [this] { print(); }, [](framework::CommandUpdate& u) { u.enable(); });
    c.on(kSaveAsPdf, [this] { saveAsPdf(); }, [](framework::CommandUpdate& u) { u.enable(); });
}

// Registers how an image document is made and how it gets its view.
void registerImageDocuments() {
    framework::registerDocumentFactories(
        framework::kImageKind, [] { return std::make_unique<CImageDoc>(); },
        [](framework::Document& doc) {
            // The cast holds because the factory above creates a CImageDoc for this kind.
            auto* view = new CImageView(static_cast<CImageDoc&>(doc));
            // Without a main window (a tool, a test) the document stands without a view.
            if (!framework::makeViewFrame(doc, view)) delete view;
            // Success is reported even when no frame was made and the view was deleted, since the
            // document can work alone.
            return true;
        });
}

}  // namespace imaging::ui
