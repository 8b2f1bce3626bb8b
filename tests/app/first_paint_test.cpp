// Answers held back until the main window's first paint: the gate opens at the paint, runs its
// follow-up once, and never stays shut for a window that went unpainted; the console command's
// state before the paint leaves a score's MIDI unmade, and the update after it makes it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/console_commands.h"
#include "app/first_paint.h"
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "midi/document/mid_doc.h"
#include "model/score_model.h"

namespace app {
namespace {

// Runs the event loop until `done` or a few seconds have passed.
template <class Done>
bool waitFor(Done done) {
    // The condition is tested before each 10 ms wait, so one already met returns at once; 200
    // rounds make about two seconds.
    for (int i = 0; i < 200 && !done(); ++i) QTest::qWait(10);
    // Asked again because the loop also ends when its rounds run out, and the last wait may have
    // met the condition.
    return done();
}

TEST(FirstPaint, TheGateOpensAtTheWindowsFirstPaintAndRunsItsFollowUpOnce) {
    QWidget window;
    window.resize(200, 100);
    int followUps = 0;
    // The gate belongs to no window object, so one left shut by another test would show here.
    EXPECT_FALSE(BeforeFirstPaint());
    AwaitFirstPaint(&window, [&] { ++followUps; });
    EXPECT_TRUE(BeforeFirstPaint());
    QWidget other;  // another window's paint leaves the gate shut
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // A follow-up queued by the other window's paint would run here, before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(BeforeFirstPaint());
    EXPECT_EQ(followUps, 0);

    window.show();
    ASSERT_TRUE(waitFor([&] { return followUps > 0; }));
    EXPECT_FALSE(BeforeFirstPaint());
    // update() only schedules a paint; the wait lets this second one happen, and the count must
    // stay at 1.
    window.update();
    QTest::qWait(30);
    EXPECT_EQ(followUps, 1);
}

TEST(FirstPaint, AWindowClosedUnpaintedOpensTheGateWithoutTheFollowUp) {
    int followUps = 0;
    {
        // The block ends the window's life without show(), and its destruction is what opens the
        // gate. The counter lives outside so that it can still be read afterwards.
        QWidget window;
        AwaitFirstPaint(&window, [&] { ++followUps; });
        EXPECT_TRUE(BeforeFirstPaint());
    }
    EXPECT_FALSE(BeforeFirstPaint());
    QCoreApplication::processEvents();
    EXPECT_EQ(followUps, 0);
}

TEST(FirstPaint, WorkGivenBeforeAWindowIsAwaitedRunsAfterThatWindowsPaint) {
    std::vector<std::string> ran;
    // No window is awaited yet, but the work is kept for the next one instead of running at once.
    WhenFirstPainted([&] { ran.push_back("early"); });
    QWidget window;
    window.resize(200, 100);
    AwaitFirstPaint(&window, [&] { ran.push_back("follow-up"); });
    WhenFirstPainted([&] { ran.push_back("while awaited"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the paint";
    window.show();
    ASSERT_TRUE(waitFor([&] { return ran.size() == 3; }));
    // The window's own follow-up comes first although "early" was handed in before it; the held
    // work then runs in the order given.
    EXPECT_EQ(ran, (std::vector<std::string>{"follow-up", "early", "while awaited"}));
    window.update();
    QTest::qWait(30);
    EXPECT_EQ(ran.size(), 3u) << "each runs once";
}

TEST(FirstPaint, TheConsoleCommandsStateMakesTheScoresMidiOnlyAfterThePaint) {
    conversion::ScopedScoreMidiHooks hooks;
    document::CEMFDoc doc;
    ASSERT_TRUE(doc.onNewDocument());
    store::ScoreHeader* header = doc.scoreHeader();
    store::ScoreContext* ctx = doc.scoreModel()->GetContext();
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(header, ctx), 1);
    midi::CMidDoc* linked = conversion::FindLinkedMidiDoc(ctx, header);
    ASSERT_NE(linked, nullptr);
    // Cleared so that finding the linked document current further down proves that the command
    // update selected it.
    midi::SetCurrentMidiDoc(nullptr);

    auto window = std::make_unique<QWidget>();
    window->resize(200, 100);
    framework::CommandMap commands;
    InstallConsoleCommands(commands, window.get(), [&]() -> framework::Document* { return &doc; }, {});
    AwaitFirstPaint(window.get(), {});

    framework::CommandUpdate before(kCmdPlaybackConsole);
    ASSERT_TRUE(commands.update(before));
    EXPECT_TRUE(before.enabled) << "the score has its MIDI document";
    EXPECT_EQ(midi::CurrentMidiDoc(), linked) << "which the consoles read";
    // The link and its document exist since CreateLinkedMidiDoc, but the update has left the MIDI
    // itself unmade while the gate is shut.
    EXPECT_FALSE(conversion::IsLinkedMidiCreated(header, ctx)) << "not made before the paint";

    window->show();
    ASSERT_TRUE(waitFor([] { return !BeforeFirstPaint(); }));
    // A fresh update object, so that enabled cannot be carried over from the first one.
    framework::CommandUpdate after(kCmdPlaybackConsole);
    ASSERT_TRUE(commands.update(after));
    EXPECT_TRUE(after.enabled);
    EXPECT_TRUE(conversion::IsLinkedMidiCreated(header, ctx)) << "made by the first update after it";

    // The window goes before the links, and both go while the score document that the links refer
    // to still exists.
    window.reset();
    conversion::RemoveAllLinkedMidiDocs();
}

}  // namespace
}  // namespace app
