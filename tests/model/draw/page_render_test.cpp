// Whole pages: drawn into images and compared with golden PNGs at a small zoom, drawn for the
// printer through the same calls, and written to PDF.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "model/draw/page.h"
#include "model/draw/page_render.h"
#include "model/music_font.h"
#include "model/recording_painter.h"
#include "platform/app_settings.h"
#include "sampler_score.h"
#include "support/golden.h"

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
    return std::filesystem::path(QV_TEST_DATA_DIR) / "draw" / "data" / name;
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
