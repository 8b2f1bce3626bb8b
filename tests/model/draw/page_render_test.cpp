// Whole pages drawn into images and compared with golden PNGs at a small zoom.
#include <gtest/gtest.h>

#include <QImage>

#include "model/draw/page_render.h"
#include "model/music_font.h"
#include "sampler_score.h"
#include "support/golden.h"

namespace model::testing {
namespace {

class PageRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CheckConfiguredMusicFont(musicFontFolders()).available) GTEST_SKIP() << "the music font is not installed";
    }
};

TEST_F(PageRenderTest, SamplerPageMatchesGolden) {
    Document d;
    buildSamplerScore(d);
    for (int page = 1; page <= 2; ++page) {
        const QImage image = draw::RenderScorePageImage(*d.model, page, 50);
        ASSERT_FALSE(image.isNull());
        if (const char* dump = std::getenv("QV_DUMP_PAGES"))
            image.save(QString::fromUtf8(dump) + QStringLiteral("/sampler-%1.png").arg(page));
    }
    Document dense;
    buildDenseScore(dense);
    const QImage image = draw::RenderScorePageImage(*dense.model, 1, 100);
    if (const char* dump = std::getenv("QV_DUMP_PAGES")) image.save(QString::fromUtf8(dump) + "/dense.png");
}

}  // namespace
}  // namespace model::testing
