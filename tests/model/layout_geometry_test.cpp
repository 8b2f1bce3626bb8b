// Curve arithmetic, beam lines from stored beams, tuplet brackets and slur curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_fixture.h"
#include "model/layout/beam_geometry.h"
#include "model/layout/curves.h"
#include "model/layout/tuplet_brackets.h"
#include "model/score_scanner.h"
#include "model/staff_metrics.h"
#include "platform/app_settings.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/staff_records.h"
#include "model/record_cursor.h"

namespace model {
namespace {

using testing::Document;
using testing::StaffBuilder;

// --- curves ---

struct ControlCase {
    const char* name;
    platform::Point p0, p3;
    int tie;
    platform::Point p1, p2;
};
// Slur of 1000: t = 130/1000 = 0.13, about 83 units toward the apex (500, -400).
// Slur of 100: t capped at 0.5. Tie of 200: t = 0.7 flattened to 0.3667 (limit 0.6).
const ControlCase kControlCases[] = {
    {"slur_1000", {0, 0}, {1000, 0}, 0, {65, -52}, {935, -52}},
    {"slur_100", {0, 0}, {100, 0}, 0, {25, -20}, {75, -20}},
    {"tie_200", {0, 0}, {200, 0}, 1, {36, -29}, {163, -29}},
    {"slur_right_to_left_bulges_below", {100, 0}, {0, 0}, 0, {75, 20}, {25, 20}},
};

TEST(CurveArithmetic, ControlPointsStandAtTheShareOfTheWayToTheApex) {
    for (const ControlCase& c : kControlCases) {
        SCOPED_TRACE(c.name);
        BezierCurve k{c.p0, {}, {}, c.p3};
        EXPECT_EQ(ComputeCurveControlPoints(&k, c.tie), 1);
        EXPECT_EQ(k.p1, c.p1);
        EXPECT_EQ(k.p2, c.p2);
    }
    BezierCurve same{{5, 5}, {1, 1}, {2, 2}, {5, 5}};
    EXPECT_EQ(ComputeCurveControlPoints(&same, 0), 0);
    EXPECT_EQ(same.p1, (platform::Point{1, 1}));
    EXPECT_EQ(ComputeCurveControlPoints(nullptr, 0), 0);
}

TEST(CurveArithmetic, CurvePointsBulgeOnTheAskedSideWithEachPointBesideItsEnd) {
    platform::Point c1, c2;
    ComputeCurvePoints(0, 0, 1000, 0, 1, &c1, &c2, 0);
    EXPECT_EQ(c1, (platform::Point{65, 52}));
    EXPECT_EQ(c2, (platform::Point{935, 52}));
    ComputeCurvePoints(0, 0, 1000, 0, 0, &c1, &c2, 0);
    EXPECT_EQ(c1, (platform::Point{65, -52}));
    EXPECT_EQ(c2, (platform::Point{935, -52}));
    ComputeCurvePoints(1000, 0, 0, 0, 1, &c1, &c2, 0);
    EXPECT_EQ(c1, (platform::Point{935, 52}));
    ComputeCurvePoints(7, 8, 7, 8, 1, &c1, &c2, 0);
    EXPECT_EQ(c1, (platform::Point{7, 8}));
    ComputeCurvePoints(0, 0, 10, 0, 1, nullptr, &c2, 0);  // nothing to fill: no crash
}

TEST(CurveArithmetic, RoundingWithACarry) {
    double carry = 0.2;
    EXPECT_EQ(RoundWithCarry(2.4, &carry), 3);
    EXPECT_NEAR(carry, 0.6, 1e-12);
    EXPECT_EQ(RoundWithCarry(2.4, nullptr), 2);
    EXPECT_EQ(RoundWithCarry(2.5, nullptr), 3);
    EXPECT_EQ(RoundHalfUp(2.5), 3);
    EXPECT_EQ(RoundHalfUp(-2.7), -2);
    EXPECT_EQ(SignOf(-0.1), -1);
    EXPECT_EQ(SignOf(0.0), 0);
}

TEST(CurveArithmetic, SamplesEndAtTheLastPointAndFindTheApex) {
    const BezierCurve k{{0, 0}, {25, -20}, {75, -20}, {100, 0}};
    CurveSampler s(k, 100);
    for (int i = 0; i < 100; ++i) s.step();
    EXPECT_NEAR(s.x(), 100.0, 1e-9);
    EXPECT_NEAR(s.y(), 0.0, 1e-9);
    // The level curve's highest point is 0.75 x -20 = -15 at its middle.
    const int y = CurveYAtX(50, k, 1);
    EXPECT_GE(y, -15);
    EXPECT_LE(y, -14);
    EXPECT_EQ(CurveYAtX(500, k, 1), 0);  // never crossed: p0.y
    const BezierCurve flat{{3, 9}, {1, 1}, {2, 2}, {3, 9}};
    EXPECT_EQ(CurveYAtX(3, flat, 1), 9);
}

TEST(CurveArithmetic, HitTestAtTheCurveAndJustOffIt) {
    const BezierCurve k{{0, 0}, {25, -20}, {75, -20}, {100, 0}};
    struct Case {
        platform::Point p;
        int tolerance;
        int hit;
    } cases[] = {{{50, -15}, 2, 1}, {{50, -13}, 2, 1}, {{50, -10}, 2, 0}, {{10, -5}, 2, 1},
                 {{150, 0}, 2, 0},  {{50, -15}, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y << " tol " << c.tolerance);
        EXPECT_EQ(HitTestCurve(c.p, &k, c.tolerance), c.hit);
    }
    EXPECT_EQ(HitTestCurve({0, 0}, nullptr, 2), 0);
    const BezierCurve closed{{4, 4}, {0, 0}, {9, 9}, {4, 4}};
    EXPECT_EQ(HitTestCurve({4, 4}, &closed, 5), 0);
}

TEST(CurveArithmetic, InterpolatedLineHeights) {
    EXPECT_EQ(InterpolateY(0, 10, 100, 30, 100), 30);
    EXPECT_EQ(InterpolateY(0, 10, 100, 30, 0), 10);
    EXPECT_EQ(InterpolateY(0, 10, 0, 30, 0), 30);  // x = x2 is asked first
    EXPECT_EQ(InterpolateY(0, 10, 0, 30, 5), 10);
    EXPECT_EQ(InterpolateY(0, 10, 100, 30, 50), 20);
    EXPECT_EQ(InterpolateY(0, 10, 3, 0, 1), 7);  // -10/3 truncates toward zero
}

// --- records on a staff ---

class LayoutGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(engine(), 0, 0, 0, 0);
        m = ComputeStaffMetrics(engine(), 0, nullptr);
    }
    ScoreModel& engine() { return *doc.model; }
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    store::ShortRect box(int off) { return store::loadShortRect(rec(off) + 8); }

