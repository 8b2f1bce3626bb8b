#include "midi/ui/midi_view.h"

#include <QKeyEvent>
#include <QPainter>

#include "midi/player/midi_player.h"
#include "midi/ui/midi_document.h"

namespace midi {

MidiView::MidiView(MidiDocument& doc, QWidget* parent) : View(parent), m_doc(doc) {
    using namespace midi_command;
    setFocusPolicy(Qt::StrongFocus);
    CMidDoc& d = doc.midi();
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
            if (player().IsPlaying()) player().Pause();
            else if (player().IsStopped()) d.PlayFrom(0, true, false);
        },
        [player](framework::CommandUpdate& u) { u.enable(!player().IsPaused()); });
    commands().on(kStopAndReset, [&d] { d.StopAndResetPosition(); },
                  [player](framework::CommandUpdate& u) { u.enable(player().HasCursor()); });
    for (int id : {kAutoShuttle, kLoop})
        commands().on(id, [player] { player().SetLoop(!player().GetLoop()); },
                      [&d, player](framework::CommandUpdate& u) {
                          u.enable(d.CanPlay());
                          u.setCheck(player().GetLoop());
                      });
    // The mini console's transport buttons (jump to the beginning, stop, play/pause) act on the
    // document of the active MIDI view.
    constexpr int kMiniConsoleRewind = 1171;
    const int miniConsole[] = {kRewind, kStop, kPlayPause};
    for (int i = 0; i < 3; ++i) {
        const int target = miniConsole[i];
        commands().on(
            kMiniConsoleRewind + i, [this, target] { commands().execute(target); },
            [this, target](framework::CommandUpdate& u) {
                framework::CommandUpdate inner(target);
                commands().update(inner);
                u.enable(inner.enabled);
            });
    }
    commands().on(kStartMarker, [player] { player().SetStartMarkerOption(!player().GetStartMarkerOption()); },
                  [player](framework::CommandUpdate& u) {
                      u.enable(player().IsStopped());
                      u.setCheck(player().GetStartMarkerOption());
                  });
}

int MidiView::viewKind() const { return framework::kMidiView; }

void MidiView::onInitialUpdate() { SetCurrentMidiDoc(&m_doc.midi()); }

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
    framework::CommandUpdate u(id);
    if (commands().update(u) && u.enabled) commands().execute(id);
}

}  // namespace midi
