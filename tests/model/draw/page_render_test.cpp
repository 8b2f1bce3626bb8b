// Whole pages: drawn into images and compared with golden PNGs at a small zoom, drawn for the
// printer through the same calls, and written to PDF.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QFile>
#include <QImage>
#include <QPainter>

#include "model/draw/measure.h"
#include "model/draw/page.h"
#include "model/draw/page_render.h"
#include "model/glyph_tables.h"
#include "model/score_fonts.h"
#include "model/music_font.h"
#include "model/recording_painter.h"
#include "platform/app_settings.h"
#include "sampler_score.h"
#include "support/golden.h"
#include "support/test_paths.h"

namespace model::testing {
namespace {

class PageRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CheckConfiguredMusicFont(musicFontFolders()).available) GTEST_SKIP() << "the music font is not installed";
        m_saved = platform::programSettings();
        platform::programSettings().enfView = {};
        platform::programSettings().enfDocument = {};
    }
    void TearDown() override { platform::programSettings() = m_saved; }
    platform::ProgramSettings m_saved;
};

std::filesystem::path golden(const std::string& name) {
    return QV_TEST_DATA("draw/data") / name;
}

TEST_F(PageRenderTest, SamplerPagesMatchGoldens) {
    Document d;
    buildSamplerScore(d);
    EXPECT_EQ(draw::CountScorePages(*d.model), 2);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QImage image = draw::RenderScorePageImage(*d.model, page, 50);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), (2550 + 1) / 2);
        testing_support::expectImageMatchesGolden(image, golden("sampler-" + std::to_string(page) + ".png"));
    }
    EXPECT_TRUE(draw::RenderScorePageImage(*d.model, 3, 50).isNull());
    EXPECT_TRUE(draw::RenderScorePageImage(*d.model, 1, 0).isNull());
}

TEST_F(PageRenderTest, BracketStylesOfTupletsMatchGoldens) {
    for (int style : {1, 2, 4}) {
        SCOPED_TRACE(style);
        platform::programSettings().enfDocument.setU8(38, std::uint8_t(style));
        Document d;
        buildSamplerScore(d);
        const QImage page = draw::RenderScorePageImage(*d.model, 2, 50);
        // The tuplets' system only.
        const QImage band = page.copy(0, 0, page.width(), page.height() / 4);
        testing_support::expectImageMatchesGolden(band, golden("tuplets-style-" + std::to_string(style) + ".png"));
    }
}

// The view redraws only the area of a played note, clipped to it; text and glyphs lying wholly
// outside are left out there. Whatever reaches into the area (italic overhang, accents, a glyph's
// antialiased edge) must come out as in the whole drawing: drawn tile by tile, each tile cleared
// and drawn clipped, the picture is the one drawn whole.
TEST_F(PageRenderTest, TextAndGlyphsRedrawnInClippedTilesMatchTheWholeDrawing) {
    const auto drawAll = [](QImage& image, const QRect* tile) {
        QPainter qp(&image);
        if (tile) {
            qp.setClipRect(*tile);
            qp.fillRect(*tile, Qt::white);
        }
        QtPainter p(qp);
        const int aligns[] = {text_align::kLeft | text_align::kTop, text_align::kCenter | text_align::kBaseline,
                              text_align::kRight | text_align::kBottom};
        int y = 3;
        for (int kind : {1, 4}) {  // upright and italic faces
            ScoreFontSelector font(p, kind, 12, 0, BackgroundMode::Transparent);
            for (int align : aligns) {
                p.setTextAlign(align);
                for (int x = 5; x < image.width(); x += 97) p.textOut(x, y, QStringLiteral("\u00C4fj fff W-"));
                y += 29;
            }
        }
        ScoreFontSelector music(p, kMusicFontKind, 14, 0, BackgroundMode::Transparent);
        for (int code : {glyph::kFilledHead, glyph::kBraceHookUp, glyph::kBraceHookDown}) {
            for (int x = 2; x < image.width(); x += 23) p.glyphOut(x, y, code);
            y += 37;
        }
    };
    QImage whole(640, 360, QImage::Format_RGB32);
    whole.fill(Qt::white);
    drawAll(whole, nullptr);
    // Odd sizes, so that tile edges cut through the texts and glyphs at many places.
    for (const QSize size : {QSize(41, 17), QSize(113, 61)}) {
        SCOPED_TRACE(size.width());
        QImage tiled(whole.size(), QImage::Format_RGB32);
        tiled.fill(Qt::black);
        for (int top = 0; top < tiled.height(); top += size.height())
            for (int left = 0; left < tiled.width(); left += size.width()) {
                const QRect tile(QPoint(left, top), size);
                drawAll(tiled, &tile);
            }
        EXPECT_TRUE(tiled == whole);
    }
}