    Document doc;
    StaffMetrics m;
};

struct BeamLineCase {
    const char* name;
    std::uint8_t stemFlags;
    std::uint8_t levelSlope;
    int rise;                  // box height beyond the stack
    int width;
    std::int16_t stored[2];
    // Expected line ends relative to the box top (or the stored values when stored).
    int left, right;
};

TEST_F(LayoutGeometryTest, BeamLineFromTheStoredBox) {
    const int H = m.height;
    const int D = BeamThickness(H, false), E = BeamGap(H, false);
    const int stack = 2 * (D + E) - E;
    const BeamLineCase cases[] = {
        {"level_down_outer_edge_at_the_bottom", 0x06, 0x02, 0, 100, {0, 0}, stack, stack},
        {"level_up_outer_edge_at_the_top", 0x0A, 0x02, 0, 100, {0, 0}, 0, 0},
        {"down_left_end_higher", 0x06, 0x12, 20, 100, {0, 0}, stack, stack + 20},
        {"down_right_end_higher", 0x06, 0x22, 20, 100, {0, 0}, stack + 20, stack},
        {"up_rise_below_one_in_1024_is_level", 0x0A, 0x12, 1, 2000, {0, 0}, 0, 0},
        {"stored_heights_win", 0x06, 0x12, 20, 100, {-1, 40}, -1, 40},
    };
    StaffBuilder b(engine(), 0);
    const int stem = b.columnWithStem(400, 0x06);
    const int beam = b.groupRecord(stem, false, 3, 2, 0);
    for (const BeamLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        rec(stem)[18] = c.stemFlags;
        rec(beam)[19] = c.levelSlope;
        store::storeShortRect(rec(beam) + 8, {400, 50, std::int16_t(400 + c.width), std::int16_t(50 + stack + c.rise)});
        store::storeI16(rec(beam) + 20, c.stored[0]);
        store::storeI16(rec(beam) + 22, c.stored[1]);
        platform::Rect line;
        EXPECT_EQ(engine().ComputeBeamGeometry(0, beam, &line, &m, 0, 0), c.stemFlags & 0x0C);
        const bool stored = c.stored[0] || c.stored[1];
        EXPECT_EQ(line.left, 400);
        EXPECT_EQ(line.right, 400 + c.width);
        EXPECT_EQ(line.top, stored ? c.left : 50 + c.left);
        EXPECT_EQ(line.bottom, stored ? c.right : 50 + c.right);
    }
    // Storing writes the computed ends, a 0 as -1.
    rec(stem)[18] = 0x0A;
    rec(beam)[19] = 0x02;
    store::storeShortRect(rec(beam) + 8, {400, 0, 500, std::int16_t(stack)});
    store::storeI16(rec(beam) + 20, 0);
    store::storeI16(rec(beam) + 22, 0);
    platform::Rect line;
    engine().ComputeBeamGeometry(0, beam, &line, &m, 0, 1);
    EXPECT_EQ(store::loadI16(rec(beam) + 20), -1);
    EXPECT_EQ(store::loadI16(rec(beam) + 22), -1);
    EXPECT_EQ(engine().ComputeBeamGeometry(0, stem, &line, &m, 0, 0), -1);  // not a beam
}

