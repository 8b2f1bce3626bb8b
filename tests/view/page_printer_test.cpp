// Printing: the print scale of printer over page-format resolution, the display options printing
// clears and gives back, and a three-page score printed through QPrinter into a PDF file, which
// the imaging library rasterises, showing the same pages as the drawing at 97 %.
#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "imaging/io/dib.h"
#include "imaging/io/tiff_file.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "model/draw/page_render.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "store/score_levels.h"
#include "store/structure_edits.h"
#include "support/file_faults.h"
#include "support/golden.h"
#include "page_score.h"
#include "view/page_printer.h"
#include "view/score_print_commands.h"
#include "view/score_view.h"

namespace view {
namespace {

TEST(PrintScale, TheSmallerPrinterResolutionAt97PercentOverTheFormatResolution) {
    struct Case {
        int dpiX, dpiY, formatDpi, numerator, denominator;
    };
    const Case cases[] = {
        {600, 600, 300, 58200, 30000},
        {600, 300, 300, 29100, 30000},
        {300, 600, 300, 29100, 30000},
        {0, 0, 0, 1, 1},  // nothing to divide by: at least 1 each
    };
    for (const Case& c : cases) {
        const PrintScale s = PrintScaleFor(c.dpiX, c.dpiY, c.formatDpi);
        EXPECT_EQ(s.numerator, c.numerator) << c.dpiX << " x " << c.dpiY;
        EXPECT_EQ(s.denominator, c.denominator) << c.dpiX << " x " << c.dpiY;
    }
}

TEST(PrintOptions, ActiveStaffAndColoursAreOffWhilePrintingAndBackAfterwards) {
    auto& options = platform::programSettings().enfView;
    const std::uint16_t before = options.u16(0);
    struct Case {
        std::uint16_t set, whilePrinting;
    };
    const Case cases[] = {
        {0x0040 | 0x0001, 0x0001},           // voice colours stay without Print in Black
        {0x0040 | 0x0200 | 0x0001, 0x0200},  // Print in Black clears the colour mode
        {0x2000 | 0x0002, 0x2000 | 0x0002},
    };
    for (const Case& c : cases) {
        options.setU16(0, c.set);
        {
            const PrintOptionsGuard guard;
            EXPECT_EQ(options.u16(0), c.whilePrinting);
        }
        EXPECT_EQ(options.u16(0), c.set);
    }
    options.setU16(0, before);
}

// Ink of a page on a grid of `cell`-pixel squares.
std::vector<bool> inkCells(const QImage& image, int cell, int columns, int rows) {
    std::vector<bool> cells(std::size_t(columns * rows), false);
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < std::min(grey.height(), rows * cell); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < std::min(grey.width(), columns * cell); ++x)
            if (line[x] < 128) cells[std::size_t((y / cell) * columns + x / cell)] = true;
    }
    return cells;
}

// Inked cells of one grid with no inked cell of the other within one cell.
int unmatchedCells(const std::vector<bool>& a, const std::vector<bool>& b, int columns, int rows) {
    int unmatched = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            if (!a[std::size_t(y * columns + x)]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < columns && ny < rows && b[std::size_t(ny * columns + nx)];
                }
            unmatched += !near;
        }
    return unmatched;
}

class ThreePages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(doc.onNewDocument());
        testing::AddPages(doc, 3);
        view = new CEMFView;
        doc.addView(view);
        view->resize(500, 400);
        view->onInitialUpdate();
    }
    void TearDown() override {
        doc.removeView(view);
        delete view;
    }
    // Rasterises the PDF and compares each page with the drawing at 97 %.
    void expectPagesAsDrawn(const std::filesystem::path& pdf, const std::filesystem::path& raster);
    document::CEMFDoc doc;
    CEMFView* view = nullptr;
};

// Paper (a QPrinter, here printing to a file) and Save as PDF (a PDF writer) print alike.
TEST_F(ThreePages, APrintedPdfShowsThePagesAsTheDrawingDoesAt97Percent) {
    ASSERT_EQ(PrintablePageCount(*view), 3);
    const std::filesystem::path dir = testing_support::testTempDir();
    const QString printedPdf = QString::fromStdString((dir / "printed.pdf").string());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printedPdf);
    // Five pages asked for: the job ends after the third, the last there is.
    ASSERT_TRUE(PrintScore(*view, printer, 1, 5));
    const QString savedPdf = QString::fromStdString((dir / "saved.pdf").string());
    std::string error;
    ASSERT_TRUE(SaveScoreAsPdf(*view, savedPdf, &error)) << error;
    for (const QString& pdf : {printedPdf, savedPdf}) {
        SCOPED_TRACE(pdf.toStdString());
        expectPagesAsDrawn(pdf.toStdString(), dir / "printed.tif");
    }
}

