/*
 * Drags one record of the staff on the edit row: finds it under the pointer, moves or reshapes it
 * step by step, and settles it among its neighbours on release. Begin turns the page point into
 * staff coordinates, picks a record and opens an undo step; Track applies the pointer's travel
 * since the last accepted step and reports the page area to repaint; End lays out or reseats the
 * record and closes the step. The pick is held as a stream offset with a tag, a handle index and a
 * state, and these choose the drag routine. AdoptColumn and ShiftColumn use the column part
 * without opening an undo step.
 */
#include "view/symbol_drag.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "model/palette_symbol_table.h"
#include "model/cursor_guards.h"
#include "model/layout/beam_geometry.h"
#include "model/layout/layout_common.h"
#include "model/layout/tuplet_brackets.h"
#include "model/record_reseating.h"
#include "model/line_objects.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "view/click_undo.h"

namespace view {
namespace {

using store::tagWord;
using store::TagWord;
using store::streams::nextRecord;

using store::kEditRow;
constexpr int kHandlePixels = 3;  // a handle is grabbed this many screen pixels around it
constexpr int kLegPixels = 2;     // a hairpin leg is hit this close

bool isColumn(TagWord t) { return store::streams::isColumnTag(t); }
// "slu-" is not counted here, so pickCurve passes over it; reseat() still takes it along with the
// "slur" of the same link id.
bool isCurve(TagWord t) { return t == tagWord("slur") || t == tagWord("tieb") || t == tagWord("tie-"); }
// The records whose left-to-right order in a staff is fixed.
bool isOrdered(TagWord t) {
    return isColumn(t) || t == tagWord("clef") || t == tagWord("kysg") || t == tagWord("tmsg") || t == tagWord("barl");
}
// Track drops the vertical part of the pointer's travel for these, so they keep their height on
// the staff.
bool movesSideways(TagWord t) {
    return t == tagWord("clef") || t == tagWord("kysg") || t == tagWord("tmsg") || t == tagWord("barl") ||
           t == tagWord("arpg");
}
// Tags that can be grabbed anywhere in their box: a fixed list plus whatever the line symbol or
// single mark table knows. Hairpins, trills, beams and tuplets are caught by earlier branches of
// pickRecord and need no entry here.
bool isMovable(TagWord t) {
    static constexpr std::array<TagWord, 12> kTags = {
        tagWord("pedd"), tagWord("repe"), tagWord("clef"), tagWord("arpg"), tagWord("tmsg"), tagWord("kysg"),
        tagWord("guch"), tagWord("temk"), tagWord("barl"), tagWord("temp"), tagWord("dyns"), tagWord("text")};
    return std::find(kTags.begin(), kTags.end(), t) != kTags.end() ||
           model::LineSymbolTable().FindByTag(t, -1) >= 0 || model::SingleMarkTable().FindByTag(t, -1) >= 0;
}

store::ShortRect boxAt(std::uint8_t* r) { return store::RecordView(r).box(); }
// All four edges count as inside, so a box without width or height can still be hit; an inverted
// box holds no point.
bool holds(const store::ShortRect& r, platform::Point p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
platform::Point curvePoint(store::CurveRec r, int i) { return {r.pointX(i), r.pointY(i)}; }
// Points are stored in 16 bits, so the int coordinates are narrowed here.
void setCurvePoint(store::CurveRec r, int i, platform::Point p) { r.setPoint(i, std::int16_t(p.x), std::int16_t(p.y)); }

// Distance of the point from the cubic curve, sampled finely enough for a hit test.
bool hitsBezier(store::CurveRec r, platform::Point p, int tolerance) {
    const platform::Point c[4] = {curvePoint(r, 0), curvePoint(r, 1), curvePoint(r, 2), curvePoint(r, 3)};
    constexpr int kSamples = 48;
    // Both ends are sampled, 49 points in all, and the distance is taken per axis, which makes the
    // target a square around each sample. With points (0,0), (10,20), (30,20), (40,0) the middle
    // sample, i = 24, lies at (20,15).
    for (int i = 0; i <= kSamples; ++i) {
        const double t = double(i) / kSamples, u = 1 - t;
        const double x = u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x;
        const double y = u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y;
        if (std::abs(x - p.x) <= tolerance && std::abs(y - p.y) <= tolerance) return true;
    }
    return false;
}

bool hasEndHandles(TagWord t) { return t == tagWord("beam") || t == tagWord("tupl"); }

// The slope nibble of a beam or tuplet line: 0x10 the first end higher, 0x20 the second.
std::uint8_t withSlope(std::uint8_t byte, const platform::Rect& line) {
    // The line is a segment from (left, top) to (right, bottom), not an upright box, and y grows
    // downwards, so top < bottom means the first end is higher. The other bits of the byte
    // survive: 0x21 with top 40 and bottom 48 becomes 0x11. A level line leaves both slope bits
    // clear.
    return std::uint8_t((byte & ~0x30) | (line.top < line.bottom ? 0x10 : line.top > line.bottom ? 0x20 : 0));
}

// A dragged handle can pull an edge past the opposite one; boxes go through here before they are
// stored, so that left <= right and top <= bottom hold again.
store::ShortRect normalised(store::ShortRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

SymbolDrag::SymbolDrag(model::ScoreModel& model, const platform::ZoomRatio& zoom) : m_model(model), m_zoom(zoom) {}

// Worked out afresh from the offset on each call. Null when the row has no staff block or nothing
// is picked; box() and setBox() pass the pointer on unchecked, so they need a picked record.
std::uint8_t* SymbolDrag::record() const {
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    return b.data() && m_record >= 0 ? b.record(m_record) : nullptr;
}
store::ShortRect SymbolDrag::box() const { return boxAt(record()); }
void SymbolDrag::setBox(const store::ShortRect& r) const { store::RecordView(record()).setBox(r); }
// The result is at least one unit wide and high, so a flat box still gives something to repaint:
// left and right both 10 with an origin of 100 become 110 to 111.
platform::Rect SymbolDrag::toPage(const store::ShortRect& r) const {
    return {r.left + m_origin.x, r.top + m_origin.y, std::max<int>(r.right, r.left + 1) + m_origin.x,
            std::max<int>(r.bottom, r.top + 1) + m_origin.y};
}

// A copy of the whole record stream. Begin keeps one and End compares it with the final state,
// which catches a symbol dragged away and brought back.
std::vector<std::uint8_t> SymbolDrag::staffBytes() const {
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    if (!b.data()) return {};
    return {b.record(0), b.record(0) + b.streamEnd()};
}

// The tip lies halfway up the closed side and the legs run to the two corners of the open side;
// distance is measured vertically. For a box 0..40 wide and 0..20 high that opens right, mid is 10
// and the slope -0.25, so at x = 20 the legs pass y = 5 and y = 15.
bool SymbolDrag::HitsHairpinLeg(const store::ShortRect& box, bool opensRight, platform::Point p, int tolerance) {
    const int closed = opensRight ? box.left : box.right, open = opensRight ? box.right : box.left;
    // A hairpin without width would divide by zero below.
    if (open == closed) return false;
    const int mid = (box.top + box.bottom) / 2;
    const double slope = double(box.top - mid) / double(open - closed);
    const double along = (p.x - closed) * slope;
    return std::abs(p.y - mid - along) <= tolerance || std::abs(along + (p.y - mid)) <= tolerance;
}

// The first curve in stream order wins, and within a curve its handles come before its body. A
// body hit leaves m_handle alone, as dragCurve reads it only in the handle state.
bool SymbolDrag::pickCurve(platform::Point at) {
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    const int tolerance = std::max(1, m_zoom.Unscale(kHandlePixels));
    // The body can be caught from half a line space away, or from the handle tolerance where that
    // is larger: a spacing of 16 and a tolerance of 3 give 8.
    const int curveReach = std::max(tolerance, m_metrics.lineSpacing / 2);
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const store::CurveRec r(b.record(off));
        const TagWord t = r.tag();
        // A record too short to hold its four points is skipped, as reading them would run past
        // it.
        if (!isCurve(t) || r.length() < store::CurveRec::kPointsEnd) continue;
        if (t == tagWord("tie-") && !r.crossesSystem()) continue;
        const bool slur = t == tagWord("slur");
        // A slur offers all four points, a tie only the two inner ones, so the ends of a tie
        // cannot be pulled off by hand.
        for (int h = slur ? 0 : 1; h <= (slur ? 3 : 2); ++h) {
            const platform::Point c = curvePoint(r, h);
            if (std::abs(c.x - at.x) <= tolerance && std::abs(c.y - at.y) <= tolerance) {
                m_record = off, m_tag = t, m_handle = h, m_state = kHandle;
                return true;
            }
        }
        // The box test comes first and spares the sampling for curves elsewhere on the staff.
        if (holds(r.box(), at) && hitsBezier(r, at, curveReach)) {
            m_record = off, m_tag = t, m_state = kMoving;
            return true;
        }
    }
    return false;
}

bool SymbolDrag::pickRecord(platform::Point at) {
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    const int tolerance = std::max(1, m_zoom.Unscale(kHandlePixels));
    // Offset of the latest column passed in the walk; a stem found after it stands for that
    // column.
    int column = -1;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        std::uint8_t* const r = b.record(off);
        const TagWord t = store::loadTag(r);
        store::ShortRect box = boxAt(r);
        // A column is noted but not tested against the point: it is picked through one of its
        // stems, or handed in by AdoptColumn.
        if (isColumn(t)) {
            column = off;
        } else if (t == tagWord("dyna")) {
            const bool opensRight = store::HairpinRec(r).isCrescendo();
            const int closed = opensRight ? box.left : box.right, open = opensRight ? box.right : box.left;
            const int mid = (box.top + box.bottom) / 2;
            // The order matters to dragHairpin: 0 is the upper open corner, 1 the closed tip, 2
            // the lower open corner, so 2 - h swaps the corners and leaves the tip.
            const platform::Point handles[3] = {{open, box.top}, {closed, mid}, {open, box.bottom}};
            for (int h = 0; h < 3; ++h) {
                if (std::abs(handles[h].x - at.x) <= tolerance && std::abs(handles[h].y - at.y) <= tolerance) {
                    m_record = off, m_tag = t, m_handle = h, m_state = kHandle;
                    return true;
                }
            }
            // A click in the open space between the legs does not pick the hairpin; it has to be
            // near a leg.
            if (holds(box, at) && HitsHairpinLeg(box, opensRight, at, std::max(1, m_zoom.Unscale(kLegPixels)))) {
                m_record = off, m_tag = t, m_state = kMoving;
                return true;
            }
        } else if (t == tagWord("tril")) {
            // Both handles sit half a line space above the bottom edge of the trill's box.
            const int y = box.bottom - m_metrics.lineSpacing / 2;
            for (int h = 0; h < 2; ++h) {
                const int x = h ? box.right : box.left;
                if (std::abs(x - at.x) <= tolerance && std::abs(y - at.y) <= tolerance) {
                    m_record = off, m_tag = t, m_handle = h, m_state = kHandle;
                    return true;
                }
            }
            if (holds(box, at)) {
                m_record = off, m_tag = t, m_state = kMoving;
                return true;
            }
        } else if (hasEndHandles(t)) {
            // The two ends of a beam or of a sloping tuplet bracket; a tuplet hit elsewhere is
            // moved whole (below).
            if (t == tagWord("tupl") && (model::TupletBracketStyleSetting() & 7) == model::kTupletHorizontal) continue;
            const platform::Rect line = endLine(off);
            // endLine returns an all-zero rect when a beam's geometry cannot be worked out;
            // without this test both ends would catch clicks at the staff's origin.
            if (line.isEmpty() && line.left == 0 && line.right == 0) continue;
            const int s = std::max(1, m_metrics.lineSpacing);
            for (int h = 0; h < 2; ++h) {
                const platform::Point end = h ? platform::Point{line.right, line.bottom} : platform::Point{line.left, line.top};
                // One line space each way in staff units, so unlike the other handles this target
                // does not change with the zoom. The far edges are left out: spacing 8 and an end
                // at x = 100 catch 92 to 107.
                if (end.x - s <= at.x && at.x < end.x + s && end.y - s <= at.y && at.y < end.y + s) {
                    m_record = off, m_tag = t, m_handle = h, m_state = kHandle;
                    return true;
                }
            }
        } else if (t == tagWord("stem") && column >= 0) {
            // The beamed end of a stem belongs to the beam.
            const store::StemRec stem(r);
            if (stem.beamLevels()) {
                // The part given up to the beam is one line space in a "grcn" column and two
                // elsewhere. With a spacing of 8, an up stem from 20 to 60 can be hit from 36 to
                // 60; a stem shorter than the cut gets an inverted box and cannot be hit.
                const int cut = (store::loadTag(b.record(column)) == tagWord("grcn") ? 1 : 2) * m_metrics.lineSpacing;
                if (stem.stemFlags() & store::StemRec::kUp) box.top = std::int16_t(box.top + cut);
                else if (stem.stemFlags() & store::StemRec::kDown) box.bottom = std::int16_t(box.bottom - cut);
            }
            if (holds(box, at)) {
                // The column is picked, not the stem, so the drag moves the column with everything
                // that belongs to it.
                m_record = column, m_tag = store::loadTag(b.record(column)), m_state = kMoving;
                return true;
            }
        } else if (store::recordShape(t) == store::RecordShape::Full && isMovable(t) && holds(box, at)) {
            m_record = off, m_tag = t, m_state = kMoving;
            return true;
        }
    }
    // A tuplet's number or bracket away from its ends moves it up or down.
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        // This needs its own pass after the first: a bracket's box can span other symbols, and any
        // of them under the point has to win.
        if (store::loadTag(b.record(off)) == tagWord("tupl") && holds(boxAt(b.record(off)), at)) {
            m_record = off, m_tag = tagWord("tupl"), m_state = kMoving;
            return true;
        }
    }
    return false;
}

// Gives the beam's or bracket's line in staff coordinates as a segment, (left, top) being the
// first end and (right, bottom) the second, so top may be greater than bottom. A beam whose
// geometry fails gives an all-zero rect.
platform::Rect SymbolDrag::endLine(int offset) const {
    platform::Rect line{};
    if (store::loadTag(m_model.GetRowStaffBlock(kEditRow).record(offset)) == tagWord("beam")) {
        if (m_model.ComputeBeamGeometry(kEditRow, offset, &line, &m_metrics, 0, 0) < 0) return {};
    } else {
        // Reading the ends stores them in the record: a pick that reads them leaves it as it was.
        const store::TupletRec r(m_model.GetRowStaffBlock(kEditRow).record(offset));
        const std::int16_t left = r.leftHeight(), right = r.rightHeight();
        m_model.GetTupletBracketEnds(kEditRow, offset, &line, &m_metrics);
        r.setLeftHeight(left);
        r.setRightHeight(right);
    }
    return line;
}

// Moves one end of the line up or down and leaves the other where it is, then rewrites the slope
// bits, both end heights and the box. Sideways travel plays no part.
bool SymbolDrag::dragEnd(int dy, platform::Rect* area) {
    if (dy == 0) return false;
    const bool beam = m_tag == tagWord("beam");
    model::BeamGeometry g;
    platform::Rect line{};
    g.metrics = &m_metrics;
    g.record = m_record;
    g.line = &line;
    if (beam) {
        // The beam does not go through endLine because more than the line is needed: g.result,
        // g.stem and g.column are read further down.
        if (m_model.ComputeBeamLine(g) < 0) return false;
    } else {
        line = endLine(m_record);
    }
    const platform::Rect before = line;
    (m_handle == 0 ? line.top : line.bottom) += dy;
    std::uint8_t* r = record();
    const store::ShortRect oldBox = box();
    if (beam) {
        const store::BeamRec rec(r);
        rec.setLevelSlope(withSlope(rec.levelSlope(), line));
        // Both heights are stored although one end moved, which pins the other end where it stood
        // when the drag step began.
        rec.setLeftHeight(model::StoredEndHeight(line.top));
        rec.setRightHeight(model::StoredEndHeight(line.bottom));
    } else {
        const store::TupletRec rec(r);
        rec.setSlopeByte(withSlope(rec.slopeByte(), line));
        rec.setLeftHeight(model::StoredEndHeight(line.top));
        rec.setRightHeight(model::StoredEndHeight(line.bottom));
    }
    const int s = m_metrics.lineSpacing, h = m_metrics.height;
    // The line may slope either way, so its ends are put in order before they serve as a box.
    const store::ShortRect ends = normalised({std::int16_t(line.left), std::int16_t(line.top), std::int16_t(line.right),
                                              std::int16_t(line.bottom)});
    store::ShortRect next = ends;
    if (beam) {
        // The stack's box follows the dragged end and reaches over the beams' thickness.
        store::ShortRect grown = oldBox;
        // The lower end set the bottom edge of the old box and the higher one its top, so the edge
        // that follows the drag depends on how the line sloped before. With handle 0 and a line
        // from y = 60 to y = 50 the dragged end was the lower one, and the bottom edge moves.
        const bool wasLower = m_handle == 0 ? before.top > before.bottom : before.bottom > before.top;
        (wasLower ? grown.bottom : grown.top) = std::int16_t((wasLower ? grown.bottom : grown.top) + dy);
        grown = normalised(grown);
        // Room for the beams: twice 13 percent of the staff height, each rounded to the nearest
        // unit. A height of 32 gives 2 * 4 = 8.
        const int stack = 2 * ((h * 13 + 50) / 100);
        if (g.result & 0x08) next.bottom = std::int16_t(next.bottom + stack);
        else next.top = std::int16_t(next.top - stack);
        // The stored box is the union of the old box with its shifted edge and the new line with
        // its stack.
        next = {std::min(grown.left, next.left), std::min(grown.top, next.top), std::max(grown.right, next.right),
                std::max(grown.bottom, next.bottom)};
        setBox(next);
        // Every stem of the group meets the new line.
        if (g.stem > 0) {
            store::ScoreContext* ctx = m_model.GetContext();
            if (ctx && g.column > 0) store::SetCursorToNote(*ctx, kEditRow, g.column, g.stem, -1);
            m_model.MoveBeamStemEnds(g.stem, line);
        }
        // The stems moved with the beam: the staff around it is repainted.
        platform::Rect staff;
        m_model.GetStaffRect(kEditRow, &staff);
        *area = {staff.left, std::min(staff.top, toPage(next).top) - s, staff.right, std::max(staff.bottom, toPage(next).bottom) + s};
    } else {
        const bool below = store::TupletRec(r).isBelow();
        // A bracket below gets a staff height of room under it and a line space above; any other
        // gets the reverse. Ends from 100 to 110 with height 32 and spacing 8 give 92 to 142 below
        // the staff.
        next.top = std::int16_t(next.top - (below ? s : h));
        next.bottom = std::int16_t(next.bottom + (below ? h : s));
        setBox(next);
        *area = toPage(oldBox).united(toPage(next));
    }
    return true;
}

// On true an undo step is open and End has to follow to close it. On false nothing is picked and
// no step was opened.
bool SymbolDrag::Begin(platform::Point p) {
    if (!m_model.GetRowStaffBlock(kEditRow).data()) return false;
    m_metrics = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    m_model.GetStaffOrigin(m_origin, kEditRow);
    m_last = p;
    const platform::Point at{p.x - m_origin.x, p.y - m_origin.y};
    // Curves are tried first, so a slur crossing another symbol is the one that gets picked.
    if (!pickCurve(at) && !pickRecord(at)) {
        m_record = -1;
        m_state = kArmed;
        return false;
    }
    // A bar line moves in every staff of the system, a cross-staff arpeggio in two.
    const bool system = m_tag == tagWord("arpg") && model::CArpeggioCursor(&m_model, kEditRow, m_record).IsCrossStaff();
    // Opened before the first change is made, at a level wide enough for every staff the drag will
    // touch.
    m_model.BeginUndoStep(m_tag == tagWord("barl") ? BarlineUndoLevel(m_model) : system ? store::kStepSystem : store::kStepStaff);
    // The box at the start is kept for the whole drag: CheckDragPosition measures against it, and
    // End repaints the place it covered.
    m_saved = box();
    m_before = staffBytes();
    m_model.m_DragState.draggedRecord = m_record;
    return true;
}

// Starts a drag on a column the caller already knows, without a hit test. It sets the metrics,
// origin and saved box that moveColumn and CheckDragPosition rely on, but opens no undo step and
// takes no copy of the staff.
bool SymbolDrag::AdoptColumn(int column, platform::Point p) {
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    // The offset is checked against the stream before the tag is read, so a bad offset is turned
    // down without touching memory outside it.
    if (!b.data() || column < 0 || column > b.sendOffset() || !isColumn(store::loadTag(b.record(column)))) return false;
    m_metrics = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    m_model.GetStaffOrigin(m_origin, kEditRow);
    m_last = p;
    m_record = column;
    m_tag = store::loadTag(b.record(column));
    m_state = kMoving;
    m_saved = box();
    return true;
}

// The caller answers for the position: dx is applied without looking at neighbours or the staff's
// edges, and the touched area is dropped.
void SymbolDrag::ShiftColumn(int dx) {
    platform::Rect area;
    moveColumn(dx, &area, false);
}

// Judges the box now stored in the record, so callers write the trial position first. On false,
// correction holds the sideways shift that brings the box back to an allowed place; it may be null
// when only the verdict is wanted. Order among neighbours is tested before the staff's edges, and
// a neighbour's correction is returned at once.
bool SymbolDrag::CheckDragPosition(int* correction) const {
    if (correction) *correction = 0;
    std::uint8_t* const r = record();
    if (!r) return false;
    const store::ShortRect now = box();
    const int x0 = now.left, x1 = now.right, s0 = m_saved.left, s1 = m_saved.right;
    const int width = m_metrics.width;
    const TagWord t = m_tag;
    const auto fix = [&](int value) {
        if (correction) *correction = value;
        return false;
    };
    // A clef change may pass its neighbours and is held by the staff's edges alone; reseat() gives
    // it its new place afterwards.
    const bool clefFree = t == tagWord("clef") && store::ClefRec(r).isClefChange();
    if ((isColumn(t) || t == tagWord("clef") || t == tagWord("kysg") || t == tagWord("tmsg")) && !clefFree) {
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        int pushed = 0;
        // True until the walk reaches the dragged record. Ordered records seen before it limit the
        // left side, the first one after it limits the right side.
        bool before = true;
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            if (off == m_record) {
                // Applied only now, when all the left neighbours have been seen and the one
                // reaching furthest right has set the shift.
                if (pushed) return fix(pushed);
                before = false;
                continue;
            }
            std::uint8_t* const n = b.record(off);
            if (!isOrdered(store::loadTag(n))) continue;
            const store::ShortRect nb = boxAt(n);
            if (before) {
                const int limit = nb.right;
                if (limit < x0) continue;
                if (!correction) return false;
                // The neighbour already overlapped the record when the drag began, so there is no
                // clear place beside it: the record goes back to its starting x.
                if (limit >= s0) return fix(s0 - x0);
                // The left edge lands one unit past the neighbour: x0 = 50 against a right edge of
                // 53 gives 4, and the record starts at 54.
                pushed = std::max(pushed, limit - x0 + 1);
            } else {
                const int limit = nb.left;
                if (x1 < limit) break;
                // The mirror case: with x1 = 80, a neighbour at 76 and a start at s1 = 70 the
                // shift is -5, so the right edge ends at 75. If the two overlapped from the start,
                // the record returns to its starting place.
                return fix(s1 < limit ? limit - 1 - x1 : s1 - x1);
            }
        }
    }
    // For these only the left edge has to lie within the staff; the box may reach past the right
    // side. With a width of 500, x0 = 510 is corrected by -11 to 499.
    if (isColumn(t) || t == tagWord("clef") || t == tagWord("kysg") || t == tagWord("tmsg") || t == tagWord("text")) {
        if (x0 >= 0 && x0 < width) return true;
        return fix(x0 < 0 ? -x0 : width - 1 - x0);
    }
    int left = x0, right = x1;
    // A bar line is judged by its anchor and not by the edges of its box, so the two limits fall
    // together.
    if (t == tagWord("barl")) left = right = x0 + store::BarLineRec(r).anchorDx();
    if (left >= 0 && right < width) return true;
    return fix(left < 0 ? -left : width - 1 - right);
}

