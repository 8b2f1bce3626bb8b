// A score read from an ENF file drawn page by page, as the conversion tool and the score view do:
// every field of every record holds varied bytes, so drawing meets values no editor would write.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "document/enf/enf_files.h"
#include "enf_test_scores.h"
#include "model/draw/page_render.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/music_font.h"

namespace document::enf {
namespace {

using namespace testing;
namespace fs = std::filesystem;

QStringList fontFolders() { return test::MusicFontFolders(); }

TEST(DrawnPages, EveryPageOfAReadScoreDrawsAsImageAndPdf) {
    if (!model::CheckConfiguredMusicFont(fontFolders()).available) GTEST_SKIP() << "the music font is not installed";
    testing_support::FakeServices services;
    const fs::path dir = testing_support::testTempDir();
    TestScore score;
    buildRichScore(*score.ctx, 7);
    ASSERT_TRUE(saveEnfFile(dir / "score.enf", *score.ctx, richSideTables()));
    EnfLoad load = loadEnfFile(dir / "score.enf", plainOptions());
    ASSERT_TRUE(load.result) << load.result.detail;

    model::ScoreModel m(load.header.get(), load.ctx);
    m.m_TextStyles = load.result.tables.textStyles;
    const int pages = model::draw::CountScorePages(m);
    ASSERT_GT(pages, 1);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QImage image = model::draw::RenderScorePageImage(m, page, 25);
        EXPECT_FALSE(image.isNull());
    }
    EXPECT_TRUE(model::draw::RenderScorePageImage(m, pages + 1, 25).isNull());
    std::string error;
    EXPECT_TRUE(model::draw::WriteScorePdf(m, dir / "all.pdf", 0, error)) << error;
    EXPECT_GT(fs::file_size(dir / "all.pdf"), 0u);
    EXPECT_FALSE(model::draw::WriteScorePdf(m, dir / "bad.pdf", pages + 1, error));
}

}  // namespace
}  // namespace document::enf
