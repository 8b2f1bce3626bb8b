// The keypad's hot spots and the routing of keys pressed in tool windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "framework/document.h"
#include "framework/hot_spots.h"
#include "framework/shell.h"
#include "framework/ui/tool_window_keys.h"
#include "framework/playback_document_fake.h"
#include "framework/ui/keypad_window.h"

namespace framework {
namespace {

// Checks the way from a click or key to a command. A table of rectangles turns a point into an
// entry, and a tracker turns press, moves and release into at most one command. RouteToolWindowKey
// then hands a key, character or command to the accelerators, the step keyboard, the transport or
// the active score view, depending on the current document and shell. Both of those are global, so
// the fixture installs its own before each test and withdraws them after it. The last test runs
// the whole path through a real keypad window.
TEST(KeypadHotSpots, HitTestTakesTheFirstAreaAndExcludesRightAndBottomEdges) {
    const HotSpotTable& keys = keypadHotSpots();
    struct Case {
        int x, y;
        int command;  // 0: no key
        int flag;
    } cases[] = {
        {150, 14, 310, 0},  {198, 48, 310, 0},  {199, 14, 0, 0},    // right edge excluded
        {260, 200, 325, 0},  // the large key at the bottom right sends the same as the upper right arrow
        {60, 60, 325, 0},    {20, 160, 326, 1}, {60, 160, 327, 1},  {260, 60, 327, 0},
        {120, 220, 316, 0},  {0, 0, 0, 0},      {298, 234, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // HitTest yields an index into the table, or -1 where no key lies; the command and flag
        // are read from that entry.
        const int hit = keys.HitTest(c.x, c.y);
        if (c.command == 0) {
            EXPECT_EQ(hit, -1);
            continue;
        }
        ASSERT_GE(hit, 0);
        EXPECT_EQ(keys.at(hit).commandId, c.command);
        EXPECT_EQ(keys.at(hit).flag, c.flag);
    }
}

TEST(KeypadHotSpots, ACommandNeedsPressAndReleaseOnTheSameKey) {
    HotSpotTracker t(keypadHotSpots());
    t.press(160, 60);  // 8
    EXPECT_TRUE(t.inside());
    t.move(210, 60, true);  // dragged onto 9: drawn raised again
    EXPECT_FALSE(t.inside());
    // Releasing away from the pressed key gives no command, not the command of the key under the
    // pointer, and forgets the press.
    EXPECT_EQ(t.release(210, 60), std::nullopt);
    EXPECT_EQ(t.pressed(), -1);

    t.press(160, 60);
    t.move(210, 60, true);
    // Coming back to the pressed key before the release arms it again, so 314 is sent.
    t.move(160, 60, true);
    EXPECT_EQ(t.release(160, 60), 314);
    t.move(500, 500, false);
    EXPECT_FALSE(t.wantsCapture());
}

using FakeMidiDoc = testing_support::FakePlaybackDocument;

// A shell whose active view is a score view. It counts the keys that reach the view and claims
// just the one key set as accelerator, so a test can tell which of the two took a key.
class ScoreViewShell : public Shell {
public:
    class View : public DocumentView {
    public:
        int viewKind() const override { return kScoreView; }
        void closeFrame() override {}
    } view;
    int keysToView = 0;
    int acceleratorKey = 0;
    // The interface asks for a mutable view from a const method, hence the cast; the shells here
    // are not const objects, so it is well defined.
    DocumentView* activeView() const override { return const_cast<View*>(&view); }
    bool translateAccelerator(QKeyEvent* e) override { return e->key() == acceleratorKey; }
    // The comma expression counts the key and then reports it as taken.
    bool sendKeyToActiveView(QKeyEvent*) override { return ++keysToView, true; }
};

class ToolWindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shell that was installed before is kept so that TearDown can put it back for other
        // tests.
        m_previousShell = installShell(&shell);
        SetCurrentPlaybackDocument(&doc);
    }
    void TearDown() override {
        // Withdrawn while doc is still alive, because the fixture's members are destroyed after
        // TearDown and the global would be left pointing at a dead object.
        SetCurrentPlaybackDocument(nullptr);
        installShell(m_previousShell);
    }
    // Passes the key in both forms the router takes: a message with the virtual key code, and the
    // Qt event that the shell's methods need.
    bool press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        return RouteToolWindowKey({KeypadMessage::Kind::KeyDown, virtualKeyOf(e)}, &e);
    }
    FakeMidiDoc doc;
    ScoreViewShell shell;
    Shell* m_previousShell = nullptr;
};

