/*
 * Finds a page by its number over all score parts, stands a cursor row on it and lets DrawPage
 * draw from there, into a caller's painter, an image or a PDF built in memory. Finding the page
 * moves the row, so it is done under a CursorPositionGuard. An image is sized first and drawn
 * second, each step finding the page anew, while the PDF loop finds and draws page after page.
 */
#include "model/draw/page_render.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "model/cursor_guards.h"
#include "model/draw/page.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "platform/temp_files.h"
#include "platform/ui/page_image.h"
#include "store/score_levels.h"

namespace model::draw {
namespace {

// Puts the row on the page; false when there is no such page.
bool selectPage(ScoreModel& model, int pageNumber, int row) {
    if (pageNumber < 1) return false;
    ScoreScanner scanner(&model, row);
    // The scanner counts from 0 and packs the part in the upper 16 bits and the page in the lower
    // 16: 0x00020003 is part 2, page 3. A negative answer means no such page.
    const int located = scanner.LocatePage(pageNumber - 1);
    if (located < 0) return false;
    // The part is selected before the page in it. The row may already have moved when this fails,
    // so callers set their guard first.
    return model.SelectRowPart(row, located >> 16) == store::kLevelScorePart &&
           model.SelectRowPage(row, located & 0xFFFF) == store::kLevelPage;
}

}  // namespace

int CountScorePages(ScoreModel& model) {
    ScoreScanner scanner(&model, store::kViewRow);
    return std::max(0, scanner.CountAllPages());
}

platform::Rect ScorePageRect(ScoreModel& model, int pageNumber, const platform::ZoomRatio& zoom, int row) {
    CursorPositionGuard guard(&model, row, false);
    if (!selectPage(model, pageNumber, row)) return {};
    const store::PageFormatRef f = model.GetRowPageFormat(row);
    if (!f.data() || f.pageWidth() <= 0 || f.pageHeight() <= 0) return {};
    platform::Rect r{0, 0, f.pageWidth(), f.pageHeight()};
    zoom.ScaleRect(r);
    return r;
}

int RenderScorePage(ScoreModel& model, int pageNumber, Painter& painter, const platform::ZoomRatio& zoom, int row,
                    bool fillCurrentSystem) {
    CursorPositionGuard guard(&model, row, false);
    if (!selectPage(model, pageNumber, row)) return 0;
    return DrawPage(model, row, painter, zoom, fillCurrentSystem);
}

namespace {

QImage renderImage(ScoreModel& model, int pageNumber, int zoomPercent, int row, bool printing) {
    if (zoomPercent < 1) return {};
    const platform::ZoomRatio zoom(zoomPercent, 100);
    // Size and drawing share one zoom, so the page fits the bitmap: 2000 dots at 50 percent give
    // 1000 pixels.
    const platform::Rect r = ScorePageRect(model, pageNumber, zoom, row);
    if (r.isEmpty()) return {};
    QImage image = platform::NewPageImage(r.width(), r.height(), QImage::Format_RGB32);
    if (image.isNull()) return {};
    platform::ClearPageImage(image);
    QPainter qp(&image);
    QtPainter painter(qp, printing);
    RenderScorePage(model, pageNumber, painter, zoom, row);
    return image;
}

}  // namespace

QImage RenderScorePageImage(ScoreModel& model, int pageNumber, int zoomPercent, int row) {
    return renderImage(model, pageNumber, zoomPercent, row, false);
}

QImage RenderPrintedPageImage(ScoreModel& model, int pageNumber, int zoomPercent) {
    return renderImage(model, pageNumber, zoomPercent, store::kWalkRow, true);
}

bool WriteScorePdf(ScoreModel& model, const std::filesystem::path& path, int pageNumber, std::string& error, int row) {
    const int pages = CountScorePages(model);
    // A number above 0 makes the range that single page. Page 5 of a 3-page score gives first 5,
    // which the next test turns down.
    const int first = pageNumber > 0 ? pageNumber : 1, last = pageNumber > 0 ? pageNumber : pages;
    if (pages == 0 || first > pages) {
        error = pageNumber > 0 ? "the score has no page " + std::to_string(pageNumber) : "the score has no pages";
        return false;
    }
    // The target is checked before any drawing; the document is drawn whole into memory and
    // replaces the old file only once complete.
    platform::AtomicFile out(path);
    if (!out.open()) {
        error = out.error();
        return false;
    }
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        const platform::ZoomRatio oneToOne(1, 1);
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quintavera"));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Declared after the writer, so it is destroyed before it on early returns too.
        QPainter qp;
        for (int n = first; n <= last; ++n) {
            CursorPositionGuard guard(&model, row, false);
            if (!selectPage(model, n, row)) continue;
            const store::PageFormatRef f = model.GetRowPageFormat(row);
            const int dpi = f.data() && f.resolution() > 0 ? f.resolution() : 300;
            // Dots over resolution give inches: 2550 dots at 300 dpi are 8.5. With the writer at
            // the same resolution one page dot is one device unit, as the one-to-one zoom expects.
            const QSizeF inches(double(f.pageWidth()) / dpi, double(f.pageHeight()) / dpi);
            writer.setResolution(dpi);
            // The size applies to the page started next, so it is set before begin or newPage.
            writer.setPageSize(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch));
            if (n == first) {
                if (!qp.begin(&writer)) {
                    error = "the PDF could not be started";
                    return false;
                }
            } else if (!writer.newPage()) {
                error = "page " + std::to_string(n) + " could not be added";
                return false;
            }
            QtPainter painter(qp, true);
            DrawPage(model, row, painter, oneToOne, false);
        }
        // Ending the painter completes the document in the buffer, so it comes before the bytes
        // are written out.
        if (!qp.end()) {
            error = "the PDF could not be finished";
            return false;
        }
    }
    if (!out.write({reinterpret_cast<const std::uint8_t*>(pdf.constData()), std::size_t(pdf.size())}) ||
        !out.commit()) {
        error = out.error();
        return false;
    }
    return true;
}

}  // namespace model::draw
