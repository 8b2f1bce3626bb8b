/*
 * Draws note columns from the records of a staff's stream. DrawNoteColumn may leave out a column
 * whose widened box is outside the painter's visible area, then passes the visible stems to
 * DrawNote, which draws a rest or, for a chord, heads, ledger lines and accidentals, then dots,
 * stem, flag and marks. The later steps need the union of the head rectangles. Those rectangles
 * are relative to their staff's origin and exclude the (dx, dy) shift, which is added at drawing
 * time. A note on a neighbouring staff is measured with that staff's metrics, then moved into the
 * row's frame.
 */
#include "model/draw/notes.h"

#include <QString>
#include <algorithm>

#include "model/column_cursor.h"
#include "model/cursor_guards.h"
#include "model/draw/draw_hooks.h"
#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/playback_marks.h"
#include "model/draw/record_frame.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "store/column_records.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model::draw {
namespace {

// A flag of -1 means the duration has none. Grace stems take graceHead and graceFlag instead of
// head and flag, while rest serves both sizes.
struct DurationRow {
    int code, head, flag, graceHead, graceFlag, rest;
};
// Rows are matched by code, not by index, and the first row answers for an unknown code. Code 6
// gives head 13, flag 15 and rest 48; as a grace it gives 88, 124 and 48.
constexpr DurationRow kDurations[] = {
    {1, 10, -1, 88, -1, 43}, {2, 11, -1, 88, -1, 44}, {3, 12, -1, 88, -1, 45},  {4, 13, -1, 88, -1, 46},
    {5, 13, 14, 88, 89, 47}, {6, 13, 15, 88, 124, 48}, {7, 13, 16, 88, 126, 49}, {8, 13, 17, 88, 89, 50},
    {9, 13, 18, 88, 89, 51}, {128, 91, -1, 91, -1, 91},
};
struct AccidentalRow {
    int code, glyph, grace;
};
// The second line repeats the codes of the first with 0x04 added; there the normal glyph is one
// higher and the grace glyph five higher, as 0x20 (35, 97) and 0x24 (36, 102) show.
constexpr AccidentalRow kAccidentals[] = {
    {0x80, 31, 95}, {0xC0, 33, 96}, {0x20, 35, 97}, {0x30, 37, 98},  {0x08, 39, 99},
    {0x84, 32, 100}, {0xC4, 34, 101}, {0x24, 36, 102}, {0x34, 38, 103}, {0x0C, 40, 104},
};
constexpr int kDot = 52;
constexpr int kMultiRest = 91;
constexpr int kWholeRest = 44, kHalfRest = 45;

// These are the normal and grace glyphs of the codes 0x20, 0x30, 0x24 and 0x34 in kAccidentals, so
// a change of glyph there must be repeated here. DrawNote raises them a little.
bool isFlatGlyph(int g) { return (g >= 35 && g <= 38) || g == 97 || g == 98 || g == 102 || g == 103; }

// Rounds towards minus infinity, where plain division would round towards zero: -1 gives -1 and -3
// gives -2. NoteHeadRect needs this for positions above 136.
int floorDiv2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The shift of a grace flag to the left, in parts of the line spacing.
int graceFlagShift(int glyph, int s) {
    // 90, 125 and 127 are the down flags, which DrawNote gets by adding 1 to a grace flag from
    // kDurations.
    if (glyph == 89 || glyph == 90) return s / 4;
    if (glyph == 124 || glyph == 126) return s * 6 / 10;
    if (glyph == 125 || glyph == 127) return s / 2;
    return 0;
}

// The metrics of the staff next to the row's (+1 below, -1 above) in its system, measured on a
// borrowed row; false without one.
bool neighbourStaffMetrics(ScoreModel& model, int row, int step, StaffMetrics& out) {
    // The borrowed row must differ from the row being drawn, unless that row is itself one of the
    // two; then it has to be moved and put back.
    const int scratch = row == store::kWalkRow ? store::kWalkRow : store::kSecondViewRow;
    const int staff = model.GetRowStaffIndex(row);
    if (staff < 0) return false;
    if (scratch == row) {
        // The borrowed row draws itself: measure on it and step back.
        if (model.SelectRowStaff(row, staff + step) != store::kLevelStaff) return false;
        // The zoom is read from `out`, so callers hand in a copy of metrics that already carry
        // one; DrawNote and DrawNoteConnectingLines both copy `m` first.
        ComputeStaffMetrics(out, model, row, out.zoom);
        model.SelectRowStaff(row, staff);
        return true;
    }
    ScorePositionMark keep(&model, scratch, true);
    // Copying the position at system level keeps the search inside the row's own system. A step
    // past its first or last staff then fails, and the caller gets false.
    if (!model.CopyCursorPosition(scratch, row, store::kLevelSystem) ||
        model.SelectRowStaff(scratch, staff + step) != store::kLevelStaff)
        return false;
    ComputeStaffMetrics(out, model, scratch, out.zoom);
    return true;
}

}  // namespace

