/*
 * Equips a toolbar with a tempo slider, transport icons that follow playback, and a redirect for
 * closing the bar while it floats. The helper objects are children of the bar and go with it. The
 * bar's buttons must already carry their command ids when FillMiniConsoleBar runs, because the
 * icon helper looks them up once, in its constructor. From then on, switches of the current
 * document and its play state notices drive the icons, while button commands go straight to the
 * current document or its linked score.
 */
#include "playback_ui/console/mini_console.h"

#include <QAction>
#include <QCloseEvent>
#include <QPointer>
#include <QToolBar>

#include "conversion/midi_link/midi_link_table.h"
#include "framework/ui/command_actions.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_types.h"
#include "platform/strings.h"
#include "playback_ui/console/playback_console_model.h"
#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

constexpr int kSliderLength = 84;  // pixels
constexpr int kSliderHeight = 20;

// A floating bar is a window of its own: closing it (Alt+F4) closes the program's main window
// instead, as that is the only window the user sees it belong to.
class FloatingCloseFilter : public QObject {
public:
    FloatingCloseFilter(QToolBar* bar, QWidget* mainWindow) : QObject(bar), m_bar(bar), m_main(mainWindow) {}

protected:
    // A docked bar is not a window, so its close events pass through untouched. Returning true
    // keeps the event from reaching the bar.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_bar && e->type() == QEvent::Close && m_bar->isWindow()) {
            e->ignore();
            // Queued, so the main window closes after this event has been dealt with. The guarded
            // pointer is tested again inside, as the window may be gone by then.
            if (m_main) QMetaObject::invokeMethod(m_main.data(), [main = m_main] { if (main) main->close(); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }

private:
    QToolBar* m_bar;
    QPointer<QWidget> m_main;
};

// The transport faces of the bar follow the current document's playback: Stop shows its
// active face while playing or paused, Play its playing or paused face. The bar's enable flag
// follows whether a MIDI document is current.
class MiniConsoleFaces : public QObject, public midi::MidiDocListener {
public:
    // The icons found here are kept as the rest faces before showFaces() first replaces them.
    explicit MiniConsoleFaces(QToolBar* bar) : QObject(bar), m_bar(bar) {
        for (QAction* a : bar->actions()) {
            const int id = framework::commandIdOf(a);
            if (id == kIdMiniConsoleStop) m_stop = {a, a->icon()};
            if (id == kIdMiniConsolePlay) m_play = {a, a->icon()};
        }
        // The faces show whichever MIDI document is current, as the Playback Console does.
        m_observer = midi::AddCurrentMidiDocObserver([this](midi::CMidDoc* doc) { follow(doc); });
        // Shows the present state at once instead of waiting for the next switch.
        follow(midi::CurrentMidiDoc());
    }
    // Both registrations refer to this object, so they must end with it.
    ~MiniConsoleFaces() override {
        midi::RemoveCurrentMidiDocObserver(m_observer);
        if (m_doc) m_doc->RemoveListener(this);
    }
    void OnConsoleNotice(int kind, int hint, std::int64_t) override {
        if (kind == midi::kConsolePlayback && hint == midi::kHintPlayState) showFaces();
    }

private:
    struct Face {
        QAction* action = nullptr;
        QIcon rest;
    };
    void follow(midi::CMidDoc* doc) {
        // Set ahead of the early return: at first m_doc is null, and a bar started without a
        // document still needs its flag set to false.
        m_bar->setProperty(kMiniConsoleEnabledProperty, doc != nullptr);
        if (doc == m_doc) return;
        // The listener moves from the old document to the new one, so notices come from one
        // document at a time.
        if (m_doc) m_doc->RemoveListener(this);
        m_doc = doc;
        if (m_doc) m_doc->AddListener(this);
        showFaces();
    }
    // State 0 means the rest icon and state n takes faces[n - 1], so Play in state 2 shows
    // kBmpPlay2Up. The array must be as long as the highest state. A bitmap that cannot be had
    // also falls back to the rest icon.
    static void setFace(const Face& f, int state, const unsigned* faces) {
        if (!f.action) return;
        const QPixmap* face = state > 0 ? ControlBitmapCache::instance().GetMasked(faces[state - 1], kBmpTransportMask) : nullptr;
        f.action->setIcon(face ? QIcon(*face) : f.rest);
    }
    void showFaces() {
        // The model has to take in the play state before its faces are read.
        m_model.OnPlayState();
        const bool current = m_doc != nullptr;
        static constexpr unsigned kStopFaces[] = {kBmpStop1Up};
        static constexpr unsigned kPlayFaces[] = {kBmpPlay1Up, kBmpPlay2Up};
        setFace(m_stop, current ? m_model.StopFace() : 0, kStopFaces);
        setFace(m_play, current ? m_model.PlayFace() : 0, kPlayFaces);
    }