// Symbols whose ink reaches past their record's box (text longer than the box, a bar line's
// repeat dots, stems, accidentals) must come out whole when the view repaints part of a page,
// as it does under a played note: the sampler pages redrawn tile by tile are the whole pages.
TEST_F(PageRenderTest, PagesRedrawnInClippedTilesMatchTheWholePages) {
    Document d;
    buildSamplerScore(d);
    const int percent = 100;
    const platform::ZoomRatio zoom(percent, 100);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QImage whole = draw::RenderScorePageImage(*d.model, page, percent);
        ASSERT_FALSE(whole.isNull());
        QImage tiled(whole.size(), QImage::Format_RGB32);
        tiled.fill(Qt::black);
        const QSize size(347, 213);
        for (int top = 0; top < tiled.height(); top += size.height())
            for (int left = 0; left < tiled.width(); left += size.width()) {
                const QRect tile(QPoint(left, top), size);
                QPainter qp(&tiled);
                qp.setClipRect(tile);
                qp.fillRect(tile, Qt::white);
                QtPainter p(qp);
                draw::RenderScorePage(*d.model, page, p, zoom);
            }
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(tiled.constScanLine(y));
            for (int x = 0; x < whole.width(); ++x) differing += a[x] != b[x];
        }
        EXPECT_EQ(differing, 0);
    }
}

class PrintingRecorder : public RecordingPainter {
public:
    bool isPrinting() const override { return true; }
};

TEST_F(PageRenderTest, ScreenAndPrinterDrawTheSameCalls) {
    Document d;
    buildSamplerScore(d);
    const platform::ZoomRatio zoom(1, 2);
    for (int page = 1; page <= 2; ++page) {
        RecordingPainter screen;
        PrintingRecorder printer;
        draw::RenderScorePage(*d.model, page, screen, zoom);
        draw::RenderScorePage(*d.model, page, printer, zoom);
        EXPECT_GT(screen.lines.size(), 100u);
        EXPECT_EQ(screen.text(), printer.text());
    }
}

// Exports draw as on paper: the screen's voice colours never reach the printed image.
TEST_F(PageRenderTest, PrintedImageKeepsPlainColours) {
    platform::programSettings().enfView.setU8(0, 1);  // colour by voice
    for (std::size_t voice = 0; voice < 4; ++voice) platform::programSettings().enfView.setU32(72 + 4 * voice, 0x0000FF);
    Document d;
    buildSamplerScore(d);
    auto colouredPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60) ++n;
            }
        return n;
    };
    EXPECT_GT(colouredPixels(draw::RenderScorePageImage(*d.model, 1, 50)), 1000);
    const QImage printed = draw::RenderPrintedPageImage(*d.model, 1, 50);
    ASSERT_FALSE(printed.isNull());
    EXPECT_EQ(colouredPixels(printed), 0);
}

