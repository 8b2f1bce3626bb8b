// One character typed into a lyric on a dense staff, as the view handles it: the lyric rules, the
// editor, the column's layout and the repaint of the area the editor asks for. The staff holds
// about 60 columns with a syllable each. Aim: under 3 ms a character on one core, so typing
// never lags.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "bench_app.h"
#include "document/score_document.h"
#include "model/column_cursor.h"
#include "model/draw/page_render.h"
#include "model/painter.h"
#include "model/score_model.h"
#include "model/text_layout.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"
#include "view/text_tools.h"

namespace {

using namespace view;

void BM_CharacterTypedIntoALyric(benchmark::State& state) {
    bench::NewScoreStaff s;
    if (!s.open()) return state.SkipWithError("no document");
    model::ScoreModel& m = s.model();
    PaletteManager& palette = s.palette;
    ScoreMouseController& mouse = *s.mouse;
    const platform::ZoomRatio& zoom = s.zoom;
    const platform::Rect staff = s.staff;
    const int step = s.step;
    for (int x = staff.left + 80; x < staff.right - 40; x += 34) mouse.Press(1, {x, staff.bottom - 4 * step}, {}, zoom);
    for (int column : model::StaffLyricColumns(m, 0)) {
        model::CColumnCursor c(&m, 0, column);
        c.SetColumnText("\x04\x0D" "la");
        c.SetColumnTextStyle(1);
    }
    palette.SelectCommand(kLyric);
    TextTools tools(m, palette);
    const int middle = model::StaffLyricColumns(m, 0)[20];
    const std::uint8_t* r = m.GetRowStaffBlock(0).record(middle);
    if (tools.LyricToolClick({staff.left + store::loadI16(r + 8) + 1, staff.top + store::loadI16(r + 10) + 1}, zoom) <= 0 ||
        !tools.IsEditing())
        return state.SkipWithError("no lyric opened");

    const platform::Rect page = model::draw::ScorePageRect(m, 1, zoom);
    QImage image(page.width(), page.height(), QImage::Format_RGB32);
    int typed = 0;
    for (auto _ : state) {
        tools.TypeText(QStringLiteral("a"));
        const platform::Rect area = tools.InvalidRect();
        QPainter qp(&image);
        model::QtPainter painter(qp);
        qp.setClipRect(area.left, area.top, area.width(), area.height());
        painter.setVisibleArea(area);
        qp.fillRect(area.left, area.top, area.width(), area.height(), Qt::white);
        model::draw::RenderScorePage(m, 1, painter, zoom);
        if (++typed % 16 == 0) {
            // The syllable keeps its length: the characters go again, untimed.
            state.PauseTiming();
            for (int i = 0; i < 16; ++i) tools.KeyDown({TextKey::Back});
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CharacterTypedIntoALyric)->Unit(benchmark::kMillisecond);

}  // namespace
