// The main window's handling of the MIDI clock's messages and the follow messages it posts.
#include "app/playback_router.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <vector>

#include "framework/playback_document_fake.h"
#include "framework/playback_messages.h"
#include "platform/window_messages.h"

namespace app {
namespace {

using framework::PlayedEvent;
using Kind = PlayedEvent::Kind;

using FakeMidiDoc = testing_support::FakePlaybackDocument;

// Hands messages straight to the playback router and checks its return value, what it asked of the
// document fake, and what reached the follow window. send() calls the router and then flushes that
// window's queue, so posts is up to date when it returns. The router finds the document through a
// process-wide pointer that SetUp sets and TearDown clears.
class PlaybackRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.window = &followWindow;
        framework::SetCurrentPlaybackDocument(&doc);
    }
    // The document is a member of the fixture, so a pointer left behind would dangle once the test
    // object is gone.
    void TearDown() override { framework::SetCurrentPlaybackDocument(nullptr); }
    int send(std::uint32_t id, std::uintptr_t w, std::intptr_t l) {
        const int r = router.handle({id, w, l});
        QCoreApplication::sendPostedEvents(&followWindow);
        return r;
    }
    // Packs the track from bit 24 up and the index below it: track 1, index 4 gives 0x01000004.
    // The index must stay under 2^24 or it would run into the track.
    static std::intptr_t eventId(int track, int index) { return std::intptr_t(std::uint32_t(track) << 24 | index); }

    std::vector<platform::WindowMessage> posts;
    platform::MessageWindow followWindow{[this](const platform::WindowMessage& m) { posts.push_back(m); }};
    FakeMidiDoc doc;
    PlaybackRouter router;
};

TEST_F(PlaybackRouterTest, PlayedEventsBecomeFollowMessages) {
    // Track 0 is left empty, so a lookup that ignored the track number would find no event.
    doc.tracks = {{}, {
        {Kind::Start, 60, 0x120, {2, 3, 4}},
        {Kind::Start, 0, 0x40, {2, 3, 5}},
        {Kind::End, 60, 0x120, {2, 3, 4}},
        {Kind::End, 0, 0x40, {2, 3, 5}},
        {Kind::Lyric, 0, 0x88, {1, 0, 1}},
        {Kind::Other, 0, 0x99, {1, 0, 1}},
        {Kind::Start, 62, 0, {1, 0, 1}},  // not linked to the score
    }};
    // lParam holds the event's three location numbers in its low bytes under a 5: {2, 3, 4} gives
    // 0x05020304. A start or end whose second field is 0 expects 0x603 or 0x604 instead of 0x601
    // or 0x602.
    struct Case {
        int index;
        std::uintptr_t wParam;
        std::uint32_t message;  // 0: nothing posted
        std::intptr_t lParam;
        std::uint32_t lastPosition;
    } cases[] = {
        {0, 0, 0x601, 0x05020304, 0x05020304},
        {1, 0, 0x603, 0x05020305, 0x05020305},
        {2, 0, 0x602, 0x05020304, 0x05020304},
        {3, 0, 0x604, 0x05020305, 0x05020305},
        {4, 2, 0x607, std::intptr_t(0x05010001u | 2u << 29), 0x05010001},  // the lyric line rides in bits 29-31
        {5, 0, 0, 0, 0x05010001},
        {6, 0, 0, 0, 0x05010001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        posts.clear();
        doc.refills.clear();
        EXPECT_EQ(send(framework::kMsgEventPlayed, c.wParam, eventId(1, c.index)), 1);
        EXPECT_EQ(doc.refills, std::vector<int>{0});
        EXPECT_EQ(doc.last, c.lastPosition);
        if (!c.message) {
            EXPECT_TRUE(posts.empty());
            continue;
        }
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].id, c.message);
        EXPECT_EQ(posts[0].wParam, doc.tracks[1][std::size_t(c.index)].scoreRecordOffset);
        EXPECT_EQ(posts[0].lParam, c.lParam);
    }
    // This count runs across the whole loop: rows 0 to 4 post one message each, rows 5 and 6 none.
    EXPECT_EQ(doc.posted, 5);
}

TEST_F(PlaybackRouterTest, TrackBeyondTheCountIsDroppedAndTheNextMessageStillRuns) {
    doc.tracks = {{{Kind::Start, 60, 0x10, {0, 0, 0}}}};
    EXPECT_EQ(send(framework::kMsgEventPlayed, 0, eventId(1, 0)), 0);
    EXPECT_EQ(send(framework::kMsgEventPlayed, 0, eventId(0xFF, 0)), 0);  // a negative track
    EXPECT_TRUE(doc.refills.empty());
    EXPECT_TRUE(posts.empty());
    // The result 1 shows that the two dropped messages did not leave the router marked as busy.
    EXPECT_EQ(send(framework::kMsgEventsTaken, 0, 0), 1);
    EXPECT_EQ(doc.refills, std::vector<int>{1});
}

TEST_F(PlaybackRouterTest, AMessageArrivingInsideAHandlerIsDropped) {
    doc.tracks = {{{Kind::Start, 60, 0x10, {0, 0, 0}}}};
    // Starts at -1 so that the later check for 0 also proves the callback ran.
    int nested = -1;
    doc.duringRefill = [&] {
        doc.duringRefill = nullptr;
        nested = router.handle({framework::kMsgEventsTaken, 0, 0});  // a dialog's pump delivers it
    };
    EXPECT_EQ(send(framework::kMsgEventPlayed, 0, eventId(0, 0)), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(doc.refills, std::vector<int>{0});
    EXPECT_EQ(send(framework::kMsgEventsTaken, 0, 0), 1);  // handled again once the first is done
}

TEST_F(PlaybackRouterTest, ResetEndsFollowingWithTheLastPosition) {
    doc.last = 0x01020304;
    EXPECT_EQ(send(framework::kMsgEventPlayed, 0, -1), 1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, framework::kMsgFollowHalted);
    EXPECT_EQ(posts[0].wParam, 0u);
    EXPECT_EQ(posts[0].lParam, 0x01020304);
    EXPECT_EQ(doc.refills, std::vector<int>{0});

    // With following off the event still counts as handled, but nothing is posted.
    doc.following = false;
    posts.clear();
    doc.tracks = {{{Kind::Start, 60, 0x10, {0, 0, 0}}}};
    EXPECT_EQ(send(framework::kMsgEventPlayed, 0, eventId(0, 0)), 1);
    EXPECT_TRUE(posts.empty());
}

TEST_F(PlaybackRouterTest, OtherMessagesGoToTheirHandlers) {
    // Ids and expected names pair up by position, from 0x506 with "position" to 0x510 with
    // "channel"; 0x50F is left out because the router does not claim it.
    for (std::uint32_t id : {0x506u, 0x509u, 0x50Au, 0x50Bu, 0x50Cu, 0x50Du, 0x50Eu, 0x510u}) send(id, 0, 0);
    const std::vector<std::string> expected = {"position", "input", "library position", "tempo",
                                               "program",  "volume", "pan",              "channel"};
    EXPECT_EQ(doc.calls, expected);
    EXPECT_FALSE(PlaybackRouter::isPlaybackMessage(0x50F));
    framework::SetCurrentPlaybackDocument(nullptr);
    EXPECT_EQ(send(framework::kMsgEventsTaken, 0, 0), 0);
}

}  // namespace
}  // namespace app
