// Staff relayout: the piecewise linear re-spacing of a staff's records, its drivers, and the
// rescaling of a staff's records to a new height.
#include "model/layout/staff_relayout.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

#include "model/layout/entry_points.h"
#include "model/layout/layout_common.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace model {

using namespace layout;
using store::RecordView;
using store::tagWord;

namespace {

using store::kEditRow;
constexpr double kMinRatio = 0.001;  // a map below this ratio is not applied

// A null argument means the current score's context. That lookup can also come back null, so
// callers still test the result.
store::ScoreContext* contextOr(store::ScoreContext* c) {
    return c ? c : store::CurrentScoreContext(store::GetCurrentScoreHeader());
}

// Rounds toward zero on both sides of the origin: 2.7 gives 2 and -2.7 gives -2. The maps below
// rely on this one rounding rule.
int trunc(double v) { return int(std::trunc(v)); }

bool isAny(store::TagWord t, std::initializer_list<store::TagWord> set) {
    return std::find(set.begin(), set.end(), t) != set.end();
}

// Records that move rigidly: one shift is worked out from the anchor and applied to both box
// edges, so the width is kept. RespaceStaffRecords treats bar lines and clef changes the same way.
const store::TagWord kSinglePosition[] = {tagWord("arpg"), tagWord("grcn"), tagWord("kysg"), tagWord("stem"),
                                          tagWord("tmsg"), tagWord("vrte"), tagWord("dyns"), tagWord("temp"),
                                          tagWord("repe"), tagWord("text"), tagWord("guch"), tagWord("pedl"),
                                          tagWord("fing"), tagWord("temk")};
// Records whose left and right edges are mapped separately, so they stretch or shrink with the
// music under them.
const store::TagWord kTwoEdge[] = {tagWord("beam"), tagWord("tupl"), tagWord("tril"), tagWord("tri-"),
                                   tagWord("dyna"), tagWord("dyn-"), tagWord("all8"), tagWord("rept"),
                                   tagWord("rep-"), tagWord("pedd"), tagWord("sfzd"), tagWord("ritt"),
                                   tagWord("acct"), tagWord("cres")};
// The members of kTwoEdge that are closed by a separate end record. Their left edge is remembered
// under the link id so that the end can be placed later.
const store::TagWord kLineBegin[] = {tagWord("all8"), tagWord("pedd"), tagWord("sfzd"),
                                     tagWord("ritt"), tagWord("acct"), tagWord("cres")};
// End records that hold no position of their own, only an x offset from the left edge of the start
// with the same link id.
const store::TagWord kLineEnd[] = {tagWord("all^"), tagWord("ped^"), tagWord("sfz^"),
                                   tagWord("rit^"), tagWord("acc^"), tagWord("cre^")};
const store::TagWord kKysg = tagWord("kysg");
const store::TagWord kTmsg = tagWord("tmsg");
const store::TagWord kClef = tagWord("clef");

template <std::size_t N>
bool in(const store::TagWord (&set)[N], store::TagWord t) {
    return std::find(std::begin(set), std::end(set), t) != std::end(set);
}

// The left edge of a line start before and after the map. Both are needed: the old one turns the
// end's relative offset into a position, the new one turns the mapped position back into an
// offset.
struct LineEntry {
    std::uint16_t id;
    int oldX0, newX0;
};
// A tie start waiting for its continuation. The anchor is worked out when the start is met,
// because the note and stem slots it comes from are overwritten by later notes.
struct TieEntry {
    std::uint16_t id;
    int offset;
    platform::Point anchor;
};

// The first four bytes of the staff header rectangle: left, top, right, bottom in page units.
store::ShortRect staffRect(store::StaffBlockRef b) { return b.rect().get(); }

void moveBox(std::uint8_t* r, int dx) {
    store::ShortRect b = RecordView(r).box();
    b.left = std::int16_t(b.left + dx);
    b.right = std::int16_t(b.right + dx);
    RecordView(r).setBox(b);
    // A bar line also keeps its x (its box left as the measure numbering sets it).
    if (store::loadTag(r) == kBarl) {
        const store::BarLineRec bar(r);
        bar.setX(std::int16_t(bar.x() + dx));
    }
}

}  // namespace

// Gives the page position where a tie meets a note, taken from the note and stem offsets held in
// the row's slot. The caller must therefore keep those two slots up to date while walking. Returns
// false and leaves `out` alone if either offset does not lead to a record of the expected tag.
bool NoteAnchorPoint(store::ScoreContext& ctx, int row, platform::Point& out) {
    store::streams::RowStaff rs = store::streams::rowStaff(ctx, row);
    if (!rs) return false;
    store::StaffBlockRef b = rs.block;
    const int stem = rs.slot->stem, note = rs.slot->note;
    if (!store::streams::tagAt(b, stem, kStem) || !store::streams::tagAt(b, note, kNote)) return false;
    const store::ShortRect staff = staffRect(b);
    const int H = staff.bottom - staff.top;
    const store::StemRec s(b.record(stem));
    const store::NoteRec n(b.record(note));
    int x = s.anchorX() + staff.left;
    // An up stem moves the point right by a quarter of the staff height, rounded: a height of 30
    // gives 32 >> 2 = 8.
    if (s.isUp()) x += (H + 2) >> 2;
    x += n.isHeadRight() ? 1 : -1;
    // Step 128 lies on the staff's bottom edge and each step is an eighth of the height. With H =
    // 32, step 132 lands 16 above the bottom; y grows downward.
    out = {x, staff.bottom - ((H * (n.step() - 128)) >> 3)};
    return true;
}

