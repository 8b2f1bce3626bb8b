// Playback of a score followed in its view, end to end: the score's linked MIDI plays under a
// clock moved by hand into a capture output, the clock's messages go through the main window's
// router, which posts the follow messages to the view; the sounding notes light up in the view
// while they play and every mark is gone when playback has ended.
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "app/playback_router.h"
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "document/score_document.h"
#include "midi/document/mid_doc.h"
#include "midi/player/midi_player.h"
#include "midi/ports/capture_output.h"
#include "midi/timer/message_sink.h"
#include "midi/timer/timer_clock.h"
#include "midi/timer/timer_engine.h"
#include "midi/timer/timer_library.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/playback_follow.h"
#include "view/score_playback_commands.h"
#include "view/score_mouse.h"
#include "view/score_view.h"
#include "support/music_font.h"

namespace app {
namespace {

class ScoreFollow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::LoadMusicFont()) GTEST_SKIP() << "the music font is not installed";
        ASSERT_TRUE(doc.onNewDocument());
        // Two quarters at the end of the first system, two at the start of the second.
        for (int i = 0; i < 4; ++i) insertQuarter(i / 2, 0.3 + 0.12 * (i % 2));
        view = new view::CEMFView;
        doc.addView(view);
        view->resize(700, 500);
        view->onInitialUpdate();
        view->SetZoomIndex(8);  // 50 %
        view->show();
        midi::setTimerLibraryOverride(&engine);
    }
    void TearDown() override {
        midi::setTimerLibraryOverride(nullptr);
        conversion::RemoveAllLinkedMidiDocs();
        if (view) {
            doc.removeView(view);
            delete view;
        }
    }
    model::ScoreModel& score() { return *doc.scoreModel(); }
    void insertQuarter(int system, double across) {
        model::ScoreModel& m = score();
        ASSERT_EQ(m.SelectRowPart(0, 0), store::kLevelScorePart);
        ASSERT_EQ(m.SelectRowPage(0, 0), store::kLevelPage);
        ASSERT_EQ(m.SelectRowSystem(0, system), store::kLevelSystem);
        ASSERT_EQ(m.SelectRowStaff(0, 0), store::kLevelStaff);
        platform::Rect r;
        m.GetStaffRect(0, &r);
        const platform::Point p{r.left + int(r.width() * across), r.top + r.height() / 2};
        palette.ReleaseButtons(true);
        palette.SetEditMode(view::edit_mode::kModeMask, view::edit_mode::kInsert);
        palette.SelectCommand(view::kNote1_4);
        view::ScoreMouseController(m, palette).ActivateStaffAtPoint(1, p);
        view::ClickDispatch(m, palette).DispatchEditClick(palette.GetCurrentCommand(), {p.x, p.y, p.x, p.y},
                                                          platform::ZoomRatio(1, 1));
    }
    // Moves the clock to `ns` in 10 ms steps, handing the clock's messages to the main window's
    // router and the follow messages it posts to the view.
    void runUntil(std::int64_t ns) {
        for (std::int64_t t = clock.nowNs(); t <= ns; t += 10'000'000) {
            clock.set(t);
            for (int round = 0; round < 16; ++round) {
                engine.dispatchDue();
                const auto posted = sink.takeAll();
                if (posted.empty()) break;
                for (const midi::PostedMessage& m : posted) router.handle({m.id, m.wParam, m.lParam});
            }
            QCoreApplication::sendPostedEvents(view);
        }
    }
    int playingPixels() {
        const QImage shown = view->grab(view->ContentRect()).toImage();
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                n += c.red() > 160 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
            }
        return n;
    }

    conversion::ScopedScoreMidiHooks hooks;
    document::CEMFDoc doc;
    view::PaletteManager palette;
    view::CEMFView* view = nullptr;
    midi::ManualTimerClock clock;
    midi::CaptureOutput output;
    midi::QueueMessageSink sink;
    midi::TimerEngine engine{clock, output, sink};
    QObject mainWindow;
    PlaybackRouter router;
};

TEST_F(ScoreFollow, SoundingNotesLightUpWhilePlayingAndGoDarkWhenPlaybackEnds) {
    store::ScoreHeader* header = doc.scoreHeader();
    store::ScoreContext* ctx = score().GetContext();
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(header, ctx), 1);
    ASSERT_EQ(conversion::CreateMidiOfScore(*ctx), 1);
    midi::CMidDoc* midiDoc = conversion::FindLinkedMidiDoc(ctx, header);
    ASSERT_TRUE(midiDoc);
    midiDoc->GetPlayer().SetWindow(&mainWindow);

    view->onCommand(view::kCmdScorePlayPause);
    EXPECT_EQ(view::FollowState(), view::kFollowing);
    ASSERT_TRUE(conversion::IsLinkedMidiPlaying(header, ctx));

    // Half-way through the second quarter (120 a minute: 0.5 s each).
    runUntil(750'000'000);
    EXPECT_GE(score().m_NoteEvents.SoundingCount(), 1);
    EXPECT_GT(playingPixels(), 20) << "the note being played is lit";
    int notesSent = 0;
    for (const midi::CapturedMessage& m : output.messages()) notesSent += (m.bytes[0] & 0xF0) == 0x90;
    EXPECT_GE(notesSent, 2) << "and it sounds";

    // The third quarter sounds; the second ended on the system's last beat, its note-off under
    // the next system's link, and is dark again.
    runUntil(1'250'000'000);
    EXPECT_EQ(score().m_NoteEvents.SoundingCount(), 1);

    runUntil(4'000'000'000);
    EXPECT_FALSE(conversion::IsLinkedMidiPlaying(header, ctx));
    EXPECT_EQ(score().m_NoteEvents.SoundingCount(), 0);
    EXPECT_EQ(playingPixels(), 0) << "no mark is left when playback has ended";
}

}  // namespace
}  // namespace app
