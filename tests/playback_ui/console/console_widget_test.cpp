// The console window driven as a user would, against a document built in the test.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <QPointer>
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

#include "midi/objects/channel_events.h"

#include "framework/ui/command_actions.h"
#include "midi/player/midi_player.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "playback_ui/console/console_fixture.h"
#include "playback_ui/console/mini_console.h"
#include "playback_ui/console/playback_console_dlg.h"
#include "playback_ui/console/strip_columns.h"
#include "playback_ui/console/strip_pane.h"
#include "playback_ui/controls/bitmap_buttons.h"
#include "playback_ui/controls/control_ids.h"
#include "playback_ui/controls/vl_combo_box.h"
#include "playback_ui/controls/vl_scroll_bar.h"
#include "support/fakes.h"

namespace playback_ui {
namespace {

using testing_console::ConsoleTest;

class ConsoleWidgetTest : public ConsoleTest {
protected:
    ConsoleWidgetTest() {
        doc->InitNewBody();
        int channel = 0;
        testing_console::addTrackWithSlots(*doc, 2, channel);
        testing_console::addTrackWithSlots(*doc, 3, channel);
        doc->SetOutputMask(1);
        out.clear();
    }
    ~ConsoleWidgetTest() override { ShowPlaybackConsole(nullptr, false, false); }
};

TEST_F(ConsoleWidgetTest, StripsFollowClicksAndTheDocument) {
    CPlaybackConsoleDlg* console = ShowPlaybackConsole(nullptr, true, false);
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(console));
    CConsoleTrackStripDlg* pane = console->Pane();
    ASSERT_EQ(pane->RowCount(), 5);
    EXPECT_EQ(controlId(pane->Control(2, kStripMute)), 21200 + 2 * 15 + kStripMute);

    // A click on the third row's mute mutes its channel and sends the state word.
    auto* mute = static_cast<CBitmapToggleButton*>(pane->Control(2, kStripMute));
    QTest::mouseClick(mute, Qt::LeftButton);
    const int key = console->Model().Pane().Strip(2).Key();
    EXPECT_TRUE(doc->GetChannelState(key).flags & midi::ChannelStateRecord::kMuted);
    EXPECT_TRUE(mute->IsDown());
    EXPECT_NE(std::find(out.words.begin(), out.words.end(), 0x81000080u | std::uint32_t(key) << 12), out.words.end());

    // A click on the voice label reaches the strip: without a score in Part/Color mode it says
    // why no colour can be chosen.
    {
        testing_support::FakeServices services;
        QWidget* label = pane->Control(2, kStripValueLabel);
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_EQ(services.boxes.shown.size(), 1u);
        EXPECT_EQ(services.boxes.shown[0].text, platform::loadQString(126));
    }

    // The volume bar answers its keys.
    auto* volume = static_cast<CVLScrollBar*>(pane->Control(0, kStripVolume));
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_Right);
    EXPECT_EQ(console->Model().Pane().Strip(0).Volume(), 101);
    EXPECT_EQ(volume->GetScrollPos(), 101);

    // Space in the name edit types; elsewhere it starts playback.
    auto* edit = static_cast<QLineEdit*>(pane->Control(1, kStripNameEdit));
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("a b"));
    EXPECT_EQ(edit->text(), QStringLiteral("a b"));
    EXPECT_TRUE(doc->GetPlayer().IsStopped());
    QTest::keyClick(mute, Qt::Key_Space);
    EXPECT_TRUE(doc->GetPlayer().IsPlaying());
    EXPECT_EQ(console->Model().PlayFace(), 2);
    doc->Stop();

    // A slot coming into use adds its row without a rebuild.
    QWidget* firstMute = pane->Control(0, kStripMute);
    midi::CMidiNote note(true);
    note.SetKey(50);
    note.SetChannel(7);
    note.InsertWithNoteOff(track(doc->GetSequence().CountTracks() - 1), true, false, midi::kOpenKey, 96, false, false);
    EXPECT_EQ(pane->RowCount(), 6);
    EXPECT_EQ(pane->Control(0, kStripMute), firstMute);

    // Esc in the pane closes the console without converting the document.
    QTest::keyClick(mute, Qt::Key_Escape);
    EXPECT_EQ(PlaybackConsole(), nullptr);
    EXPECT_EQ(hooks.converted, 0);
}

