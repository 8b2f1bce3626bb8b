// The engine's tempo controller commands over a real score's tempo block.
#include <gtest/gtest.h>

#include <memory>

#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "store/score_header.h"
#include "support/golden.h"

namespace playback_ui {
namespace {

TEST(ScoreTempoBufferTest, NormalizeAndResetActOnTheScoresPoints) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    ControllerModelHooks hooks(model::modelHooks());
    model::ModelHooks* previous = model::installModelHooks(&hooks);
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
    model::installModelHooks(previous);
}

}  // namespace
}  // namespace playback_ui