// Writes the moved box before testing it, since the test reads the record, then shifts it back by
// the correction if a limit was passed.
bool SymbolDrag::freeMove(int dx, int dy, platform::Rect* area) {
    if (dx == 0 && dy == 0) return false;
    const store::ShortRect old = box();
    store::ShortRect moved = old;
    store::OffsetShortRect(moved, dx, dy);
    setBox(moved);
    int correction = 0;
    if (!CheckDragPosition(&correction)) {
        if (correction == 0) return false;
        if (m_tag == tagWord("text")) {
            // A text may hang past the staff's edge; its anchor stays on the edge.
            store::RecordView(record()).setAnchorDx(std::int16_t(correction));
            *area = toPage(old).united(toPage(moved));
            return true;
        }
        store::OffsetShortRect(moved, correction, 0);
        setBox(moved);
        // m_last records travel that was really applied. If the pointer went 10 and only 6 were
        // allowed, m_last ends 4 short of it, and the symbol starts back only after the pointer
        // has retraced those 4.
        m_last.x += correction;
    }
    *area = toPage(old).united(toPage(moved));
    return true;
}

bool SymbolDrag::moveColumn(int dx, platform::Rect* area, bool check) {
    m_corrected = false;
    if (dx == 0) return false;
    if (check) {
        // The trial box exists only for the test and is put back; the loop below then moves the
        // column and its followers together by the corrected dx.
        const store::ShortRect old = box();
        store::ShortRect trial = old;
        store::OffsetShortRect(trial, dx, 0);
        setBox(trial);
        int correction = 0;
        if (!CheckDragPosition(&correction)) dx += correction, m_corrected = true;
        setBox(old);
        // The limit used up the whole step. Leaving before m_last is corrected is fine because
        // Track restores its old value when nothing changed.
        if (dx == 0) return false;
        m_last.x += correction;
    }
    // The column with its stems and arpeggio; a beam starting here keeps its right end.
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    platform::Rect sum{};
    for (int off = m_record; off >= 0; off = nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const TagWord t = store::loadTag(r);
        // The run ends at the next column or at the first tag outside this list, so records of
        // later columns are not moved.
        if (off != m_record && (isColumn(t) || !(t == tagWord("stem") || t == tagWord("arpg") || t == tagWord("beam") ||
                                                 t == tagWord("bea~") || t == tagWord("not~") || t == tagWord("tieb") ||
                                                 t == tagWord("tie-"))))
            break;
        // These keep their boxes but do not end the run, so a stem that follows one of them still
        // moves.
        if (t == tagWord("not~") || t == tagWord("bea~") || t == tagWord("tieb") || t == tagWord("tie-")) continue;
        store::ShortRect rect = boxAt(r);
        sum = sum.united(toPage(rect));
        if (t == tagWord("beam")) rect.left = std::int16_t(rect.left + dx);
        else store::OffsetShortRect(rect, dx, 0);
        store::RecordView(r).setBox(rect);
        sum = sum.united(toPage(rect));
    }
    *area = sum;
    return true;
}