// Applies the two-part map to a curve's box and its four control points. Left of P, x is scaled
// from 0 by `low`; from P on, the distance to E0 is scaled by `high` and measured back from E1.
// With E0 = 100, E1 = 120 and high = 0.5, x = 80 becomes 120 - 10 = 110.
void MapCurveRecord(std::uint8_t* r, int S0, int E0, int P, int E1, double low, double high) {
    auto left = [&](int x) { return trunc(x * low); };
    auto right = [&](int x) { return E1 - trunc((E0 - x) * high); };
    const store::CurveRec curve(r);
    store::ShortRect b = curve.box();
    int x0 = b.left, x1 = b.right;
    int cx[4];
    for (int i = 0; i < 4; ++i) cx[i] = curve.pointX(i);
    // Both ends lie left of P, so one scale serves the whole curve and keeps its shape. A box edge
    // outside S0..E0 stays where it is, which holds the far end of a curve that enters or leaves
    // the span.
    if (x0 < P && x1 < P && low > kMinRatio) {
        if (x0 >= S0) x0 = left(x0);
        if (x1 <= E0) x1 = left(x1);
        for (int& c : cx) c = left(c);
    } else if (x0 >= P && x1 >= P && high > kMinRatio) {
        if (x0 >= S0) x0 = right(x0);
        if (x1 <= E0) x1 = right(x1);
        for (int& c : cx) c = right(c);
    } else {
        if (x0 >= S0 && low > kMinRatio) x0 = left(x0);
        if (x1 <= E0 && high > kMinRatio) x1 = right(x1);
        // The curve straddles P, so each control point follows the map of the side it lies on.
        for (int& c : cx) {
            if (c < P && low > kMinRatio) c = left(c);
            else if (c >= P && high > kMinRatio) c = right(c);
        }
    }
    b.left = std::int16_t(x0);
    b.right = std::int16_t(x1);
    curve.setBox(b);
    for (int i = 0; i < 4; ++i) curve.setPointX(i, std::int16_t(cx[i]));
}

