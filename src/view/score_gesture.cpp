/*
 * Carries one mouse gesture over the score from press to release, either a drag run by one of the
 * trackers or a band pulled open over the music. BeginDrag or BeginBand stores the kind, the model
 * and the press point; Move passes the pointer on and answers the area to draw again; Release ends
 * the tracker, or selects and inserts by the band. The model is held by pointer between these
 * calls, so it must last as long as the gesture.
 */
#include "view/score_gesture.h"

#include <algorithm>

#include "model/area_selection.h"
#include "model/line_objects.h"
#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "view/palette_commands.h"
#include "view/column_drag_tool.h"
#include "view/symbol_drag.h"

namespace view {
namespace {

using store::kEditRow;
// Bits of the band's track style.
constexpr int kBandSelects = 0x02, kBandClearsSelection = 0x04, kBandInserts = 0x08;
constexpr int kTrillBandMargin = 50;

// An empty area asks for no drawing, but the edited flag is still carried, so a caller must look
// at it even when the kind is kNone.
MouseAnswer redraw(const platform::Rect& area, bool edited = false) {
    MouseAnswer a;
    a.kind = area.isEmpty() ? MouseAnswer::kNone : MouseAnswer::kRedraw;
    a.area = area;
    a.edited = edited;
    return a;
}

platform::Rect inflate(platform::Rect r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

ScoreGesture::ScoreGesture() = default;
// A drag cut off (its view closing) still closes its undo step and hands the bracket back.
ScoreGesture::~ScoreGesture() {
    // A band is left out because it has no tracker to end, and releasing it would select or insert
    // something.
    if (m_kind != kIdle && m_kind != kBand) Release(m_current);
}

// Puts the corners in order whichever way the pointer went: a press at (120, 80) and a pointer at
// (100, 95) give left 100, top 80, right 120, bottom 95.
platform::Rect ScoreGesture::Band() const {
    return {std::min(m_press.x, m_current.x), std::min(m_press.y, m_current.y), std::max(m_press.x, m_current.x),
            std::max(m_press.y, m_current.y)};
}

// The order of the attempts is the priority: the first tracker whose Begin accepts the press gets
// the gesture, and later ones are not asked. The change, column and symbol drags can also start
// without the left button. When none accepts, the answer is false and the gesture stays idle.
bool ScoreGesture::BeginDrag(model::ScoreModel& model, std::uint32_t editMode, int page, platform::Point p,
                             const platform::ZoomRatio& zoom, bool leftButton, BandInsertion insert, int command) {
    m_kind = kIdle;
    auto start = [&](Kind kind) {
        m_model = &model, m_kind = kind, m_page = page, m_press = m_current = p;
        return true;
    };
    if (leftButton && m_lyricLine.Begin(model, p, editMode)) return start(kLyricLineDrag);
    if (leftButton && m_title.Begin(model, p, editMode)) return start(kTitleDrag);
    // The command counts only with the left button; otherwise the tracker gets 0. The insertion is
    // stored only after the tracker has accepted, since Release may need it to place the dragged
    // note.
    if ((editMode & edit_mode::kChange) && m_change.Begin(model, p, editMode, command && leftButton ? command : 0)) {
        m_insert = std::move(insert);
        return start(kChangeDrag);
    }
    if (leftButton && m_chord.Begin(model, p, editMode)) return start(kChordDrag);
    if (leftButton && m_text.Begin(model, p, editMode)) return start(kTextDrag);
    if ((editMode & edit_mode::kEditShape) && !(editMode & edit_mode::kChord)) {
        // With selected columns in the system the press drags them all.
        auto columns = std::make_unique<CColumnDragTool>(model, zoom);
        if (columns->Begin(p)) {
            m_columns = std::move(columns);
            m_model = &model, m_kind = kColumnDrag, m_page = page, m_press = m_current = p;
            return true;
        }
        // Tried only after the column tool has declined, so that a press it accepts moves the
        // selected columns and not one symbol.
        auto drag = std::make_unique<SymbolDrag>(model, zoom);
        if (drag->Begin(p)) {
            m_symbol = std::move(drag);
            m_model = &model, m_kind = kSymbolDrag, m_page = page, m_press = m_current = p;
            return true;
        }
    }
    return false;
}

// Changes nothing in the score yet: the style bits are stored here and read at Release, while the
// stem flag already matters in Move.
void ScoreGesture::BeginBand(model::ScoreModel& model, int page, platform::Point p, bool addToSelection, int trackStyle,
                             BandInsertion insert, bool trillStems) {
    m_model = &model;
    m_kind = kBand;
    m_page = page;
    m_add = addToSelection;
    m_trillStems = trillStems;
    m_style = trackStyle;
    m_insert = std::move(insert);
    m_press = m_current = p;
}

// The current point is stored before a tracker is asked, even if it then reports no change, so
// that a gesture cut off by the destructor is released at the last known position. Change, symbol
// and column drags report no edit here; their End tells at release whether there was one.
MouseAnswer ScoreGesture::Move(platform::Point p) {
    switch (m_kind) {
        case kIdle: return {};
        case kBand: {
            const platform::Rect before = Band();
            m_current = p;
            // Covers the old band as well as the new one, otherwise the old outline would stay on
            // screen when the band shrinks.
            platform::Rect area = inflate(before.united(Band()), 2);
            if (m_trillStems) {
                // The stems the trill will cover show as selected; the system is drawn again with
                // room for the trill above it and the marks below it.
                model::SelectTrillStems(*m_model, kEditRow, Band());
                if (store::ScoreContext* ctx = m_model->GetContext()) {
                    if (store::ShortRectRef system = store::CurrentSystemRect(*ctx, kEditRow)) {
                        const store::ShortRect s = system.get();
                        area = area.united({s.left, s.top - kTrillBandMargin, s.right, s.bottom + kTrillBandMargin});
                    }
                }
            }
            return redraw(area);
        }
        case kChangeDrag:
            m_current = p;
            return m_change.Track(p) ? redraw(m_change.Repaint()) : MouseAnswer{};
        case kSymbolDrag: {
            m_current = p;
            platform::Rect area;
            return m_symbol->Track(p, &area) ? redraw(area) : MouseAnswer{};
        }
        case kColumnDrag: {
            m_current = p;
            platform::Rect area;
            return m_columns->Track(p, &area) ? redraw(area) : MouseAnswer{};
        }
        case kTextDrag:
            m_current = p;
            return m_text.Track(p) ? redraw(m_text.Repaint(), true) : MouseAnswer{};
        case kChordDrag: {
            m_current = p;
            if (!m_chord.Track(p)) return {};
            // The chords' symbols reach past their boxes.
            const platform::Rect r = m_chord.Repaint();
            // A box 20 wide and 10 high grows by 10 on either side and by 5 at the top; the bottom
            // stays.
            return redraw({r.left - r.width() / 2, r.top - r.height() / 2, r.right + r.width() / 2, r.bottom}, true);
        }
        case kLyricLineDrag: {
            m_current = p;
            if (!m_lyricLine.Track(p)) return {};
            MouseAnswer a;
            a.kind = MouseAnswer::kRedrawAll;
            a.edited = true;
            return a;
        }
        case kTitleDrag:
            m_current = p;
            return m_title.Track(p) ? redraw(m_title.Repaint(p), true) : MouseAnswer{};
    }
    return {};
}

MouseAnswer ScoreGesture::Release(platform::Point p) {
    const Kind kind = m_kind;
    // Goes idle before anything else runs, so that an insertion called from here finds no gesture
    // under way and a second Release does nothing. The switch works on the saved kind.
    m_kind = kIdle;
    switch (kind) {
        case kIdle: return {};
        case kBand: {
            m_current = p;
            platform::Rect band = Band();
            // Less than 2 in both directions is a click: from (100, 100) to (101, 101) counts as
            // one, to (100, 102) does not.
            const bool click = band.width() < 2 && band.height() < 2;
            if (!(m_style & kBandInserts)) {
                if (click) return redraw(SelectAtPoint(*m_model, m_press, m_add));
                // Keeps the outline as it was shown, apart from what the band holds after
                // SelectArea; the answer covers both.
                const platform::Rect drawn = inflate(band, 2);
                if (m_style & kBandSelects) model::SelectArea(*m_model, kEditRow, band, !m_add, 4);
                return redraw(drawn.united(band));
            }
            // A symbol dragged over the music: what the band covers is selected for the symbol
            // to snap to, the symbol goes in over the band, and the selection goes again.
            platform::Rect area = inflate(band, 2);
            if ((m_style & kBandSelects) && !click) {
                platform::Rect selected = band;
                model::SelectArea(*m_model, kEditRow, selected, !m_add, 4);
                area = area.united(selected);
            }
            if (m_trillStems) {
                platform::Rect shown;
                // Takes away the stem selection that Move made to show the trill's reach, before
                // the insertion runs.
                model::ClearStaffSelection(*m_model, kEditRow, &shown);
                area = area.united(shown);
            }
            // Gets the raw press and release points, not the ordered band, so the direction of the
            // pull is kept and the first x or y may be the larger.
            MouseAnswer answer = m_insert ? m_insert({m_press.x, m_press.y, m_current.x, m_current.y}) : MouseAnswer{};
            if (m_style & kBandClearsSelection) {
                platform::Rect cleared;
                model::ClearSelection(*m_model, kEditRow, &cleared);
                area = area.united(cleared);
            }
            m_insert = {};
            if (answer.kind == MouseAnswer::kRedrawAll) return answer;
            // The answer's own area counts only when its kind is kRedraw; otherwise the band's
            // area is used alone.
            answer.area = answer.kind == MouseAnswer::kRedraw ? answer.area.united(area) : area;
            answer.kind = MouseAnswer::kRedraw;
            return answer;
        }
        case kChangeDrag: {
            bool edited = false;
            const bool handOver = m_change.End(&edited) == 1;
            // Moved to a local and the member emptied before the call, so nothing the callback
            // holds stays behind in the gesture.
            BandInsertion insert = std::move(m_insert);
            m_insert = {};
            if (!handOver || !insert) return redraw(m_change.Repaint(), edited);
            // The dragged note goes where it was let go, as the dispatch's own step.
            MouseAnswer answer = insert({m_press.x, m_press.y, p.x, p.y});
            if (answer.kind == MouseAnswer::kRedrawAll) return answer;
            // The spot the note was dragged over must be drawn again too, besides what the
            // insertion reports.
            answer.area = answer.kind == MouseAnswer::kRedraw ? answer.area.united(m_change.Repaint()) : m_change.Repaint();
            answer.kind = answer.area.isEmpty() ? MouseAnswer::kNone : MouseAnswer::kRedraw;
            return answer;
        }
        case kSymbolDrag: {
            platform::Rect area;
            const bool edited = m_symbol->End(&area);
            // The tool serves a single drag; BeginDrag makes a new one for the next press.
            m_symbol.reset();
            return redraw(area, edited);
        }
        case kColumnDrag: {
            platform::Rect area;
            const bool edited = m_columns->End(&area);
            m_columns.reset();
            return redraw(area, edited);
        }
        // The small trackers write as the pointer moves and keep no undo step; a moved object
        // leaves the document modified.
        case kTextDrag:
        case kChordDrag: {
            // The cast gives both branches the common base type, which the conditional needs to
            // yield one reference.
            RecordDragTracker& t = kind == kTextDrag ? static_cast<RecordDragTracker&>(m_text) : m_chord;
            // Moved and the area are read while the drag is still open, before End closes it.
            const bool moved = t.Moved();
            const platform::Rect area = t.Repaint();
            t.End();
            return moved ? redraw(area, true) : MouseAnswer{};
        }
        case kLyricLineDrag:
        case kTitleDrag: {
            const platform::Rect area = kind == kTitleDrag ? m_title.Repaint(p) : platform::Rect{};
            if (kind == kTitleDrag) m_title.End();
            else m_lyricLine.End();
            MouseAnswer a = area.isEmpty() ? MouseAnswer{} : redraw(area);
            // No area is known for a lyric line, so the whole view is drawn again.
            if (kind == kLyricLineDrag) a.kind = MouseAnswer::kRedrawAll;
            a.edited = true;
            return a;
        }
    }
    return {};
}

// Answers how far the pointer is outside the window on each axis, 0 inside, limited to
// kMaxAutoScroll either way. The right and bottom edges already count as outside: with a window
// from 0 to 400, an x of 399 gives 0, 400 gives 1 and -5 gives -5, before the limit.
platform::Point ScoreGesture::AutoScrollStep(const platform::Rect& window, platform::Point client) {
    const auto past = [](int v, int lo, int hi) {
        if (v < lo) return std::max(v - lo, -kMaxAutoScroll);
        if (v >= hi) return std::min(v - hi + 1, kMaxAutoScroll);
        return 0;
    };
    return {past(client.x, window.left, window.right), past(client.y, window.top, window.bottom)};
}

// Selects what lies under the point and answers the area to draw again. A click that hits nothing
// still answers the area of the selection it cleared, so the old marks vanish from the screen.
platform::Rect ScoreGesture::SelectAtPoint(model::ScoreModel& model, platform::Point p, bool addToSelection) {
    platform::Rect area{};
    if (!addToSelection) model::ClearSelection(model, kEditRow, &area);
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    store::ScoreContext* ctx = model.GetContext();
    if (!b.data() || !ctx) return area;
    platform::Point local = p;
    const int hit = model::RecordAtPoint(model, kEditRow, local);
    if (hit < 0) return area;
    const store::TagWord tag = store::loadTag(b.record(hit));
    // Records with these two tags are not selected by a click.
    if (tag == store::tagWord("sbeg") || tag == store::tagWord("send")) return area;
    if (tag == store::tagWord("pedd") || model::LineSymbolTable().FindByTagStem(tag) >= 0) {
        model::CTextLine line(tag, &model, kEditRow, hit);
        if (line.GetSize() > 0) line.SetSelected(true);
        // Fetched again after the line object has worked on the model, so that the flags below are
        // set through a current reference.
        b = model.GetRowStaffBlock(kEditRow);
    } else if (store::streams::isColumnTag(tag) || tag == store::tagWord("stem")) {
        // A column is selected with its stems; a stem with its column.
        int column = -1;
        // Records can only be stepped through forwards, so the walk starts at the block's
        // beginning and keeps the last column at or before the hit. With a column at 40, its stems
        // at 60 and 80 and the next column at 100, a hit at 80 finds column 40 and selects it with
        // that stem alone; a hit at 40 selects both stems.
        for (int off = 0; off >= 0 && off <= hit; off = store::streams::nextRecord(b, off))
            if (store::streams::isColumnTag(store::loadTag(b.record(off)))) column = off;
        if (column < 0) return area;
        store::RecordView(b.record(column)).setSelected(true);
        for (int off = store::streams::nextRecord(b, column); off >= 0; off = store::streams::nextRecord(b, off)) {
            const store::TagWord t = store::loadTag(b.record(off));
            // The column's stems end at the next column or at the first record whose type index
            // reaches kTypeDynamic.
            if (store::streams::isColumnTag(t) || store::RecordTypeIndex(b.record(off)) >= store::kTypeDynamic) break;
            if (t == store::tagWord("stem") && (tag != store::tagWord("stem") || off == hit))
                store::RecordView(b.record(off)).setSelected(true);
        }
    } else {
        store::RecordView(b.record(hit)).setSelected(true);
    }
    // Staff, system and page are all marked as holding a selection; the bits are added to the
    // flags already there, which must be kept.
    b.setFlags(std::uint8_t(b.flags() | model::kStaffHoldsSelection));
    store::SystemBlockRef system = store::CurrentSystemBlock(*ctx, kEditRow);
    system.setFlags(std::uint8_t(system.flags() | model::kSystemPartlySelected));
    store::PageBlockRef page = store::CurrentPageBlock(*ctx, kEditRow);
    page.setFlags(std::uint8_t(page.flags() | model::kPageHoldsSelection));
    model.m_nSelectedCount = 1;
    platform::Rect staff;
    // The whole staff is drawn again, not just the record, along with whatever was cleared.
    model.GetStaffRect(kEditRow, &staff);
    return area.united(staff);
}

}  // namespace view