// A curve taken by its body moves up and down only, which keeps its ends over the same notes; a
// handle moves freely both ways.
bool SymbolDrag::dragCurve(int dx, int dy, platform::Rect* area) {
    const store::CurveRec r(record());
    const store::ShortRect old = box();
    if (m_state == kMoving) {
        if (dy == 0) return false;
        for (int i = 0; i < 4; ++i) {
            platform::Point c = curvePoint(r, i);
            setCurvePoint(r, i, {c.x, c.y + dy});
        }
        store::ShortRect moved = old;
        store::OffsetShortRect(moved, 0, dy);
        setBox(moved);
    } else {
        if (dx == 0 && dy == 0) return false;
        const auto shift = [&](int i) {
            const platform::Point c = curvePoint(r, i);
            setCurvePoint(r, i, {c.x + dx, c.y + dy});
        };
        shift(m_handle);
        // An end takes its neighbouring control point along, so the curve leaves the end in the
        // same direction as before. The inner handles move alone and bend the curve.
        if (m_handle == 0) shift(1);
        if (m_handle == 3) shift(2);
        // Point 0 has to stay the left end. When the ends cross, the four points are reversed,
        // which leaves the shape as it is, and the handle index is mirrored so the pointer keeps
        // the same end: handle 0 pulled past the right end becomes 3.
        if (curvePoint(r, 3).x < curvePoint(r, 0).x) {
            const platform::Point c[4] = {curvePoint(r, 0), curvePoint(r, 1), curvePoint(r, 2), curvePoint(r, 3)};
            for (int i = 0; i < 4; ++i) setCurvePoint(r, i, c[3 - i]);
            m_handle = 3 - m_handle;
        }
        // Starts inside out so that the first point sets all four edges. The box spans the control
        // points too, and a cubic curve never leaves the area they enclose, so it also covers
        // everything pickCurve samples.
        store::ShortRect bounds{32767, 32767, -32768, -32768};
        for (int i = 0; i < 4; ++i) {
            const platform::Point c = curvePoint(r, i);
            bounds.left = std::int16_t(std::min<int>(bounds.left, c.x));
            bounds.top = std::int16_t(std::min<int>(bounds.top, c.y));
            bounds.right = std::int16_t(std::max<int>(bounds.right, c.x));
            bounds.bottom = std::int16_t(std::max<int>(bounds.bottom, c.y));
        }
        setBox(bounds);
    }
    *area = toPage(old).united(toPage(box()));
    const int spacing = m_metrics.lineSpacing;
    *area = {area->left - spacing, area->top - spacing, area->right + spacing, area->bottom + spacing};
    return true;
}

