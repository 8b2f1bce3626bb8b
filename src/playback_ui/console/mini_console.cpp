#include "playback_ui/console/mini_console.h"

#include <QAction>
#include <QCloseEvent>
#include <QPointer>
#include <QToolBar>

#include "conversion/midi_link/midi_link_table.h"
#include "framework/ui/command_actions.h"
#include "midi/document/mid_doc.h"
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
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_bar && e->type() == QEvent::Close && m_bar->isWindow()) {
            e->ignore();
            if (m_main) QMetaObject::invokeMethod(m_main.data(), [main = m_main] { if (main) main->close(); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }

private:
    QToolBar* m_bar;
    QPointer<QWidget> m_main;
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
    slider->SetScrollPos(50);
    const QString tip = QString::fromStdString(platform::loadString(kIdSpringSlider)).section(QLatin1Char('\n'), 0, 0);
    slider->setToolTip(tip);
    auto model = std::make_shared<MiniConsoleModel>();
    QObject::connect(slider, &CVLScrollBar::scrolled, slider, [slider, model](int code, int position) {
        model->OnSliderScroll(code, position);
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
    bar->setProperty(kMiniConsoleEnabledProperty, midi::CurrentMidiDoc() != nullptr);
    const int observer = midi::AddCurrentMidiDocObserver([bar = QPointer<QToolBar>(bar)](midi::CMidDoc* doc) {
        if (bar) bar->setProperty(kMiniConsoleEnabledProperty, doc != nullptr);
    });
    QObject::connect(bar, &QObject::destroyed, [observer] { midi::RemoveCurrentMidiDocObserver(observer); });
}

void RunMiniConsoleCommand(int id) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    switch (id) {
        case kIdMiniConsoleRewind: doc->Rewind(); break;
        case kIdMiniConsoleStop: doc->Stop(); break;
        case kIdMiniConsolePlay:
            if (store::ScoreHeader* header = conversion::FindLinkedScoreHeader(doc))
                conversion::PlayPauseLinkedMidi(header, conversion::FindLinkedScoreContext(header), midi::kNoTime);
            else
                doc->OnPlayPause();
            break;
        default: break;
    }
}

}  // namespace playback_ui
