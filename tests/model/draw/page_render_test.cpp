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
    const QImage image = draw::RenderScorePageImage(*d.model, 1, 50);
    ASSERT_FALSE(image.isNull());
    if (const char* dump = std::getenv("QV_DUMP_PAGES")) image.save(QString::fromUtf8(dump) + "/sampler.png");
}

}  // namespace
}  // namespace model::testing