bool SymbolDrag::dragHairpin(int dx, int dy) {
    const store::HairpinRec r(record());
    store::ShortRect b = box();
    const bool opensRight = r.isCrescendo();
    // References into the local box: changing either edge changes b, which is stored at the end.
    std::int16_t& closedEdge = opensRight ? b.left : b.right;
    std::int16_t& openEdge = opensRight ? b.right : b.left;
    // The closed tip moves sideways only; its height is always the middle of the box.
    if (m_handle == 1) {
        if (dx == 0) return false;
        closedEdge = std::int16_t(closedEdge + dx);
    } else {
        if (dx == 0 && dy == 0) return false;
        openEdge = std::int16_t(openEdge + dx);
        if (m_handle == 0) b.top = std::int16_t(b.top + dy);
        else b.bottom = std::int16_t(b.bottom + dy);
        // The dragged corner crossed the other one and normalised() will swap them, so the handle
        // changes from 0 to 2 or back to stay under the pointer.
        if (b.bottom < b.top) m_handle = 2 - m_handle;
    }
    // The ends passed each other. Turning the direction keeps the tip on its own end after the
    // edges are swapped: a tip dragged from left 10 to 50 past an open side at 40 gives a box
    // 40..50 closed at the right.
    if (b.left > b.right) r.setDirection(opensRight ? 2 : 1);
    setBox(normalised(b));
    return true;
}

