#include "playback_ui/console/mini_console.h"

#include <QToolBar>

#include "platform/strings.h"
#include "playback_ui/console/playback_console_model.h"
#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

constexpr int kSliderLength = 84;  // pixels
constexpr int kSliderHeight = 20;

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
    slider->setToolTip(QString::fromStdString(platform::loadString(kIdSpringSlider)).section(QLatin1Char('\n'), 0, 0));
    auto model = std::make_shared<MiniConsoleModel>();
    QObject::connect(slider, &CVLScrollBar::scrolled, slider, [slider, model](int code, int position) {
        model->OnSliderScroll(code, position);
        slider->SetScrollPos(model->SliderPosition());
    });
    bar->addWidget(slider);
    return slider;
}

}  // namespace playback_ui