    QToolBar* m_bar;
    midi::CMidDoc* m_doc = nullptr;
    int m_observer = 0;
    MiniConsoleModel m_model;
    Face m_stop;
    Face m_play;
};

}  // namespace

CVLScrollBar* AddSpringTempoSlider(QToolBar* bar) {
    if (!bar) return nullptr;
    auto* slider = new CVLScrollBar(bar);
    const QRect r(0, 0, kSliderLength, kSliderHeight);
    slider->Create(Qt::Horizontal, r, bar, kIdSpringSlider);
    slider->setFixedSize(r.size());
    slider->SetBitmaps(kBmpSlider, kBmpSliderThumb, 3, 0, kSliderLength - 3, kSliderHeight, kBmpSliderMask,
                       kBmpSliderThumbMask, 0, 0);
    slider->m_clrBackground = bar->palette().color(QPalette::Button);
    slider->SetScrollRange(0, 100, false);
    // The middle of the 0 to 100 range, where the slider rests.
    slider->SetScrollPos(50);
    // Only the part of the string before its first line break serves as the tip.
    const QString tip = QString::fromStdString(platform::loadString(kIdSpringSlider)).section(QLatin1Char('\n'), 0, 0);
    slider->setToolTip(tip);
    // The connection's lambda shares ownership of the model, which therefore lives as long as the
    // slider's connection.
    auto model = std::make_shared<MiniConsoleModel>();
    QObject::connect(slider, &CVLScrollBar::scrolled, slider, [slider, model](int code, int position) {
        model->OnSliderScroll(code, position);
        // The model has the last word on the position, so the thumb is set back to whatever it
        // holds after each scroll.
        slider->SetScrollPos(model->SliderPosition());
    });
    QAction* action = bar->addWidget(slider);
    framework::setCommandIdOf(action, kIdSpringSlider);
    action->setToolTip(tip);
    action->setText(tip);
    return slider;
}

void FillMiniConsoleBar(QToolBar* bar, QWidget* mainWindow) {
    if (!bar) return;
    for (QAction* a : bar->actions())
        if (framework::commandIdOf(a) == kIdMiniConsoleRecord) a->setVisible(false);
    AddSpringTempoSlider(bar);
    bar->installEventFilter(new FloatingCloseFilter(bar, mainWindow));
    // No pointer is kept: the bar is the parent and deletes it.
    new MiniConsoleFaces(bar);
}

// The buttons act on the current MIDI document, the one the faces show.
void RunMiniConsoleCommand(int id) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    switch (id) {
        case kIdMiniConsoleRewind: doc->Rewind(); break;
        case kIdMiniConsoleStop: doc->Stop(); break;
        case kIdMiniConsolePlay:
            // Only Play looks for a linked score; Rewind and Stop act on the document directly.
            if (store::ScoreHeader* header = conversion::FindLinkedScoreHeader(doc))
                conversion::PlayPauseLinkedMidi(header, conversion::FindLinkedScoreContext(header), midi::kNoTime);
            else
                doc->OnPlayPause();
            break;
        default: break;
    }
}

}  // namespace playback_ui
