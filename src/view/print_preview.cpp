/*
 * Draws single score pages into images and shows them in a dialog with paging and zooming. Page
 * and zoom changes go through setPage and setZoom, which clamp the value and call render; render
 * draws the page anew and refreshes the readout and the buttons. Nothing is drawn before the first
 * show unless a zoom is set, because the zoom stays 0 until showEvent fits the page to the
 * viewport.
 */
#include "view/print_preview.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "view/page_printer.h"
#include "view/score_print_commands.h"
#include "view/score_view.h"

namespace view {
namespace {

// The zoom steps of Zoom In and Zoom Out, besides the fit to the window.
constexpr double kZoomSteps[] = {0.25, 0.38, 0.5, 0.57, 0.75, 1.0, 1.5, 2.0};
// These limits are wider than the steps, so a fitted zoom may lie below the first step or above
// the last.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 4.0;
constexpr int kScreenDpi = 96;  // when the screen tells none

}  // namespace

QImage PrintedPageImage(model::ScoreModel& model, int viewRow, int number, double dpi, bool allParts) {
    PagePrinter printer(model, viewRow);
    const QSizeF inches = printer.PageInches(number, allParts);
    if (inches.isEmpty() || dpi <= 0) return {};
    QImage image(std::max(1, int(std::lround(inches.width() * dpi))), std::max(1, int(std::lround(inches.height() * dpi))),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Whole dots are passed to the printing routine: 96 dots at zoom 0.57 make 54.72, passed as
    // 55.
    const int d = std::max(1, int(std::lround(dpi)));
    if (printer.OnPrint(painter, number, d, d, allParts) != 1) return {};
    return image;
}

PrintPreview::PrintPreview(CEMFView& view, QWidget* parent)
    : QDialog(parent), m_view(view), m_pages(PrintablePageCount(view)) {
    setWindowTitle(QStringLiteral("Print Preview"));
    auto* bar = new QToolBar(this);
    bar->addAction(QStringLiteral("&Print..."), this, &QDialog::accept);
    m_next = bar->addAction(QStringLiteral("&Next Page"), this, [this] { setPage(m_page + 1); });
    m_previous = bar->addAction(QStringLiteral("Pre&v Page"), this, [this] { setPage(m_page - 1); });
    m_zoomIn = bar->addAction(QStringLiteral("Zoom &In"), this, &PrintPreview::zoomIn);
    m_zoomOut = bar->addAction(QStringLiteral("Zoom &Out"), this, &PrintPreview::zoomOut);
    bar->addAction(QStringLiteral("&Close"), this, &QDialog::reject);
    m_readout = new QLabel(this);
    bar->addSeparator();
    bar->addWidget(m_readout);
    m_label = new QLabel;
    m_label->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_label);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);
    resize(800, 900);
    // Without pages the upper bound is still 1, as std::clamp needs a range that is not reversed.
    m_page = std::clamp(view.CurrentPage(), 1, std::max(1, m_pages));
    updateActions();
}

// Takes the smaller of the two ratios so that both sides fit. With 792 by 850 pixels of room, a
// page of 8.5 by 11 inches at 96 dpi (816 by 1056) gives 0.97 and 0.80, so 0.80 is used.
double PrintPreview::fitZoom() const {
    model::ScoreModel* m = m_view.Model();
    if (!m) return 1.0;
    const QSizeF inches = PagePrinter(*m, m_view.cursorRow()).PageInches(m_page, true);
    if (inches.isEmpty()) return 1.0;
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : kScreenDpi;
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    const double z = std::min(room.width() / (inches.width() * dpi), room.height() / (inches.height() * dpi));
    return std::clamp(z, kMinZoom, kMaxZoom);
}

void PrintPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The viewport has its laid-out size only now; a zoom set earlier, or kept from an earlier
    // show, is left alone.
    if (m_zoom <= 0) setZoom(fitZoom());
}

void PrintPreview::setPage(int number) {
    number = std::clamp(number, 1, std::max(1, m_pages));
    // The same page is drawn again only if there is no image yet, for instance after a failed
    // drawing.
    if (number == m_page && !m_image.isNull()) return;
    m_page = number;
    render();
}

void PrintPreview::setZoom(double zoom) {
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    render();
}

void PrintPreview::zoomIn() {
    // The margin keeps rounding from finding the current step again. From a fitted 0.8 this goes
    // to 1.0, and zoomOut goes to 0.75.
    for (double z : kZoomSteps)
        if (z > m_zoom + 1e-6) return setZoom(z);
}

void PrintPreview::zoomOut() {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < m_zoom - 1e-6) return setZoom(*it);
}

void PrintPreview::render() {
    if (m_zoom <= 0) return;
    model::ScoreModel* m = m_view.Model();
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : kScreenDpi;
    m_image = m ? PrintedPageImage(*m, m_view.cursorRow(), m_page, dpi * m_zoom) : QImage();
    // A null image leaves the label blank.
    m_label->setPixmap(QPixmap::fromImage(m_image));
    m_readout->setText(QStringLiteral("Page %1 of %2  %3%").arg(m_page).arg(m_pages).arg(int(std::lround(m_zoom * 100))));
    updateActions();
}

void PrintPreview::updateActions() {
    m_next->setEnabled(m_page < m_pages);
    m_previous->setEnabled(m_page > 1);
    // The same margins as in zoomIn and zoomOut, so that once a zoom is set a button is enabled
    // only while a step remains in its direction.
    m_zoomIn->setEnabled(m_zoom < kZoomSteps[std::size(kZoomSteps) - 1] - 1e-6);
    m_zoomOut->setEnabled(m_zoom <= 0 || m_zoom > kZoomSteps[0] + 1e-6);
}

}  // namespace view
