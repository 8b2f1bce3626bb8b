// Beam lines from "beam" records, and moving a group's stems onto a line.
//
// The record's box spans the outer edge of the stack and one beam pitch beyond its inner edge, so
// the box height less the stack height n x (D + E) - E is the rise of the line; a rise below
// 1/1024 of the width counts as level.
#include "model/layout/beam_geometry.h"

#include <utility>

#include "model/layout/group_stems.h"
#include "model/layout/layout_common.h"
#include "model/record_cursor.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/score_levels.h"
#include "store/staff_records.h"

namespace model {

using namespace layout;

// Turns a stored beam record into the line along its stack's outer edge, and fits a group's stems
// to such a line. ComputeBeamLine does the work on a BeamGeometry; ComputeBeamGeometry fills one
// from plain arguments, and GetStemBeamGeometry first finds the beam that a stem belongs to.
// MoveBeamStemEnds takes a finished line and puts each stem's free end on it through InterpolateY.
int InterpolateY(int x1, int y1, int x2, int y2, int x) {
    if (x == x2) return y2;
    if (x1 == x2 || x == x1) return y1;
    // The product is formed in long long so that it cannot overflow int; from (0, 10) to (100,
    // 20), x = 25 gives 10 + 250 / 100 = 12.
    return y1 + int((long long)(y2 - y1) * (x - x1) / (x2 - x1));
}

// Adding 50 before the division rounds to the nearest unit: h = 40 gives 570 / 100 = 5 here, 3 for
// the gap and 36 for the stem.
int BeamThickness(int h, bool grace) { return ((grace ? 7 : 13) * h + 50) / 100; }
int BeamGap(int h, bool grace) { return ((grace ? 4 : 8) * h + 50) / 100; }
int StandardStemLength(int h, bool grace) { return ((grace ? 45 : 90) * h + 50) / 100; }

int ScoreModel::ComputeBeamLine(BeamGeometry& g) {
    // Failure is set at the start, so an early return leaves -1 and a reused struct keeps no grace
    // bit from an earlier beam.
    g.result = -1;
    g.flags &= ~BeamGeometry::kGrace;
    store::StaffBlockRef b = rowBlock(*this, g.row);
    if (!b || !store::streams::isStreamOffset(b, g.record) || !g.metrics || !g.line) return -1;
    const store::BeamRec beam(b.record(g.record));
    if (beam.tag() != kBeam) return -1;
    int column = -1, stem = -1;
    if (!FindRecordColumnAndStem(b, g.record, &column, &stem) || stem <= 0) return -1;
    g.column = column;
    g.stem = stem;
    const bool grace = tagAt(b, column) == kGrcn;
    if (grace) g.flags |= BeamGeometry::kGrace;
    const int h = g.which ? g.metrics->zoomedHeight : g.metrics->height;
    const int D = BeamThickness(h, grace);
    const int E = BeamGap(h, grace);
    const int n = beam.levelCode();
    g.thickness = D;
    g.gap = E;
    g.levels = n;
    g.result = store::StemRec(b.record(stem)).stemFlags() & (store::StemRec::kDown | store::StemRec::kUp);

    platform::Rect& line = *g.line;
    const store::ShortRect box = beam.box();
    line = {box.left, box.top, box.right, box.bottom};
    const std::int16_t storedLeft = beam.leftHeight();
    const std::int16_t storedRight = beam.rightHeight();
    // One nonzero height is enough to take both from the record and bypass the stack, slope and
    // storing steps below; the x ends still come from the box.
    if (storedLeft != 0 || storedRight != 0) {
        line.top = storedLeft;
        line.bottom = storedRight;
        if (g.which) g.metrics->ScaleRect(line);
        return g.result;
    }
    if (g.which) g.metrics->ScaleRect(line);
    // For h = 40, D = 5 and E = 3, so level code 2 gives 8 x 2 - 3 = 13; an up beam with box
    // 100..120 then has its ends at 100 and 107.
    const int stack = (D + E) * n - E;
    if (g.result & store::StemRec::kUp) {
        line.bottom -= stack;
        if ((line.bottom - line.top) * 1024 < line.right - line.left) line.bottom = line.top;
    } else {
        line.top += stack;
        if ((line.bottom - line.top) * 1024 < line.right - line.left) line.top = line.bottom;
    }
    // Until here top holds the smaller y, which means a higher left end; the swap gives the left
    // end the larger y instead.
    if (beam.rightEndHigher()) std::swap(line.top, line.bottom);
    if (g.flags & BeamGeometry::kStoreHeights) {
        beam.setLeftHeight(StoredEndHeight(line.top));
        beam.setRightHeight(StoredEndHeight(line.bottom));
    }
    return g.result;
}

int ScoreModel::ComputeBeamGeometry(int row, int beam, platform::Rect* line, const StaffMetrics* metrics, int which,
                                    int store) {
    BeamGeometry g;
    g.metrics = metrics;
    g.which = which;
    g.row = row;
    g.record = beam;
    g.line = line;
    g.flags = store ? BeamGeometry::kStoreHeights : 0;
    return ComputeBeamLine(g);
}

// The direction bits from ComputeBeamGeometry serve here just as a success test; the value handed
// back is the record's slope(), and the line is unscaled with nothing stored.
int ScoreModel::GetStemBeamGeometry(GroupStemIterator& it, platform::Rect* line, const StaffMetrics* metrics) {
    store::StaffBlockRef b = rowBlock(*this, it.row);
    if (!b || it.stem <= 0 || !store::streams::isStreamOffset(b, it.stem)) return -1;
    if (!store::StemRec(b.record(it.stem)).isBeamed()) return -1;
    CRecordCursor cursor(this, it.row, it.stem);
    const int beam = cursor.FindStemGroupRecord(kBeam, false, true);
    if (beam < 0 || tagAt(b, beam) != kBeam) return -1;
    if (ComputeBeamGeometry(it.row, beam, line, metrics, 0, 0) == -1) return -1;
    return store::BeamRec(b.record(beam)).slope();
}

int ScoreModel::MoveBeamStemEnds(int stem, const platform::Rect& line) {
    if (stem < 0) return -1;
    store::ScoreContext* ctx = GetContext();
    if (!ctx) return -1;
    const StaffMetrics m = ComputeStaffMetrics(*this, store::kEditRow, nullptr);
    const GlyphPainter glyphs(m);
    store::StaffBlockRef b = rowBlock(*this, store::kEditRow);
    if (!b) return -1;
    const int currentColumn = store::CurrentColumnOffset(*ctx, store::kEditRow);
    const bool grace = currentColumn >= 0 && store::streams::isStreamOffset(b, currentColumn) &&
                       tagAt(b, currentColumn) == kGrcn;
    GroupStemIterator it;
    it.Init(this, store::kEditRow, stem, -1);
    GroupStems stems;
    if (CollectGroupStems(it, grace ? kGrcn : kVrte, stems, false) == 0) return -1;
    b = rowBlock(*this, store::kEditRow);
    const int w = glyphs.GetGlyphWidth(grace ? 88 : 13, 0);
    int x1 = line.left, x2 = line.right;
    // The ends come in by one line thickness, at the left unless the first stem points down and at
    // the right when the last one does, before stems are interpolated between them.
    if (!store::StemRec(b.record(stems.first().stem)).isDown()) x1 += m.lineThickness;
    if (store::StemRec(b.record(stems.last().stem)).isDown()) x2 -= m.lineThickness;
    for (int i = 0; i < stems.count; ++i) {
        const store::StemRec s(b.record(stems.items[i].stem));
        // The box edge at the stem's free end moves to the beam; the column's edge moves with it.
        const bool down = s.isDown();
        auto end = [down](store::ShortRect& r) -> std::int16_t& { return down ? r.bottom : r.top; };
        const int y = InterpolateY(x1, line.top, x2, line.bottom, GetStemX(s.data(), w, nullptr));
        store::ShortRect stemBox = s.box();
        // Delta is taken before the stem box changes: an up stem with top 40 and y = 34 gives -6,
        // so a column top of 30 becomes 24.
        const int delta = y - end(stemBox);
        if (stems.items[i].column >= 0) {
            const store::RecordView c(b.record(stems.items[i].column));
            store::ShortRect columnBox = c.box();
            end(columnBox) = std::int16_t(end(columnBox) + delta);
            c.setBox(columnBox);
        }
        end(stemBox) = std::int16_t(y);
        s.setBox(stemBox);
    }
    return stem;
}

}  // namespace model