// Save as PDF replaces a file only with a whole PDF and refuses what is not a plain writable file.
TEST_F(ThreePages, SaveAsPdfKeepsTheOldFileWhenTheWriteFailsAndRefusesPipesAndReadOnlyFiles) {
    namespace fs = std::filesystem;
    const fs::path dir = testing_support::testTempDir();
    const auto contents = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto path = [&](const char* name) { return QString::fromStdString((dir / name).string()); };
    std::ofstream(dir / "old.pdf") << "old";
    std::string error;
    {
        const testing_support::ScopedFileSizeLimit fullDisk(1024);
        EXPECT_FALSE(SaveScoreAsPdf(*view, path("old.pdf"), &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(contents(dir / "old.pdf"), "old");

    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    EXPECT_FALSE(SaveScoreAsPdf(*view, path("pipe.pdf"), &error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.pdf"));

    std::ofstream(dir / "locked.pdf") << "old";
    fs::permissions(dir / "locked.pdf", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(SaveScoreAsPdf(*view, path("locked.pdf"), &error));
    EXPECT_EQ(error, "the file is read-only");
    EXPECT_EQ(contents(dir / "locked.pdf"), "old");

    ASSERT_TRUE(SaveScoreAsPdf(*view, path("old.pdf"), &error)) << error;
    EXPECT_TRUE(contents(dir / "old.pdf").starts_with("%PDF-"));
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"locked.pdf", "old.pdf", "pipe.pdf"})) << "no temporary file stays";
}

void ThreePages::expectPagesAsDrawn(const std::filesystem::path& pdf, const std::filesystem::path& raster) {
    ASSERT_TRUE(imaging::pdf::ConvertPdfToTiff(pdf, raster));
    auto tiff = imaging::io::OpenTIFFRead(raster);
    ASSERT_TRUE(tiff);
    const std::optional<imaging::RasterImageList> pages = imaging::io::LoadTIFFPages(*tiff);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->GetImageCount(), 3);

    model::ScoreModel& m = *view->Model();
    const int dpi = imaging::pdf::kConversionDpi;
    const platform::ZoomRatio printed(97 * dpi, 100 * 300);  // 97 % of a 300 dpi page, at the raster's dpi
    for (int n = 1; n <= 3; ++n) {
        const QImage raster = imaging::io::CreateDibSectionFromImage(pages->GetListImage(n - 1));
        EXPECT_NEAR(raster.width(), 2550 * dpi / 300, 2) << "a full Letter page";
        const platform::Rect r = model::draw::ScorePageRect(m, n, printed);
        QImage expected(raster.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter qp(&expected);
            model::QtPainter painter(qp, true);
            model::draw::RenderScorePage(m, n, painter, printed, store::kWalkRow);
        }
        ASSERT_LT(r.width(), raster.width());
        constexpr int kCell = 4;  // pixels: rasterisers and anti-aliasing differ by a pixel or two
        const int columns = raster.width() / kCell, rows = raster.height() / kCell;
        const auto got = inkCells(raster, kCell, columns, rows);
        const auto want = inkCells(expected, kCell, columns, rows);
        const int inked = int(std::count(want.begin(), want.end(), true));
        ASSERT_GT(inked, 500) << "page " << n << " has staves";
        EXPECT_LT(unmatchedCells(want, got, columns, rows), inked / 100) << "page " << n << ": drawn ink not printed";
        EXPECT_LT(unmatchedCells(got, want, columns, rows), inked / 100) << "page " << n << ": printed ink not drawn";
    }
}

TEST_F(ThreePages, APageCopiedAsAPictureIsTheWholePageInBlackAndWhite) {
    const QImage picture = PagePicture(*view);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.format(), QImage::Format_Mono);
    EXPECT_EQ(picture.size(), QSize(2550, 3300)) << "one pixel per page dot";
}

}  // namespace
}  // namespace view
