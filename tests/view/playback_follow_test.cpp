// Playback follow in an offscreen score view, driven by the follow messages the main window posts:
// played notes and syllables light up and go dark again, the view turns pages (page mode) or
// scrolls (true scrolling) with the music, a halt clears every mark even when the score was edited
// under playback, and every message is acknowledged to the MIDI side.
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <vector>

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "framework/playback_messages.h"
#include "model/column_cursor.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "store/structure_edits.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/playback_follow.h"
#include "view/score_mouse.h"
#include "view/score_view.h"
#include "support/music_font.h"

namespace view {
namespace {

using namespace framework;

class CountingLink final : public FollowLink {
public:
    void Acknowledge(model::ScoreModel&, std::uint32_t message) override { acknowledged.push_back(message); }
    bool IsIdle(model::ScoreModel&) override { return true; }
    std::vector<std::uint32_t> acknowledged;
};

// One quarter note on the first staff of the first system of each page.
struct PlayedScore {
    int pages = 0;
    std::vector<int> notes;  // the note record of page n at n - 1
    int lyricColumn = -1;    // page 1's column, which carries a syllable
};

class Follow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::LoadMusicFont()) GTEST_SKIP() << "the music font is not installed";
        ASSERT_TRUE(doc.onNewDocument());
        model::ScoreModel& m = *doc.scoreModel();
        model::NewScoreSettings settings;
        ASSERT_TRUE(document::NullScoreDocumentHooks().AskNewScoreSettings(settings));
        for (int p = 1; p < 3; ++p) {
            ASSERT_TRUE(m.SelectRowPart(store::kEditRow, 0));
            ASSERT_EQ(m.SelectRowPage(store::kEditRow, p - 1), store::kLevelPage);
            ASSERT_TRUE(m.ReleaseCursorToLevel(store::kEditRow, store::kLevelPage));
            ASSERT_EQ(store::InsertPage(*m.GetContext(), 1), 1);
            ASSERT_EQ(m.CreateSystemsForNewScore(settings), 1);
        }
        for (int page = 1; page <= 3; ++page) score.notes.push_back(insertQuarter(page));
        score.pages = 3;
        // A syllable under page 1's note.
        select(1);
        model::CColumnCursor column(&m, 0, columnOf(score.notes[0]));
        ASSERT_GE(column.SetColumnText("\x04\x0DLa"), 0);
        score.lyricColumn = columnOf(score.notes[0]);

        view = new CEMFView;
        doc.addView(view);
        view->resize(600, 400);
        view->onInitialUpdate();
        view->show();
        view->Follow().setLink(&link);
        SetFollowState(kNotFollowing);
    }
    void TearDown() override {
        if (!view) return;
        doc.removeView(view);
        delete view;
    }

    model::ScoreModel& model() { return *doc.scoreModel(); }
    void select(int page) {
        ASSERT_EQ(model().SelectRowPart(0, 0), store::kLevelScorePart);
        ASSERT_EQ(model().SelectRowPage(0, page - 1), store::kLevelPage);
        ASSERT_EQ(model().SelectRowSystem(0, 0), store::kLevelSystem);
        ASSERT_EQ(model().SelectRowStaff(0, 0), store::kLevelStaff);
    }
    // Clicks a quarter note onto the middle line of the page's first staff; its note record.
    int insertQuarter(int page) {
        select(page);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        const platform::Point p{r.left + r.width() / 2, r.top + r.height() / 2};
        palette.ReleaseButtons(true);
        palette.SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
        palette.SelectCommand(kNote1_4);
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(page, p);
        const platform::ZoomRatio unit(1, 1);
        ClickDispatch(model(), palette).DispatchEditClick(palette.GetCurrentCommand(), {p.x, p.y, p.x, p.y}, unit);
        select(page);
        const store::StaffBlockRef block = model().GetRowStaffBlock(0);
        for (int off = 0; off >= 0 && off <= block.sendOffset(); off = store::streams::nextRecord(block, off))
            if (store::loadTag(block.record(off)) == store::tagWord("not~")) return off;
        ADD_FAILURE() << "no note on page " << page;
        return -1;
    }
    int columnOf(int noteOffset) {
        const store::StaffBlockRef block = model().GetRowStaffBlock(0);
        int column = -1;
        for (int off = 0; off >= 0 && off < noteOffset; off = store::streams::nextRecord(block, off))
            if (store::loadTag(block.record(off)) == store::tagWord("vrte")) column = off;
        return column;
    }
    static std::intptr_t position(int page, int lyricLine = -1) {
        return std::intptr_t(std::uint32_t(page - 1) << 16 | std::uint32_t(lyricLine + 1) << 29);
    }
    void post(std::uint32_t id, int offset, std::intptr_t lParam) {
        platform::postWindowMessage(view, id, std::uintptr_t(offset), lParam);
        QCoreApplication::sendPostedEvents(view);
    }
    // Pixels of the playing colour the view shows.
    int playingPixels() {
        const QImage shown = view->grab(view->ContentRect()).toImage();
        // Anti-aliased edges blend the colour with white: red well above green and blue.
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                n += c.red() > 160 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
            }
        return n;
    }

    document::CEMFDoc doc;
    PaletteManager palette;
    PlayedScore score;
    CEMFView* view = nullptr;
    CountingLink link;
};