TEST_F(LayoutGeometryTest, MovingBeamStemEndsFollowsTheLine) {
    StaffBuilder b(engine(), 0);
    int stems[3], columns[3];
    for (int i = 0; i < 3; ++i) {
        stems[i] = b.columnWithStem(400 + 100 * i, 0x06, &columns[i]);
        b.groupRecord(stems[i], false, 5, 3, i);
    }
    store::storeShortRect(rec(columns[1]) + 8, {496, 0, 504, 100});
    engine().SelectRowRecord(0, columns[0]);
    store::SetCursorToNote(*engine().GetContext(), 0, columns[0], stems[0], -1);
    EXPECT_EQ(engine().MoveBeamStemEnds(stems[0], {396, 200, 596, 300}), stems[0]);
    // Stems down: x1 stays, x2 loses a line thickness; each stem's bottom takes the line's y.
    const int x2 = 596 - m.lineThickness;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int x = 396 + 100 * i;
        EXPECT_EQ(box(stems[i]).bottom, InterpolateY(396, 200, x2, 300, x));
    }
    EXPECT_EQ(box(columns[1]).bottom, 100 + InterpolateY(396, 200, x2, 300, 496) - 100);
    EXPECT_EQ(engine().MoveBeamStemEnds(-1, {}), -1);
}

// Three unbeamed stems pointing up, tops at 20, 10, 0 (rising), bracket above.
TEST_F(LayoutGeometryTest, TupletBracketAboveFollowsTheStemTops) {
    StaffBuilder b(engine(), 0);
    int stems[3];
    int tuplet = -1;
    for (int i = 0; i < 3; ++i) {
        stems[i] = b.columnWithStem(400 + 100 * i, 0x08);
        store::storeShortRect(rec(stems[i]) + 8, {std::int16_t(396 + 100 * i), std::int16_t(20 - 10 * i),
                                                  std::int16_t(404 + 100 * i), 100});
        const int g = b.groupRecord(stems[i], true, 9, 3, i);
        if (i == 0) tuplet = g;
        b.note(g, 130);
    }
    ASSERT_EQ(engine().LayoutTupletBracket(tuplet), tuplet);
    const GlyphPainter glyphs(m);
    const int w = glyphs.GetGlyphWidth(13, 0);
    const int s = m.lineSpacing;
    const store::ShortRect r = box(tuplet);
    EXPECT_EQ(r.left, 396 + w - w);       // first head's left: stem x (right of the head) less w
    EXPECT_EQ(r.right, 596 + w + w / 2);  // last stem x plus half a head
    EXPECT_LE(r.bottom, 0);               // not reaching into the staff
    EXPECT_EQ(rec(tuplet)[19] & 0xF0, 0x20);  // the right end is higher
    // Stems ending low in the staff: the bracket is pushed to half a space above the top line.
    for (int i = 0; i < 3; ++i) store::storeI16(rec(stems[i]) + 10, 80);
    engine().LayoutTupletBracket(tuplet);
    EXPECT_EQ(box(tuplet).bottom, -s / 2);
    EXPECT_EQ(rec(tuplet)[19] & 0xF0, 0);
    // Below the notes, stems ending in the staff: half a space below the bottom line.
    for (int i = 0; i < 3; ++i) store::storeI16(rec(stems[i]) + 14, 20);
    rec(tuplet)[29] = 0x80;
    engine().LayoutTupletBracket(tuplet);
    EXPECT_EQ(box(tuplet).top, m.height + s / 2);
    // One stacking level moves it three spaces further out.
    rec(tuplet)[29] = 0x81;
    engine().LayoutTupletBracket(tuplet);
    EXPECT_EQ(box(tuplet).top, m.height + s / 2 + 3 * s);
    // A stored pair of heights decides the vertical extent.
    store::storeI16(rec(tuplet) + 20, 300);
    store::storeI16(rec(tuplet) + 22, 280);
    engine().LayoutTupletBracket(tuplet);
    EXPECT_EQ(box(tuplet).top, 280 - s);
    EXPECT_EQ(box(tuplet).bottom, 300 + m.height);
    EXPECT_EQ(engine().LayoutTupletBracket(-1), -1);
    EXPECT_EQ(engine().LayoutTupletBracket(stems[0]), -1);
}