// Maps the records of the edit row's current staff from S0..E0 to S1..E1 in one walk through the
// stream. With h = -1 a single ratio is used; otherwise a gap of f + 2g is opened at h and the
// music on both sides is squeezed to pay for it. Records named in `prot` are passed over, and at
// the end moved left if moveProtected is set. Returns 0 without touching a record when there is no
// staff or the spans give no usable ratio. Record offsets do not change, but the slot's note and
// stem do.
int RespaceStaffRecords(store::ScoreContext* context, const int prot[4], int S0, int E0, int S1, int E1, int P, int h,
                        int f, int g, bool moveProtected) {
    store::ScoreContext* ctx = contextOr(context);
    if (!ctx) return 0;
    store::streams::RowStaff rs = store::streams::rowStaff(*ctx, kEditRow);
    if (!rs) return 0;
    const int oldSpan = E0 - S0, newSpan = E1 - S1, L = f + 2 * g;
    double low, high;
    int X;
    if (h == -1) {
        if (E0 == 0) return 0;
        // With low at 0 the single records left of P get no shift, so only the part from P on is
        // re-spaced. Callers using this mode pass P = -1.
        low = 0.0;
        X = 0;
        high = oldSpan ? double(newSpan) / oldSpan : 0.0;
    } else {
        if (oldSpan == 0 || h == 0) return 0;
        if (h < oldSpan) {
            // X is the share of the gap taken from the left part, in proportion to where h lies.
            // With oldSpan = 1000, h = 400 and L = 40, X = trunc(420 * 40 / 1000) = 16, low =
            // 384/400 and high = 576/600. Position 400 then maps to 384 from the left and 424 from
            // the right, which leaves the 40 open.
            X = trunc(double(((L + 1) >> 1) + h) * L / oldSpan);
            low = double(h - X) / h;
            high = double(oldSpan - (L - X) - h) / (oldSpan - h);
        } else {
            // The gap lies at or past the end of the span, so the left part gives up all of L and
            // there is no right part to scale.
            X = f > 0 ? f : 0;
            low = double(h - L) / h;
            high = 0.0;
        }
    }
    const store::ShortRect staff = staffRect(rs.block);
    const int W = std::int16_t(staff.right - staff.left);
    // The staff width stands for "no protected record met"; the closing move tests for it.
    int minShift = W;
    auto leftMap = [&](int x) { return trunc(x * low); };
    auto rightMap = [&](int x) { return E1 - trunc((E0 - x) * high); };
    // Entries of -1 are empty, and `prot` itself may be null.
    auto isProtected = [&](int off) {
        for (int i = 0; i < 4; ++i)
            if (prot && prot[i] != -1 && prot[i] == off) return true;
        return false;
    };

    // Both tables have a fixed size. A line start that finds no room leaves its end with the
    // stored offset, and a tie start that finds none has its continuation mapped like any other
    // curve.
    std::array<LineEntry, kRespaceLineTableSize> lines;
    int lineCount = 0;
    std::array<TieEntry, kRespaceTieTableSize> ties;
    int tieCount = 0;
    // While `sticky` is set, a key or time signature takes the shift of the bar line, clef or
    // signature before it instead of its own, so the group keeps its inner spacing. Notes,
    // columns, lines and curves end the run.
    bool sticky = false;
    int stickyShift = 0;

    for (int off = 0; off >= 0; off = store::streams::nextRecord(rs.block, off)) {
        // Block and slot are fetched again for each record, and the loop steps on through this
        // fresh reference, so nothing is held across the curve shaping below.
        store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
        rs = store::streams::rowStaff(*ctx, kEditRow);
        std::uint8_t* r = b.record(off);
        const store::TagWord t = store::loadTag(r);
        // These records get no mapping here. The note's offset goes into the slot because
        // NoteAnchorPoint reads it when a tie follows.
        if (t == kBeamCont || t == kNote || t == kTuplCont) {
            sticky = false;
            if (t == kNote) rs.slot->note = std::int16_t(off);
            continue;
        }
        if (t == kSbeg || isAny(t, {tagWord("stdr"), tagWord("bowg"), tagWord("brth")})) continue;
        const bool hasBox = store::recordShape(t) == store::RecordShape::Full;
        // Records without a full box get an empty one, so the test against S0 has to check hasBox
        // first; otherwise line ends would be dropped whenever S0 is above 0.
        const store::ShortRect box = hasBox ? RecordView(r).box() : store::ShortRect{};
        // The end record moves only when the span grows, and the walk stops there.
        if (t == kSend) {
            if (newSpan - oldSpan > 0) moveBox(r, newSpan - oldSpan);
            break;
        }
        if (hasBox && box.right < S0) continue;
        if (isProtected(off)) {
            // The protected group can move left by at most X, and by no more than its leftmost box
            // edge, so no member ends up left of 0.
            minShift = std::min({minShift, X, int(box.left)});
            continue;
        }
        const bool clefMoves = t == kClef && store::ClefRec(r).isClefChange();
        // A clef that is not a clef change stays put and starts a run with shift 0, which holds
        // the signatures after it in place too.
        if (t == kClef && !clefMoves) {
            sticky = true;
            stickyShift = 0;
            continue;
        }
        const bool single = in(kSinglePosition, t) || clefMoves || t == kBarl;
        if (single) {
            if (t == kStem) rs.slot->stem = std::int16_t(off);
            if (t == kBarl) {
                if (box.left < 0) continue;
                // A bar line at or beyond the end of the span is carried along by the change of
                // that end, and the signatures after it follow. This applies only when P is -1;
                // for a split map it stays.
                if (box.right >= E0) {
                    if (P == -1) {
                        moveBox(r, E1 - E0);
                        sticky = true;
                        stickyShift = E1 - E0;
                    }
                    continue;
                }
            }
            const bool signature = t == kKysg || t == kTmsg;
            // Single records reaching E0 or beyond stay where they are, except a signature that
            // belongs to a run already being moved.
            if (!(box.right < E0 || (signature && sticky))) continue;
            // The anchor, not the box edge, is the point that gets mapped, so a wide box still
            // lines up by its reference point.
            const int anchor = box.left + RecordView(r).anchorDx();
            // When the first protected record is known, stream order decides the side: records
            // stored before it go left even if their x is past P. Otherwise the anchor is compared
            // with P.
            const bool leftSide = prot && prot[0] != -1 ? off < prot[0] : anchor < P;
            int shift;
            if (leftSide) shift = low >= kMinRatio ? trunc(anchor * low) - anchor : 0;
            else if (E0 == E1) shift = trunc((E0 - anchor) * (1.0 - high));
            else shift = trunc(anchor * (high - 1.0));
            if (anchor + shift > E1) shift = E1 - anchor;
            if (anchor + shift < 0) shift = -anchor;
            if (signature) {
                // The first signature of a run sets the shift and the later ones copy it.
                if (sticky) shift = stickyShift;
                else {
                    sticky = true;
                    stickyShift = shift;
                }
            } else if (t == kBarl) {
                sticky = true;
                stickyShift = shift;
            } else {
                sticky = false;
            }
            // Keeps the right edge within the staff. A box that already reaches past the edge may
            // still move left but not further right.
            shift = std::min(shift, std::max(0, W - box.right));
            moveBox(r, shift);
            continue;
        }
        if (in(kTwoEdge, t)) {
            sticky = false;
            const bool begin = in(kLineBegin, t);
            LineEntry* entry = nullptr;
            // The entry is made before the E0 test below, with the new edge equal to the old one.
            // A line that is left unmoved can then still have its end resolved.
            if (begin && lineCount < kRespaceLineTableSize) {
                entry = &lines[lineCount++];
                *entry = {store::LineStartRec(r).linkId(), box.left, box.left};
            }
            // A line reaching E0 or beyond is left whole; mapping only its left edge would change
            // its length on one side.
            if (box.right >= E0) continue;
            int x0 = box.left, x1 = box.right;
            if (x0 < P && x1 < P) {
                if (x0 >= S0) x0 = leftMap(x0);
                x1 = leftMap(x1);
            } else if (x0 >= P && x1 >= P) {
                if (x0 >= S0) x0 = rightMap(x0);
                x1 = rightMap(x1);
            } else {
                // The line spans the split, so its two edges take different maps and it widens by
                // the gap opened between them. A left edge before S0 stays.
                if (x0 >= S0) x0 = leftMap(x0);
                x1 = rightMap(x1);
            }
            store::ShortRect nb = box;
            nb.left = std::int16_t(x0);
            nb.right = std::int16_t(x1);
            RecordView(r).setBox(nb);
            if (entry) entry->newX0 = x0;
            continue;
        }
        if (in(kLineEnd, t)) {
            const store::LineEndRec lineEnd(r);
            const std::uint16_t id = lineEnd.linkId();
            const LineEntry* begin = nullptr;
            for (int i = 0; i < lineCount && !begin; ++i)
                if (lines[i].id == id) begin = &lines[i];
            if (!begin) continue;
            // The end is turned into a position, mapped, and stored again relative to the moved
            // start. With a start going from 100 to 110 and an offset of 50, old position 150
            // mapped to 165 is stored as 55.
            const int oldX = begin->oldX0 + lineEnd.xOffset();
            if (oldX >= E0) continue;
            int newX = oldX;
            if (oldX >= S0) newX = oldX < P ? leftMap(oldX) : rightMap(oldX);
            lineEnd.setXOffset(std::uint16_t(newX - begin->newX0));
            continue;
        }
        if (t == kTieb) {
            sticky = false;
            if (tieCount < kRespaceTieTableSize) {
                TieEntry& e = ties[tieCount++];
                e.id = store::TieRec(r).linkId();
                e.offset = off;
                e.anchor = {};
                NoteAnchorPoint(*ctx, kEditRow, e.anchor);
            }
            // The start segment is mapped right away, since a matching continuation may not turn
            // up later in this staff.
            MapCurveRecord(r, S0, E0, P, E1, low, high);
            continue;
        }
        if (t == kTieCont) {
            sticky = false;
            const std::uint16_t id = store::TieContRec(r).linkId();
            const TieEntry* begin = nullptr;
            for (int i = 0; i < tieCount && !begin; ++i)
                if (ties[i].id == id) begin = &ties[i];
            platform::Point end;
            bool shaped = false;
            // The end point comes from the note and stem most recently put in the slot, so it must
            // be taken here, before the walk goes on to another note.
            if (begin && NoteAnchorPoint(*ctx, kEditRow, end)) {
                // The flag is 1 when the fourth control point lies on the top edge of the box,
                // that is, when the arc hangs below that point.
                const int flag = store::TieContRec(r).pointY(3) == box.top ? 1 : 0;
                shaped = ShapeCurveForStore(ctx, begin->offset, off, begin->anchor.x, begin->anchor.y, end.x, end.y,
                                            flag) != -1;
            }
            // Without the score view's shaper the tie is mapped like any curve.
            if (!shaped) MapCurveRecord(store::CurrentStaffBlock(*ctx, kEditRow).record(off), S0, E0, P, E1, low, high);
            continue;
        }
        if (t == kSlur || t == kSlurCont) {
            sticky = false;
            MapCurveRecord(r, S0, E0, P, E1, low, high);
            continue;
        }
    }
    // Closes the left part of the gap: the left map has pulled the music before the group back by
    // about X, and the group follows it. In the example with X = 16, a bar line at 400 goes to
    // 384.
    if (moveProtected && minShift < W && prot) {
        store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
        for (int i = 0; i < 4; ++i)
            if (prot[i] != -1 && store::streams::isStreamOffset(b, prot[i])) moveBox(b.record(prot[i]), -minShift);
    }
    return 1;
}

