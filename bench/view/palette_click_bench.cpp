// A note entered by a click on a dense staff, as the score view enters it: the staff under the
// pointer, the dispatch with its undo step, the column's relayout, the staff's MIDI refresh, and
// the repaint of the area the click answers. The staff holds about 60 columns. Aim: under 8 ms
// a click on one core (half a frame), so entry never lags the mouse.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <random>

#include "document/score_document.h"
#include "model/draw/page_render.h"
#include "model/music_font.h"
#include "model/painter.h"
#include "model/score_model.h"
#include "store/score_levels.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"
#include "bench_app.h"

namespace {

using namespace view;

void BM_NoteByClickOnADenseStaff(benchmark::State& state) {
    bench::NewScoreStaff s;
    if (!s.open()) return state.SkipWithError("no document");
    model::ScoreModel& m = s.model();
    ScoreMouseController& mouse = *s.mouse;
    const platform::ZoomRatio& zoom = s.zoom;
    const platform::Rect staff = s.staff;
    const int step = s.step;
    // Fill the staff: columns 34 dots apart, chords of up to three notes.
    for (int x = staff.left + 80; x < staff.right - 40; x += 34)
        for (int k = 0; k < 1 + (x / 34) % 3; ++k)
            mouse.Press(1, {x, staff.bottom - (2 + 2 * k + (x / 34) % 5) * step}, {}, zoom);

    const platform::Rect page = model::draw::ScorePageRect(m, 1, zoom);
    QImage image(page.width(), page.height(), QImage::Format_RGB32);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> across(staff.left + 80, staff.right - 60), pitch(0, 10);
    int entered = 0;
    for (auto _ : state) {
        const platform::Point at{across(rng), staff.bottom - pitch(rng) * step};
        const MouseAnswer answer = mouse.Press(1, at, {}, zoom);
        if (answer.edited) {
            ++entered;
            QPainter qp(&image);
            model::QtPainter painter(qp);
            if (answer.kind == MouseAnswer::kRedraw) {
                const platform::Rect& r = answer.area;
                qp.setClipRect(r.left, r.top, r.width(), r.height());
                painter.setVisibleArea(r);
                qp.fillRect(r.left, r.top, r.width(), r.height(), Qt::white);
            }
            model::draw::RenderScorePage(m, 1, painter, zoom);
        }
        // The staff keeps its density: the note goes again, untimed.
        state.PauseTiming();
        if (answer.edited) s.doc.OnEditUndo();
        state.ResumeTiming();
    }
    state.counters["entered"] = entered;
}
BENCHMARK(BM_NoteByClickOnADenseStaff)->Unit(benchmark::kMillisecond);

}  // namespace