TEST_F(LayoutGeometryTest, EnclosingTupletIsStackedOneLevelOut) {
    StaffBuilder b(engine(), 0);
    const int outer = b.at(300, store::kTypeTuplet);
    store::storeShortRect(rec(outer) + 8, {300, -100, 900, -50});
    const int inner = b.at(400, store::kTypeTuplet);
    store::storeShortRect(rec(inner) + 8, {400, -100, 600, -50});
    const int alone = b.at(1200, store::kTypeTuplet);
    store::storeShortRect(rec(alone) + 8, {1200, -100, 1300, -50});
    std::uint32_t entries[8];
    EXPECT_EQ(engine().StackTupletBrackets(0, entries, 8), 2);
    EXPECT_EQ(entries[0], std::uint32_t(inner));
    EXPECT_EQ(entries[1], (1u << 16) | std::uint32_t(outer));
    EXPECT_EQ(rec(inner)[29] & 0x7F, 0);
    EXPECT_EQ(rec(outer)[29] & 0x7F, 1);
    EXPECT_EQ(TupletNestingCount(engine(), 0, alone), -1);
}

TEST_F(LayoutGeometryTest, SeventyNestedTupletsStackSixtyFour) {
    StaffBuilder b(engine(), 0);
    for (int i = 0; i < 70; ++i) b.at(100 + 10 * i, store::kTypeTuplet);
    // In stream order, tuplet i encloses every later one: it counts 69 - i.
    int offsets[70];
    CRecordCursor c(&engine(), 0, 0);
    int n = 0;
    for (int off = c.FindNext(store::tagWord("tupl")); off >= 0; off = c.FindNext(store::tagWord("tupl")))
        offsets[n++] = off;
    ASSERT_EQ(n, 70);
    for (int i = 0; i < 70; ++i)
        store::storeShortRect(rec(offsets[i]) + 8, {std::int16_t(100 + i), -100, std::int16_t(2000 - i), -50});
    EXPECT_EQ(engine().RelayoutTupletBrackets(0), kMaxStackedTuplets);
    // The first 64 are stacked by count; the last six keep their own count as level.
    std::uint32_t entries[kMaxStackedTuplets];
    EXPECT_EQ(engine().StackTupletBrackets(0, entries, kMaxStackedTuplets), kMaxStackedTuplets);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(rec(offsets[i])[29] & 0x7F, 63 - i) << i;
    for (int i = 64; i < 70; ++i) EXPECT_EQ(rec(offsets[i])[29] & 0x7F, 69 - i) << i;
}