// Fits records laid out for a width of W - a into the staff's present width W. With W = 1000 and a
// = 200, old 0..800 is spread over 0..1000. The slot's current offset is read first and set again
// afterwards.
int SqueezeStaff(store::ScoreContext* context, int a) {
    store::ScoreContext* ctx = contextOr(context);
    if (!ctx) return 0;
    store::streams::RowStaff rs = store::streams::rowStaff(*ctx, kEditRow);
    if (!rs) return 0;
    const store::ShortRect staff = staffRect(rs.block);
    const int W = std::int16_t(staff.right - staff.left);
    const int at = rs.slot->current;
    const int none[4] = {-1, -1, -1, -1};
    const int result = RespaceStaffRecords(ctx, none, 0, W - a, 0, W, -1, -1, 0, (W + 2) >> 2, true);
    store::SetRecordOffset(*ctx, kEditRow, at);
    return result;
}

// Scales one record for a new staff height, with y measured from the staff's top, so 0 stays 0.
// `column` is the record that owns a stem and matters only for stems. A null record or a tag not
// listed here is left unchanged.
void RescaleRecord(store::StaffBlockRef block, std::uint8_t* r, const std::uint8_t* column, double ratio) {
    if (!r) return;
    const store::TagWord t = store::loadTag(r);
    auto scaleY = [&](std::uint8_t* p) {
        store::ShortRect b = RecordView(p).box();
        b.top = std::int16_t(trunc(b.top * ratio));
        b.bottom = std::int16_t(trunc(b.bottom * ratio));
        RecordView(p).setBox(b);
    };
    // Widens the box to the right and keeps its left edge: a width of 20 at ratio 1.5 adds 10.
    auto growRight = [&](std::uint8_t* p) {
        store::ShortRect b = RecordView(p).box();
        b.right = std::int16_t(b.right + trunc((b.right - b.left) * (ratio - 1.0)));
        RecordView(p).setBox(b);
    };
    if (t == kBarl) {
        scaleY(r);
        const store::RecordView bar(r);
        store::ShortRect b = bar.box();
        const int dx = bar.anchorDx();
        const int oldX0 = b.left, oldX1 = b.right;
        // The bar line grows around its anchor, which keeps its place. With box 100..112, anchor
        // offset 4 and ratio 2, the box becomes 96..116 and the offset 8, so the anchor is still
        // at 104.
        const int x0 = oldX0 + trunc(dx * (1.0 - ratio));
        const int x1 = x0 + trunc((oldX1 - oldX0 - dx) * ratio) + dx;
        const int ndx = trunc(dx * ratio) & 0xFF;
        b.left = std::int16_t(x0);
        b.right = std::int16_t(x1);
        const int W = block ? std::int16_t(staffRect(block).right - staffRect(block).left) : INT_MAX;
        const int anchor = x0 + ndx;
        int move = 0;
        // Moves the whole box if the anchor would fall outside 0..W. Without a block there is no
        // right limit.
        if (anchor < 0) move = -anchor;
        else if (anchor > W) move = W - anchor;
        b.left = std::int16_t(b.left + move);
        b.right = std::int16_t(b.right + move);
        bar.setBox(b);
        bar.setAnchorDx(std::int16_t(ndx));
    } else if (isAny(t, {kClef, kKysg, kTmsg, tagWord("dyns"), tagWord("temp"), tagWord("repe"), kVrte, kGrcn})) {
        scaleY(r);
        growRight(r);
    } else if (t == kStem) {
        // A stem is placed relative to its column, so without one it is not scaled at all.
        if (!column) return;
        scaleY(r);
        growRight(r);
        const store::ShortRect c = store::viewOf<RecordView>(column).box();
        store::ShortRect b = RecordView(r).box();
        // The distance from the column's left edge grows with the ratio: a stem at 110 in a column
        // at 100 goes to 115 at ratio 1.5.
        if (b.left != c.left) {
            const int d = trunc((b.left - c.left) * (ratio - 1.0));
            b.left = std::int16_t(b.left + d);
            b.right = std::int16_t(b.right + d);
        }
        // Pulls the stem back inside the column's right edge. This compares against the column's
        // scaled box, so the column has to be rescaled before its stems, as the walk in
        // RescaleStaffRecords does.
        if (b.right > c.right) {
            const int excess = b.right - c.right;
            b.left = std::int16_t(b.left - excess);
            b.right = std::int16_t(b.right - excess);
        }
        RecordView(r).setBox(b);
    } else if (t == kNote) {
        const store::NoteRec note(r);
        if (note.accidental()) note.setAccidentalOffset(std::int16_t(trunc(note.accidentalOffset() * ratio) & 0xFF));
    } else if (isAny(t, {kBeam, kTupl, tagWord("tril"), tagWord("tri-"), tagWord("dyna"), tagWord("dyn-"),
                         tagWord("rept"), tagWord("rep-")})) {
        // Only the height changes for these; their x edges belong to the horizontal spacing, which
        // this routine does not redo.
        scaleY(r);
    } else if (t == kTieb || t == kTieCont || t == kSlur || t == kSlurCont) {
        scaleY(r);
        const store::CurveRec curve(r);
        for (int i = 0; i < 4; ++i) curve.setPointY(i, std::int16_t(trunc(curve.pointY(i) * ratio)));
    }
}

