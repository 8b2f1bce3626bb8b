// One mouse move of an Edit Shape drag on a dense staff, as the view handles it: the records
// moved in place, then the repaint of the area the move answers. A note column sideways and a
// slur's end handle. Aim: under 4 ms a move on one core, so a drag follows a 120 Hz pointer.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "document/score_document.h"
#include "model/draw/page_render.h"
#include "model/painter.h"
#include "model/score_model.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/spanners.h"
#include "store/stream_steps.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"
#include "view/symbol_drag.h"
#include "bench_app.h"

namespace {

using namespace view;
using view::bench::ensureApp;

// 40 dots apart: about 60 eighths on the staff with a little room between their boxes (a column
// overlapping its neighbour at the press would not move at all).
constexpr int kColumnSpacing = 40;

// A new document whose first staff is filled with eighth notes, and an image of the page to
// repaint into. If the document cannot be made, ok stays false and the rest is left unset, so
// callers check it first.
struct DenseStaff {
    DenseStaff() {
        ensureApp();
        ok = doc.onNewDocument();
        if (!ok) return;
        model::ScoreModel& m = *doc.scoreModel();
        PaletteManager palette;
        palette.SelectCommand(kNote1_8);
        ScoreMouseController mouse(m, palette);
        // Row 0 must stand on the staff before its rectangle is read. It is selected again after
        // the presses, so that later reads through row 0 do not depend on where the presses left
        // it.
        onStaff();
        m.GetStaffRect(0, &staff);
        const int step = staff.height() / 8;
        // The height climbs one step per column and wraps after five. At x = 230, 230 / 40 = 5
        // gives 2 steps above the bottom line; at x = 270 it is 3 steps, and the highest is 6.
        for (int x = staff.left + 80; x < staff.right - 40; x += kColumnSpacing)
            mouse.Press(1, {x, staff.bottom - (2 + (x / kColumnSpacing) % 5) * step}, {}, zoom);
        onStaff();
        const platform::Rect page = model::draw::ScorePageRect(m, 1, zoom);
        image = QImage(page.width(), page.height(), QImage::Format_RGB32);
    }
    // Selects from the part downwards, because each index counts within the level chosen before
    // it.
    void onStaff() {
        model::ScoreModel& m = *doc.scoreModel();
        m.SelectRowPart(0, 0);
        m.SelectRowPage(0, 0);
        m.SelectRowSystem(0, 0);
        m.SelectRowStaff(0, 0);
    }
    // The clip keeps the drawing inside the area and the visible area tells the painter which part
    // is wanted. The white fill removes the symbol's old ink, which would otherwise stay beside
    // the new.
    void repaint(const platform::Rect& r) {
        QPainter qp(&image);
        model::QtPainter painter(qp);
        qp.setClipRect(r.left, r.top, r.width(), r.height());
        painter.setVisibleArea(r);
        qp.fillRect(r.left, r.top, r.width(), r.height(), Qt::white);
        model::draw::RenderScorePage(*doc.scoreModel(), 1, painter, zoom);
    }
    // The offsets of a tag on staff 0.
    std::vector<int> offsetsOf(store::TagWord tag) {
        onStaff();
        store::StaffBlockRef b = doc.scoreModel()->GetRowStaffBlock(0);
        std::vector<int> out;
        // Offset 0 is the first record; a negative offset from nextRecord ends the search.
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == tag) out.push_back(off);
        return out;
    }

    document::CEMFDoc doc;
    platform::ZoomRatio zoom{1, 1};
    platform::Rect staff;
    QImage image;
    bool ok = false;
};

void BM_ColumnDragMove(benchmark::State& state) {
    DenseStaff s;
    if (!s.ok) return state.SkipWithError("no document");
    model::ScoreModel& m = *s.doc.scoreModel();
    const std::vector<int> stems = s.offsetsOf(store::tagWord("stem"));
    // A stem from the middle of the staff has neighbours on both sides, as in ordinary editing.
    const int stem = stems[stems.size() / 2];
    const store::ShortRect box = store::loadShortRect(m.GetRowStaffBlock(0).record(stem) + 8);
    // Record boxes count from the staff's top left corner, so the staff's position is added. The
    // point lies one dot inside the box's left edge, at half its height.
    platform::Point p{s.staff.left + box.left + 1, s.staff.top + (box.top + box.bottom) / 2};
    SymbolDrag drag(m, s.zoom);
    if (!drag.Begin(p)) return state.SkipWithError("no column under the pointer");
    int direction = 1, moved = 0;
    for (auto _ : state) {
        // The pointer goes one dot right, then one back, so it never drifts however many
        // iterations run.
        p.x += direction;
        direction = -direction;  // back and forth between its neighbours
        platform::Rect area;
        // The area is repainted and the move counted just when Track reports a change.
        if (drag.Track(p, &area)) s.repaint(area), ++moved;
    }
    state.counters["moved"] = moved;
    // Without a single move the loop would have timed Track alone, with no repaint, so the result
    // is rejected.
    if (!moved) state.SkipWithError("the column never moved");
    platform::Rect area;
    drag.End(&area);
}
BENCHMARK(BM_ColumnDragMove)->Unit(benchmark::kMillisecond);

void BM_SlurHandleDragMove(benchmark::State& state) {
    DenseStaff s;
    if (!s.ok) return state.SkipWithError("no document");
    model::ScoreModel& m = *s.doc.scoreModel();
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*m.GetContext(), 0);
    // Added to the part's existing flags before the slur is inserted below.
    part.setFlags(std::uint8_t(part.flags() | store::kPlaceSpannersAsGiven));
    s.onStaff();
    const platform::Rect& st = s.staff;
    // The slur runs from a third to half of the staff's width, 40 to 10 dots above its top line.
    // On a staff 2,100 dots wide it starts 700 dots in and ends at 1,050.
    const int left = st.left + st.width() / 3, right = st.left + st.width() / 2;
    if (store::InsertLineSymbol(*m.GetContext(), {std::int16_t(left), std::int16_t(st.top - 40), std::int16_t(right),
                                                  std::int16_t(st.top - 10)}, store::kTypeSlur, 0, false, false, false) < 0)
        return state.SkipWithError("no slur");
    const std::vector<int> slurs = s.offsetsOf(store::tagWord("slur"));
    if (slurs.empty()) return state.SkipWithError("no slur");
    const std::uint8_t* r = m.GetRowStaffBlock(0).record(slurs[0]);
    platform::Point p{s.staff.left + store::loadI16(r + 34), s.staff.top + store::loadI16(r + 36)};  // P3
    SymbolDrag drag(m, s.zoom);
    // Begin succeeding is not enough: a negative Handle() means that no handle was caught, and a
    // different kind of drag would be timed.
    if (!drag.Begin(p) || drag.Handle() < 0) return state.SkipWithError("no slur handle under the pointer");
    int direction = 1, moved = 0;
    for (auto _ : state) {
        // Three dots down, then three up, so the handle swings between two places and the slur
        // keeps its shape over the run.
        p.y += 3 * direction;
        direction = -direction;
        platform::Rect area;
        if (drag.Track(p, &area)) s.repaint(area), ++moved;
    }
    state.counters["moved"] = moved;
    if (!moved) state.SkipWithError("the handle never moved");
    platform::Rect area;
    // Ends the drag that Begin opened, outside the timed loop.
    drag.End(&area);
}
BENCHMARK(BM_SlurHandleDragMove)->Unit(benchmark::kMillisecond);

}  // namespace