TEST_F(ToolWindowKeysTest, KeypadKeysReachTheStepKeyboardOnlyWhileStepRecording) {
    EXPECT_TRUE(press(Qt::Key_5, Qt::KeypadModifier));
    EXPECT_TRUE(doc.keyboard.got.empty());
    EXPECT_EQ(shell.keysToView, 1);  // not recording: the active score view takes the key

    doc.recording = true;
    EXPECT_TRUE(press(Qt::Key_5, Qt::KeypadModifier));
    ASSERT_EQ(doc.keyboard.got.size(), 1u);
    // The keypad modifier is what turns Key_5 into the numeric pad's code; the same key without it
    // gives another code and is not recorded below.
    EXPECT_EQ(doc.keyboard.got[0].code, vk::kNumpad0 + 5);
    EXPECT_TRUE(RouteToolWindowKey({KeypadMessage::Kind::Command, 325}, nullptr));
    EXPECT_EQ(doc.keyboard.got.back().code, 325);
    // A digit of the main keyboard is not a keypad key.
    EXPECT_TRUE(press(Qt::Key_5));
    // Still the two earlier entries, the pad's 5 and command 325: the main keyboard's 5 was taken,
    // but not by the step keyboard.
    EXPECT_EQ(doc.keyboard.got.size(), 2u);
}

TEST_F(ToolWindowKeysTest, TransportKeysAndAccelerators) {
    EXPECT_TRUE(RouteToolWindowKey({KeypadMessage::Kind::Char, ','}, nullptr));
    EXPECT_EQ(doc.rewinds, 1);
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_EQ(doc.toggles, 1);
    shell.acceleratorKey = Qt::Key_F1;
    EXPECT_TRUE(press(Qt::Key_F1));
    // Neither the transport keys nor F1 got as far as the view; the accelerator is served before
    // it.
    EXPECT_EQ(shell.keysToView, 0);
    SetCurrentPlaybackDocument(nullptr);
    // With no current document there is nothing to rewind, so the character is reported as not
    // handled.
    EXPECT_FALSE(RouteToolWindowKey({KeypadMessage::Kind::Char, ','}, nullptr));
}

TEST_F(ToolWindowKeysTest, ClickingAKeyOfTheKeypadWindowSendsItsCommand) {
    doc.recording = true;
    KeypadWindow keypad;
    HotSpotPicture* picture = keypad.picture();
    auto mouse = [&](QEvent::Type type, QPoint at) {
        // On release the left button is the cause of the event but no longer among the held
        // buttons, as Qt reports it for a real mouse.
        QMouseEvent e(type, at, picture->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(picture, &e);
    };
    // This point lies on the key that the hit test above maps to 316.
    mouse(QEvent::MouseButtonPress, {120, 220});
    mouse(QEvent::MouseButtonRelease, {120, 220});
    ASSERT_EQ(doc.keyboard.got.size(), 1u);
    EXPECT_EQ(doc.keyboard.got[0].kind, KeypadMessage::Kind::Command);
    EXPECT_EQ(doc.keyboard.got[0].code, 316);
    EXPECT_EQ(keypad.windowTitle(), "Step Time Recording Keyboard");
}

}  // namespace
}  // namespace framework