// Brings the records of the current staff to its present height H after the height has changed by
// `a`. With H = 48 and a = 16 the ratio is 48/32 = 1.5. The walk keeps the column, note and stem
// slots current, since the tie anchors and the stem scaling depend on them.
void RescaleStaffRecords(store::ScoreContext* context, int a) {
    store::ScoreContext* ctx = contextOr(context);
    if (!ctx) return;
    store::streams::RowStaff rs = store::streams::rowStaff(*ctx, kEditRow);
    if (!rs) return;
    const store::ShortRect staff = staffRect(rs.block);
    const int H = std::int16_t(staff.bottom - staff.top);
    // The old height, H - a, has to be positive to divide by it, and the stream must have an end
    // record.
    if (H - a <= 0 || rs.block.sendOffset() < 0) return;
    const double ratio = double(H) / (H - a);
    std::array<TieEntry, kRespaceTieTableSize> ties;
    int tieCount = 0;
    int column = -1;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(rs.block, off)) {
        store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
        rs = store::streams::rowStaff(*ctx, kEditRow);
        std::uint8_t* r = b.record(off);
        const store::TagWord t = store::loadTag(r);
        if (isColumn(t)) {
            rs.slot->column = std::int16_t(off);
            column = off;
        } else if (t == kNote) {
            rs.slot->note = std::int16_t(off);
        } else if (t == kStem) {
            rs.slot->stem = std::int16_t(off);
        } else if (t == kTieb && tieCount < kRespaceTieTableSize) {
            TieEntry& e = ties[tieCount++];
            e.id = store::TieRec(r).linkId();
            e.offset = off;
            e.anchor = {};
            // The anchor uses the new staff rectangle and the stem as it stands after its own
            // pass, because the stem comes earlier in the stream than the tie.
            NoteAnchorPoint(*ctx, kEditRow, e.anchor);
        } else if (t == kTieCont) {
            const store::TieContRec tie(r);
            const std::uint16_t id = tie.linkId();
            for (int i = 0; i < tieCount; ++i) {
                platform::Point end;
                if (ties[i].id != id || !NoteAnchorPoint(*ctx, kEditRow, end)) continue;
                const int flag = tie.pointY(3) == tie.box().top ? 1 : 0;
                ShapeCurveForStore(ctx, ties[i].offset, off, ties[i].anchor.x, ties[i].anchor.y, end.x, end.y, flag);
                break;
            }
        }
        // The block is read again after the shaping call, and the column is looked up by its
        // offset instead of through a kept pointer.
        b = store::CurrentStaffBlock(*ctx, kEditRow);
        RescaleRecord(b, b.record(off), column >= 0 && t != kSend ? b.record(column) : nullptr, ratio);
        if (t == kSend) break;
    }
}

}  // namespace model