// A controller window laid over a staff draws that staff itself: over the staff's room widened by
// the controller band, as the pane places it, its picture must be the page's drawing of the staff,
// moved at most one pixel up or down by the rounding of the band, whatever the band's height; row 0
// stays where it was.
TEST_F(PageRenderTest, ControllerStaffLinesUpWithThePagesStaff) {
    Document d;
    buildSamplerScore(d);
    ScoreModel& m = *d.model;
    const platform::ZoomRatio zoom(1, 2);
    platform::programSettings().enfView.setU32(8, 0xF0E0D0);   // background
    platform::programSettings().enfView.setU32(20, 0x808080);  // a score behind the controllers
    const auto topOf = [](const std::string& fill) { return std::stoi(fill.substr(fill.find(',') + 1)); };
    for (int step : {0, 1, 2, 4, 6}) {
        SCOPED_TRACE(step);
        platform::programSettings().enfView.setU8(104, 0x13);  // velocity, line view
        platform::programSettings().enfView.setU8(105, std::uint8_t(step));
        selectStaff(m, 0, 0, 1, 1);
        const std::uint32_t position = m.GetPackedCursorPosition(0);
        // The page's drawing of the staff, moved down by dy.
        const auto page = [&](int dy) {
            RecordingPainter p;
            StaffMetrics metrics = ComputeStaffMetrics(m, 0, &zoom);
            draw::DrawStaffLines(m, 0, p, zoom, m.GetRowStaffLayout(0).entry(1).sizeIndex(), false, true,
                                 metrics.zoomedLeft, metrics.zoomedTop + dy);
            metrics.zoomedTop += dy;
            draw::DrawMeasureSymbols(m, 0, p, metrics);
            return p;
        };
        const RecordingPainter unmoved = page(0);
        platform::Rect band, room;
        ASSERT_TRUE(m.GetStaffVerticalRoom(0, band, room));
        zoom.ScaleRect(band);
        const int widen = (step * band.height() + 4) / 8;
        band.top -= widen;
        band.bottom += widen;

        selectStaff(m, 0, 0, 0, 0);
        RecordingPainter window;
        EXPECT_EQ(draw::DrawControllerStaff(m, window, band, position, zoom), 1);
        EXPECT_EQ(m.GetRowSystemIndex(0), 0);
        EXPECT_EQ(m.GetRowStaffIndex(0), 0);
        ASSERT_GT(window.lines.size(), 1u);
        EXPECT_EQ(window.lines.front(), "fill " + std::to_string(band.left) + "," + std::to_string(band.top) + "," +
                                            std::to_string(band.right) + "," + std::to_string(band.bottom) + " F0E0D0");
        window.lines.erase(window.lines.begin());
        const int dy = topOf(window.lines.front()) - topOf(unmoved.lines.front());
        EXPECT_LE(std::abs(dy), 1);
        selectStaff(m, 0, 0, 1, 1);
        EXPECT_EQ(window.text(), page(dy).text());
    }
    // A position that names no staff leaves the background only.
    selectStaff(m, 0, 0, 0, 0);
    RecordingPainter none;
    EXPECT_EQ(draw::DrawControllerStaff(m, none, {0, 0, 100, 40}, 0x3F00, zoom), 0);
    EXPECT_EQ(none.lines.size(), 1u);
    EXPECT_EQ(m.GetRowStaffIndex(0), 0);
}

TEST_F(PageRenderTest, PdfHoldsEveryPageOrTheOneAsked) {
    Document d;
    buildSamplerScore(d);
    const std::filesystem::path dir = testing_support::testTempDir();
    auto pagesIn = [](const std::filesystem::path& file) {
        QFile f(QString::fromStdString(file.string()));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QByteArray bytes = f.readAll();
        return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") + bytes.count("/Type /Page/"));
    };
    std::string error;
    ASSERT_TRUE(draw::WriteScorePdf(*d.model, dir / "all.pdf", 0, error)) << error;
    EXPECT_EQ(pagesIn(dir / "all.pdf"), 2);
    ASSERT_TRUE(draw::WriteScorePdf(*d.model, dir / "one.pdf", 2, error)) << error;
    EXPECT_EQ(pagesIn(dir / "one.pdf"), 1);
    EXPECT_FALSE(draw::WriteScorePdf(*d.model, dir / "none.pdf", 3, error));
    EXPECT_NE(error.find("no page 3"), std::string::npos) << error;
}

}  // namespace
}  // namespace model::testing
