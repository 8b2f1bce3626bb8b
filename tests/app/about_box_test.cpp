// The About box's counters panel, its sound and timer, the credits pages and their scrambling.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/about_box.h"
#include "midi/timer/timer_library.h"
#include "platform/strings.h"
#include "support/recording_timer_library.h"

namespace app {
namespace {

// Takes the modifier keys from `held` instead of the keyboard and counts requests for the credits
// instead of showing them.
class ScriptedAboutBox : public AboutBox {
public:
    using AboutBox::AboutBox;
    Qt::KeyboardModifiers held;
    int credits = 0;

protected:
    Qt::KeyboardModifiers heldModifiers() const override { return held; }
    void showCredits() override { ++credits; }
};

class AboutBoxTest : public ::testing::Test {
protected:
    // The sound hooks and the timer library are global, so the originals are saved first and the
    // destructor puts them back. Left in place, the lambdas would point at a dead fixture. The
    // play hook's answer, `deviceFree`, tells the box whether the sound could start.
    AboutBoxTest() {
        saved = aboutSound();
        aboutSound() = {[this] {
                            ++plays;
                            return deviceFree;
                        },
                        [this] { ++stops; }};
        midi::setTimerLibraryOverride(&log);
    }
    ~AboutBoxTest() override {
        aboutSound() = saved;
        midi::setTimerLibraryOverride(nullptr);
    }
    AboutSound saved;
    testing_support::RecordingTimerLibrary log;
    int plays = 0;
    int stops = 0;
    bool deviceFree = true;
};

TEST(AboutInfo, CountersPanelShowsTheRunningTimeAsHoursMinutesSeconds) {
    AboutInfo info;
    info.instanceVersion = 92;
    // 10925 seconds, which must read 3:02:05: minutes and seconds are padded to two digits, hours
    // are not.
    info.runningSeconds = 3 * 3600 + 2 * 60 + 5;
    info.recognitions = 7;
    info.conversions = 11;
    info.buildDate = QStringLiteral("Jan  2 2026");
    const QString text = FormatAboutInfo(info);
    EXPECT_TRUE(text.contains(QStringLiteral("Application version:\t 3.4.0\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Registry version:\t93\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Instance version:\t92\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total running time:\t3:02:05\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Recognitions cnt:\t7\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("MIDI Convs cnt:\t11\n")));
    // The date closes the text with no line break after it.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Compilation date:\tJan  2 2026")));
}

TEST(Credits, ScramblingIsItsOwnInverseAndLeavesSpacesAndLines) {
    // The sample mixes a backslash, quotes, a CR LF pair and the punctuation ~ and !, the
    // characters most likely to break a reversible mapping.
    const QString text = QStringLiteral("Back\\slash \"quoted\"\r\nline ~!");
    const QString scrambled = ScrambleCreditsText(text);
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(scrambled.count(u' '), text.count(u' '));
    EXPECT_EQ(scrambled.indexOf(u'\n'), text.indexOf(u'\n'));
    EXPECT_EQ(UnscrambleCreditsText(scrambled), text);
    // Escaping is a separate step from scrambling: a backslash is doubled, and CR and LF become
    // the two-character sequences \r and \n.
    EXPECT_EQ(EscapeCreditsText(QStringLiteral("a\\b\r\nc")), QStringLiteral("a\\\\b\\r\\nc"));
    // The stored pages read as text.
    EXPECT_TRUE(UnscrambleCreditsText(platform::loadQString(240)).startsWith(QStringLiteral("Quintavera")));
}

// accept() turns the page until the last one, where it closes the dialog; result() therefore stays
// 0 throughout the loop's checks.
TEST(Credits, FivePagesThenClosedWithTheirCaptions) {
    CreditsDialog dialog;
    std::vector<QString> captions;
    QStringList texts;
    for (int page = 0; page < CreditsDialog::kPages; ++page) {
        EXPECT_EQ(dialog.page(), page);
        captions.push_back(dialog.windowTitle());
        texts << dialog.pageText();
        EXPECT_EQ(dialog.result(), 0);
        if (page == CreditsDialog::kPages - 1) EXPECT_EQ(dialog.nextButton()->text(), QStringLiteral("OK"));
        else EXPECT_NE(dialog.nextButton()->text(), QStringLiteral("OK"));
        dialog.accept();
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(captions, (std::vector<QString>{"Publisher", "Publisher", "Developers", "Developers", "Music"}));
    // removeDuplicates() returns how many entries it removed, so 0 proves that no two pages share
    // a text, even where they share a caption.
    EXPECT_EQ(texts.removeDuplicates(), 0);
    for (const QString& t : texts) EXPECT_FALSE(t.isEmpty());
}

TEST_F(AboutBoxTest, ShiftOpensSilentlyAndShiftOkPlaysAgainAndKeepsTheBoxOpen) {
    ScriptedAboutBox box(true, nullptr);
    // Must be set before show(), since opening the box is what would start the sound.
    box.held = Qt::ShiftModifier;
    box.show();
    EXPECT_EQ(plays, 0);
    EXPECT_TRUE(box.autoCloseRunning());
    // With Shift still held, OK replays the sound instead of closing; the second accept(), with no
    // key held, closes the box and stops the sound once.
    box.accept();
    EXPECT_EQ(plays, 1);
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.autoCloseRunning()) << "a Shift+OK also ends the auto-close";
    box.held = {};
    box.accept();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(stops, 1);
}

// The play hook reports failure both times, so two plays show one retry and no more, with a single
// message sent to the MIDI outputs in between.
TEST_F(AboutBoxTest, ABusyDeviceSilencesTheMidiOutputsAndTriesOnceMore) {
    deviceFree = false;
    ScriptedAboutBox box(false, nullptr);
    box.show();
    EXPECT_EQ(plays, 2);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], (std::pair<std::uint32_t, std::uint32_t>{0x99000000u, 0u}));
    EXPECT_FALSE(box.pausedPlayback()) << "nothing was playing";
    EXPECT_FALSE(box.autoCloseRunning());
    box.reject();
    // Closing stops the sound even though neither attempt got the device.
    EXPECT_EQ(stops, 1);
}

TEST_F(AboutBoxTest, DoubleClicksShowTheCountersOrTheCredits) {
    AboutInfo info;
    info.runningSeconds = 59;
    ScriptedAboutBox box(false, nullptr, info);
    box.show();
    // The height and the icon's position are read below, so the window has to be laid out and on
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_FALSE(box.infoShown());
    const int shortHeight = box.height();
    // Two pixels in from the bottom right corner, clear of the icon.
    const QPoint away(box.width() - 2, box.height() - 2);
    QTest::mouseDClick(&box, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, away);
    EXPECT_TRUE(box.infoShown());
    EXPECT_TRUE(box.infoPanel()->toPlainText().contains(QStringLiteral("0:00:59")));
    // Refits the box to its contents, so that the height comparison sees the panel's room.
    box.adjustSize();
    EXPECT_GT(box.height(), shortHeight);
    // The same double click toggles the panel off again, and neither of the two may count as a
    // request for the credits.
    QTest::mouseDClick(&box, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, away);
    EXPECT_FALSE(box.infoShown());
    EXPECT_EQ(box.credits, 0);

    QTest::mouseDClick(&box, Qt::LeftButton, {}, away);
    EXPECT_EQ(box.credits, 0) << "only the icon opens the credits";
    QTest::mouseDClick(&box, Qt::LeftButton, {}, box.icon()->geometry().center());
    EXPECT_EQ(box.credits, 1);
}

}  // namespace
}  // namespace app