// Falls back to the first row for an unknown code, so the result is usable without a check, except
// that flag may be -1.
DurationGlyphSet GlyphsOfDuration(int code, bool grace) {
    const DurationRow* r = &kDurations[0];
    for (const DurationRow& d : kDurations)
        if (d.code == code) r = &d;
    return grace ? DurationGlyphSet{r->graceHead, r->graceFlag, r->rest} : DurationGlyphSet{r->head, r->flag, r->rest};
}

// An unknown code yields the glyph of the first row, so callers test for a zero code themselves
// before asking.
int AccidentalGlyph(int code, bool grace) {
    const AccidentalRow* r = &kAccidentals[0];
    for (const AccidentalRow& a : kAccidentals)
        if (a.code == code) r = &a;
    return grace ? r->grace : r->glyph;
}

// Position 136 lies on the line at y = 0 and every two positions lower add one line spacing. With
// s = 10, position 128 gives 40, 135 gives 5 and 137 gives -10 + 5 = -5. Subtracting (h - t) / 2
// then centres the head on the thickness of the line.
platform::Rect NoteHeadRect(const std::uint8_t* note, Painter& p, const StaffMetrics& m, int glyph, int x) {
    const GlyphPainter gp(m);
    const int w = gp.GetMeasuredWidth(&p, glyph), h = gp.GetMeasuredHeight(&p, glyph);
    const int s = m.zoomedLineSpacing, t = m.zoomedLineThickness;
    const int position = store::viewOf<store::NoteRec>(note).step();
    // The side the layout gave the head: a down stem's heads (0x80, right of its line) stand
    // where its box and an arpeggio before the column expect them.
    const bool left = NoteHeadLeftOfStemLine(note);
    platform::Rect out;
    // The stem line covers x to x + t, so a head on its left ends at the stem's right edge and a
    // head on its right starts at the stem's left edge. Head and stem overlap by the stem's
    // thickness.
    out.left = left ? x + t - w : x;
    out.top = floorDiv2(136 - position) * s + ((position & 1) ? s / 2 : 0) - (h - t) / 2;
    out.right = out.left + w;
    out.bottom = out.top + h;
    return out;
}

void DrawNoteHeadGlyph(const std::uint8_t* note, Painter& p, const StaffMetrics& m, int glyph, int x,
                       platform::Rect& out, int dx, int dy) {
    out = NoteHeadRect(note, p, m, glyph, x);
    // The shift goes into the drawing and not into `out`, so whoever places something by that
    // rectangle has to add dx and dy again.
    GlyphPainter(m).DrawGlyph(p, out.left + dx, out.top + dy, glyph, nullptr);
}

