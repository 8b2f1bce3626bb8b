/*
 * Translates between a page number running over all parts, a part with its own page index, and an
 * absolute measure number, and scrolls the view to the place found. Pages are counted by moving
 * kWalkRow under a CursorPositionGuard; the view's own row and the editing row supply the
 * rectangles to scroll to. The Go To command ends in ShowPage or showMeasure, and scrolling to a
 * point goes through ScrollToPagePoint. The play range command takes its limits from the same part
 * lookup and hands the chosen measures to the linked MIDI playback.
 */
#include "view/score_navigation.h"

#include <algorithm>

#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "document/ui/score_frame.h"
#include "framework/command_target.h"
#include "framework/shell.h"
#include "framework/value_dialogs.h"
#include "model/area_selection.h"
#include "model/cursor_guards.h"
#include "model/draw/page_render.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/selected_measures.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"
#include "view/score_playback_commands.h"
#include "view/score_view.h"

namespace view {
namespace {

// Page counting walks on the whole-score row, put back afterwards.
using store::kWalkRow;

int partCount(model::ScoreModel& m) {
    store::ScoreContext* ctx = m.GetContext();
    return ctx ? ctx->scorePartCount : 0;
}

// Leaves kWalkRow on the given part, so callers hold a CursorPositionGuard around it. A part that
// can't be selected counts as having no pages.
int pagesOfPart(model::ScoreModel& m, int part) {
    if (m.SelectRowPart(kWalkRow, part) < 0) return 0;
    return std::max(0, m.GetRowPageCount(kWalkRow));
}

}  // namespace

// Subtracts the pages of earlier parts until the number falls inside one. With parts of 3 and 2
// pages, page 4 fails 4 <= 3, then passes 4 <= 5 with before at 3, giving part 1, page index 0. A
// number beyond the last page, or below 1, yields the default PagePlace, which GoToFromView
// expects to have a negative part.
PagePlace PlaceOfPage(model::ScoreModel& m, int number) {
    model::CursorPositionGuard guard(&m, kWalkRow, false);
    int before = 0;
    for (int part = 0, parts = partCount(m); part < parts; ++part) {
        const int pages = pagesOfPart(m, part);
        if (number > before && number <= before + pages) return {part, number - before - 1};
        before += pages;
    }
    return {};
}

// The inverse of PlaceOfPage: with parts of 3 and 2 pages, part 1 and page index 0 give 3 + 0 + 1
// = 4. Returned numbers start at 1, so 0 is free to mean that the part or page doesn't exist.
int PageNumberOf(model::ScoreModel& m, int part, int page) {
    model::CursorPositionGuard guard(&m, kWalkRow, false);
    if (part < 0 || part >= partCount(m) || page < 0) return 0;
    int before = 0;
    for (int p = 0; p < part; ++p) before += pagesOfPart(m, p);
    return page < pagesOfPart(m, part) ? before + page + 1 : 0;
}

int PageOfMeasure(model::ScoreModel& m, int part, int measure) {
    int pages = 0;
    {
        model::CursorPositionGuard guard(&m, kWalkRow, false);
        if (part < 0 || part >= partCount(m)) return 0;
        pages = pagesOfPart(m, part);
    }
    if (pages < 1) return 0;
    model::SystemPosition pos;
    pos.model = &m;
    pos.row = kWalkRow;
    // A measure that isn't found falls back to the part's last page; page indexes start at 0,
    // hence pages - 1.
    if (pos.FindMeasure(std::max(measure, 1), part, 0, 0) < 0) return PageNumberOf(m, part, pages - 1);
    return PageNumberOf(m, part, pos.page);
}

namespace {

// Shows the page of the part's measure (an absolute bar-line number); false when it only could
// show the last page.
bool showMeasure(CEMFView& view, int part, int measure) {
    model::ScoreModel* m = view.Model();
    if (!m) return false;
    model::SystemPosition pos;
    pos.model = m;
    pos.row = kWalkRow;
    int page = 0;
    int found = -1;
    {
        // PageNumberOf takes a nested guard of its own on the same row; this outer one also covers
        // the move made by FindMeasure.
        model::CursorPositionGuard guard(m, kWalkRow, false);
        found = pos.FindMeasure(std::max(measure, 1), part, 0, 0);
        page = found < 0 ? 0 : PageNumberOf(*m, part, pos.page);
    }
    if (found < 0 || page < 1) {
        // PageOfMeasure gives 0 for an invalid part or one without pages, and then the view stays
        // where it is.
        if (const int last = PageOfMeasure(*m, part, measure)) view.ShowPage(last);
        return false;
    }
    view.ShowPage(page);
    // The view's row goes to the measure's system and first staff: the bar line that opens the
    // measure comes to the window's left edge, the staff (and the room above it) to the top.
    const int row = view.cursorRow();
    // Each level is selected inside the one before it, so the order part, page, system, staff
    // matters. The page is already showing here, so a failure only loses the exact scroll
    // position.
    if (m->SelectRowPart(row, part) < 0 || m->SelectRowPage(row, pos.page) != store::kLevelPage ||
        !m->SelectRowSystem(row, pos.system) || m->SelectRowStaff(row, 0) != store::kLevelStaff)
        return false;
    const store::StaffBlockRef block = m->GetRowStaffBlock(row);
    platform::Rect bar;
    // Walks the staff's top-level records until the bar line numbered as found gives a non-empty
    // box; a negative offset ends the walk.
    for (int off = 0; off >= 0 && bar.isEmpty(); off = store::streams::nextTopLevel(block, off))
        if (store::streams::tagAt(block, off, store::tagWord("barl")) &&
            store::BarLineRec(block.record(off)).measureNumber() == found)
            bar = model::RecordPageRect(*m, row, off);
    platform::Rect staff;
    if (bar.isEmpty() || !m->GetStaffRect(row, &staff)) return false;
    // One staff height is left free above: a staff from 300 to 380 scrolls to 220, and one nearer
    // the page top than its own height scrolls to 0.
    view.ScrollToPagePoint(page, {bar.left, std::max(0, staff.top - staff.height())});
    return true;
}

}  // namespace

void CEMFView::ScrollToPagePoint(int pageNumber, platform::Point pagePoint) {
    ShowPage(pageNumber);
    // Searched only after ShowPage, which may change which pages are laid out. A page still not
    // placed leaves the view as ShowPage left it.
    const auto placed = std::find_if(m_layout.pages.begin(), m_layout.pages.end(),
                                     [pageNumber](const PlacedPage& p) { return p.number == pageNumber; });
    if (placed == m_layout.pages.end()) return;
    // The page point is zoomed first and then moved by the placed page's corner, which is already
    // in view coordinates.
    ScrollToTruePoint({placed->rect.left + m_zoom.Scale(pagePoint.x), placed->rect.top + m_zoom.Scale(pagePoint.y)});
}

void CEMFView::ScrollToCurrentSystem() {
    model::ScoreModel* m = Model();
    if (!m) return;
    const int page = PageNumberOf(*m, m->GetRowPartIndex(store::kEditRow), m->GetRowPageIndex(store::kEditRow));
    platform::Rect area;
    if (page < 1 || !m->GetSystemRect(store::kEditRow, &area)) return;
    // The current staff's top is the system's top moved by the staff's offset.
    if (m->GetRowStaffIndex(store::kEditRow) >= 0) m->GetStaffRect(store::kEditRow, &area);
    ScrollToPagePoint(page, {0, std::max(0, area.top)});
}

bool CEMFView::ShowMarkedPosition() {
    model::ScoreModel* m = Model();
    if (!m) return false;
    const model::ErrorCheckPosition& mark = m->m_ErrorPos;
    const int row = cursorRow();
    m->ReleaseCursorToLevel(row, store::kLevelScore);
    if (!m->SelectRowPart(row, mark.scorePart) || m->SelectRowPage(row, mark.page) != store::kLevelPage ||
        !m->SelectRowSystem(row, mark.system) || m->SelectRowStaff(row, mark.staff) != store::kLevelStaff)
        return false;
    // Reached only when the whole path to the marked staff resolved, so a mark that no longer fits
    // the score returns before this copy to the editing row.
    m->CopyCursorPosition(store::kEditRow, row, store::kLevelStaff);
    const int page = PageNumberOf(*m, mark.scorePart, mark.page);
    if (page < 1) return false;
    // The mark's own height serves as the margin to its left and above it.
    const int room = mark.rect.height();
    ScrollToPagePoint(page, {std::max(0, mark.rect.left - room), std::max(0, mark.rect.top - room)});
    return true;
}

void GoToFromView(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    if (!m || view.PageCount() < 1) return;
    const PagePlace here = PlaceOfPage(*m, view.CurrentPage());
    if (here.part < 0) return;
    model::SystemPosition pos;
    pos.model = m;
    pos.row = kWalkRow;
    const int current = std::max(1, pos.FirstMeasure(here.part, here.page, 0));
    // Kept at or above the current measure so that the dialog's value can't exceed its maximum.
    const int last = std::max(current, pos.LastMeasureOfPart(here.part));

    framework::GoToRequest r;
    r.maximum[0] = std::max(1, partCount(*m));
    r.value[0] = here.part + 1;
    r.maximum[1] = view.PageCount();
    r.value[1] = view.CurrentPage();
    // The dialog works in display measure numbers, while the model's lookups take absolute ones;
    // the answer is converted back before showMeasure.
    r.minimum[2] = m->ToDisplayMeasureNumber(1);
    r.maximum[2] = m->ToDisplayMeasureNumber(last);
    r.value[2] = m->ToDisplayMeasureNumber(current);
    // The document's two cursor rows of views allow a second window.
    auto* doc = dynamic_cast<document::CEMFDoc*>(view.document());
    r.newViewAllowed = doc && document::CanOpenScoreWindow(*doc);
    if (!framework::valueDialogs().askGoTo(r)) return;
    CEMFView* target = &view;
    // Asked again because the dialog has run in between. If no new view results, the target
    // remains the view the command came from.
    if (r.openInNewView && doc && document::CanOpenScoreWindow(*doc))
        if (auto* opened = dynamic_cast<CEMFView*>(framework::shell().openScoreWindow(*doc))) target = opened;
    if (r.kind == 1) {
        target->ShowPage(r.value[1]);
    } else if (r.kind == 2) {
        showMeasure(*target, here.part, m->FromDisplayMeasureNumber(r.value[2]));
    }
}

void SetPlayRangeFromView(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    const ScoreKey k = keyOf(view);
    if (!m || !k.ctx) return;
    const PagePlace here = PlaceOfPage(*m, std::max(1, view.CurrentPage()));
    model::SystemPosition pos;
    pos.model = m;
    pos.row = kWalkRow;
    const int last = std::max(1, here.part >= 0 ? pos.LastMeasureOfPart(here.part) : 1);

    // Held by reference, so assignments to it below change the range kept by the view.
    ViewPlayRange& range = view.PlayRange();
    // Measures selected on the page of the editing row become the range the dialog opens with.
    if (const std::uint32_t selected = model::SelectedMeasureRangeOfPage(*m, store::kEditRow))
        range = ViewPlayRange{model::FirstSelectedMeasure(selected), model::LastSelectedMeasure(selected)};
    framework::PlayRangeRequest r;
    r.firstMeasure = m->ToDisplayMeasureNumber(1);
    r.lastMeasure = m->ToDisplayMeasureNumber(last);
    // No range yet opens the dialog on the whole piece.
    r.from = range.first > 0 ? m->ToDisplayMeasureNumber(range.first) : r.firstMeasure - 1;
    // With display numbers 1 to 40 and no range set, from becomes 0, one below the first measure,
    // and to becomes 40.
    r.to = range.last > 0 ? m->ToDisplayMeasureNumber(range.last) : r.lastMeasure;
    r.loop = conversion::IsLinkedLoopPlayback(k.header, k.ctx);
    if (!framework::valueDialogs().askPlayRange(r)) return;
    range = r.playAll ? ViewPlayRange{} : ViewPlayRange{m->FromDisplayMeasureNumber(r.from), m->FromDisplayMeasureNumber(r.to)};
    // Passes on absolute measure numbers, after the conversion from the dialog's display numbers.
    conversion::SetLinkedMidiPlayRange(k.header, k.ctx, range.first, range.last);
    conversion::SetLinkedLoopPlayback(k.header, k.ctx, r.loop);
}

void InstallNavigationCommands(CEMFView& view, framework::CommandMap& commands) {
    // The handlers keep this raw pointer, so the view must outlive the commands registered here.
    CEMFView* v = &view;
    commands.on(kCmdGoTo, [v] { GoToFromView(*v); },
                [v](framework::CommandUpdate& u) { u.enable(v->Model() != nullptr && v->PageCount() > 0); });
    commands.on(kCmdSetPlayRange, [v] { SetPlayRangeFromView(*v); },
                [v](framework::CommandUpdate& u) { u.enable(v->Model() != nullptr); });
}

}  // namespace view