bool SymbolDrag::dragTrill(int dx) {
    if (dx == 0) return false;
    store::ShortRect b = box();
    (m_handle == 0 ? b.left : b.right) += std::int16_t(dx);
    // The dragged end passed the other one; the handle index follows it through the swap in
    // normalised().
    if (b.left > b.right) m_handle = 1 - m_handle;
    setBox(normalised(b));
    return true;
}

// The bar line at the same system x in every other staff of the system goes along.
void SymbolDrag::moveSystemBarLines(int dx, platform::Rect* area) {
    if (dx == 0) return;
    const int systemX = store::BarLineRec(record()).x();
    // The loop selects other staves on the edit row, which record() and box() read through, so the
    // home position is kept and selected again at the end.
    const std::uint32_t home = m_model.GetPackedCursorPosition(kEditRow);
    const int here = m_model.GetRowStaffIndex(kEditRow);
    for (int staff = 0; staff < m_model.GetRowStaffCount(kEditRow); ++staff) {
        if (staff == here || m_model.SelectRowStaff(kEditRow, staff) != store::kLevelStaff) continue;
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        platform::Point origin;
        // Each staff has its own origin; m_origin belongs to the staff the drag started in.
        m_model.GetStaffOrigin(origin, kEditRow);
        for (int off = 0; off >= 0; off = nextRecord(b, off)) {
            const store::BarLineRec r(b.record(off));
            if (r.tag() != tagWord("barl") || r.x() != systemX) continue;
            store::ShortRect bar = r.box();
            const platform::Rect before{origin.x + bar.left, origin.y + bar.top, origin.x + bar.right + 1, origin.y + bar.bottom};
            store::OffsetShortRect(bar, dx, 0);
            r.setBox(bar);
            *area = area->united(before).united({before.left + dx, before.top, before.right + dx, before.bottom});
        }
    }
    m_model.SelectPackedPosition(home, kEditRow);
}

