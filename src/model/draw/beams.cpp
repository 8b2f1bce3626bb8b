/*
 * Paints beam groups, trills and hairpins from their records. For a beam, the layout code first
 * computes one sloping line, and every stem and beam level of the group is then placed by reading
 * the height of that line at an x. The stems are walked once from left to right: each is drawn as
 * it is met, while the beam levels stay open in two arrays until a stem with fewer levels, or the
 * end of the group, closes them. Trills and hairpins need only their own record's box.
 */
#include "model/draw/beams.h"

#include <algorithm>
#include <array>

#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/record_frame.h"
#include "model/layout/beam_geometry.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "store/column_records.h"
#include "store/line_records.h"

namespace model::draw {
namespace {

constexpr int kMaxBeamLevels = 15;  // a nibble of stem byte 20 counts the levels
constexpr int kFilledHead = 13, kGraceHead = 88;
constexpr int kWavyLine = 94;
constexpr int kBarLineExtension = 20;  // dots a beam reaches across a bar line

int trillGlyph(int kind) {
    switch (kind) {
        case 2: return 71;
        case 4: return 72;
        case 6: return 73;
        default: return 70;
    }
}

}  // namespace

void DrawBeamedStem(Painter& p, int x, const platform::Rect& line, const std::uint8_t* stem, const StaffMetrics& m,
                    Colour colour, bool grace, int extra) {
    int d = m.zoomedLineSpacing;
    if (grace) d >>= 1;
    const int right = x + std::max(1, m.zoomedLineThickness);
    const int y = InterpolateY(line, x);
    // Stems more than d away from both ends of the line have their beam end shifted down by 6
    // percent of the staff height, 3 for grace notes: a zoomed height of 100 gives 6 pixels.
    const bool inner = line.left + d < x && x < line.right - d;
    const int nudge = inner ? ((grace ? 3 : 6) * m.zoomedHeight + 50) / 100 : 0;
    platform::Rect r{x, 0, right, 0};
    const store::StemRec s = store::viewOf<store::StemRec>(stem);
    if (s.isUp()) {
        r.top = y + d / 4 + nudge - extra;
        r.bottom = m.ScaleY(s.box().bottom) - d;
    } else {
        r.top = d + m.ScaleY(s.box().top);
        r.bottom = y - d / 4 + 1 + nudge + extra;
    }
    // At small zooms or with short stems the two ends can cross; such a stem is left out.
    if (r.bottom > r.top) m.FillRect(p, r, colour);
}

void DrawBeamSegment(Painter& p, int level, int x1, int x2, const platform::Rect& line, bool up, const StaffMetrics& m,
                     bool grace, int dx) {
    // Both heights are read before dx is added, so dx moves the segment sideways without changing
    // them.
    int ya = InterpolateY(line, x1), yb = InterpolateY(line, x2);
    const int thick = BeamThickness(m.zoomedHeight, grace), gap = BeamGap(m.zoomedHeight, grace);
    // Further levels stack from the line toward the notes: with a thickness of 4 and a gap of 2,
    // level 1 lies 6 pixels below the line for up stems and 6 above it for down stems.
    const int shift = (up ? level : -level) * (thick + gap);
    x1 += dx;
    x2 += dx;
    ya += shift;
    yb += shift;
    // A filled parallelogram from the outer edge toward the notes.
    const int toward = up ? thick : -thick;
    p.polygon({{x1 + m.zoomedLeft, ya + m.zoomedTop},
               {x2 + m.zoomedLeft, yb + m.zoomedTop},
               {x2 + m.zoomedLeft, yb + toward + m.zoomedTop},
               {x1 + m.zoomedLeft, ya + toward + m.zoomedTop}});
}

int DrawBeam(ScoreModel& model, int row, Painter& p, int beam, const StaffMetrics& m) {
    std::uint8_t* record = RowRecord(model, row, beam);
    if (!record) return 0;
    platform::Rect rect;
    const int anchor = TransformRecordRect(record, m, rect);
    if (!p.rectVisible(rect)) return 1;
    DrawRecordFrame(p, rect, anchor);

    platform::Rect line;
    BeamGeometry g;
    g.metrics = &m;
    g.which = 1;
    g.row = row;
    g.record = beam;
    g.line = &line;
    // Fills the line through g.line, and also the group's first stem, column, flags, thickness and
    // gap, which the rest of the method reads from g.
    if (model.ComputeBeamLine(g) == -1) return 0;
    const bool grace = (g.flags & BeamGeometry::kGrace) != 0;
    const int ext = m.ScaleY(kBarLineExtension);
    const std::uint8_t* firstStem = RowRecord(model, row, g.stem);
    if (!firstStem) return 0;
    const Colour colour = GetStemDrawColor(model, row, firstStem, m);
    const Colour oldText = p.setTextColour(colour);
    const Pen oldPen = p.selectPen({colour, 0, false});
    const Brush oldBrush = p.selectBrush({colour, false});
    // From here on the painter's state has been changed, so every exit must go through this to put
    // the old brush, pen and text colour back.
    auto finish = [&](int result) {
        p.selectBrush(oldBrush);
        p.selectPen(oldPen);
        p.setTextColour(oldText);
        return result;
    };

    GroupStemIterator it;
    it.Init(&model, row, g.stem, -1);
    const std::uint8_t* column = RowRecord(model, row, g.column);
    int stem = it.First(column ? store::loadTag(column) : store::tagWord("vrte"));
    if (stem < 0) return finish(0);
    const bool up = store::viewOf<store::StemRec>(firstStem).isUp();
    const GlyphPainter gp(m);
    const int hw = gp.GetMeasuredWidth(&p, grace ? kGraceHead : kFilledHead);
    const int t = std::max(1, m.zoomedLineThickness);
    // Ends of the segment still open at each level. For stems with 1, 2 and 2 levels, level 0
    // opens at the first stem and level 1 at the second; both are drawn after the loop, up to the
    // third.
    std::array<int, kMaxBeamLevels> from{}, to{};
    int prev = 0, leftExt = 0;
    bool first = true;
    const std::uint8_t* last = nullptr;
    for (; stem >= 0; stem = it.Next()) {
        const std::uint8_t* s = RowRecord(model, row, stem);
        if (!s) break;
        last = s;
        const store::StemRec sv = store::viewOf<store::StemRec>(s);
        const int L = sv.beamsIn(), R = sv.beamsOut();
        const int count = std::min(kMaxBeamLevels, std::max(L, R));
        const int x = GetStemX(s, hw, &m);
        // A level that starts at this stem gets a stub one head wide on each side that has a beam.
        // The right end is provisional: the next stem carrying the level replaces it, otherwise
        // the stub stays as a short partial beam.
        auto open = [&](int i) {
            from[std::size_t(i)] = i < L ? x - hw : x;
            to[std::size_t(i)] = i < R ? x + hw : x;
        };
        if (first) {
            leftExt = sv.beamCut() == store::StemRec::kCutLeft ? ext : 0;
            DrawBeamedStem(p, x, line, s, m, colour, grace, 0);
            for (int i = 0; i < count; ++i) open(i);
            first = false;
        } else {
            // A stem against the group's direction must cross the whole stack: 2 levels of
            // thickness 4 with a gap of 2 add 10 pixels, the last gap not counted.
            const int extra = sv.isUp() == up ? 0 : (g.thickness + g.gap) * count - g.gap;
            DrawBeamedStem(p, x, line, s, m, colour, grace, extra);
            const int common = std::min(prev, count);
            for (int i = 0; i < common; ++i) to[std::size_t(i)] = i < R ? x + hw : x;
            if (prev < count) {
                for (int i = common; i < count; ++i) open(i);
            } else {
                // Levels this stem no longer carries are closed with the end stored at the
                // previous stem.
                for (int i = count; i < prev; ++i) {
                    // The extension added to the right end cancels dx there, so only the left end
                    // moves: from 100 to 140 with t 1 and an extension of 20 is drawn from 80 to
                    // 141.
                    DrawBeamSegment(p, i, from[std::size_t(i)] , to[std::size_t(i)] + t + leftExt, line, up, m, grace,
                                    -leftExt);
                }
            }
        }
        prev = count;
    }
    if (last) {
        const int tail = store::viewOf<store::StemRec>(last).beamCut() == store::StemRec::kCutRight ? ext : 0;
        // The levels of the last stem are still open here; a cut on its right lengthens them by
        // the bar-line extension.
        for (int i = 0; i < prev; ++i)
            DrawBeamSegment(p, i, from[std::size_t(i)], to[std::size_t(i)] + t + leftExt + tail, line, up, m, grace,
                            -leftExt);
    }
    if (model.m_bEditShape) {
        platform::Rect moved = OffsetRectCopy(line, m.zoomedLeft, m.zoomedTop);
        // For down stems the beam lies above its line, so the handles move up by one thickness to
        // stay on it.
        if (!up) moved.offset(0, -g.thickness);
        p.rectangle({moved.left, moved.top, moved.left + 6, moved.top + 6});
        p.rectangle({moved.right - 5, moved.bottom, moved.right + 1, moved.bottom + 6});
    }
    return finish(1);
}

int DrawTrill(ScoreModel& model, int row, Painter& p, int trill, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, trill, m, f)) return 1;
    const store::TrillRec trillRec(f.record);
    const store::ShortRect box = trillRec.box();
    const int glyph = trillGlyph(trillRec.style());
    const platform::Point at = m.ScaleXY(box.left, box.top);
    DrawSymbolGlyph(p, m, at.x, at.y, glyph, f.colour);
    const platform::Point g = MeasureSymbolGlyph(p, m, glyph), w = MeasureSymbolGlyph(p, m, kWavyLine);
    int start = at.x + g.x + m.zoomedLineSpacing / 2;
    // Pieces advance by 15/16 of their width so that they overlap and leave no gaps: a width of 32
    // gives steps of 30.
    const int step = w.x * 15 / 16;
    const int end = ZoomX(m, box.right);
    const int yw = at.y + g.y / 2 - w.y / 2;
    if (start < end) {
        const int limit = end - step;
        while (limit > start) {
            DrawSymbolGlyph(p, m, start, yw, kWavyLine, f.colour);
            // A step of at least 1 keeps the loop moving when the glyph measures 0 or 1 pixel
            // wide.
            start += std::max(step, 1);
        }
    }
    if (model.m_bEditShape) {
        DrawHandle(p, end + m.zoomedLeft, yw + m.zoomedTop);
        DrawHandle(p, at.x + m.zoomedLeft, yw + m.zoomedTop);
    }
    return 1;
}

int DrawHairpin(ScoreModel& model, int row, Painter& p, int hairpin, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, hairpin, m, f)) return 1;
    // This frame is already in painter coordinates, so the staff offset that DrawTrill adds to its
    // handles is not added here.
    const platform::Rect& r = f.rect;
    const bool opening = store::HairpinRec(f.record).isCrescendo();
    const int open = opening ? r.right : r.left, point = opening ? r.left : r.right;
    const int middle = (r.top + r.bottom) / 2;
    const Pen old = p.selectPen({f.colour, 0, false});
    p.moveTo(open, r.top);
    p.lineTo(point, middle);
    p.lineTo(open, r.bottom);
    if (model.m_bEditShape) {
        DrawHandle(p, open, r.top);
        DrawHandle(p, open, r.bottom);
        DrawHandle(p, point, middle);
    }
    p.selectPen(old);
    return 1;
}

}  // namespace model::draw