// Every caption of the console ("halftones", "Set Instrument ...", the headers) fits its place.
TEST_F(ConsoleWidgetTest, LabelsAndButtonsShowTheirWholeTexts) {
    // The ports named as the program names them.
    midi::portSettingsTable().describeDevices(platform::loadString(24704), {});
    CPlaybackConsoleDlg* console = ShowPlaybackConsole(nullptr, true, false);
    ASSERT_NE(console, nullptr);
    QStringList cut;
    for (QWidget* w : console->findChildren<QWidget*>()) {
        QString text;
        int room = w->width();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            room -= 2 * label->margin();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            room -= 4;  // the button's frame
        }
        if (!text.isEmpty() && w->isVisibleTo(console) && w->fontMetrics().horizontalAdvance(text) > room) cut << text;
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();

    // The port list shows the built-in synthesiser's name whole; what stands right of it moves
    // along and stays inside the console.
    auto* ports = qobject_cast<CVLComboBox*>(findControl(console, kIdPortList));
    ASSERT_TRUE(ports);
    const CComboTextField* field = ports->TextField();
    for (const QString& name : {platform::loadQString(24704), field->text()})
        EXPECT_LE(field->fontMetrics().horizontalAdvance(name) + 2 * CComboTextField::kTextInset, field->width())
            << name.toStdString();
    EXPECT_LT(ports->geometry().right(), findControl(console, kIdPositionBar)->x());
    EXPECT_LE(findControl(console, kIdDefault)->geometry().right(), console->width());

    // The column headers stand apart ("TrackVoice", "MuteSolo" ran together), each over the
    // first control of its column.
    std::vector<QWidget*> headers;
    const int headerTop = console->Pane()->y() - 24;
    for (QWidget* w : console->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(console) && w->y() >= headerTop && w->geometry().bottom() < console->Pane()->y() &&
            (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w)))
            headers.push_back(w);
    ASSERT_EQ(headers.size(), 10u);
    for (std::size_t i = 0; i < headers.size(); ++i)
        for (std::size_t j = i + 1; j < headers.size(); ++j)
            EXPECT_FALSE(headers[i]->geometry().intersects(headers[j]->geometry()))
                << headers[i]->property("text").toString().toStdString() << " and "
                << headers[j]->property("text").toString().toStdString();
    CConsoleTrackStripDlg* pane = console->Pane();
    for (int kind : {int(kStripTrackNumber), int(kStripValueLabel), int(kStripMute), int(kStripSolo), int(kStripTransposition)}) {
        QWidget* control = pane->Control(0, kind);
        const int x = control->mapTo(console, QPoint(control->width() / 2, 0)).x();
        EXPECT_EQ(std::count_if(headers.begin(), headers.end(), [x](QWidget* h) { return h->x() <= x && x <= h->geometry().right(); }), 1)
            << "kind " << kind;
    }

    // The strips' port and instrument lists show their names whole ("Bui...", "ylon String
    // Guit." were cut), every instrument and kit a list can offer.
    const CComboTextField* port = static_cast<CVLComboBox*>(pane->Control(0, kStripPort))->TextField();
    EXPECT_EQ(port->shownText(), port->text());
    EXPECT_EQ(port->text(), platform::loadQString(24704));
    const CComboTextField* instrument = static_cast<CVLComboBox*>(pane->Control(0, kStripInstrument))->TextField();
    for (const QString& name : StripInstrumentNames())
        EXPECT_LE(instrument->fontMetrics().horizontalAdvance(name) + 2 * CComboTextField::kTextInset, instrument->width())
            << name.toStdString();
    EXPECT_LE(pane->ContentWidth() + 2 * pane->frameWidth(), pane->width());  // no sideways scrolling
}

// The console belongs to the main window, which keeps it above itself when clicked, and goes when
// the document it shows is closed.
TEST_F(ConsoleWidgetTest, StaysAboveTheMainWindowAndClosesWithItsDocument) {
    QWidget mainWindow;
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    QPointer<CPlaybackConsoleDlg> console = ShowPlaybackConsole(&mainWindow, true, false);
    ASSERT_TRUE(console);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(console));
    ASSERT_TRUE(console->windowHandle());
    EXPECT_EQ(console->windowHandle()->transientParent(), mainWindow.windowHandle());
    EXPECT_TRUE(console->isWindow());

    doc->DeleteContents();
    EXPECT_EQ(PlaybackConsole(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(console.isNull());
    EXPECT_EQ(hooks.converted, 0);
}

TEST_F(ConsoleWidgetTest, ShiftAndCtrlOpenTheConsoleAtTheCornerWithABeep) {
    struct Keys : platform::KeyboardState {
        bool isDown(platform::ModifierKey k) const override { return k != platform::ModifierKey::Alt; }
    } keys;
    struct Beeps : platform::Beeper {
        int count = 0;
        bool beep(platform::BeepKind) override { return ++count, true; }
    } beeps;
    QPoint at;
    {
        platform::ScopedKeyboard keysGuard(keys);
        platform::ScopedBeeper beepsGuard(beeps);
        CPlaybackConsoleDlg* console = ShowPlaybackConsole(nullptr, true, false);
        EXPECT_EQ(beeps.count, 1);
        at = console->pos();
    }
    EXPECT_LE(at.x(), 0 + 1);
    // Close converts an unlinked document.
    ShowPlaybackConsole(nullptr, false, true);
    EXPECT_EQ(hooks.converted, 1);
    if (const char* shot = std::getenv("QV_CONSOLE_SCREENSHOT")) {
        CPlaybackConsoleDlg* again = ShowPlaybackConsole(nullptr, true, false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again));
        again->grab().save(QString::fromLocal8Bit(shot));
    }
}