// Sideways only, kept between its column's left neighbour and the column (and those of a
// cross-staff partner's column); the partner in the neighbouring staff moves along.
bool SymbolDrag::dragArpeggio(int dx, platform::Rect* area) {
    if (dx == 0) return false;
    model::CArpeggioCursor arpeggio(&m_model, kEditRow, m_record);
    const store::ShortRect old = box();
    const platform::Rect before{old.left, old.top, old.right, old.bottom};
    store::ShortRect trial = old;
    store::OffsetShortRect(trial, dx, 0);
    // As in moveColumn, the trial box serves the test alone; MoveBy makes the real move from the
    // old box.
    setBox(trial);
    int correction = 0;
    if (!arpeggio.CheckDragPosition(before, correction)) dx += correction;
    setBox(old);
    if (dx == 0) return false;
    m_last.x += correction;
    platform::Rect dirty{};
    arpeggio.MoveBy(dx, 0, dirty);
    if (arpeggio.IsCrossStaff()) {
        model::ScorePositionMark keep(&m_model, store::kWalkRow, true);
        model::CArpeggioCursor partner;
        if (arpeggio.FindPartner(partner, 0)) partner.MoveBy(dx, 0, dirty);
    }
    *area = dirty;
    return true;
}

// After a beam's or tuplet bracket's end was dragged: a stem the new line left without length
// turns round, and the group's columns are laid out again keeping the dragged line. Tuplets over
// a reshaped beam lose their stored bracket heights and are placed anew.
void SymbolDrag::settleGroup() {
    const bool beam = m_tag == tagWord("beam");
    const auto linkId = [&](std::uint8_t* r) {
        return beam ? store::BeamRec(r).linkId() : store::TupletRec(r).linkId();
    };
    // Read before any layout, because the offset in m_record may no longer be good afterwards
    // while the link id still finds the record.
    const std::uint16_t id = linkId(record());
    // Builds the group from the column and stem that the record at this offset belongs to.
    const auto groupFrom = [&](int offset) {
        int column = -1, stem = -1;
        model::layout::FindRecordColumnAndStem(m_model.GetRowStaffBlock(kEditRow), offset, &column, &stem);
        return model::CBeamGroup(&m_model, kEditRow, stem, m_tag);
    };
    {
        model::CBeamGroup group = groupFrom(m_record);
        if (group.GetSize() == 0) return;
        // A bracket's ends move no stem: its columns are laid out again only when one turned.
        if (group.FlipEmptyStems() > 0 || beam) group.RelayoutColumns(4);
    }
    if (!beam) return;
    // The column layout may have moved the records: the group is found again by its id.
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    int start = -1;
    // The loop stops at the first record with the same tag and link id.
    for (int off = 0; off >= 0 && start < 0; off = nextRecord(b, off))
        if (store::loadTag(b.record(off)) == m_tag && linkId(b.record(off)) == id) start = off;
    if (start < 0) return;
    const model::CBeamGroup group = groupFrom(start);
    constexpr int kNearBytes = 92;  // a tuplet this close to a group element belongs to its stems
    std::vector<int> tuplets;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        if (store::loadTag(b.record(off)) != tagWord("tupl")) continue;
        for (int i = 0; i < group.GetSize(); ++i)
            if (std::abs(off - group.GetElementOffset(i)) <= kNearBytes) {
                // Listed once, however many elements of the group it is near.
                tuplets.push_back(off);
                break;
            }
    }
    for (int off : tuplets) {
        const store::TupletRec r(m_model.GetRowStaffBlock(kEditRow).record(off));
        // Zero in both heights means none are stored, so the layout works the bracket out anew
        // instead of keeping the old line.
        r.setLeftHeight(0);
        r.setRightHeight(0);
        m_model.LayoutTupletBracket(off);
    }
    if (!tuplets.empty()) m_model.RelayoutTupletBrackets(kEditRow);
}

