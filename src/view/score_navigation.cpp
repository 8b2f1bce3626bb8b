#include "view/score_navigation.h"

#include <algorithm>

#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "framework/value_dialogs.h"
#include "model/cursor_guards.h"
#include "model/draw/page_render.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "store/score_header.h"
#include "view/score_playback_commands.h"
#include "view/score_view.h"

namespace view {
namespace {

// Page counting walks on the whole-score row, put back afterwards.
constexpr int kScratchRow = model::draw::kWholeScoreRow;

int partCount(model::ScoreModel& m) {
    store::ScoreContext* ctx = m.GetContext();
    return ctx ? ctx->scorePartCount : 0;
}

int pagesOfPart(model::ScoreModel& m, int part) {
    if (m.SelectRowPart(kScratchRow, part) < 0) return 0;
    return std::max(0, m.GetRowPageCount(kScratchRow));
}

}  // namespace

PagePlace PlaceOfPage(model::ScoreModel& m, int number) {
    model::CursorPositionGuard guard(&m, kScratchRow, false);
    int before = 0;
    for (int part = 0, parts = partCount(m); part < parts; ++part) {
        const int pages = pagesOfPart(m, part);
        if (number > before && number <= before + pages) return {part, number - before - 1};
        before += pages;
    }
    return {};
}

int PageNumberOf(model::ScoreModel& m, int part, int page) {
    model::CursorPositionGuard guard(&m, kScratchRow, false);
    if (part < 0 || part >= partCount(m) || page < 0) return 0;
    int before = 0;
    for (int p = 0; p < part; ++p) before += pagesOfPart(m, p);
    return page < pagesOfPart(m, part) ? before + page + 1 : 0;
}

int PageOfMeasure(model::ScoreModel& m, int part, int measure) {
    int pages = 0;
    {
        model::CursorPositionGuard guard(&m, kScratchRow, false);
        if (part < 0 || part >= partCount(m)) return 0;
        pages = pagesOfPart(m, part);
    }
    if (pages < 1) return 0;
    model::SystemPosition pos;
    pos.model = &m;
    pos.row = kScratchRow;
    if (pos.FindMeasure(std::max(measure, 1), part, 0, 0) < 0) return PageNumberOf(m, part, pages - 1);
    return PageNumberOf(m, part, pos.page);
}

void GoToFromView(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    if (!m || view.PageCount() < 1) return;
    const PagePlace here = PlaceOfPage(*m, view.CurrentPage());
    if (here.part < 0) return;
    model::SystemPosition pos;
    pos.model = m;
    pos.row = kScratchRow;
    const int current = std::max(1, pos.FirstMeasure(here.part, here.page, 0));
    const int last = std::max(current, pos.LastMeasureOfPart(here.part));

    framework::GoToRequest r;
    r.maximum[0] = std::max(1, partCount(*m));
    r.value[0] = here.part + 1;
    r.maximum[1] = view.PageCount();
    r.value[1] = view.CurrentPage();
    r.minimum[2] = m->ToDisplayMeasureNumber(1);
    r.maximum[2] = m->ToDisplayMeasureNumber(last);
    r.value[2] = m->ToDisplayMeasureNumber(current);
    // A second window of the document is not offered: the score window has one view per pane.
    r.newViewAllowed = false;
    if (!framework::valueDialogs().askGoTo(r)) return;
    if (r.kind == 1) {
        view.ShowPage(r.value[1]);
    } else if (r.kind == 2) {
        if (const int page = PageOfMeasure(*m, here.part, m->FromDisplayMeasureNumber(r.value[2]))) view.ShowPage(page);
    }
}

void SetPlayRangeFromView(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    const ScoreKey k = keyOf(view);
    if (!m || !k.ctx) return;
    const PagePlace here = PlaceOfPage(*m, std::max(1, view.CurrentPage()));
    model::SystemPosition pos;
    pos.model = m;
    pos.row = kScratchRow;
    const int last = std::max(1, here.part >= 0 ? pos.LastMeasureOfPart(here.part) : 1);

    ViewPlayRange& range = view.PlayRange();
    framework::PlayRangeRequest r;
    r.firstMeasure = m->ToDisplayMeasureNumber(1);
    r.lastMeasure = m->ToDisplayMeasureNumber(last);
    // No range yet opens the dialog on the whole piece.
    r.from = range.first > 0 ? m->ToDisplayMeasureNumber(range.first) : r.firstMeasure - 1;
    r.to = range.last > 0 ? m->ToDisplayMeasureNumber(range.last) : r.lastMeasure;
    r.loop = conversion::IsLinkedLoopPlayback(k.header, k.ctx);
    if (!framework::valueDialogs().askPlayRange(r)) return;
    range = r.playAll ? ViewPlayRange{} : ViewPlayRange{m->FromDisplayMeasureNumber(r.from), m->FromDisplayMeasureNumber(r.to)};
    conversion::SetLinkedMidiPlayRange(k.header, k.ctx, range.first, range.last);
    conversion::SetLinkedLoopPlayback(k.header, k.ctx, r.loop);
}

void InstallNavigationCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    commands.on(kCmdGoTo, [v] { GoToFromView(*v); },
                [v](framework::CommandUpdate& u) { u.enable(v->Model() != nullptr && v->PageCount() > 0); });
    commands.on(kCmdSetPlayRange, [v] { SetPlayRangeFromView(*v); },
                [v](framework::CommandUpdate& u) { u.enable(v->Model() != nullptr); });
}

}  // namespace view
