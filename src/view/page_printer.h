// Printing a score: each page drawn by the same DrawPage as the screen, at 97 % of its size in
// inches on a full page of the printer whose size and orientation come from the page format.
// Works on any paged device (a real printer, the print preview, a PDF writer), so Print, Save as
// PDF and Print Preview share one loop.
#pragma once

#include <QSizeF>
#include <cstdint>

class QPainter;
class QPagedPaintDevice;

namespace model {
class ScoreModel;
}

namespace view {

// The print scale of a printer resolution over a page-format resolution: the smaller printer
// resolution x 97 over the format's x 100 (each at least 1).
struct PrintScale {
    int numerator = 1;
    int denominator = 1;
};
PrintScale PrintScaleFor(int printerDpiX, int printerDpiY, int formatDpi);

// Clears "show active staff" and, with "Print in Black" set, the colour mode, for its lifetime.
class PrintOptionsGuard {
public:
    PrintOptionsGuard();
    ~PrintOptionsGuard();
    PrintOptionsGuard(const PrintOptionsGuard&) = delete;
    PrintOptionsGuard& operator=(const PrintOptionsGuard&) = delete;

private:
    std::uint16_t m_saved;
};

class PagePrinter {
public:
    static constexpr std::uint32_t kShowActiveStaff = 0x40;
    static constexpr std::uint32_t kPrintInBlack = 0x200;
    static constexpr std::uint32_t kColourMode = 0x03;

    // Prints from the position of the view's cursor row `viewRow`.
    PagePrinter(model::ScoreModel& model, int viewRow) : m_model(model), m_viewRow(viewRow) {}

    // The last page of the range: the pages of every score part, or of the view's part.
    int LastPage(bool allParts);
    // Draws page `number` (1-based over every score part with `allParts`, else within the view's
    // part) into the painter at the printer's resolution. 1 drawn; 0 the page has no format
    // (skipped); -1 there is no such page (the job stops).
    int OnPrint(QPainter& painter, int number, int printerDpiX, int printerDpiY, bool allParts);
    // Sets the printer's page to the page format of page `number` (full page, no margins).
    bool SetupPage(QPagedPaintDevice& printer, int number, bool allParts);
    // The size on paper of page `number` in inches, width first as the page stands; empty when
    // the page or its format does not exist.
    QSizeF PageInches(int number, bool allParts);
    // Prints pages first..last; false when nothing could be printed.
    bool Print(QPagedPaintDevice& printer, int first, int last, bool allParts);

private:
    bool selectPrintedPage(int number, bool allParts);

    model::ScoreModel& m_model;
    int m_viewRow;
};

}  // namespace view
