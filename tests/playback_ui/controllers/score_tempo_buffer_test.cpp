// The engine's tempo controller commands over a real score's tempo block.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "model/recording_painter.h"
#include "platform/app_settings.h"
#include "platform/zoom_ratio.h"
#include "playback_ui/controllers/controller_curve.h"
#include "playback_ui/controllers/controller_pane.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/undo_history.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"

namespace playback_ui {
namespace {

TEST(ScoreTempoBufferTest, NormalizeAndResetActOnTheScoresPoints) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    ControllerModelHooks hooks;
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

std::vector<std::uint8_t> tempoBlockOf(const store::ScoreContext& ctx) {
    if (!ctx.tempoBlock || ctx.tempoBlockSize <= 0) return {};
    const platform::BlockLock lock(ctx.tempoBlock);
    return {lock.data(), lock.data() + ctx.tempoBlockSize};
}

// A record of the first staff with its box from `left` to `right`.
std::uint8_t* put(store::ScoreContext& ctx, int type, int left, int right) {
    std::uint8_t* r = store::InsertRecordAtX(ctx, 0, left, store::typeLength(type), type);
    if (!r) return nullptr;
    const store::RecordView view(r);
    store::ShortRect b = view.box();
    b.left = std::int16_t(left);
    b.right = std::int16_t(right);
    view.setBox(b);
    return r;
}

// A curve drawn under a staff of a real score: the tempo word's point is derived, the drawn
// point is committed into the score's tempo block as one step that Undo takes back byte for
// byte and Redo brings again.
TEST(ScoreTempoBufferTest, ACommittedCurveIsOneUndoStep) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    document::CEMFDoc score;
    ASSERT_TRUE(score.onNewDocument());
    model::ScoreModel& m = *score.scoreModel();
    store::ScoreContext& ctx = *m.GetContext();
    ASSERT_TRUE(store::SelectScorePart(ctx, 0, 0) && store::SelectPage(ctx, 0, 0) && store::SelectSystem(ctx, 0, 0) &&
                store::SelectStaff(ctx, 0, 0));
    // Measure 1: columns at 200 and 400 (a half note in); the word over the second half; measure 2.
    store::ColumnRec(put(ctx, store::kTypeColumn, 200, 200)).setTick(0);
    store::ColumnRec(put(ctx, store::kTypeColumn, 400, 400)).setTick(192);
    store::TempoWordRec(put(ctx, store::kTypeTempoWord, 500, 560)).setBeatsPerMinute(72);
    store::BarLineRec(put(ctx, store::kTypeBarLine, 600, 600)).setMeasureNumber(2);
    store::ColumnRec(put(ctx, store::kTypeColumn, 700, 700)).setTick(0);
    store::BarLineRec(put(ctx, store::kTypeBarLine, 1000, 1000)).setMeasureNumber(3);
    const std::vector<std::uint8_t> before = tempoBlockOf(ctx);

    ScoreTempoBuffer tempo(m);
    CGrCtCurve curve;
    ASSERT_EQ(tempo.PrepareStaffCurve(0, curve), 1);
    ASSERT_EQ(curve.Points().size(), 1u);
    EXPECT_EQ(curve.Points()[0].x, 500);
    EXPECT_EQ(curve.Points()[0].value, 72);
    curve.SetPoint(850, 150, kTempoPointChanged);  // halfway through measure 2
    ASSERT_EQ(CommitTempoCurve(score, 0, curve), 1);
    const std::vector<std::uint8_t> after = tempoBlockOf(*m.GetContext());
    EXPECT_EQ(after, (std::vector<std::uint8_t>{2, 0, 192, 0, 0, 0, 150, 0, 0, 0}));

    ASSERT_EQ(store::CanUndo(m.GetHeader()), 1);
    score.OnEditUndo();
    EXPECT_EQ(tempoBlockOf(*m.GetContext()), before);
    score.OnEditRedo();
    EXPECT_EQ(tempoBlockOf(*m.GetContext()), after);
}

// Page drawing hands the pane the room under the system's first staff: with the tempo
// controller shown the staff's tempo image is drawn there (the score's 120, then the word's
// 72 from the word on); with the velocity controller shown, nothing.
TEST(ScoreTempoBufferTest, ThePaneDrawsTheTempoImageOfTheStaff) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    document::CEMFDoc score;
    ASSERT_TRUE(score.onNewDocument());
    model::ScoreModel& m = *score.scoreModel();
    store::ScoreContext& ctx = *m.GetContext();
    ASSERT_TRUE(store::SelectScorePart(ctx, 0, 0) && store::SelectPage(ctx, 0, 0) && store::SelectSystem(ctx, 0, 0) &&
                store::SelectStaff(ctx, 0, 0));
    ctx.tempo = 120;
    store::ColumnRec(put(ctx, store::kTypeColumn, 200, 200)).setTick(0);
    store::TempoWordRec(put(ctx, store::kTypeTempoWord, 500, 560)).setBeatsPerMinute(72);
    store::BarLineRec(put(ctx, store::kTypeBarLine, 600, 600)).setMeasureNumber(2);
    const int width = ScoreTempoBuffer(m).StaffAt(0).width;
    ASSERT_GT(width, 600);