// Picks the routine by tag and state; a hairpin or trill held by its body falls through to
// freeMove. Returns false with an empty area when nothing changed.
bool SymbolDrag::Track(platform::Point p, platform::Rect* area) {
    *area = {};
    if (m_record < 0 || !record()) return false;
    const int dx = p.x - m_last.x, dy = p.y - m_last.y;
    const store::ShortRect old = box();
    bool changed = false;
    const platform::Point last = m_last;
    // Set before the routines run, because they add their corrections to it.
    m_last = p;
    if (isColumn(m_tag)) {
        changed = moveColumn(dx, area);
    } else if (isCurve(m_tag)) {
        changed = dragCurve(dx, dy, area);
    } else if (m_state == kHandle && m_tag == tagWord("dyna")) {
        changed = dragHairpin(dx, dy);
    } else if (m_state == kHandle && m_tag == tagWord("tril")) {
        changed = dragTrill(dx);
    } else if (m_state == kHandle && hasEndHandles(m_tag)) {
        changed = dragEnd(dy, area);
    } else if (m_tag == tagWord("arpg")) {
        changed = dragArpeggio(dx, area);
    } else if (m_tag == tagWord("tupl")) {
        // Up and down only; stored bracket heights go along (a height reaching 0 stays stored).
        changed = freeMove(0, dy, area);
        const store::TupletRec r(record());
        if (changed && (r.leftHeight() != 0 || r.rightHeight() != 0)) {
            // The heights follow the distance the box really moved, read from the box itself.
            r.setLeftHeight(model::StoredEndHeight(r.leftHeight() + (box().top - old.top)));
            r.setRightHeight(model::StoredEndHeight(r.rightHeight() + (box().top - old.top)));
        }
    } else {
        changed = freeMove(dx, movesSideways(m_tag) ? 0 : dy, area);
        // The shift is read from the box and not taken from dx, since freeMove may have shortened
        // it at a neighbour or an edge.
        if (changed && m_tag == tagWord("barl")) moveSystemBarLines(box().left - old.left, area);
    }
    if (!changed) {
        // The travel of a refused step is not lost: the next one is measured from the same point
        // again.
        m_last = last;
        return false;
    }
    m_moved = true;
    const int spacing = m_metrics.lineSpacing;
    // The hairpin and trill routines report no area, so the old and new boxes are always added
    // here, with a line space of margin.
    platform::Rect sum = area->united(toPage(old)).united(toPage(box()));
    *area = {sum.left - spacing, sum.top - spacing, sum.right + spacing, sum.bottom + spacing};
    return true;
}

