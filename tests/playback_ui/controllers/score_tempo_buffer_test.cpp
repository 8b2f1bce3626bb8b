// The engine's tempo controller commands over a real score's tempo block.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "store/score_header.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"

namespace playback_ui {
namespace {

TEST(ScoreTempoBufferTest, NormalizeAndResetActOnTheScoresPoints) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    ControllerModelHooks hooks(model::modelHooks());
    test::ScopedHooks hooksGuard(model::installModelHooks, &hooks);
    {
        auto score = std::make_unique<document::CEMFDoc>();
        ASSERT_TRUE(score->onNewDocument());
        model::ScoreModel& m = *score->scoreModel();
        CGrCtTempoBuffer direct;
        direct.AttachToContext(m.GetContext());
        direct.SetTempoPoint(1, 0, 60);
        direct.SetTempoPoint(2, 0, 160);
        ASSERT_TRUE(direct.WriteBack());

        EXPECT_EQ(m.NormalizeTempoController(0.4), 1);
        direct.AttachToContext(m.GetContext());
        ASSERT_EQ(direct.Entries().size(), 2u);
        EXPECT_EQ(direct.Entries()[0].value, 80);
        EXPECT_EQ(direct.Entries()[1].value, 141);

        EXPECT_EQ(m.ResetTempoController(), 1);
        EXPECT_EQ(m.GetContext()->tempoBlockSize, 0);
        EXPECT_EQ(m.NormalizeTempoController(0.4), 0);  // nothing left to normalise
    }
}

// The points are the score's: saved and opened again, the block comes back byte for byte.
TEST(ScoreTempoBufferTest, ThePointsSurviveAnEnfRoundTrip) {
    const std::filesystem::path dir = testing_support::testTempDir();
    platform::setPrivateTempDir(dir);
    const QString path = QString::fromStdString((dir / "tempo-points.enf").string());
    std::vector<std::uint8_t> written;
    {
        document::CEMFDoc score;
        ASSERT_TRUE(score.onNewDocument());
        CGrCtTempoBuffer buffer;
        buffer.AttachToContext(score.scoreModel()->GetContext());
        buffer.SetTempoPoint(1, 0, 90);
        buffer.SetTempoPoint(3, 1234567, 144);
        buffer.SetTempoPoint(-2, 7, 31);
        ASSERT_TRUE(buffer.WriteBack());
        const store::ScoreContext* ctx = score.scoreModel()->GetContext();
        written.assign(ctx->tempoBlockData, ctx->tempoBlockData + ctx->tempoBlockSize);
        ASSERT_TRUE(score.onSaveDocument(path));
    }
    ASSERT_EQ(written.size(), 30u);
    document::CEMFDoc again;
    ASSERT_TRUE(again.onOpenDocument(path));
    CGrCtTempoBuffer buffer;
    buffer.AttachToContext(again.scoreModel()->GetContext());
    EXPECT_EQ(buffer.Dump(),
              "[0] nMeasure=-2  dX=7  nValue=31  bFlags=0\n"
              "[1] nMeasure=1  dX=0  nValue=90  bFlags=0\n"
              "[2] nMeasure=3  dX=1234567  nValue=144  bFlags=0\n");
    ASSERT_TRUE(buffer.WriteBack());
    const store::ScoreContext* ctx = again.scoreModel()->GetContext();
    EXPECT_EQ(std::vector<std::uint8_t>(ctx->tempoBlockData, ctx->tempoBlockData + ctx->tempoBlockSize), written);
}

}  // namespace
}  // namespace playback_ui
