/*
 * Binds the transport and setup commands of a MIDI document to its CMidDoc and to the player
 * behind it, together with the tests that enable or check them. Keys and the mini console do not
 * reach the player themselves: they go through the same command table, so one handler serves a
 * menu item, a button and a key. The view makes its document the current MIDI document when it is
 * first set up and again whenever it takes the focus. The document keeps its play range as times,
 * which are turned into measures for the dialog and back again afterwards.
 */
#include "midi/ui/midi_view.h"

#include <QKeyEvent>
#include <QPainter>

#include "midi/player/midi_player.h"
#include "framework/ui/child_frame.h"
#include "framework/value_dialogs.h"
#include "midi/ui/midi_document.h"

namespace midi {

MidiView::MidiView(MidiDocument& doc, QWidget* parent) : View(parent), m_doc(doc) {
    using namespace midi_command;
    // Lets the view take the focus by click or Tab, which a plain widget does not; keyPressEvent
    // and focusInEvent depend on having it.
    setFocusPolicy(Qt::StrongFocus);
    CMidDoc& d = doc.midi();
    // The player is asked for at each call instead of being kept. `d` refers to the document's own
    // CMidDoc, so the captures outlive this constructor but need that CMidDoc to exist as long as
    // the commands can run.
    auto player = [&d]() -> CMidiPlayer& { return d.GetPlayer(); };
    commands().on(kPlayPause, [&d] { d.OnPlayPause(); }, [&d, player](framework::CommandUpdate& u) {
        u.enable(d.IsPlayEnabled());
        u.setText(player().IsPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    });
    commands().on(kStop, [&d] { d.Stop(); }, [&d](framework::CommandUpdate& u) { u.enable(d.IsStopEnabled()); });
    commands().on(kRewind, [&d] { d.Rewind(); });
    commands().on(kPlayRangeStart, [&d] { d.PlayFrom(d.GetPlayPosition(), false, false); },
                  [player](framework::CommandUpdate& u) { u.enable(player().IsStopped()); });
    commands().on(kResume, [player] { player().Restart(); },
                  [player](framework::CommandUpdate& u) { u.enable(player().IsPaused()); });
    commands().on(
        kPauseOrPrime,
        [&d, player] {
            // From the stopped state this starts at 0 with the second argument true, where
            // kPlayRangeStart passes false. A paused player is left alone here, matching the test
            // below that disables the command.
            if (player().IsPlaying()) player().Pause();
            else if (player().IsStopped()) d.PlayFrom(0, true, false);
        },
        [player](framework::CommandUpdate& u) { u.enable(!player().IsPaused()); });
    commands().on(kStopAndReset, [&d] { d.StopAndResetPosition(); },
                  [player](framework::CommandUpdate& u) { u.enable(player().HasCursor()); });
    // Both ids toggle the one loop setting of the player, so their check marks agree.
    for (int id : {kAutoShuttle, kLoop})
        commands().on(id, [player] { player().SetLoop(!player().GetLoop()); },
                      [&d, player](framework::CommandUpdate& u) {
                          u.enable(d.CanPlay());
                          u.setCheck(player().GetLoop());
                      });
    // The mini console's transport buttons (jump to the beginning, stop, play/pause) act on the
    // document of the active MIDI view.
    constexpr int kMiniConsoleRewind = 1171;
    // The order matters: the index is added to 1171, so 1171 rewinds, 1172 stops and 1173 plays or
    // pauses.
    const int miniConsole[] = {kRewind, kStop, kPlayPause};
    for (int i = 0; i < 3; ++i) {
        const int target = miniConsole[i];
        commands().on(
            kMiniConsoleRewind + i, [this, target] { commands().execute(target); },
            [this, target](framework::CommandUpdate& u) {
                // The target command is asked under its own id and only its enabled state is
                // passed on, so the Play or Pause text stays with the target.
                framework::CommandUpdate inner(target);
                commands().update(inner);
                u.enable(inner.enabled);
            });
    }
    commands().on(kSetPlayRange, [this] { setPlayRange(); });
    commands().on(kMidiDevices, [&d] { d.OnMidiDevices(); },
                  [&d](framework::CommandUpdate& u) { u.enable(d.CanChooseMidiDevices()); });
    commands().on(kStartMarker, [player] { player().SetStartMarkerOption(!player().GetStartMarkerOption()); },
                  [player](framework::CommandUpdate& u) {
                      u.enable(player().IsStopped());
                      u.setCheck(player().GetStartMarkerOption());
                  });
}

int MidiView::viewKind() const { return framework::kMidiView; }

void MidiView::onInitialUpdate() {
    SetCurrentMidiDoc(&m_doc.midi());
    // The hidden frame is listed by its title in the Window menu.
    if (framework::ChildFrame* f = frame()) f->setWindowTitle(m_doc.title());
}

void MidiView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
}

void MidiView::focusInEvent(QFocusEvent* e) {
    SetCurrentMidiDoc(&m_doc.midi());
    View::focusInEvent(e);
}

void MidiView::keyPressEvent(QKeyEvent* e) {
    using namespace midi_command;
    int id = 0;
    switch (e->key()) {
        case Qt::Key_Space: id = kPlayPause; break;
        case Qt::Key_Escape: id = kStop; break;
        case Qt::Key_Home: id = kRewind; break;
        default: View::keyPressEvent(e); return;
    }
    // A key obeys the same test as its menu item. When the command is disabled the key does
    // nothing and is not handed on to the base class.
    framework::CommandUpdate u(id);
    if (commands().update(u) && u.enabled) commands().execute(id);
}

// Play range in measures counted from 1. A start inside a measure counts from the next one; an
// end names the measure that ends there. Play All, or a start of 1, leaves that end open.
void MidiView::setPlayRange() {
    CMidDoc& d = m_doc.midi();
    const CMeasureMap& map = d.GetMeasureMap();
    const int count = map.GetCount();
    if (count < 1) return;
    const std::int32_t start = d.GetPlayRangeStart();
    const std::int32_t end = d.GetPlayRangeEnd();
    framework::PlayRangeRequest r;
    r.firstMeasure = 1;
    r.lastMeasure = count;
    // With no range at all `from` is 0, below the first measure; with only an end set the range
    // starts at measure 1.
    if (start == kNoTime && end == kNoTime) {
        r.from = 0;
    } else if (start == kNoTime) {
        r.from = 1;
    } else {
        // With measures starting at 0, 1920 and 3840, a start of 1920 gives index 1 and measure 2,
        // while 2000 lies past that start and gives measure 3.
        const int i = std::max(0, map.FindMeasure(start));
        r.from = 1 + i + (map.GetMeasureStart(i) < start ? 1 : 0);
    }
    r.to = count;
    // The end time is exclusive, hence the 1 taken off: with the same measures an end of 3840 is
    // looked up as 3839 and names measure 2. An end not after the start is ignored, leaving the
    // last measure.
    if (end != kNoTime && (start == kNoTime || end > start)) {
        const int i = map.FindMeasure(std::max<std::int32_t>(0, end - 1));
        if (i >= 0) r.to = i + 1;
    }
    // A start inside the last measure has come out as count + 1 and is brought back to count. A
    // `from` of 0 passes through, so the next line takes at least 1 as its lower limit.
    r.from = std::min(r.from, count);
    r.to = std::clamp(r.to, std::max(r.from, 1), count);
    r.loop = d.GetPlayer().GetLoop();
    // Cancelling leaves here before the loop or the range has been touched.
    if (!framework::valueDialogs().askPlayRange(r)) return;
    d.GetPlayer().SetLoop(r.loop);
    if (r.playAll) {
        d.SetPlayRange(kNoTime, kNoTime);
    } else {
        // The dialog counts measures from 1 and the map from 0, so measure 3 is read at index 2.
        // Values outside the score give an open end instead of reaching the map.
        const std::int32_t from = r.from >= 2 && r.from <= count ? map.GetMeasureStart(r.from - 1) : kNoTime;
        const std::int32_t to = r.to >= 1 && r.to <= count && r.to >= r.from ? map.GetMeasureEnd(r.to - 1) : kNoTime;
        d.SetPlayRange(from, to);
    }
    update();
}

}  // namespace midi