// A moved symbol goes to its place in x order among the records it passed. Signatures and bar
// lines cannot pass their ordered neighbours, ties travel with their columns, and a clef only
// leaves its place when it may be dragged over its neighbours.
void SymbolDrag::reseat() {
    if (isColumn(m_tag)) {
        model::ReseatMovedColumn(m_model, kEditRow, m_record);
        return;
    }
    if (m_tag == tagWord("slur") || m_tag == tagWord("slu-")) {
        const std::uint16_t id = store::CurveRec(record()).linkId();
        // Both records of the slur are moved, and the block is fetched again for the second
        // because the first move may have shifted the stream.
        for (TagWord t : {tagWord("slu-"), tagWord("slur")}) {
            const store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
            for (int off = 0; off >= 0; off = nextRecord(b, off)) {
                const store::CurveRec slur(b.record(off));
                if (slur.tag() != t || slur.linkId() != id) continue;
                model::ReseatRecordByX(m_model, kEditRow, off, -1, true);
                // The walk cannot go on from here: reseating changes the order of the records it
                // steps through.
                break;
            }
        }
        return;
    }
    const bool freeClef = m_tag == tagWord("clef") && store::ClefRec(record()).isClefChange();
    if (isOrdered(m_tag) && !freeClef) return;
    if (m_tag == tagWord("tieb") || m_tag == tagWord("tie-") || hasEndHandles(m_tag)) return;
    model::ReseatRecordByX(m_model, kEditRow, m_record, -1, true);
}

bool SymbolDrag::End(platform::Rect* area) {
    *area = {};
    // Without a picked record there is no open step to close.
    if (m_record < 0) return false;
    // Released where it started: no step.
    const bool moved = m_moved && staffBytes() != m_before;
    // The column is laid out before its box is read, so the area covers the place it finally
    // takes.
    if (moved && isColumn(m_tag)) m_model.RelayoutNoteColumn(m_record, 4, kEditRow, 0);
    if (record()) *area = toPage(box()).united(toPage(m_saved));
    const int spacing = m_metrics.lineSpacing;
    *area = {area->left - spacing, area->top - spacing, area->right + spacing, area->bottom + spacing};
    if (moved && record()) {
        // Each kind settles in its own way: an arpeggio is laid out again, a dragged beam or
        // bracket end settles its group, and the rest is reseated in the stream.
        if (m_tag == tagWord("arpg")) model::CArpeggioCursor(&m_model, kEditRow, m_record).Relayout(-1);
        else if (m_state == kHandle && hasEndHandles(m_tag)) {
            settleGroup();
            // Turned stems and re-placed tuplets reach past the dragged line.
            platform::Rect staff;
            m_model.GetStaffRect(kEditRow, &staff);
            const int h = m_metrics.height;
            *area = area->united({staff.left, staff.top - 2 * h, staff.right, staff.bottom + 2 * h});
        } else {
            reseat();
        }
        if (record()) *area = area->united(toPage(box()));
    }
    m_model.m_DragState.draggedRecord = -1;
    // Reached for an unmoved record as well, so the step opened by Begin is closed either way.
    m_model.EndUndoStep(moved ? 1 : 0);
    m_record = -1;
    m_state = kArmed;
    return moved;
}

}  // namespace view