TEST_F(Follow, PlayedNotesLightUpTurnThePageAndAHaltClearsEveryMark) {
    view->SetZoomIndex(8);  // 50 %
    ASSERT_EQ(view->PageCount(), 3);
    ASSERT_EQ(playingPixels(), 0);
    int posted = 0;

    post(kMsgFollowNoteOn, score.notes[0], position(1)), ++posted;
    EXPECT_EQ(FollowState(), kFollowing);
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 1);
    EXPECT_GT(playingPixels(), 20) << "the sounding note is drawn in the playing colour";
    post(kMsgFollowNoteOff, score.notes[0], position(1)), ++posted;
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 0);
    EXPECT_EQ(playingPixels(), 0) << "and plain again when it ends";

    // A syllable: a lyric event without a line number marks line 7, one with line 1 marks line 0.
    post(kMsgFollowLyric, score.lyricColumn, position(1, 0)), ++posted;
    EXPECT_EQ(model().m_NoteEvents.CellVoice(score.lyricColumn, 0, 0), 0);
    EXPECT_GT(playingPixels(), 5) << "the syllable lights up";
    post(kMsgFollowLyric, score.lyricColumn, position(1) & 0x1FFFFFFF), ++posted;
    EXPECT_EQ(model().m_NoteEvents.CellVoice(score.lyricColumn, 0, 0), 7);
    EXPECT_GT(playingPixels(), 5) << "a verse the note has no line for lights the syllable it has";

    // The music goes on to page 2: page mode turns the page.
    post(kMsgFollowNoteOn, score.notes[0], position(1)), ++posted;
    post(kMsgFollowNoteOn, score.notes[1], position(2)), ++posted;
    EXPECT_EQ(view->CurrentPage(), 2);
    EXPECT_GT(playingPixels(), 20);
    // The note still sounding on page 1 ends while page 2 is shown: dropped without drawing.
    post(kMsgFollowNoteOff, score.notes[0], position(1)), ++posted;
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 1);

    // The same note twice is one entry.
    post(kMsgFollowNoteOn, score.notes[1], position(2)), ++posted;
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 1);

    post(kMsgFollowHalted, 0, position(2)), ++posted;
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 0);
    EXPECT_EQ(model().m_NoteEvents.Head(), 0);
    EXPECT_EQ(playingPixels(), 0) << "a halt leaves no mark";
    view->ShowPage(1);
    EXPECT_EQ(playingPixels(), 0) << "not on the page left behind either";
    EXPECT_EQ(int(link.acknowledged.size()), posted) << "every message is acknowledged";
    EXPECT_EQ(link.acknowledged.back(), kMsgFollowHalted);
}

TEST_F(Follow, TrueScrollingScrollsToThePlayedSystem) {
    view->SetZoomIndex(8);
    view->SetTrueScrolling(kVertical);
    const platform::Point before = view->Scroller().GetTrueScrollPosition();
    post(kMsgFollowNoteOn, score.notes[2], position(3));
    const platform::Point after = view->Scroller().GetTrueScrollPosition();
    const PlacedPage& third = view->Layout().pages[2];
    EXPECT_GT(after.y, before.y);
    EXPECT_GE(after.y, third.rect.top) << "the third page's first system is in view";
    EXPECT_LT(after.y, third.rect.top + view->ContentRect().height());
    EXPECT_GT(playingPixels(), 20);
    post(kMsgFollowHalted, 0, position(3));
    EXPECT_EQ(playingPixels(), 0);
}

TEST_F(Follow, SixtyFiveNoteOnsKeepSixtyFour) {
    view->SetTrueScrolling(kVertical);
    for (int i = 0; i < 65; ++i) post(kMsgFollowNoteOn, score.notes[i % 2], position(i % 2 + 1));
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 64) << "the oldest was pushed out";
    post(kMsgFollowHalted, 0, position(1));
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 0);
    EXPECT_EQ(playingPixels(), 0);
    EXPECT_EQ(link.acknowledged.size(), 66u);
}

// The score loses the page of a sounding note while it plays: the halt skips that note, draws the
// others plain, empties the queue and still acknowledges.
TEST_F(Follow, AHaltAfterAnEditUnderPlaybackStillClearsAndAcknowledges) {
    view->SetZoomIndex(8);
    view->SetTrueScrolling(kVertical);
    post(kMsgFollowNoteOn, score.notes[0], position(1));
    post(kMsgFollowNoteOn, score.notes[2], position(3));
    select(3);
    ASSERT_TRUE(model().ReleaseCursorToLevel(0, store::kLevelPage));
    ASSERT_EQ(store::DeletePage(*model().GetContext()), 1);
    post(kMsgFollowHalted, 0, position(3));
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 0);
    EXPECT_EQ(link.acknowledged.size(), 3u);
    view->onDocumentUpdate(nullptr, 0, nullptr);
    view->ScrollToTruePoint({0, 0});
    EXPECT_EQ(playingPixels(), 0) << "the note of page 1 went dark";
}

TEST_F(Follow, OnlyTheCurrentScorePartIsFollowed) {
    model().m_nPart = 1;
    post(kMsgFollowNoteOn, score.notes[0], position(1));
    EXPECT_EQ(model().m_NoteEvents.SoundingCount(), 0);
    EXPECT_EQ(link.acknowledged.size(), 1u) << "acknowledged all the same";
}

}  // namespace
}  // namespace view
