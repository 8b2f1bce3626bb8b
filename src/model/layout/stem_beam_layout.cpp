// Beam group layout: fits the beam line to the notes of every stem of a group, limits its slope
// to one half, resolves groups whose stems point both ways (by rotating the line, or by flipping
// a stem in modes 2 and 3), gives every stem its far end on the line and stores the beam's box
// and slope nibble.
//
// Lengths, for a level count k (C standard stem, D thickness, E gap, P = D + E):
//   L(k) note to the outer edge of the stack: C + (k - 3) P when k > 3, else C
//   I(k) note to the inner edge:              C - 2D - E when k > 3, else C + E - (k - 1) P
// The group's own n gives f = L(n), t = I(n); a stem with b levels g = L(b + 1), o = I(b + 1).
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "model/layout/beam_geometry.h"
#include "model/layout/group_stems.h"
#include "model/layout/layout_common.h"
#include "model/layout/stem_flip.h"
#include "model/line_objects.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/staff_records.h"

namespace model {

using namespace layout;

namespace {

constexpr int kMaxFlipRestarts = GroupStems::kMax;  // each restart flips one more stem one way
constexpr int kMaxRotations = 256;  // mode 0 rotates without a budget; a flat spread ends it here
constexpr int kCutBeamExtension = 10;  // box reach past a last stem whose beam goes on over a bar line
constexpr int kMiddleLine = 132;       // stands in for the note of a beamed rest

struct BeamSizes {
    int C, D, E, P;
    int L(int k) const { return k > 3 ? C + (k - 3) * P : C; }
    int I(int k) const { return k > 3 ? C - 2 * D - E : C + E - (k - 1) * P; }
};

int firstY(const StaffMetrics& m, const GroupStem& g) { return m.PositionToY(g.firstStep >= 0 ? g.firstStep : kMiddleLine, 0); }
int lastY(const StaffMetrics& m, const GroupStem& g) { return m.PositionToY(g.lastStep >= 0 ? g.lastStep : kMiddleLine, 0); }

// The cross-staff offset of a stem: toward the staff its notes are drawn on.
int offsetDown(const GroupStem& g) {
    if (g.offsetBelow) return g.offsetBelow;
    return g.hasOwnStaffNote ? 0 : g.offsetAbove;
}
int offsetUp(const GroupStem& g) {
    if (g.offsetAbove) return g.offsetAbove;
    return g.hasOwnStaffNote ? 0 : g.offsetBelow;
}

platform::Rect normalizedLine(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

struct Clearances {
    int minDown = INT_MAX, maxUp = INT_MIN;
    int minDownStem = -1, maxUpStem = -1;  // indexes into the group
    bool anyDown = false, anyUp = false;
    std::array<int, GroupStems::kMax> clearance{};
};

}  // namespace

int ScoreModel::LayoutColumnStemsAndBeams(int stem, int mode, int row) {
    for (int restart = 0; restart <= kMaxFlipRestarts; ++restart) {
        if (stem < 0) return -1;
        store::ScoreContext* ctx = GetContext();
        if (!ctx) return -1;
        const StaffMetrics m = ComputeStaffMetrics(*this, row, nullptr);
        const GlyphPainter glyphs(m);
        store::StaffBlockRef b = rowBlock(*this, row);
        if (!b) return -1;
        const int currentColumn = store::CurrentColumnOffset(*ctx, row);
        const bool grace = currentColumn >= 0 && store::streams::isStreamOffset(b, currentColumn) &&
                           tagAt(b, currentColumn) == kGrcn;

        GroupStemIterator it;
        it.Init(this, row, stem, -1);
        // The row's column before the stem: the walk to a group that begins there starts there.
        if (currentColumn >= 0 && currentColumn < stem) it.walkHint = currentColumn;
        GroupStems stems;
        if (CollectGroupStems(it, grace ? kGrcn : kVrte, stems, true) == 0) return -1;
        b = rowBlock(*this, row);
        const int H = m.height;
        BeamSizes z;
        z.C = StandardStemLength(H, grace);
        z.D = BeamThickness(H, grace);
        z.E = BeamGap(H, grace);
        z.P = z.D + z.E;
        const int w = glyphs.GetGlyphWidth(grace ? 88 : 13, 0);

        const int groupOffset = stems.first().groupRecord;
        const store::BeamRec group(b.record(groupOffset));
        const int n = tagAt(b, groupOffset) == kBeam ? group.levelCode() : 0;
        if (n <= 1) return -1;
        const int f = z.L(n), t = z.I(n), S = f - t;

        const store::StemRec fs(b.record(stems.first().stem));
        const store::StemRec ls(b.record(stems.last().stem));
        const bool firstDown = fs.isDown();
        const bool lastDown = ls.isDown();
        platform::Rect stored;
        if (mode == 4) {
            if (ComputeBeamGeometry(row, groupOffset, &stored, &m, 0, 0) == -1) return -1;
        } else {
            group.setLeftHeight(0);
            group.setRightHeight(0);
        }
        int x1 = GetStemX(fs.data(), w, nullptr);
        int x2 = GetStemX(ls.data(), w, nullptr) + m.lineThickness;
        if (fs.beamsIn() > 0) x1 -= z.D;
        if (ls.beamsOut() > 0) x2 += z.D;

        int y1, y2;
        const bool mixed = firstDown != lastDown;
        if (mode == 4) {
            y1 = stored.top;
            y2 = stored.bottom;
        } else {
            const GroupStem& g0 = stems.first();
            const GroupStem& gl = stems.last();
            y1 = firstDown ? lastY(m, g0) + t + offsetDown(g0) : firstY(m, g0) - t + offsetUp(g0);
            y2 = lastDown ? lastY(m, gl) + (firstDown ? t : f) + offsetDown(gl)
                          : firstY(m, gl) - (!firstDown ? t : f) + offsetUp(gl);
            // Slope limit of one half.
            if (!mixed || (firstDown && y1 < y2) || (fs.isUp() && y2 < y1)) {
                const int dy = std::abs(y2 - y1);
                const int dx = x2 - x1;
                if (dx == 0 || double(dy) / dx > 0.5) {
                    const int excess = dy - int(dx * 0.5);
                    if (firstDown) {
                        (y1 < y2 ? y1 : y2) += excess;
                    } else {
                        (y1 > y2 ? y1 : y2) -= excess;
                    }
                }
            }
        }
        platform::Rect box = normalizedLine(x1, y1, x2, y2);
        if (!firstDown) x1 += m.lineThickness;
        if (lastDown) x2 -= m.lineThickness;

        Clearances cl;
        auto evaluate = [&](int U) {
            cl = Clearances();
            const int ry1 = y1 + U, ry2 = y2 - U;
            for (int i = 0; i < stems.count; ++i) {
                const GroupStem& g = stems.items[i];
                const store::StemRec s(b.record(g.stem));
                const int x = GetStemX(s.data(), w, nullptr);
                const int Z = InterpolateY(x1, ry1, x2, ry2, x);
                const int levels = s.beamCount();
                const int gl = z.L(levels + 1), ol = z.I(levels + 1);
                int c;
                if (s.isDown()) {
                    c = Z - (lastY(m, g) + (firstDown ? ol : gl) + offsetDown(g));
                    cl.anyDown = true;
                    if (c < cl.minDown) {
                        cl.minDown = c;
                        cl.minDownStem = i;
                    }
                } else {
                    c = Z - (firstY(m, g) - (firstDown ? gl : ol) + offsetUp(g));
                    cl.anyUp = true;
                    if (c > cl.maxUp) {
                        cl.maxUp = c;
                        cl.maxUpStem = i;
                    }
                }
                cl.clearance[i] = c;
            }
        };

        if (mode == 4) {
            const int d = firstDown ? t - f : f - t;
            if (firstDown) box.top += d;
            else box.bottom += d;
            y1 += d;
            y2 += d;
        } else {
            if (firstDown) box.bottom += S;
            else box.top -= S;
            evaluate(0);
            if (mixed) {
                int U = 0, V = z.C / 2;
                bool spreadRecorded = false;
                long long spread = 0;
                for (int rotation = 0;; ++rotation) {
                    if (cl.minDown >= cl.maxUp) {
                        if (U != 0) {
                            y1 += U;
                            y2 -= U;
                            box = normalizedLine(box.left, y1, box.right, y2);
                            if (firstDown) box.bottom += S;
                            else box.top -= S;
                            evaluate(0);
                        }
                        break;
                    }
                    const long long gap = (long long)cl.maxUp - cl.minDown;
                    if ((V > 0 || mode == 0) && rotation < kMaxRotations && (!spreadRecorded || spread >= gap)) {
                        spread = gap;
                        spreadRecorded = true;
                        U += firstDown ? z.E : -z.E;
                        V -= z.E;
                        evaluate(U);
                        continue;
                    }
                    evaluate(0);
                    break;
                }
                if (cl.minDown < cl.maxUp && (mode == 2 || mode == 3)) {
                    int pick = -1;
                    for (int i = 0; i < stems.count; ++i) {
                        const store::StemRec s(b.record(stems.items[i].stem));
                        if (mode == 3 && s.isDown() && cl.clearance[i] < cl.maxUp &&
                            (pick < 0 || stems.items[i].firstStep < stems.items[pick].firstStep))
                            pick = i;
                        if (mode == 2 && s.isUp() && cl.clearance[i] > cl.minDown &&
                            (pick < 0 || stems.items[i].lastStep > stems.items[pick].lastStep))
                            pick = i;
                    }
                    if (pick < 0) pick = mode == 3 ? cl.minDownStem : cl.maxUpStem;
                    if (pick >= 0 && FlipStemRecord(b, stems.items[pick].stem)) continue;  // lay out again
                }
            }
            const int a = cl.anyDown ? cl.minDown : cl.maxUp;
            const int bb = cl.anyUp ? cl.maxUp : a;
            const int shift = -int(((long long)a + bb) / 2);
            y1 += shift;
            y2 += shift;
            box.offset(0, shift);
        }

        if (firstDown) box.top -= z.P;
        else box.bottom += z.P;
        for (int i = 0; i < stems.count; ++i) {
            const store::StemRec s(b.record(stems.items[i].stem));
            const int levels = s.beamCount();
            const int gl = z.L(levels + 1), ol = z.I(levels + 1);
            const int V = InterpolateY(x1, y1, x2, y2, GetStemX(s.data(), w, nullptr));
            store::ShortRect end = s.box();
            if (s.isDown()) end.bottom = std::int16_t(V + (firstDown ? S : gl + t - ol - f));
            else end.top = std::int16_t(V - (firstDown ? gl + t - ol - f : S));
            s.setBox(end);
        }
        if (ls.beamCut() & store::StemRec::kCutRight) box.right += kCutBeamExtension;
        SetStemBox(group.data(), box, std::uint8_t(y1 < y2 ? 0x10 : y2 < y1 ? 0x20 : 0));
        if (mode == 4) return stem;

        CBeamGroup beams(this, row, stems.first().stem, kBeam);
        if (mode != 1) beams.FlipEmptyStems();
        beams.RelayoutColumns(4);
        return stem;
    }
    return -1;
}

}  // namespace model