    platform::EnfViewSettings& view = platform::programSettings().enfView;
    const std::uint8_t shown = view.u8(104);
    CGrCtPane pane;
    pane.SetEngine(&m);
    const auto draw = [&](std::uint8_t mode) {
        view.setU8(104, mode);
        model::RecordingPainter painter;
        pane.PlaceWindow({0, 0, width, 170}, 0, 0, painter, true, platform::ZoomRatio{});
        return painter.lines;
    };
    const std::vector<std::string> tempo = draw(0x22);
    const std::vector<std::string> velocity = draw(0x12);
    view.setU8(104, shown);
    ASSERT_EQ(tempo.size(), 3u);
    EXPECT_EQ(tempo[0].substr(0, 20), "line 0,80 500,80 pen");
    EXPECT_EQ(tempo[1].substr(0, 24), "line 500,80 500,128 pen ");
    EXPECT_TRUE(velocity.empty());
}

// The block's size is a 16-bit field: a commit that would pass 32,767 bytes is refused, the
// score keeping its block and Undo getting no step.
TEST(ScoreTempoBufferTest, ACommitPastTheBlocksLimitIsRefused) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    document::CEMFDoc score;
    ASSERT_TRUE(score.onNewDocument());
    model::ScoreModel& m = *score.scoreModel();
    {
        CGrCtTempoBuffer full;
        full.AttachToContext(m.GetContext());
        for (int i = 0; i < CGrCtTempoBuffer::kMaxBlockBytes / kTempoPointBytes; ++i) full.SetTempoPoint(100 + i, 0, 90);
        ASSERT_TRUE(full.WriteBack());
    }
    const std::vector<std::uint8_t> before = tempoBlockOf(*m.GetContext());
    ASSERT_EQ(before.size(), 32760u);
    const int undoBefore = store::CanUndo(m.GetHeader());
    store::ScoreContext& ctx = *m.GetContext();
    ASSERT_TRUE(store::SelectScorePart(ctx, 0, 0) && store::SelectPage(ctx, 0, 0) && store::SelectSystem(ctx, 0, 0) &&
                store::SelectStaff(ctx, 0, 0));
    CGrCtCurve curve;
    curve.SetPoint(100, 150, kTempoPointChanged);
    EXPECT_EQ(CommitTempoCurve(score, 0, curve), 0);
    EXPECT_EQ(tempoBlockOf(*m.GetContext()), before);
    EXPECT_EQ(store::CanUndo(m.GetHeader()), undoBefore);
}

// A staff without bar lines takes the measures after those of the same staff in the systems
// before it: after a system ending at measure 12, 13 to 14; one system further, 14 to 15.
TEST(ScoreTempoBufferTest, AStaffWithoutBarLinesFollowsTheSystemsBeforeIt) {
    platform::setPrivateTempDir(testing_support::testTempDir());
    document::CEMFDoc score;
    ASSERT_TRUE(score.onNewDocument());
    model::ScoreModel& m = *score.scoreModel();
    store::ScoreContext& ctx = *m.GetContext();
    const auto select = [&](int system) {
        return store::SelectScorePart(ctx, 0, 0) && store::SelectPage(ctx, 0, 0) && store::SelectSystem(ctx, 0, system) &&
               store::SelectStaff(ctx, 0, 0);
    };
    ASSERT_TRUE(select(0));
    ScoreTempoBuffer tempo(m);
    EXPECT_EQ(tempo.StaffAt(0).firstMeasure, 1);  // nothing before the first system
    EXPECT_EQ(tempo.StaffAt(0).lastMeasure, 2);
    ASSERT_TRUE(select(2)) << "the new score has fewer than three systems";
    ASSERT_TRUE(select(0));
    store::BarLineRec(put(ctx, store::kTypeBarLine, 600, 600)).setMeasureNumber(11);
    store::BarLineRec(put(ctx, store::kTypeBarLine, 900, 900)).setMeasureNumber(12);
    struct Case {
        int system, first, last;
    };
    for (const Case c : {Case{1, 13, 14}, Case{2, 14, 15}}) {
        ASSERT_TRUE(select(c.system));
        const TempoStaff staff = tempo.StaffAt(0);
        EXPECT_EQ(staff.firstMeasure, c.first) << "system " << c.system;
        EXPECT_EQ(staff.lastMeasure, c.last) << "system " << c.system;
        EXPECT_EQ(m.GetRowSystemIndex(0), c.system);  // the row stays on the staff asked about
    }
}

}  // namespace
}  // namespace playback_ui