TEST_F(LayoutGeometryTest, TupletBracketEndsByStyle) {
    StaffBuilder b(engine(), 0);
    const int t = b.at(300, store::kTypeTuplet);
    const int s = m.lineSpacing;
    const int g = GlyphPainter(m).GetGlyphHeight(78, 0);
    auto& settings = platform::programSettings().enfDocument;
    const std::uint8_t saved = settings.u8(38);
    struct Case {
        int style;
        std::uint8_t byte29, byte19;
        int top, bottom;  // expected line ends
    } cases[] = {
        {kTupletHorizontal, 0x80, 0, 200 - g - s / 2, 200 - g - s / 2},
        {kTupletSloped, 0x80, 0, 100 + s, 200 - g - s / 2},
        {kTupletSloped, 0x80, 0x20, 200 - g - s / 2, 100 + s},
        {kTupletCurved, 0x80, 0, 100 + s - s, 200 - g - s / 2 - s},
        {kTupletSloped, 0x00, 0, 100 + g + s / 2, 200 - s},
        {kTupletCurved, 0x00, 0, 100 + g + s / 2 + s, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.style << " " << int(c.byte29));
        settings.setU8(38, std::uint8_t(c.style));
        store::storeShortRect(rec(t) + 8, {300, 100, 500, 200});
        store::storeI16(rec(t) + 20, 0);
        store::storeI16(rec(t) + 22, 0);
        rec(t)[29] = c.byte29;
        rec(t)[19] = c.byte19;
        platform::Rect line;
        EXPECT_EQ(engine().GetTupletBracketEnds(0, t, &line, &m), 0);
        EXPECT_EQ(line.top, c.top);
        EXPECT_EQ(line.bottom, c.bottom);
    }
    // Once stored (the sloped cases store), the heights are read back as they are.
    settings.setU8(38, kTupletSloped);
    store::storeI16(rec(t) + 20, 40);
    store::storeI16(rec(t) + 22, 50);
    platform::Rect line;
    engine().GetTupletBracketEnds(0, t, &line, &m);
    EXPECT_EQ(line.top, 40);
    EXPECT_EQ(line.bottom, 50);
    settings.setU8(38, saved);
}

// A slur over two columns whose boxes span 0..100.
TEST_F(LayoutGeometryTest, SlurBelowAndAboveTheColumns) {
    StaffBuilder b(engine(), 0);
    int c1 = -1, c2 = -1;
    const int slur = b.at(390, store::kTypeSlur);
    b.columnWithStem(400, 0x08, &c1);
    b.columnWithStem(700, 0x08, &c2);
    const int cont = b.at(800, store::kTypeSlurCont);
    // The insertions after the slur moved nothing in front of it; the columns shifted the ends.
    CRecordCursor c(&engine(), 0, 0);
    const int col1 = c.FindNext(store::tagWord("vrte"));
    const int col2 = c.FindNext(store::tagWord("vrte"));
    store::storeShortRect(rec(col1) + 8, {396, 0, 404, 100});
    store::storeShortRect(rec(col2) + 8, {696, 0, 704, 100});
    const int s = m.lineSpacing;
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(engine().LayoutSlurCurve(slur, cont, {0, -500, 2000, 500}, side, nullptr, nullptr), slur);
        const std::uint8_t* r = rec(slur);
        const int y = side > 0 ? 100 + s : -s;
        EXPECT_EQ(store::loadI16(r + 22), 396);
        EXPECT_EQ(store::loadI16(r + 24), y);
        EXPECT_EQ(store::loadI16(r + 34), 704);
        EXPECT_EQ(store::loadI16(r + 36), y);
        // Control points on the asked side, beside their ends.
        EXPECT_EQ(SignOf(store::loadI16(r + 28) - y), side);
        EXPECT_LT(store::loadI16(r + 26), store::loadI16(r + 30));
        const store::ShortRect bx = box(slur);
        EXPECT_EQ(bx.left, 396);
        EXPECT_EQ(bx.right, 704);
        // The continuation is a copy with its own tag letter and anchor.
        EXPECT_EQ(store::loadTag(rec(cont)), store::tagWord("slu-"));
        EXPECT_EQ(std::memcmp(rec(cont) + 8, r + 8, 34), 0);
        EXPECT_EQ(store::loadI16(rec(cont) + 6), 704 - 396);
        EXPECT_EQ(store::loadI16(r + 6), 0);
    }
    // Explicit ends and control points replace the columns.
    const store::ShortRect ends{100, 50, 20, 60};
    const store::ShortRect controls{110, 70, 30, 80};
    engine().LayoutSlurCurve(slur, cont, {}, 1, &ends, &controls);
    EXPECT_EQ(store::loadI16(rec(slur) + 22), 20);   // the left end is P0
    EXPECT_EQ(store::loadI16(rec(slur) + 26), 30);   // with its own control point
    EXPECT_EQ(store::loadI16(rec(slur) + 34), 100);
    EXPECT_EQ(engine().LayoutSlurCurve(slur, cont, {2000, 0, 2100, 10}, 1, nullptr, nullptr), -1);
    EXPECT_EQ(engine().LayoutSlurCurve(slur, slur, {0, -500, 2000, 500}, 1, nullptr, nullptr), -1);
}

}  // namespace
}  // namespace model