// `offset` is that of a note record. The owning stem is found by walking the staff from its start,
// then the nearest stems of the same voice on both sides are joined to the note. Beamed stems and
// notes on their own staff return 0.
int DrawNoteConnectingLines(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    const store::StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!b.data()) return 0;
    const std::uint8_t* note = RowRecord(model, row, offset);
    if (!note || !store::viewOf<store::NoteRec>(note).inOtherStaff()) return 0;
    const bool upward = store::viewOf<store::NoteRec>(note).inStaffBelow();
    // The stems of the staff in order, with the stem of the note.
    struct StemAt {
        int stem, column;
    };
    std::vector<StemAt> stems;
    int column = -1, own = -1;
    for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == store::tagWord("vrte") || tag == store::tagWord("grcn")) column = off;
        if (tag == store::tagWord("stem")) stems.push_back({off, column});
        // The last stem met before the note owns it. If the walk never lands on `offset`, own
        // stays -1 and nothing is drawn.
        if (off == offset && !stems.empty()) own = int(stems.size()) - 1;
    }
    if (own < 0) return 0;
    const std::uint8_t* stem = b.record(stems[std::size_t(own)].stem);
    if (store::viewOf<store::StemRec>(stem).isBeamed()) return 0;
    const int voice = store::viewOf<store::StemRec>(stem).colourVoice();
    // A stem's notes follow it, after its group records.
    auto firstNote = [&](int stemOffset) -> const std::uint8_t* {
        // A stem without notes, such as a rest, runs into the next stem, a column or a record of
        // another shape and gives nullptr, which makes neighbour() pass over it.
        for (int next = store::streams::nextRecord(b, stemOffset); next >= 0 && next < b.sendOffset();
             next = store::streams::nextRecord(b, next)) {
            const store::TagWord tag = store::loadTag(b.record(next));
            if (tag == store::tagWord("not~")) return b.record(next);
            if (tag == store::tagWord("stem") || store::streams::isColumnTag(tag) ||
                store::recordShape(tag) != store::RecordShape::Group)
                return nullptr;
        }
        return nullptr;
    };
    auto neighbour = [&](int step) -> int {
        for (int i = own + step; i >= 0 && i < int(stems.size()); i += step) {
            const StemAt& s = stems[std::size_t(i)];
            // Stems in the note's own column stand at the same time as the note, so they can't be
            // its neighbours, even in the same voice.
            if (s.column == stems[std::size_t(own)].column) continue;
            if (store::StemRec(b.record(s.stem)).colourVoice() == voice && firstNote(s.stem)) return s.stem;
        }
        return -1;
    };
    const GlyphPainter gp(m);
    auto headOf = [&](const std::uint8_t* n, const std::uint8_t* st, const StaffMetrics& metrics) {
        const store::StemRec sv = store::viewOf<store::StemRec>(st);
        const int glyph = GlyphsOfDuration(sv.durationByte(), false).head;
        const int x0 = ZoomX(metrics, sv.anchorX());
        return NoteHeadRect(n, p, metrics, glyph, StemSideX(st, x0, gp.GetMeasuredWidth(&p, glyph)));
    };
    // Starts as a copy of `m` because neighbourStaffMetrics reads the zoom from it.
    StaffMetrics other = m;
    if (!neighbourStaffMetrics(model, row, upward ? 1 : -1, other)) return 0;
    platform::Rect head = headOf(note, stem, other);
    // The head was measured from the other staff's origin. Adding the distance between the two
    // staves brings it into the frame of `m`, where the neighbours' heads are measured.
    head.offset(0, other.zoomedTop - m.zoomedTop);
    const int c = m.zoomedLineSpacing / 2;
    // The line leaves from the side of the head that faces the row's staff, half a spacing away
    // from it: above the head when the note stands on the staff below.
    const int y0 = upward ? head.top - c : head.bottom + c;
    const Colour colour = GetStemDrawColor(model, row, stem, m);
    const Pen old = p.selectPen({colour, 0, false, SolidConnectingLines() ? PenStyle::Solid : PenStyle::Dot});
    const int t = std::max(1, m.zoomedLineThickness);
    int drawn = 0;
    for (int step : {-1, 1}) {
        const int n = neighbour(step);
        if (n < 0) continue;
        const platform::Rect nb = headOf(firstNote(n), b.record(n), m);
        const int x1 = step < 0 ? head.left - c : head.right + c;
        const int x2 = step < 0 ? nb.right + c : nb.left - c;
        const int y2 = upward ? nb.bottom + c : nb.top - c;
        // Skips a line that would not run towards the row's staff, as when the two heads are so
        // close that the gaps at both ends use up the distance.
        if (upward ? y2 >= y0 : y2 <= y0) continue;
        // Thickness is built from t parallel strokes one unit apart.
        for (int k = 0; k < t; ++k) {
            const int d = upward ? -k : k;
            m.DrawLine(p, x1, y0 + d, x2, y2 + d);
        }
        ++drawn;
    }
    p.selectPen(old);
    return drawn ? 1 : 0;
}