// The bar as the main window makes it: its buttons first, then the console fills it.
TEST_F(ConsoleWidgetTest, MiniConsoleBarHidesRecordSpringsItsSliderAndClosesTheMainWindow) {
    QWidget mainWindow;
    mainWindow.show();
    QToolBar bar;  // a window of its own, as the bar is when floating
    QPixmap restFace(20, 20);
    restFace.fill(Qt::gray);
    QAction* stop = bar.addAction(QIcon(restFace), QStringLiteral("Stop"));
    framework::setCommandIdOf(stop, kIdMiniConsoleStop);
    QAction* play = bar.addAction(QIcon(restFace), QStringLiteral("Play"));
    framework::setCommandIdOf(play, kIdMiniConsolePlay);
    const qint64 rest = play->icon().cacheKey();
    const qint64 stopRest = stop->icon().cacheKey();
    QAction* record = bar.addAction(QStringLiteral("Record"));
    framework::setCommandIdOf(record, kIdMiniConsoleRecord);
    midi::SetCurrentMidiDoc(nullptr);
    FillMiniConsoleBar(&bar, &mainWindow);
    EXPECT_FALSE(record->isVisible());
    EXPECT_FALSE(bar.property(kMiniConsoleEnabledProperty).toBool());
    QAction* sliderAction = bar.actions().last();
    EXPECT_EQ(framework::commandIdOf(sliderAction), kIdSpringSlider);
    EXPECT_EQ(sliderAction->toolTip(), QStringLiteral("Spring-loaded tempo slider"));
    auto* slider = dynamic_cast<CVLScrollBar*>(bar.widgetForAction(sliderAction));
    ASSERT_NE(slider, nullptr);

    midi::SetCurrentMidiDoc(doc.get());
    EXPECT_TRUE(bar.property(kMiniConsoleEnabledProperty).toBool());
    slider->scrolled(SB_THUMBTRACK, 75);
    EXPECT_EQ(slider->GetScrollPos(), 75);
    slider->scrolled(SB_THUMBPOSITION, 75);
    EXPECT_EQ(out.words, (std::vector<std::uint32_t>{0x9D0C8064u, 0x9D064064u}));
    EXPECT_EQ(slider->GetScrollPos(), 50);

    // The transport faces follow playback: playing, paused, stopped.
    doc->TogglePlay(false);
    ASSERT_TRUE(doc->GetPlayer().IsPlaying());
    const qint64 playing = play->icon().cacheKey();
    EXPECT_NE(playing, rest);
    EXPECT_NE(stop->icon().cacheKey(), stopRest);
    doc->TogglePlay(false);
    EXPECT_TRUE(doc->GetPlayer().IsPaused());
    EXPECT_NE(play->icon().cacheKey(), playing);
    EXPECT_NE(play->icon().cacheKey(), rest);
    doc->Stop();
    EXPECT_EQ(play->icon().cacheKey(), rest);
    EXPECT_EQ(stop->icon().cacheKey(), stopRest);

    bar.show();
    bar.close();  // Alt+F4 on the floating bar
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_FALSE(mainWindow.isVisible());
}

// A corpus file opens with a strip for every channel its tracks use.
TEST(ConsoleCorpusTest, AMidiFileShowsAStripPerUsedChannel) {
    const std::filesystem::path file = std::filesystem::path(QV_SHARED_DIR) / "midi-corpus" / "openttd--busy_schedule.mid";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no MIDI corpus";
    midi::installPortSettingsTable();
    testing_console::WordLog out;
    midi::CMidDoc doc;
    doc.SetOutput(&out);
    ASSERT_TRUE(doc.OpenBody(file));
    int used = 0;
    const midi::CMidiSequence& seq = doc.GetSequence();
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t))
        used += std::popcount(seq.GetTrack(t)->GetChannelUseMask() & 0xFFFFu);
    ASSERT_GT(used, 3);
    out.clear();
    CPlaybackConsoleDlg* console = ShowPlaybackConsole(nullptr, true, false);
    EXPECT_EQ(console->Pane()->RowCount(), used);
    EXPECT_TRUE(out.words.empty());  // opening sends nothing
    // Each strip shows its channel's program as the file sets it.
    for (int row = 0; row < used; ++row) {
        const CConsoleTrackStrip& s = console->Model().Pane().Strip(row);
        const midi::CMidiProgramChange* pc = seq.FindProgramChangeFrom(static_cast<std::uint16_t>(s.Key()), 0);
        if (pc) {
            EXPECT_EQ(s.Program(), pc->GetProgram()) << row;
        }
    }
    if (const char* shot = std::getenv("QV_CONSOLE_SCREENSHOT")) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(console));
        console->grab().save(QString::fromLocal8Bit(shot).replace(QStringLiteral(".png"), QStringLiteral("-corpus.png")));
    }
    ShowPlaybackConsole(nullptr, false, false);
}

}  // namespace
}  // namespace playback_ui
