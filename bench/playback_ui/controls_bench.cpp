// Painting a console's worth of controls: 100 slider bars and 100 combo fields, offscreen. The
// pictures are composed once by the cache, so a paint is only blits. Aim: under 2 ms in all.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/vl_combo_box.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace {

using namespace playback_ui;

// Both kinds of control are created whatever the argument; `which` only decides which of them
// reach the paint lists, so the widget population is the same in all three runs.
void BM_PaintConsoleControls(benchmark::State& state) {
    const int which = int(state.range(0));  // 0 both, 1 bars, 2 combos
    QWidget panel;
    panel.resize(1200, 900);
    std::vector<CVLScrollBar*> bars;
    std::vector<CVLComboBox*> combos;
    for (int i = 0; i < 100; ++i) {
        auto* bar = new CVLScrollBar;
        // Ten controls a row: i = 37 lands in column 7, row 3, at x = 815, y = 130. The last bar
        // row ends at y = 390, above the combos, which start at 450.
        bar->Create(Qt::Horizontal, QRect(10 + (i % 10) * 115, 10 + (i / 10) * 40, 110, 20), &panel, 100 + i);
        bar->SetBitmaps(kBmpSlider, kBmpSliderThumb, 3, 0, 107, 20, kBmpSliderMask, kBmpSliderThumbMask);
        bar->SetScrollRange(0, 127);
        bar->SetScrollPos(i);
        if (which != 2) bars.push_back(bar);
        auto* combo = new CVLComboBox;
        combo->m_hasUnrollButton = true;
        combo->CreateComboWindow(false, QRect(10 + (i % 10) * 115, 450 + (i / 10) * 40, 110, 18), &panel, 300 + i);
        combo->SetCurSel(combo->AddString(QStringLiteral("Program %1").arg(i)));
        if (which != 1) combos.push_back(combo);
    }
    QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);
    // Controls are drawn straight into the image by their own paint methods, without Qt's paint
    // events. Save and restore keep one control's translation from adding to the next.
    auto paintAll = [&] {
        QPainter p(&target);
        for (CVLScrollBar* bar : bars) {
            p.save();
            p.translate(bar->pos());
            bar->PaintScrollBar(p);
            p.restore();
        }
        for (CVLComboBox* combo : combos) {
            p.save();
            p.translate(combo->pos());
            combo->TextField()->Paint(p);
            p.restore();
        }
    };
    paintAll();  // the first paint composes the pictures
    for (auto _ : state) {
        paintAll();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_PaintConsoleControls)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // has to be set first. The widgets in turn need that object before any benchmark runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