// Works for the even positions DrawNote passes: with s = 10, position 126 lies at 50, one spacing
// below the line at 40, and 138 at -10. The staff's origin is added here because fillRect, unlike
// GlyphPainter, doesn't know it.
void DrawLedgerLine(Painter& p, const StaffMetrics& m, const platform::Rect& head, int position, Colour colour, int dx,
                    int dy) {
    const int s = m.zoomedLineSpacing;
    const int top = ((136 - position) / 2) * s;
    p.fillRect({head.left - s / 2 + m.zoomedLeft + dx, top + m.zoomedTop + dy, head.right + s / 2 + m.zoomedLeft + dx,
                top + std::max(1, m.zoomedLineThickness) + m.zoomedTop + dy},
               colour);
}

// `top` and `bottom` are two cursors that start one spacing outside the stem's box and move
// outwards by one spacing with each mark, so the order of the calls is the stacking order. A field
// of 2 puts a mark above and 3 below; other values draw nothing.
void DrawStemArticulations(Painter& p, const std::uint8_t* stem, int stemSideX, const StaffMetrics& m, int dx, int dy) {
    const GlyphPainter gp(m);
    const int s = m.zoomedLineSpacing;
    const store::StemRec st = store::viewOf<store::StemRec>(stem);
    const store::ShortRect box = st.box();
    const bool down = st.isDown();
    const int boxLeft = ZoomX(m, box.left), boxRight = ZoomX(m, box.right);
    const int a = stemSideX + dx;
    // On the side of the heads a mark is centred on the box. An up stem's flag widens that box to
    // the right, so the middle is then taken between the stem and the box's left edge.
    const int e = (st.hasFlag() && st.isUp() ? (stemSideX + boxLeft) / 2 : (boxLeft + boxRight) / 2) + dx;
    int top = m.ScaleY(box.top) + dy - s;
    int bottom = m.ScaleY(box.bottom) + dy + s;
    auto mark = [&](int field, int glyphAbove, int glyphBelow, int xAbove, int xBelow) {
        if (field == 2) {
            gp.DrawGlyphCentered(p, xAbove, top, glyphAbove);
            top -= s;
        } else if (field == 3) {
            gp.DrawGlyphCentered(p, xBelow, bottom, glyphBelow);
            bottom += s;
        }
    };
    // The stem's end is above for an up stem and below for a down stem. Marks there are centred on
    // the stem, and those on the other side on the heads.
    const int xAbove = down ? e : a, xBelow = down ? a : e;
    // Moves both cursors outside the staff without pulling back one that is already further out.
    // With s = 10 and dy = 0, a top of 0 becomes -10, while -25 stays.
    auto clear = [&] {
        top = std::min(top, dy - s);
        bottom = std::max(bottom, dy + s + m.zoomedHeight);
    };
    // Staccato and tenuto come before the first clear() and so may stand inside the staff; the
    // marks after it can't.
    mark(st.staccato(), 52, 52, xAbove, xBelow);
    mark(st.tenuto(), 53, 53, xAbove, xBelow);
    clear();
    mark(st.accent(), 56, 56, xAbove, xBelow);
    mark(st.softAccent(), 54, 55, xAbove, xBelow);
    if (st.fermata()) {
        clear();
        // Rests have no stem flags and so use e, which matters because DrawNote passes 0 as their
        // stem position.
        const int fx = (st.stemFlags() && st.durationByte() > 2 && down) ? a : e;
        mark(st.fermata(), 68, 69, fx, fx);
    }
    // The turn stacks on what stands there; the mordents clear the staff first.
    const struct {
        std::uint8_t value;
        int glyph;
        bool clears;
    } ornaments[] = {{st.mordent(), 57, true}, {st.invertedMordent(), 58, true}, {st.turn(), 120, false}};
    for (const auto& [value, glyph, clears] : ornaments) {
        // The upper two bits give the side and the low bits an accidental set beyond the ornament.
        // A value of 0x84 gives side 2 (above) and bit 0x04, so glyph 97 goes one spacing higher
        // and the cursor moves by two. If several bits are set, the lowest wins.
        const int field = value >> 6 & 3;
        if (!field) continue;
        if (clears) clear();
        const int bits = value & 0x0E;
        const int accidental = (bits & 0x02) ? 95 : (bits & 0x04) ? 97 : (bits & 0x08) ? 99 : 0;
        const int x = field == 2 ? xAbove : xBelow;
        if (field == 2) {
            gp.DrawGlyphCentered(p, x, top, glyph);
            if (accidental) gp.DrawGlyphCentered(p, x, top - s, accidental);
            top -= accidental ? 2 * s : s;
        } else if (field == 3) {
            gp.DrawGlyphCentered(p, x, bottom, glyph);
            if (accidental) gp.DrawGlyphCentered(p, x, bottom + s, accidental);
            bottom += accidental ? 2 * s : s;
        }
    }
    if (const int strokes = st.tremolo()) {
        const int glyph = 73 + strokes;
        const platform::Point size{gp.GetMeasuredWidth(&p, glyph), gp.GetMeasuredHeight(&p, glyph)};
        // The strokes sit a third of a spacing inside the stem's free end, which is the bottom of
        // the box for a down stem and the top for an up stem.
        const int y = down ? m.ScaleY(box.bottom) + dy - s / 3 - size.y : m.ScaleY(box.top) + dy + s / 3;
        gp.DrawGlyph(p, a - size.x / 2, y, glyph, nullptr);
        top = m.ScaleY(box.top) + dy + (down ? gp.GetMeasuredHeight(&p, 13) : 0);
    }
    if (st.upBow()) {
        gp.DrawGlyphCentered(p, xAbove, top, 122);
        top -= s;
    }
    // Both bowings go above whatever the stem's direction, and this one lands over the up bow if
    // both are set.
    if (st.downBow()) gp.DrawGlyphCentered(p, xAbove, top, 121);
}