namespace model {

using namespace layout;
using store::RecordView;

namespace {

// The records that mark where free space next to a clef or signature ends. Stems and grace columns
// are not among them; MakeRoomForClef adds those itself for the record before the clef.
const store::TagWord kBoundary[] = {store::tagWord("vrte"), store::tagWord("clef"), store::tagWord("kysg"),
                                    store::tagWord("tmsg"), store::tagWord("barl"), store::tagWord("send")};
bool isBoundary(store::TagWord t) { return std::find(std::begin(kBoundary), std::end(kBoundary), t) != std::end(kBoundary); }

// The next top-level record after `off` that is a boundary, or -1.
int nextBoundary(store::StaffBlockRef b, int off) {
    for (int o = store::streams::nextTopLevel(b, off); o >= 0; o = store::streams::nextTopLevel(b, o))
        if (isBoundary(tagAt(b, o))) return o;
    return -1;
}

int staffHeight(store::StaffBlockRef b) {
    const store::ShortRect r = b.rect().get();
    return std::int16_t(r.bottom - r.top);
}
int staffWidth(store::StaffBlockRef b) {
    const store::ShortRect r = b.rect().get();
    return std::int16_t(r.right - r.left);
}

// Moves the box so that its left edge is at x0, width unchanged. Unlike moveBox it does not update
// a bar line's separate x, so it suits signatures, not bar lines.
void shiftBoxTo(std::uint8_t* r, int x0) {
    store::ShortRect b = RecordView(r).box();
    const int d = x0 - b.left;
    b.left = std::int16_t(b.left + d);
    b.right = std::int16_t(b.right + d);
    RecordView(r).setBox(b);
}

}  // namespace

// Works on the clef that is the current record of the edit row and does nothing if that record is
// not a clef. It first shifts the clef clear of the record before it, then, if the clef reaches
// the next boundary, compresses the music from there to the bar line. The clef is the current
// record again on return.
void MakeRoomForClef(store::ScoreContext* context) {
    store::ScoreContext* ctx = context ? context : store::CurrentScoreContext(store::GetCurrentScoreHeader());
    if (!ctx) return;
    store::streams::RowStaff rs = store::streams::rowStaff(*ctx, kEditRow);
    if (!rs) return;
    store::StaffBlockRef b = rs.block;
    const int clef = rs.slot->current;
    if (!store::streams::tagAt(b, clef, store::tagWord("clef"))) return;
    const int unit = staffHeight(b) / 4;
    int prev = -1;
    // Ends with `prev` at the last top-level record before the clef.
    for (int o = 0; o >= 0 && o < clef; o = store::streams::nextTopLevel(b, o)) prev = o;
    std::uint8_t* c = b.record(clef);
    store::ShortRect cb = RecordView(c).box();
    if (prev > 0) {
        const store::TagWord pt = tagAt(b, prev);
        const store::ShortRect pb = RecordView(b.record(prev)).box();
        if ((isBoundary(pt) || pt == kGrcn || pt == kStem) && pt != kSend && pb.right > cb.left) {
            // Puts the clef a quarter staff height past its neighbour: with the neighbour ending
            // at 100, the clef at 90 and unit 8, the shift is 18 and the clef starts at 108.
            int shift = pb.right - cb.left + unit;
            const int next = nextBoundary(b, clef);
            // If that would run into the next boundary, the clef is centred between the two
            // instead. With free space 100..130 and a clef at 90..114, the centres are 115 and
            // 102, so it moves by 13 to 103..127.
            if (next >= 0 && RecordView(b.record(next)).box().left < cb.right + shift)
                shift = (RecordView(b.record(next)).box().left + pb.right) / 2 - (cb.left + cb.right) / 2;
            if (shift > 0) {
                cb.left = std::int16_t(cb.left + shift);
                cb.right = std::int16_t(cb.right + shift);
                RecordView(c).setBox(cb);
            }
        }
    }
    int boundary = nextBoundary(b, clef);
    // A key signature followed by a time signature that stands clear to its right is passed over
    // as a pair, and the boundary after them is used for the test.
    if (boundary >= 0 && tagAt(b, boundary) == store::tagWord("kysg")) {
        const int after = nextBoundary(b, boundary);
        if (after >= 0 && tagAt(b, after) == store::tagWord("tmsg") &&
            RecordView(b.record(after)).box().left >= RecordView(b.record(boundary)).box().right)
            boundary = nextBoundary(b, after);
    }
    // The clef ends before the boundary, so the music can stay as it is.
    if (boundary < 0 || cb.right < RecordView(b.record(boundary)).box().left) {
        store::SetRecordOffset(*ctx, kEditRow, clef);
        return;
    }
    int bar = -1;
    for (int o = clef; o >= 0; o = store::streams::nextRecord(b, o))
        if (tagAt(b, o) == kBarl) {
            bar = o;
            break;
        }
    if (bar >= 0) {
        // The clef is protected because it has already been placed. The stretch from the boundary
        // to the bar line is squeezed to start one unit after the clef, with the bar line fixed:
        // 200..456 mapped to 264..456 moves an anchor at 200 by 64 and one at 328 by 32.
        const int prot[4] = {clef, -1, -1, -1};
        const int barX = RecordView(b.record(bar)).box().left;
        RespaceStaffRecords(ctx, prot, RecordView(b.record(boundary)).box().left, barX, cb.right + unit, barX, -1, -1,
                            0, unit, false);
    }
    store::SetRecordOffset(*ctx, kEditRow, clef);
}

// Expects each staff's current record to be the signature to check, as AlignSignaturesInSystem
// sets it. It finds the largest overlap between a signature and the boundary after it on any
// staff, then opens the same amount of room on all staves. Returns 1 if staves were re-spaced and
// 0 otherwise; on both paths past the measuring, the entry staff is selected again.
int ResolveSignatureOverlaps(store::ScoreContext* context) {
    store::ScoreContext* ctx = context ? context : store::CurrentScoreContext(store::GetCurrentScoreHeader());
    if (!ctx) return 0;
    const int entryStaff = store::CurrentStaffIndex(*ctx, kEditRow);
    const int staves = store::StaffCount(*ctx, kEditRow);
    if (staves <= 0 || staves > 36 || entryStaff < 0 || entryStaff >= staves) return 0;
    store::streams::RowStaff entry = store::streams::rowStaff(*ctx, kEditRow);
    if (!entry) return 0;
    // The split position is the left edge of the entry staff's current record, or of its first
    // record when the slot holds none. The same h serves all staves, so the gap opens at one x
    // across the system.
    const int h = RecordView(entry.slot->record ? entry.slot->record : entry.block.record(0)).box().left;
    const int entryHeight = staffHeight(entry.block);
    int sum = 0;
    for (int i = 0; i < staves; ++i)
        if (store::SelectStaff(*ctx, kEditRow, i)) sum += (staffHeight(store::CurrentStaffBlock(*ctx, kEditRow)) + 2) >> 2;
    // The clearance is the mean of the staves' rounded quarter heights: heights 32 and 40 give (8
    // + 10) / 2 = 9.
    const int space = sum / staves;
    int maxOverlap = -1;
    for (int i = 0; i < staves; ++i) {
        if (!store::SelectStaff(*ctx, kEditRow, i)) continue;
        store::streams::RowStaff rs = store::streams::rowStaff(*ctx, kEditRow);
        store::StaffBlockRef b = rs.block;
        int off = rs.slot->current;
        if (!store::streams::isStreamOffset(b, off)) continue;
        // At most two rounds: a key signature against what follows it, then a time signature
        // directly after the key.
        for (int k = 0; k < 2 && off >= 0; ++k) {
            const store::TagWord t = tagAt(b, off);
            if (t != store::tagWord("kysg") && t != store::tagWord("tmsg")) break;
            const int next = nextBoundary(b, off);
            if (next < 0) break;
            const int x1 = RecordView(b.record(off)).box().right;
            const int nx0 =
                tagAt(b, next) == kSend ? staffWidth(b) + entryHeight : RecordView(b.record(next)).box().left;
            if (nx0 <= x1 + space) maxOverlap = std::max(maxOverlap, x1 - nx0);
            if (t != store::tagWord("kysg") || tagAt(b, next) != store::tagWord("tmsg")) break;
            off = next;
        }
    }
    // Signatures that are merely close give zero or a negative value here; only a real overlap
    // leads to re-spacing.
    if (maxOverlap <= 0) {
        store::SelectStaff(*ctx, kEditRow, entryStaff);
        return 0;
    }
    for (int i = 0; i < staves; ++i) {
        if (!store::SelectStaff(*ctx, kEditRow, i)) continue;
        store::streams::RowStaff rs = store::streams::rowStaff(*ctx, kEditRow);
        store::StaffBlockRef b = rs.block;
        const int at = rs.slot->current;
        int bar = -1, key = -1, time = -1;
        // Collects the last bar line up to the current record and the signatures after it. A new
        // bar line drops the signatures found before it, as they belong to an earlier measure.
        for (int o = 0; o >= 0 && o <= at; o = store::streams::nextTopLevel(b, o)) {
            const store::TagWord t = tagAt(b, o);
            if (t == kBarl) {
                bar = o;
                key = time = -1;
            } else if (t == store::tagWord("kysg")) {
                key = o;
            } else if (t == store::tagWord("tmsg")) {
                // A time signature that starts inside the key signature's box is not kept with the
                // group, so it is mapped on its own and can move away from the key.
                const bool overlapsKey =
                    key >= 0 && RecordView(b.record(o)).box().left < RecordView(b.record(key)).box().right;
                if (!overlapsKey) time = o;
            }
        }
        if (bar >= 0 && RecordView(b.record(bar)).box().left < 0) bar = -1;
        const int W = staffWidth(b);
        int P = W;
        // P is the left edge of the leftmost group member, or the staff width when there is none.
        // It splits the lines and curves; with a bar line present, the single records are split by
        // stream order instead.
        for (int o : {bar, key, time})
            if (o >= 0) P = std::min<int>(P, RecordView(b.record(o)).box().left);
        const int prot[4] = {bar, key, time, -1};
        // The staff is mapped onto its own width with a gap of maxOverlap + 2 * space at h, and
        // the protected group is then moved back to the gap's left side.
        RespaceStaffRecords(ctx, prot, 0, W, 0, W, P, h, maxOverlap, space, true);
        store::SetRecordOffset(*ctx, kEditRow, at);
    }
    store::SelectStaff(*ctx, kEditRow, entryStaff);
    return 1;
}

namespace {

// A column that reaches into the record before it.
struct ColumnCollision {
    int staff = -1;
    int column = -1;
    int neighbourRight = INT_MAX;  // the right edge of the record before the column
    int columnLeft = 0;  // its leftmost accidental
    int barX = 0;        // where the measure ends
};

// The left edge of the leftmost accidental of the column at `column` as it is drawn (the stem's x
// less the note's offset); INT_MAX without accidentals.
int leftmostAccidental(store::StaffBlockRef b, int column) {
    // Only the records between this column and the next top-level one are read. The stem has to
    // come before the notes in the stream, since the accidental positions are counted from its x.
    const int end = store::streams::nextTopLevel(b, column);
    int stemX = 0, left = INT_MAX;
    for (int o = store::streams::nextRecord(b, column); o >= 0 && (end < 0 || o < end); o = store::streams::nextRecord(b, o)) {
        const std::uint8_t* r = b.record(o);
        const store::TagWord t = store::loadTag(r);
        if (t == kStem) stemX = store::viewOf<store::StemRec>(r).anchorX();
        else if (t == kNote && store::viewOf<store::NoteRec>(r).accidental() != 0)
            left = std::min(left, stemX - store::viewOf<store::NoteRec>(r).accidentalOffset());
        else if (t == kSend) break;
    }
    return left;
}

// The first collision from the left over all staves, passing over the columns in `skipped`.
ColumnCollision leftmostCollision(store::ScoreContext& ctx, int staves,
                                  const std::vector<std::pair<int, int>>& skipped) {
    // neighbourRight starts at INT_MAX, so the first collision found is taken. The strict
    // comparison below keeps the staff with the lower index when two collide at the same x.
    ColumnCollision best;
    for (int i = 0; i < staves; ++i) {
        if (!store::SelectStaff(ctx, kEditRow, i)) continue;
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
        // The clearance is a sixteenth of the staff height and at least 1, so small staves still
        // get a gap.
        const int gap = std::max(1, staffHeight(b) / 16);
        // INT_MIN stands for "nothing to the left yet"; a column met in that state cannot collide.
        int neighbourRight = INT_MIN;
        for (int o = store::streams::nextTopLevel(b, 0); o >= 0; o = store::streams::nextTopLevel(b, o)) {
            const store::TagWord t = tagAt(b, o);
            if (t == kSend) break;
            const store::ShortRect box = RecordView(b.record(o)).box();
            if (isColumn(t)) {
                // Only accidentals ask for room: a column's box also grows around articulation
                // marks, and marked notes may stand closer than their boxes.
                const int accidentalLeft = leftmostAccidental(b, o);
                const bool skip = std::find(skipped.begin(), skipped.end(), std::pair{i, o}) != skipped.end();
                if (!skip && accidentalLeft != INT_MAX && neighbourRight != INT_MIN &&
                    accidentalLeft < neighbourRight + gap && neighbourRight < best.neighbourRight) {
                    // Finds the end of the measure, which becomes the fixed right end of the
                    // compression. The staff width is used if no bar line or end record follows.
                    int barX = staffWidth(b);
                    for (int n = store::streams::nextTopLevel(b, o); n >= 0; n = store::streams::nextTopLevel(b, n)) {
                        const store::TagWord nt = tagAt(b, n);
                        if (nt == kBarl || nt == kSend) {
                            barX = RecordView(b.record(n)).box().left;
                            break;
                        }
                    }
                    best = {i, o, neighbourRight, accidentalLeft, barX};
                }
                // Columns, bar lines, clefs and signatures become the new left neighbour; other
                // top-level records leave the old one in place.
                neighbourRight = box.right;
            } else if (t == kBarl || t == kClef || t == kKysg || t == kTmsg) {
                neighbourRight = box.right;
            }
        }
    }
    return best;
}

}  // namespace

// Repeatedly takes the leftmost collision between an accidental and its left neighbour and
// squeezes that measure to the right on all staves alike, so simultaneous notes stay aligned.
// Returns 1 if a staff was re-spaced. Slots and staff selection are put back at the end, because
// the re-spacing overwrites the note and stem slots.
int MakeRoomForColumns(store::ScoreContext* context) {
    store::ScoreContext* ctx = context ? context : store::CurrentScoreContext(store::GetCurrentScoreHeader());
    if (!ctx) return 0;
    store::ScoreCursor* row = store::CursorRow(*ctx, kEditRow);
    const int entryStaff = store::CurrentStaffIndex(*ctx, kEditRow);
    const int staves = store::StaffCount(*ctx, kEditRow);
    if (!row || entryStaff < 0 || staves <= 0 || staves > 36 || entryStaff >= staves) return 0;
    std::array<store::StaffRecordSlot, 36> savedSlots;
    std::copy(std::begin(row->slots), std::begin(row->slots) + 36, savedSlots.begin());
    // Re-spacing keeps every record's offset, so a column passed over stays named by its offset.
    std::vector<std::pair<int, int>> skipped;
    int moved = 0;
    constexpr int kMaxRounds = 1000;
    // Each round that does not leave the loop adds its column to `skipped`, and skipped columns
    // are not reported again, so the loop ends even without the round limit.
    for (int round = 0; round < kMaxRounds; ++round) {
        const ColumnCollision c = leftmostCollision(*ctx, staves, skipped);
        if (c.column < 0) break;
        if (!store::SelectStaff(*ctx, kEditRow, c.staff)) break;
        const int gap = std::max(1, staffHeight(store::CurrentStaffBlock(*ctx, kEditRow)) / 16);
        // The span from just right of the neighbour to the bar line is compressed toward the bar
        // line, by just enough that the column's left edge lands a gap clear of the neighbour.
        const int S0 = c.neighbourRight + 1, E0 = c.barX;
        const double span = E0 - S0, target = c.neighbourRight + gap;
        // There is no width left between the neighbour or the target and the bar line, so the
        // column is given up instead of dividing by zero or turning the map around.
        if (span <= 0 || E0 - c.columnLeft <= 0 || E0 - target <= 0) {
            skipped.push_back({c.staff, c.column});
            continue;
        }
        // With neighbourRight = 99, E0 = 500, columnLeft = 95 and gap = 4, span is 400 and target
        // 103. The term is 400 - 397 * 400 / 405 = 7.9, rounded up to 8, plus 1 against truncation
        // = 9. The column's left edge then maps to about 104.
        const int shift = int(std::ceil(span - (E0 - target) * span / (E0 - c.columnLeft))) + 1;
        // A shift of more than half the span would crush the rest of the measure, so such a column
        // stays as it is.
        if (shift <= 0 || shift * 2 > span) {
            skipped.push_back({c.staff, c.column});
            continue;
        }
        const int none[4] = {-1, -1, -1, -1};
        for (int i = 0; i < staves; ++i)
            if (store::SelectStaff(*ctx, kEditRow, i)) RespaceStaffRecords(ctx, none, S0, E0, S0 + shift, E0, -1, -1, 0, 0, false);
        moved = 1;
        // A column the map could not clear (truncation, a neighbour that moved too) is not tried again.
        skipped.push_back({c.staff, c.column});
    }
    std::copy(savedSlots.begin(), savedSlots.end(), std::begin(row->slots));
    store::SelectStaff(*ctx, kEditRow, entryStaff);
    return moved;
}

// Steps through all staves measure by measure, lines up their key signatures at one x and their
// time signatures at another, then has ResolveSignatureOverlaps clear what they now cover. The
// row's slots serve as its working positions and are restored at the end, together with the
// selected staff.
void AlignSignaturesInSystem(store::ScoreContext* context) {
    store::ScoreContext* ctx = context ? context : store::CurrentScoreContext(store::GetCurrentScoreHeader());
    if (!ctx) return;
    store::ScoreCursor* row = store::CursorRow(*ctx, kEditRow);
    const int entryStaff = store::CurrentStaffIndex(*ctx, kEditRow);
    const int staves = store::StaffCount(*ctx, kEditRow);
    if (!row || entryStaff < 0 || staves <= 0 || staves > 36 || entryStaff >= staves) return;
    std::array<store::StaffRecordSlot, 36> savedSlots;
    std::copy(std::begin(row->slots), std::begin(row->slots) + 36, savedSlots.begin());
    // A second pass runs only if the first one re-spaced something, since that can move signatures
    // out of line again.
    for (int pass = 0; pass < 2; ++pass) {
        bool resolved = false;
        // For each staff, the offset of the bar line where its last measure ended; the next search
        // starts just after it.
        std::array<int, 36> pos{};
        bool ended = false;
        while (!ended) {
            std::array<int, 36> key, time, start;
            key.fill(-1);
            time.fill(-1);
            start.fill(-1);
            bool anyKey = false, anyTime = false;
            int sumHeights = 0;
            for (int i = 0; i < staves && i < 36; ++i) {
                if (!store::SelectStaff(*ctx, kEditRow, i)) continue;
                store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
                sumHeights += staffHeight(b);
                int o = store::streams::nextTopLevel(b, pos[i]);
                start[i] = o;
                // Reads up to the next bar line and keeps the last key and time signature met.
                // When one staff reaches its end, the system ends after this measure for all of
                // them.
                for (; o >= 0; o = store::streams::nextTopLevel(b, o)) {
                    const store::TagWord t = tagAt(b, o);
                    if (t == store::tagWord("kysg")) key[i] = o, anyKey = true;
                    if (t == store::tagWord("tmsg")) time[i] = o, anyTime = true;
                    if (t == kBarl) break;
                    if (t == kSend) {
                        ended = true;
                        break;
                    }
                }
                if (o < 0) ended = true;
                pos[i] = o < 0 ? b.sendOffset() : o;
            }
            if (!anyKey && !anyTime) continue;
            int keyTarget = INT_MIN, widest = 0, timeTarget = INT_MIN;
            for (int i = 0; i < staves && i < 36; ++i) {
                if (!store::SelectStaff(*ctx, kEditRow, i)) continue;
                store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
                if (key[i] >= 0) {
                    const store::ShortRect k = RecordView(b.record(key[i])).box();
                    // The rightmost key signature sets the common position, so key signatures only
                    // ever move right.
                    keyTarget = std::max<int>(keyTarget, k.left);
                    widest = std::max<int>(widest, k.right - k.left);
                } else if (!anyKey && start[i] >= 0) {
                    const int from = time[i] >= 0 ? time[i] : start[i];
                    timeTarget = std::max<int>(timeTarget, RecordView(b.record(from)).box().left);
                }
                if (!anyKey && time[i] >= 0)
                    timeTarget = std::max<int>(timeTarget, RecordView(b.record(time[i])).box().left);
            }
            // The time signatures start after the widest key signature plus a small space.
            // Dividing by staves + 1 makes it a little less than a quarter of the mean height:
            // three staves of 32 give 96 / 16 = 6.
            if (anyKey) timeTarget = keyTarget + widest + sumHeights / (4 * (staves + 1));
            for (int i = 0; i < staves && i < 36; ++i) {
                if (!store::SelectStaff(*ctx, kEditRow, i)) continue;
                store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
                if (key[i] >= 0) shiftBoxTo(b.record(key[i]), keyTarget);
                if (time[i] >= 0 && timeTarget != INT_MIN) shiftBoxTo(b.record(time[i]), timeTarget);
                // Sets the current record that ResolveSignatureOverlaps reads on each staff. The
                // first record of the measure stands in where there is no signature; that staff is
                // then not measured but still re-spaced.
                const int at = key[i] >= 0 ? key[i] : time[i] >= 0 ? time[i] : start[i];
                if (at >= 0) store::SetRecordOffset(*ctx, kEditRow, at);
            }
            // The entry staff has to be selected before the call, because the split position h is
            // taken from its current record.
            store::SelectStaff(*ctx, kEditRow, entryStaff);
            if (ResolveSignatureOverlaps(ctx)) resolved = true;
        }
        if (!resolved) break;
    }
    std::copy(savedSlots.begin(), savedSlots.end(), std::begin(row->slots));
    store::SelectStaff(*ctx, kEditRow, entryStaff);
}

}  // namespace model
