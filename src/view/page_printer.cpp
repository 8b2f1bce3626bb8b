/*
 * Prints score pages through a painter on any paged device. Print limits the range with LastPage,
 * then for each page sets the paper by SetupPage, starts the sheet and has OnPrint draw it. Page
 * lookups move the shared edit row or walk row under a guard, and the view's row is only read, to
 * learn its part. The view options are program-wide settings, so PrintOptionsGuard changes them
 * just around the drawing.
 */
#include "view/page_printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "model/cursor_guards.h"
#include "model/draw/page.h"
#include "model/painter.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "platform/app_settings.h"
#include "store/score_levels.h"

namespace view {
namespace {

using store::kEditRow;
constexpr int kPrintPercent = 97;     // pages print at 97 % of their size in inches
constexpr int kDefaultFormatDpi = 300;

}  // namespace

// One factor serves both axes, so the page keeps its proportions, and the smaller resolution
// decides. At 600 dpi and a 300 dpi format it is 58200 / 30000 = 1.94: a page 2400 units wide (8
// inches) becomes 4656 pixels, 7.76 inches or 97 % of 8.
PrintScale PrintScaleFor(int printerDpiX, int printerDpiY, int formatDpi) {
    const int r = std::min(printerDpiX, printerDpiY);
    return {std::max(1, r * kPrintPercent), std::max(1, formatDpi * 100)};
}

PrintOptionsGuard::PrintOptionsGuard() : m_saved(platform::programSettings().enfView.u16(0)) {
    // For example 0x0243 loses 0x40 and, as 0x200 is set, also 0x03, leaving 0x0200. Without 0x200
    // the colour mode stays.
    std::uint16_t options = m_saved & ~std::uint16_t(PagePrinter::kShowActiveStaff);
    if (options & PagePrinter::kPrintInBlack) options &= ~std::uint16_t(PagePrinter::kColourMode);
    platform::programSettings().enfView.setU16(0, options);
}

PrintOptionsGuard::~PrintOptionsGuard() {
    // Only the bits printing cleared go back; the rest may have changed meanwhile.
    const std::uint16_t cleared = PagePrinter::kShowActiveStaff | PagePrinter::kColourMode;
    const std::uint16_t now = platform::programSettings().enfView.u16(0);
    // With 0x0243 saved and 0x0300 there now, the result is 0x0343: the bits of 0x43 come from the
    // saved value, all others from the current one.
    platform::programSettings().enfView.setU16(0, std::uint16_t((now & ~cleared) | (m_saved & cleared)));
}

int PagePrinter::LastPage(bool allParts) {
    if (allParts) {
        model::ScoreScanner scanner(&m_model, store::kWalkRow);
        return std::max(0, scanner.CountAllPages());
    }
    model::CursorPositionGuard guard(&m_model, store::kWalkRow, false);
    // A negative part index of the view's row is taken as the first part; selectPrintedPage does
    // the same, so the count and the pages printed agree.
    if (m_model.SelectRowPart(store::kWalkRow, std::max(0, m_model.GetRowPartIndex(m_viewRow))) != store::kLevelScorePart) return 0;
    return std::max(0, m_model.GetRowPageCount(store::kWalkRow));
}

// Leaves the edit row on the page for the caller to read or draw from, so the caller must hold the
// guard that covers it.
bool PagePrinter::selectPrintedPage(int number, bool allParts) {
    if (number < 1) return false;
    if (allParts) {
        model::ScoreScanner scanner(&m_model, kEditRow);
        const int located = scanner.LocatePage(number - 1);
        if (located < 0) return false;
        return m_model.SelectRowPart(kEditRow, located >> 16) == store::kLevelScorePart &&
               m_model.SelectRowPage(kEditRow, located & 0xFFFF) == store::kLevelPage;
    }
    return m_model.SelectRowPart(kEditRow, std::max(0, m_model.GetRowPartIndex(m_viewRow))) ==
               store::kLevelScorePart &&
           m_model.SelectRowPage(kEditRow, number - 1) == store::kLevelPage;
}

int PagePrinter::OnPrint(QPainter& painter, int number, int printerDpiX, int printerDpiY, bool allParts) {
    model::CursorPositionGuard guard(&m_model, kEditRow, false);
    if (!selectPrintedPage(number, allParts)) return -1;
    const store::PageFormatRef format = m_model.GetRowPageFormat(kEditRow);
    if (!format.data() || format.pageWidth() <= 0 || format.pageHeight() <= 0) return 0;
    const int formatDpi = format.resolution() > 0 ? format.resolution() : kDefaultFormatDpi;
    const PrintScale scale = PrintScaleFor(printerDpiX, printerDpiY, formatDpi);
    // Must be a named object: it has to live until DrawPage has returned, and its destructor then
    // puts the options back.
    const PrintOptionsGuard options;
    model::QtPainter p(painter, true);
    model::draw::DrawPage(m_model, kEditRow, p, platform::ZoomRatio(scale.numerator, scale.denominator), false);
    return 1;
}

QSizeF PagePrinter::PageInches(int number, bool allParts) {
    model::CursorPositionGuard guard(&m_model, kEditRow, false);
    if (!selectPrintedPage(number, allParts)) return {};
    const store::PageFormatRef format = m_model.GetRowPageFormat(kEditRow);
    if (!format.data() || format.pageWidth() <= 0 || format.pageHeight() <= 0) return {};
    const int dpi = format.resolution() > 0 ? format.resolution() : kDefaultFormatDpi;
    return {double(format.pageWidth()) / dpi, double(format.pageHeight()) / dpi};
}

bool PagePrinter::SetupPage(QPagedPaintDevice& printer, int number, bool allParts) {
    QSizeF inches = PageInches(number, allParts);
    if (inches.isEmpty()) return false;
    const bool landscape = inches.width() > inches.height();
    // QPageSize is given the upright size and the orientation does the turning: 11 x 8.5 inches
    // becomes 8.5 x 11 with Landscape.
    if (landscape) inches.transpose();
    const QPageSize size(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch);
    // A printer draws from the paper's corner, not from inside its margins; a PDF writer's page
    // has none with the layout's zero margins.
    if (auto* paper = dynamic_cast<QPrinter*>(&printer)) paper->setFullPage(true);
    return printer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                             QMarginsF(0, 0, 0, 0)));
}

bool PagePrinter::Print(QPagedPaintDevice& printer, int first, int last, bool allParts) {
    first = std::max(1, first);
    // A page past the last one ends the job, before an empty sheet is started for it.
    last = std::min(last, LastPage(allParts));
    if (last < first) return false;
    QPainter painter;
    bool printed = false;
    for (int n = first; n <= last; ++n) {
        // Comes before begin and before newPage, because a page layout takes effect with the sheet
        // started next; set later, it would miss its own page.
        SetupPage(printer, n, allParts);
        if (!printed) {
            if (!painter.begin(&printer)) return false;
        } else if (!printer.newPage()) {
            break;
        }
        const int result = OnPrint(painter, n, printer.logicalDpiX(), printer.logicalDpiY(), allParts);
        printed = true;
        if (result < 0) break;  // past the last page: the job ends
    }
    if (painter.isActive()) painter.end();
    return printed;
}

}  // namespace view