// Returns 0 only when the stem record can't be read. Both later exits restore the text colour,
// which is changed on the way for selected notes, so a new exit must restore it too.
int DrawNote(ScoreModel& model, int row, Painter& p, int stemOffset, const StaffMetrics& m, int dx, int dy, bool grace) {
    std::uint8_t* stem = RowRecord(model, row, stemOffset);
    if (!stem) return 0;
    const store::StemRec st(stem);
    // Later assignments win: the uniform colour replaces the stem's own, and the playing colour
    // replaces both.
    Colour colour = GetStemDrawColor(model, row, stem, m);
    if (model.m_bUniformColour) colour = BehindControllersColour();
    if (IsStemSounding(model, row, p, stemOffset)) colour = kPlayingColour;
    const Colour oldText = p.setTextColour(colour);
    platform::Rect rect;
    const int anchor = TransformRecordRect(stem, m, rect);
    DrawRecordFrame(p, rect, anchor);

    const GlyphPainter gp(m);
    const int s = m.zoomedLineSpacing, t = std::max(1, m.zoomedLineThickness), H = m.zoomedHeight;
    const int x0 = ZoomX(m, st.anchorX());
    const int dots = st.dots();
    // Percentages of the staff height, rounded: a height of 40 gives a step of 6 and a gap of 4.
    const int dotStep = (H * 16 + 50) / 100, dotGap = (H * 10 + 50) / 100;

    if (st.stemFlags() == 0) {
        const store::ShortRect box = st.box();
        if (st.isMultiMeasureRest()) {
            const int h = gp.GetMeasuredHeight(&p, kMultiRest);
            gp.DrawGlyph(p, x0 + dx, (m.zoomedLineThickness + 4 * s - h) / 2 + dy, kMultiRest, nullptr);
            ScoreFontSelector font(p, 2, s, colour, BackgroundMode::Transparent);
            font.UseInstalledFace();
            p.textOut(ZoomX(m, (box.left + box.right) / 2) + m.zoomedLeft + dx, m.ScaleY(box.top) + m.zoomedTop + dy,
                      QString::number(st.multiMeasureCount()));
        } else {
            const int glyph = GlyphsOfDuration(st.durationByte(), false).rest;
            int y = m.ScaleY(box.top);
            const int x = ZoomX(m, box.left);
            // The rest snaps to its usual line only when the stored place is already near it, so a
            // rest moved away, for instance for a second voice, stays where it was put. With s =
            // 10 and H = 41, a y of 6 to 14 becomes 10.
            if (glyph == kWholeRest && y > s / 2 && y < (H - s) / 2) y = s;
            if (glyph == kHalfRest && y > s && y < H / 2) y = m.zoomedLineThickness + 2 * s - gp.GetMeasuredHeight(&p, glyph);
            gp.DrawGlyph(p, x + dx, y + dy, glyph, nullptr);
            for (int k = 0; k < dots; ++k)
                gp.DrawGlyph(p, ZoomX(m, box.right) + dotGap + k * dotStep + dx, m.ScaleY(box.top) + dy, kDot, nullptr);
        }
        if (st.fermata()) DrawStemArticulations(p, stem, 0, m, dx, dy);
        p.setTextColour(oldText);
        return 1;
    }

    const DurationGlyphSet glyphs = GlyphsOfDuration(st.durationByte(), grace);
    const int w = gp.GetMeasuredWidth(&p, glyphs.head), headHeight = gp.GetMeasuredHeight(&p, glyphs.head);
    const int x = StemSideX(stem, x0, w);
    // Starts inside out so that the first head united with it sets all four sides.
    platform::Rect heads{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    struct Placed {
        const std::uint8_t* note;
        platform::Rect rect;
        StaffMetrics metrics;
    };
    std::vector<Placed> placed;
    // Heads come before dots and stem because both need the extent of the whole chord. Each note
    // is kept with its own metrics, since a chord may be spread over two staves.
    CStemCursor walk(&model, row, stemOffset);
    for (const std::uint8_t* note = walk.NoteRecord(0); note; note = walk.NextNote()) {
        const store::NoteRec nv = store::viewOf<store::NoteRec>(note);
        const Colour noteColour = (nv.isSelected() && model.m_DragState.start.x > 1) ? colour::kSelected : colour;
        p.setTextColour(noteColour);
        StaffMetrics nm = m;
        int shift = 0;
        if (nv.inOtherStaff()) {
            // If the system has no such staff, the note is left out and adds nothing to `heads`.
            if (!neighbourStaffMetrics(model, row, nv.inStaffBelow() ? 1 : -1, nm)) continue;
            shift = nm.zoomedTop - m.zoomedTop;
        }
        platform::Rect head;
        DrawNoteHeadGlyph(note, p, nm, glyphs.head, x, head, dx, dy);
        const int position = nv.step();
        if (!nm.specialStaff) {
            // Goes from the first ledger position outwards to the note. Position 123 gets lines at
            // 126 and 124; position 127, just under the staff, gets none. The loop below mirrors
            // this from 138 upwards.
            for (int q = 126; q >= position && position < 127; q -= 2) DrawLedgerLine(p, nm, head, q, noteColour, dx, dy);
            for (int q = 138; q <= position && position > 137; q += 2) DrawLedgerLine(p, nm, head, q, noteColour, dx, dy);
        }
        if (nv.accidental()) {
            const int glyph = AccidentalGlyph(nv.accidental(), grace);
            const int gh = gp.GetMeasuredHeight(&p, glyph);
            int y = (head.top + head.bottom - gh) / 2;
            if (isFlatGlyph(glyph)) y -= gh / 4;
            // Measured from the anchor x0 and not from the head's x, so an accidental keeps its
            // place whichever side of the stem its head is on.
            GlyphPainter(nm).DrawGlyph(p, x0 - m.ScaleY(nv.accidentalOffset()) + dx, y + dy, glyph, nullptr);
        }
        placed.push_back({note, head, nm});
        // Shifted only after `placed` has its copy: the dots are drawn in the note's own staff,
        // while the stem needs the head in the frame of the row's staff.
        head.offset(0, shift);
        heads = heads.united(head);
        p.setTextColour(colour);
    }
    p.setTextColour(colour);
    // With no head drawn, a box of no height at position 132 gives the stem and dots something to
    // start from.
    if (placed.empty()) heads = {x, m.PositionToY(132, 1), x + w, m.PositionToY(132, 1)};

    if (dots > 0) {
        const int dotHeight = gp.GetMeasuredHeight(&p, kDot);
        // One x for the whole chord, so the dots line up even where heads stand on both sides of
        // the stem.
        const int dx0 = heads.right + dotGap;
        for (const Placed& pl : placed) {
            const store::NoteRec nv = store::viewOf<store::NoteRec>(pl.note);
            const int position = nv.step();
            // A nonzero code sets the dot's height by hand: 4 is level with the note's line and
            // each step up raises it by a quarter spacing. With ps = 12, code 6 lifts it by 6.
            const int override = nv.dotCode();
            const int ps = pl.metrics.zoomedLineSpacing;
            int y;
            if (override)
                y = (68 - position / 2) * ps - (dotHeight - pl.metrics.zoomedLineThickness) / 2 - (ps / 4) * (override - 4);
            else
                y = pl.metrics.PositionToY(position, 1) - (2 * ps + 1) / 3 + ((position & 1) ? ps / 2 : 0);
            for (int k = 0; k < dots; ++k)
                GlyphPainter(pl.metrics).DrawGlyph(p, dx0 + k * dotStep + dx, y + dy, kDot, nullptr);
        }
    }

    if (st.durationByte() > 2 && !st.isMultiMeasureRest()) {
        // The stem begins five eighths of a head's height inside the outermost head, so no gap
        // shows where they meet.
        const int headStub = (headHeight * 5 + 4) / 8;
        platform::Rect sr{x, 0, x + t, 0};
        bool up = false;
        if (st.isDown()) {
            sr.top = heads.top + headStub;
            sr.bottom = m.ScaleY(st.box().bottom) - (st.isBeamed() ? s / 4 : 0);
        } else if (st.isUp()) {
            up = true;
            sr.top = m.ScaleY(st.box().top) + (st.isBeamed() ? s / 4 : 0);
            sr.bottom = heads.bottom - headStub;
        }
        // A stem whose box end lies on the wrong side of the heads has no length, and then its
        // flag is left out as well.
        if (sr.bottom > sr.top) {
            m.FillRect(p, OffsetRectCopy(sr, dx, dy), colour);
            if (st.hasFlag() && glyphs.flag >= 0) {
                // Down flags follow the up flags by a fixed distance: 14 becomes 19, and grace 89
                // becomes 90.
                const int glyph = up ? glyphs.flag : glyphs.flag + (grace ? 1 : 5);
                const int fx = sr.left - (grace ? graceFlagShift(glyph, s) : 0);
                const int fy = up ? sr.top : sr.bottom - gp.GetMeasuredHeight(&p, glyph);
                gp.DrawGlyph(p, fx + dx, fy + dy, glyph, nullptr);
            }
        }
    }
    DrawStemArticulations(p, stem, x, m, dx, dy);
    if (!grace && st.hasGlissando()) CStemCursor(&model, row, stemOffset).DrawGlissando(p, m, dx, dy);
    p.setTextColour(oldText);
    return 1;
}

int DrawNoteColumn(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    std::uint8_t* column = RowRecord(model, row, offset);
    if (!column) return 1;
    platform::Rect rect;
    const int anchor = TransformRecordRect(column, m, rect);
    // A note's ink reaches past the column's box: accidentals and their offsets, dots, stems to
    // a beam, stacked articulations, ledger lines. A staff height beside the box and two above
    // and below hold them; glissandos and notes drawn on a neighbouring staff reach anywhere and
    // are never left out.
    const int h = m.zoomedHeight;
    // Costs a walk over the stems and notes, so it runs only when the widened box is already out
    // of view. A stem that can't be read counts as reaching far, which leads to drawing and not to
    // leaving out.
    const auto reachesFar = [&] {
        CColumnCursor walk(&model, row, offset);
        for (int stem = walk.StemOffset(0); stem >= 0; stem = walk.NextStem()) {
            const std::uint8_t* s = RowRecord(model, row, stem);
            if (!s || store::viewOf<store::StemRec>(s).hasGlissando()) return true;
            CStemCursor notes(&model, row, stem);
            for (const std::uint8_t* note = notes.NoteRecord(0); note; note = notes.NextNote())
                if (store::viewOf<store::NoteRec>(note).inOtherStaff()) return true;
        }
        return false;
    };
    if (!p.rectVisible({rect.left - h, rect.top - 2 * h, rect.right + h, rect.bottom + 2 * h}) && !reachesFar()) return 1;
    DrawRecordFrame(p, rect, anchor);
    const bool grace = store::loadTag(column) == store::tagWord("grcn");
    CColumnCursor cursor(&model, row, offset);
    for (int stem = cursor.StemOffset(0); stem >= 0; stem = cursor.NextStem()) {
        const std::uint8_t* s = RowRecord(model, row, stem);
        if (s && IsRecordVisible(s, p)) DrawNote(model, row, p, stem, m, 0, 0, grace);
    }
    return 1;
}

}  // namespace model::draw
