// Ties, slurs, tuplet brackets, hairpins and voltas of drawn pages into the score: a tie between
// two equal heads makes them one sounding note, a curve over different pitches is a slur, a
// bracket with a "3" makes its notes triplets, a hairpin and a volta reach the staff.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "../music_font_test.h"
#include "model/barline_layout.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "recognition/notes/note_drawing.h"
#include "recognition/score/chord_pass.h"
#include "recognition/score/page_score.h"
#include "recognition/measures/engraved_measure.h"
#include "recognition/signs/page_in_score.h"
#include "recognition/signs/spanners/curve_writing.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/slur_voices.h"
#include "recognition/signs/spanners/spanner_pass.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/stream_steps.h"
#include "support/scoped_hooks.h"

namespace recognition::signs::spanners {
namespace {

using notes::test_notes::NotePage;
using page::test_pages::DrawnPage;

// A cubic Bézier stroke, `thin` pixels thick at its ends and `thick` in the middle, as ties
// and slurs are engraved.
void drawCurve(DrawnPage& d, Point p0, Point p1, Point p2, Point p3, double thin, double thick) {
    for (int i = 0; i <= 4000; ++i) {
        const double t = i / 4000.0, u = 1 - t;
        const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
        const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
        const double w = thin + (thick - thin) * std::sin(M_PI * t);
        for (int yy = int(std::floor(y - w / 2)); yy < int(std::ceil(y + w / 2)); ++yy) d.set(int(x), yy);
    }
}

// A tie or slur from (x0, y0) to (x1, y1) bulging `bulge` rows (negative: up).
void drawArc(DrawnPage& d, int x0, int y0, int x1, int y1, int bulge) {
    const int len = x1 - x0;
    drawCurve(d, {x0, y0}, {x0 + len / 4, y0 + bulge * 4 / 3}, {x1 - len / 4, y1 + bulge * 4 / 3}, {x1, y1}, 1.0, 4.0);
}

// The figure 3, `h` rows high with its top left at (x, y): two bowls open to the left.
void drawThree(DrawnPage& d, int x, int y, int h) {
    const int w = h * 2 / 3, half = h / 2;
    drawCurve(d, {x, y + 2}, {x + w, y - 2}, {x + w, y + half}, {x + w / 3, y + half}, 3, 3);
    drawCurve(d, {x + w / 3, y + half}, {x + w + 2, y + half}, {x + w + 2, y + h + 2}, {x, y + h - 2}, 3, 3);
}

struct CurveCase {
    const char* name;
    std::vector<NoteAt> notes;
    int x0, y0, x1, y1, bulge;  // the drawn curve
    const char* expected;       // the notes afterwards
    int slurs;
};

class Curves : public ::testing::TestWithParam<CurveCase> {};

TEST_P(Curves, AreWrittenAgainstTheirNotes) {
    const CurveCase& c = GetParam();
    NotePage p;
    drawNotes(p, c.notes);
    drawArc(p.drawn, c.x0, c.y0, c.x1, c.y1, c.bulge);
    p.finish();
    PageInScore score(p);
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.notes(), c.expected) << dump(score.report);
    EXPECT_EQ(score.records("slur"), c.slurs) << dump(score.report);
    const std::string expected = c.expected;
    const int ties = int(std::count(expected.begin(), expected.end(), '>'));
    EXPECT_EQ(score.records("tieb"), ties) << dump(score.report);
    EXPECT_EQ(score.records("tie-"), ties) << dump(score.report);
}

// Heads on step 137 (above the top line) with stems down are tied above the stave; heads on 133
// with stems up are tied below them inside the stave.
const CurveCase kCurveCases[] = {
    {"TieAboveTheStave", {{300, 137, false}, {480, 137, false}}, 292, 180, 460, 180, -14, "137> <137", 0},
    {"TieInsideTheStave", {{300, 133}, {480, 133}}, 296, 242, 462, 242, 12, "133> <133", 0},
    // Flat ties cross the line over their heads near each end and go on beyond it.
    {"FlatTieCrossingAStaffLine", {{300, 130, false}, {480, 130, false}}, 294, 246, 464, 246, -8, "130> <130", 0},
    {"LongFlatTieCrossingAStaffLine", {{300, 130, false}, {640, 130, false}}, 294, 244, 624, 244, -10, "130> <130", 0},
    {"SlurOverDifferentPitches", {{300, 137, false}, {480, 135, false}}, 292, 180, 460, 196, -16, "137 135", 1},
    {"SlurOverANoteBetweenEqualEnds", {{300, 137, false}, {400, 138, false}, {500, 137, false}}, 292, 176, 480, 176, -18,
     "137 138 137", 1},
    {"TallCurveIsNeverATie", {{300, 137, false}, {480, 137, false}}, 292, 180, 460, 180, -60, "137 137", 1},
    // From beside a low note's stem, level with the next note's head, over three notes: no note of
    // that step ends it, and the later note of the step beyond it is not tied to.
    {"SlurLevelWithItsSecondNote", {{300, 126}, {370, 132}, {440, 126}, {510, 131}, {700, 132}}, 310, 240, 520, 236,
     -14, "126 132 126 131 132", 1},
};

INSTANTIATE_TEST_SUITE_P(Spanners, Curves, ::testing::ValuesIn(kCurveCases),
                         [](const ::testing::TestParamInfo<CurveCase>& i) { return std::string(i.param.name); });

TEST(Spanners, ATieAcrossABarLineJoinsTheNotesOfTwoMeasures) {
    NotePage p;
    drawNotes(p, {{300, 137, false}, {520, 137, false}});
    page::test_pages::drawVertical(p.drawn, 420, 200, 282, 3);
    drawArc(p.drawn, 292, 180, 500, 180, -16);
    p.finish();
    PageInScore score(p, {421});
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.records("barl") >= 1, true);
    EXPECT_EQ(score.notes(), "137> <137") << dump(score.report);
}

TEST(Spanners, WithoutTheSpannerPassNothingIsTied) {
    // The pass leaves the notes alone when it finds nothing: no curve, no tie.
    NotePage p;
    drawNotes(p, {{300, 137, false}, {480, 137, false}});
    p.finish();
    PageInScore score(p);
    EXPECT_EQ(score.notes(), "137 137");
    EXPECT_TRUE(score.report.found.curves.empty()) << dump(score.report);
}

TEST(Spanners, StaffStepsAndLinesNearAPoint) {
    NotePage p;
    p.finish();
    for (int step : {126, 128, 131, 136, 139}) EXPECT_EQ(staffStepAt(p.geometry, 400, int(p.stepY(step))), step);
    const std::array<int, 5> lines{200, 220, 240, 260, 280};
    EXPECT_EQ(lineNear(lines, 221, 222, 3), 1);
    EXPECT_EQ(lineNear(lines, 230, 231, 3), -1);
    EXPECT_EQ(lineNear(lines, 150, 151, 3), -1);
}

TEST(Spanners, AChordTiedByOneCurveGetsTheTiesOfItsOtherNotes) {
    NotePage p;
    for (int x : {300, 480}) {
        for (int step : {131, 133, 135}) p.head(x - 11, step);
        p.stem(x, int(p.stepY(135)) - 70, int(p.stepY(131)) + 2);
    }
    // One curve under the chords' lowest notes.
    drawArc(p.drawn, 296, 262, 462, 262, 10);
    p.finish();
    PageInScore score(p);
    EXPECT_EQ(score.notes(), "135> 133> 131> <135 <133 <131") << dump(score.report);
    EXPECT_EQ(score.report.written.chordTies, 2) << dump(score.report);
}

TEST(Spanners, ATripletBracketMakesItsNotesTriplets) {
    NotePage p;
    drawNotes(p, {{300, 131}, {400, 131}, {500, 131}, {700, 131}});
    // Above the stems: a line with hooks down and a 3 in its gap.
    const int row = 140;
    p.drawn.fill(280, row, 380, row + 2);
    p.drawn.fill(420, row, 520, row + 2);
    p.drawn.fill(280, row, 282, row + 14);
    p.drawn.fill(518, row, 520, row + 14);
    drawThree(p.drawn, 390, row - 12, 26);
    p.finish();
    PageInScore score(p);
    EXPECT_EQ(score.notes(), "3:131 131 131 131") << dump(score.report);
    EXPECT_EQ(score.records("tup~"), 2) << dump(score.report);
    PageInScore without(p, {}, {true, false, false});
    EXPECT_EQ(without.notes(), "131 131 131 131") << dump(without.report);
}

TEST(Spanners, AHairpinBelowTheStaveReachesTheStaff) {
    NotePage p;
    drawNotes(p, {{300, 131}, {450, 131}, {600, 131}});
    // A crescendo: lines from an apex at (280, 340) opening to 16 rows at x 620.
    p.drawn.sloped(280, 620, 340, -8.0 / 340, 2);
    p.drawn.sloped(280, 620, 340, 8.0 / 340, 2);
    p.finish();
    PageInScore score(p);
    ASSERT_EQ(score.report.found.curves.size(), 1u) << dump(score.report);
    EXPECT_EQ(score.report.found.curves[0].code, kCrescendoCode);
    EXPECT_EQ(score.records("dyna"), 1) << dump(score.report);
    // Both records keep the printed extent under the staff, top above bottom (an inverted box is
    // an empty one: it was drawn unplaced, at the top of the page).
    const store::StaffBlockRef b = score.staff();
    const int staffHeight = 4 * NotePage::kSpacing;
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off)) {
        const std::uint32_t tag = store::loadTag(b.record(off));
        if (tag != store::tagWord("dyna") && tag != store::tagWord("dyn-")) continue;
        const store::ShortRect box = store::loadShortRect(b.record(off) + 8);
        EXPECT_LT(box.top, box.bottom);
        EXPECT_GT(box.top, staffHeight);
        EXPECT_LT(box.left, 300 - 50) << "from the apex";
    }
}

// Hairpins whose lower line starts two rows under the apex, apart from the upper one.
TEST(Spanners, AHairpinWhoseLinesDoNotMeetAtTheApexIsFound) {
    struct Case {
        const char* name;
        void (*draw)(DrawnPage&);
        int code;
    };
    const Case cases[] = {
        {"crescendo",
         [](DrawnPage& d) {
             d.sloped(280, 620, 340, -20.0 / 340, 2);
             d.sloped(278, 620, 343, 20.0 / 342, 2);
         },
         kCrescendoCode},
        {"decrescendo",
         [](DrawnPage& d) {
             d.sloped(280, 620, 320, 20.0 / 340, 2);
             d.sloped(280, 619, 362, -20.0 / 340, 2);
         },
         kDecrescendoCode},
    };
    for (const Case& c : cases) {
        NotePage p;
        drawNotes(p, {{300, 131}, {450, 131}, {600, 131}});
        c.draw(p.drawn);
        p.finish();
        PageInScore score(p);
        const auto& curves = score.report.found.curves;
        EXPECT_EQ(std::count_if(curves.begin(), curves.end(), [&](const SpannerCandidate& k) { return k.code == c.code; }), 1)
            << c.name << "\n" << dump(score.report);
        EXPECT_EQ(score.records("dyna"), 1) << c.name << "\n" << dump(score.report);
    }
}

// Records the palette's edit mode as the writing sets it.
class RecordedEditMode : public EditModeHooks {
public:
    std::uint32_t EditModeWord() override { return word; }
    void SetEditModeBits(std::uint32_t mask, std::uint32_t bits) override {
        word = (word & ~mask) | bits;
        seen.push_back(word);
    }
    std::uint32_t word = 0x40 | 0x8000 | 0x10000000;  // Change, Edit Shape and a bit outside the modes
    std::vector<std::uint32_t> seen;
};

TEST(Spanners, TheWritingRunsInInsertModeAndPutsTheEditModeBack) {
    RecordedEditMode hooks;
    test::ScopedHooks hooksGuard(installEditModeHooks, &hooks);
    const std::uint32_t start = hooks.word;
    {
        NotePage p;
        drawNotes(p, {{300, 137, false}, {480, 137, false}});
        drawArc(p.drawn, 292, 180, 460, 180, -14);
        p.finish();
        PageInScore score(p);
        EXPECT_EQ(score.notes(), "137> <137") << dump(score.report);
    }
    ASSERT_EQ(hooks.seen.size(), 2u);
    EXPECT_EQ(hooks.seen[0], (start & ~InsertModeScope::kModeBits) | InsertModeScope::kInsert);
    EXPECT_EQ(hooks.word, start);
    // An exception out of the writing puts it back as well.
    try {
        InsertModeScope insert;
        EXPECT_EQ(hooks.word & InsertModeScope::kModeBits, InsertModeScope::kInsert);
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(hooks.word, start);
}

TEST(Spanners, ASlurTakesTheVoiceOfTheStemsItSpans) {
    NotePage p;
    drawNotes(p, {{300, 137, false}, {480, 135, false}});
    drawArc(p.drawn, 292, 180, 460, 196, -16);
    p.finish();
    PageInScore score(p);
    ASSERT_EQ(score.records("slur"), 1) << dump(score.report);
    auto voices = [&] {
        std::vector<int> v;
        const store::StaffBlockRef b = score.staff();
        for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
            if (store::streams::tagAt(b, off, store::tagWord("slur")) || store::streams::tagAt(b, off, store::tagWord("slu-")))
                v.push_back(store::CurveRec(b.record(off)).voice());
        return v;
    };
    EXPECT_EQ(voices(), (std::vector<int>{-1, -1}));
    const std::uint32_t at = score.engine->GetPackedCursorPosition(store::kEditRow);
    EXPECT_EQ(assignSlurVoices(*score.engine, store::kEditRow), 1);
    EXPECT_EQ(voices(), (std::vector<int>{0, 0}));
    EXPECT_EQ(score.engine->GetPackedCursorPosition(store::kEditRow), at);
}

// The side a tie comes from, read left of the head it ends at.
TEST(Spanners, TieDirectionFromThePage) {
    struct Case {
        const char* name;
        void (*draw)(DrawnPage&);
        int direction;
    };
    const Case cases[] = {
        {"nothing beside the head", [](DrawnPage&) {}, 0},
        {"a curve coming down to the head", [](DrawnPage& d) { drawArc(d, 300, 166, 384, 166, -24); }, -1},
        {"a stroke closing in below the head",
         [](DrawnPage& d) {
             for (int i = 0; i < 18; ++i) d.fill(366 + i - 6, 172 + i, 366 + i, 173 + i);
         },
         1},
    };
    for (const Case& c : cases) {
        NotePage p;
        // An upright head: the column left of its middle row stays white above and below.
        p.drawn.fill(388, 162, 413, 179);
        c.draw(p.drawn);
        p.finish();
        EXPECT_EQ(tieDirectionAt(p.runs, 26, {400, 170}), c.direction) << c.name;
    }
}

// Each bar line's ending bits and type (record byte 22), left to right.
struct BarEndings {
    std::vector<int> endings, types;
};
BarEndings barEndingsOf(const store::StaffBlockRef& b) {
    BarEndings out;
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("barl")) {
            out.endings.push_back(store::BarLineRec(b.record(off)).endings());
            out.types.push_back(b.record(off)[22]);
        }
    return out;
}

// Volta brackets 30 rows above the stave from just after a bar line: the start hook sets the start
// of an ending on the bar line at its left, the end hook the end on the bar line at its right; a
// bracket with an end hook shorter than half its measure is no volta.
TEST(Spanners, AVoltaSetsTheEndingOnItsBarLines) {
    struct Case {
        const char* name;
        int right;  // the bracket's right end
        bool endHook;
        std::vector<int> endings, types;  // of the two bar lines at 400 and 900
    };
    const Case cases[] = {
        {"two hooks over the measure", 898, true, {0x01, 0x10}, {129, 137}},
        {"a start hook, open at the right", 898, false, {0x01, 0x00}, {129, 129}},
        {"two hooks over less than half the measure", 600, true, {0x00, 0x00}, {129, 129}},
    };
    for (const Case& c : cases) {
        NotePage p;
        drawNotes(p, {{200, 131}, {500, 131}, {750, 131}});
        for (int x : {400, 900}) page::test_pages::drawVertical(p.drawn, x, 200, 282, 3);
        p.drawn.fill(403, 130, c.right, 132);
        p.drawn.fill(403, 130, 405, 162);
        if (c.endHook) p.drawn.fill(c.right - 2, 130, c.right, 162);
        p.finish();
        PageInScore score(p, {401, 901});
        ASSERT_EQ(score.report.found.voltas.size(), 1u) << c.name << "\n" << dump(score.report);
        const store::StaffBlockRef b = score.staff();
        const BarEndings bars = barEndingsOf(b);
        EXPECT_EQ(bars.endings, c.endings) << c.name << "\n" << dump(score.report);
        // The bars take the repeat types of an ending's start and of the end of the first ending.
        EXPECT_EQ(bars.types, c.types) << c.name << "\n" << dump(score.report);
        // ... and the bars of an ending are laid out for them: laying them out again moves nothing.
        std::vector<std::pair<int, store::ShortRect>> boxes;
        for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("barl") && store::BarLineRec(b.record(off)).endings())
                boxes.push_back({off, store::BarLineRec(b.record(off)).box()});
        for (const auto& [off, box] : boxes) {
            ASSERT_EQ(model::LayoutBarlineRecord(*score.engine, off), off) << c.name;
            EXPECT_EQ(store::BarLineRec(score.staff().record(off)).box(), box) << c.name << " bar at " << off;
        }
    }
}

// A first ending whose bracket starts over the system's first measure begins on the line opening
// the system, and ends on the bar line under its end hook: the repeat is played as printed.
TEST(Spanners, AVoltaFromTheSystemsStartBeginsOnItsOpeningLine) {
    NotePage p;
    drawNotes(p, {{200, 131}, {500, 131}, {750, 131}});
    for (int x : {50, 400, 900}) page::test_pages::drawVertical(p.drawn, x, 200, 282, 3);
    p.drawn.fill(56, 130, 398, 132);
    p.drawn.fill(56, 130, 58, 162);
    p.drawn.fill(396, 130, 398, 162);
    p.finish();
    PageInScore score(p, {401, 901}, {}, {}, {}, 0, true);
    ASSERT_EQ(score.report.found.voltas.size(), 1u) << dump(score.report);
    const BarEndings bars = barEndingsOf(score.staff());
    EXPECT_EQ(bars.endings, (std::vector<int>{0x01, 0x10, 0x00})) << dump(score.report);
    EXPECT_EQ(bars.types, (std::vector<int>{129, 137, 129})) << dump(score.report);
}

TEST(Spanners, SeedsOnAStaffLineOrOnAStrokeAlreadyTracedAreRefused) {
    NotePage p;
    p.finish();
    page::StaveSystemList staves;
    staves.staves.push_back(p.geometry);
    PageLocalizer localizer;
    SpannerLocalizer l(localizer, staves, p.runs);
    l.selectStave(0);
    const int line = page::getStaveLinesAtX(p.geometry, 350).y[1];
    EXPECT_FALSE(l.traceSeed({300, line, 400, line}, true));
    EXPECT_TRUE(l.traceSeed({300, line + 8, 400, line + 8}, true));
    SpannerCandidate known;
    known.code = kSlurCode;
    known.seed = {300, 150, 400, 160};
    l.candidates.curves = {known};
    EXPECT_FALSE(l.traceSeed({350, 155, 380, 155}, false));
    EXPECT_TRUE(l.traceSeed({410, 155, 480, 155}, false));
}

TEST(Spanners, OppositeCurvesWithEndsCloserThanTenPixelsCloseALoop) {
    NotePage p;
    p.finish();
    page::StaveSystemList staves;
    staves.staves.push_back(p.geometry);
    PageLocalizer localizer;
    for (auto [apart, kept] : {std::pair{9, 0u}, {10, 2u}}) {
        SpannerLocalizer l(localizer, staves, p.runs);
        l.selectStave(0);
        SpannerCandidate cap, cup;
        cap.code = cup.code = kTieCode;
        cap.shape = kCap, cup.shape = kCup;
        cap.left = {300, 400}, cap.right = {400, 400};
        cup.left = {300 + apart, 400}, cup.right = {450, 400};
        cap.seed = {340, 390, 360, 392}, cup.seed = {340, 410, 360, 412};
        l.candidates.curves = {cap, cup};
        l.removeClosedCurves();
        EXPECT_EQ(l.candidates.curves.size(), kept) << apart;
    }
}


// A cap drawn row by row above the stave: a flat top run of `length` pixels from x0 at row y and
// two legs three pixels wide stepping two pixels outwards a row, `leftRise` and `rightRise` rows.
void drawCap(DrawnPage& d, int x0, int y, int length, int leftRise, int rightRise) {
    const int x1 = x0 + length;
    d.fill(x0, y, x1, y + 1);
    for (int k = 1; k <= leftRise; ++k) d.fill(x0 - 2 * k, y + k, x0 - 2 * k + 3, y + k + 1);
    for (int k = 1; k <= rightRise; ++k) d.fill(x1 + 2 * k - 3, y + k, x1 + 2 * k, y + k + 1);
}

// A cup: the mirror of drawCap, legs rising from a flat bottom run at row y.
void drawCup(DrawnPage& d, int x0, int y, int length, int rise) {
    const int x1 = x0 + length;
    d.fill(x0, y, x1, y + 1);
    for (int k = 1; k <= rise; ++k) {
        d.fill(x0 - 2 * k, y - k, x0 - 2 * k + 3, y - k + 1);
        d.fill(x1 + 2 * k - 3, y - k, x1 + 2 * k, y - k + 1);
    }
}

// A curve between two staves belongs to the stave whose notes its ends turn to: a cap below the
// upper stave to the lower one, a cup above the lower stave to the upper one.
TEST(Spanners, ACurveBetweenStavesBelongsToTheStaveItsEndsTurnTo) {
    struct Case {
        const char* name;
        bool cup;
        int row;
        int stave;
    };
    const Case cases[] = {
        {"a cap above the upper stave", false, 150, 0},
        {"a cap under the upper stave", false, 295, 1},
        {"a cup over the lower stave", true, 360, 0},
        {"a cup under the lower stave", true, 490, 1},
    };
    for (const Case& c : cases) {
        NotePage p;
        // A second stave, 100 rows under the first.
        page::test_pages::StaveDrawing lower{50, 950, NotePage::kTop + 180, NotePage::kSpacing, 2, 0, {}};
        lower.draw(p.drawn);
        if (c.cup) drawCup(p.drawn, 300, c.row, 60, 10);
        else drawCap(p.drawn, 300, c.row, 60, 10, 10);
        p.finish();
        page::StaveGeometry second = p.geometry;
        for (auto& point : second.points)
            for (int& y : point.y) y += 180;
        page::StaveSystemList staves;
        staves.staves = {p.geometry, second};
        PageLocalizer localizer;
        SpannerLocalizer l(localizer, staves, p.runs);
        l.localizeStaves();
        ASSERT_EQ(l.candidates.curves.size(), 1u) << c.name << "\n" << dump(l.candidates);
        EXPECT_EQ(l.candidates.curves[0].stave, c.stave) << c.name << "\n" << dump(l.candidates);
    }
}

// The lengths H and T of the drawn stave as a fresh localizer sees them.
std::pair<int, int> headAndBeam() {
    NotePage p;
    p.finish();
    page::StaveSystemList staves;
    staves.staves.push_back(p.geometry);
    PageLocalizer localizer;
    SpannerLocalizer l(localizer, staves, p.runs);
    l.selectStave(0);
    return {l.headWidth(), l.beamThickness()};
}

// Seeds are runs longer than a head; a traced curve must rise 0.6 T at an end; a curve over half
// the page wide must rise T at both ends.
TEST(Spanners, SeedLengthAndRiseDecideWhetherACurveIsFound) {
    const auto [H, T] = headAndBeam();
    const int rise = (6 * T + 9) / 10;  // the least rise of 0.6 T
    struct Case {
        const char* name;
        int x0, length, leftRise, rightRise;
        std::size_t found;
    };
    const Case cases[] = {
        {"a run exactly a head long is no seed", 300, H, T, T, 0},
        {"a run a pixel longer is", 300, H + 1, T, T, 1},
        {"rising less than 0.6 T", 300, H + 1, rise - 1, rise - 1, 0},
        {"rising 0.6 T at one end", 300, H + 1, rise, rise - 1, 1},
        {"just under half the page wide, one end flat", 100, 440, T - 1, 2 * T, 1},
        {"over half the page wide, one end flat", 100, 480, T - 1, 2 * T, 0},
        {"over half the page wide, both ends rising T", 100, 480, T, 2 * T, 1},
    };
    for (const Case& c : cases) {
        NotePage p;
        drawCap(p.drawn, c.x0, 150, c.length, c.leftRise, c.rightRise);
        p.finish();
        page::StaveSystemList staves;
        staves.staves.push_back(p.geometry);
        PageLocalizer localizer;
        SpannerLocalizer l(localizer, staves, p.runs);
        l.localizeStaves();
        EXPECT_EQ(l.candidates.curves.size(), c.found) << c.name << "\n" << dump(l.candidates);
    }
}

TEST(Spanners, ASeedCrossedByThickColumnsOverFortyPercentIsNoCurve) {
    for (auto [crossed, kept] : {std::pair{40, true}, {41, false}}) {
        NotePage p;
        p.drawn.fill(300, 150, 400, 152);
        // Columns taller than a beam is thick through the seed row.
        p.drawn.fill(300, 140, 300 + crossed, 160);
        p.finish();
        page::StaveSystemList staves;
        staves.staves.push_back(p.geometry);
        PageLocalizer localizer;
        SpannerLocalizer l(localizer, staves, p.runs);
        l.selectStave(0);
        EXPECT_EQ(l.crossingColumnsTest(300, 150, 400), kept) << crossed;
    }
}

// A short leg that runs from a long flat seed into a note head: its end is found along the leg's
// own slope, taken from the seed's end, and reaches into the head; seen from the seed's middle
// the leg points nearly level and its end stays at the last clean row.
TEST(Spanners, ALegRunningIntoAHeadEndsAlongItsSlopeFromTheSeedsEnd) {
    struct Case {
        int legRows, thickness;
    };
    for (const Case c : {Case{5, 4}, Case{6, 3}, Case{8, 5}}) {
        NotePage p;
        const int x0 = 300, x1 = 380, y = 250;
        p.drawn.fill(x0, y - c.thickness + 1, x1, y + 1);
        for (int k = 1; k <= c.legRows; ++k) {
            p.drawn.fill(x0 - 2 * k, y - k - c.thickness + 1, x0 - 2 * k + 3, y - k + 1);
            p.drawn.fill(x1 + 2 * k - 3, y - k - c.thickness + 1, x1 + 2 * k, y - k + 1);
        }
        notes::test_notes::drawEllipse(p.drawn, x0 - 2 * c.legRows - 12, y - c.legRows - c.thickness, 13, 9, true);
        p.finish();
        page::StaveSystemList staves;
        staves.staves.push_back(p.geometry);
        PageLocalizer localizer;
        SpannerLocalizer l(localizer, staves, p.runs);
        l.localizeStaves();
        const std::string name = std::to_string(c.legRows) + " rows, " + std::to_string(c.thickness) + " thick";
        ASSERT_EQ(l.candidates.curves.size(), 1u) << name << "\n" << dump(l.candidates);
        const SpannerCandidate& curve = l.candidates.curves[0];
        EXPECT_LT(curve.left.x, x0 - 2 * c.legRows) << name << "\n" << dump(l.candidates);
        EXPECT_GT(y - curve.left.y, c.legRows) << name << "\n" << dump(l.candidates);
    }
}

// A stave beyond the localizer's slots makes the search throw after the first stave's tie was
// found: the tie is still written and the page goes on.
TEST(Spanners, AFailingSearchKeepsTheCurvesFoundBeforeIt) {
    NotePage p;
    drawNotes(p, {{300, 137, false}, {480, 137, false}});
    drawArc(p.drawn, 292, 180, 460, 180, -14);
    p.finish();
    PageInScore score(p, {}, {}, [](page::StaveSystemList& staves, PageLocalizer& localizer) {
        // Staves far below the page up to one more than the localizer holds, and a beamed group
        // of three on that last one.
        page::StaveGeometry below = staves.staves[0];
        for (auto& point : below.points)
            for (int& y : point.y) y += 2000;
        while (staves.count() <= kMaxStaveSlots) staves.staves.push_back(below);
        notes::BeamLine line;
        line.valid = true;
        line.x0 = 900, line.y0 = 2100, line.x1 = 940, line.y1 = 2100, line.thickness = 6, line.beamCount = 1;
        localizer.beams.createBeam(line, 0, 0, 1);
        notes::BeamRecord& beam = localizer.beams.beam(localizer.beams.count() - 1);
        beam.stems[0].stave = kMaxStaveSlots;
        beam.addStemRef(kMaxStaveSlots, 1, 1);
        beam.addStemRef(kMaxStaveSlots, 2, 1);
    });
    ASSERT_TRUE(score.built);
    EXPECT_FALSE(score.report.failure.empty()) << dump(score.report);
    ASSERT_EQ(score.report.found.curves.size(), 1u) << dump(score.report);
    EXPECT_EQ(score.notes(), "137> <137") << dump(score.report);
}

// Which notes a curve over the first of two notes of different steps ties: with a later column in
// the staff it is a slur; from the staff's last note it is a tie to the next note of that step.
TEST(Spanners, ACurveWithoutAnEndNoteTiesOnlyFromTheLastColumn) {
    struct Case {
        const char* name;
        std::vector<NoteAt> notes;
        CurveKind kind;
    };
    const Case cases[] = {
        {"a later column", {{300, 137, false}, {480, 135, false}}, CurveKind::Slur},
        {"the staff's last note", {{300, 137, false}}, CurveKind::Tie},
    };
    for (const Case& c : cases) {
        NotePage p;
        drawNotes(p, c.notes);
        p.finish();
        PageInScore score(p);
        ASSERT_TRUE(score.staff()) << c.name;
        CurveToWrite curve;
        curve.left = {292, 180}, curve.right = {400, 180};
        curve.box = {292, 170, 400, 180};
        const TieChoice choice = chooseTieNotes(*score.engine->GetContext(), store::kEditRow, curve, p.geometry, 300);
        EXPECT_EQ(choice.kind, c.kind) << c.name;
        if (c.kind == CurveKind::Tie) {
            EXPECT_GE(choice.startNote, 0) << c.name;
            EXPECT_EQ(choice.endNote, -1) << c.name;
            EXPECT_EQ(choice.step, 137) << c.name;
        }
    }
}

// A cap centred over a note of the step before it is the arc of the note's fermata when the stem
// marks one above: no tie swallows the note. The same curve without the fermata ties the two.
TEST(Spanners, AFermataArcOverTheNextNoteOfTheStepIsNoTie) {
    for (auto [fermata, kind] : {std::pair{0, CurveKind::Tie}, {2, CurveKind::Nothing}}) {
        NotePage p;
        drawNotes(p, {{400, 137, false}, {480, 137, false}});
        p.finish();
        PageInScore score(p);
        store::StaffBlockRef b = score.staff();
        ASSERT_TRUE(b) << fermata;
        int stems = 0;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::streams::tagAt(b, off, store::tagWord("stem")) && ++stems == 2)
                store::StemRec(b.record(off)).setFermataBowing(std::uint8_t(fermata));
        CurveToWrite curve;
        curve.left = {440, 172}, curve.right = {498, 172};
        curve.box = {440, 158, 498, 172};
        const TieChoice choice = chooseTieNotes(*score.engine->GetContext(), store::kEditRow, curve, p.geometry, 300);
        EXPECT_EQ(choice.kind, kind) << fermata;
    }
}

// Tall, narrow curves over a note, taken for slurs: a fermata's arc (the stem marks a fermata on
// the curve's side and its column is as wide as the curve) is dropped, a slur narrower than a
// quarter of the staff height deleted again, and so is a curve that meets a sign between the
// staves no more than a staff height narrower than the curve's box (a stroke of that sign).
TEST(Spanners, FermataArcsAndSlursUnderAQuarterStaffAreNotWritten) {
    struct Case {
        const char* name;
        int fermata;  // the first stem's mark: 2 above, 3 below
        bool cup;
        int width;
        int slurs;
        Rect sign;  // a sign between the staves; empty: none
    };
    const Case cases[] = {
        {"a cap over a fermata above", 2, false, 20, 0, {}},
        {"a cup at a fermata", 3, true, 20, 0, {}},
        {"a cap without fermata", 0, false, 20, 1, {}},
        {"a cap wider than the fermata's column", 2, false, 30, 1, {}},
        {"a cap narrower than a quarter staff", 0, false, 15, 0, {}},
        {"a cap meeting a sign", 0, false, 20, 0, {260, 172, 300, 200}},
        {"a cap meeting a sign far narrower than it", 0, false, 120, 1, {260, 172, 300, 200}},
        {"a cap beside a sign", 0, false, 20, 1, {400, 172, 440, 200}},
    };
    for (const Case& c : cases) {
        NotePage p;
        drawNotes(p, {{300, 137, false}, {340, 135, false}});
        p.finish();
        PageInScore score(p);
        store::StaffBlockRef b = score.staff();
        ASSERT_TRUE(b) << c.name;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::streams::tagAt(b, off, store::tagWord("stem"))) {
                store::StemRec(b.record(off)).setFermataBowing(std::uint8_t(c.fermata));
                break;
            }
        CurveToWrite curve;
        curve.cup = c.cup;
        const int y = c.cup ? 160 : 172;
        curve.left = {280, y}, curve.right = {280 + c.width, y};
        curve.box = {280, 128, 280 + c.width, 172};
        int code = 0;
        std::vector<Rect> signs;
        if (!c.sign.isEmpty()) signs.push_back(c.sign);
        writeCurve(*score.engine->GetContext(), store::kEditRow, curve, score.staves, 300, true, code, nullptr, signs);
        EXPECT_EQ(code, kSlurCode) << c.name;
        EXPECT_EQ(score.records("slur"), c.slurs) << c.name;
        EXPECT_EQ(score.records("slu-"), c.slurs) << c.name;
    }
}

// Hairpins refused or found once: a decrescendo met from several seeds is one candidate, a
// crescendo whose lower line is shorter is still one hairpin, none stands inside the stave.
TEST(Spanners, HairpinsAreRefusedOrFoundOnce) {
    struct Case {
        const char* name;
        void (*draw)(DrawnPage&);
        int decrescendos;  // candidates
        int written;
    };
    const Case cases[] = {
        {"a decrescendo",
         [](DrawnPage& d) {
             d.sloped(280, 620, 332, 8.0 / 340, 2);
             d.sloped(280, 620, 348, -8.0 / 340, 2);
         },
         1, 1},
        {"a crescendo whose lower line is a little shorter",
         [](DrawnPage& d) {
             d.sloped(280, 620, 340, -8.0 / 340, 2);
             d.sloped(280, 540, 340, 8.0 / 340, 2);
         },
         0, 1},
        {"a crescendo between the staff lines",
         [](DrawnPage& d) {
             d.sloped(280, 620, 230, -6.0 / 340, 2);
             d.sloped(280, 620, 230, 6.0 / 340, 2);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        NotePage p;
        drawNotes(p, {{300, 131}, {450, 131}, {600, 131}});
        c.draw(p.drawn);
        p.finish();
        PageInScore score(p);
        const auto& curves = score.report.found.curves;
        EXPECT_EQ(std::count_if(curves.begin(), curves.end(),
                                [&](const SpannerCandidate& k) { return k.code == kDecrescendoCode; }),
                  c.decrescendos)
            << c.name << "\n" << dump(score.report);
        EXPECT_EQ(score.records("dyna"), c.written) << c.name << "\n" << dump(score.report);
    }
}

// Tuplet brackets of one hooked half: completed by a plain line only with a "3" between them.
TEST(Spanners, AHalfBracketIsCompletedOnlyWithAThree) {
    struct Case {
        const char* name;
        bool line, three;
        const char* expected;
    };
    const Case cases[] = {
        {"a half, a 3 and a plain line", true, true, "3:131 131 131 131"},
        {"a half and a plain line", true, false, "131 131 131 131"},
        {"a lone half", false, false, "131 131 131 131"},
    };
    for (const Case& c : cases) {
        NotePage p;
        drawNotes(p, {{300, 131}, {400, 131}, {500, 131}, {700, 131}});
        const int row = 140;
        p.drawn.fill(280, row, 380, row + 2);
        p.drawn.fill(280, row, 282, row + 14);
        if (c.line) p.drawn.fill(420, row, 520, row + 2);
        if (c.three) drawThree(p.drawn, 390, row - 12, 26);
        p.finish();
        PageInScore score(p);
        EXPECT_EQ(score.notes(), c.expected) << c.name << "\n" << dump(score.report);
    }
}

// An italic "3" drawn with hairline arms, darkest in its top and bottom rows, with its top left at
// (x, y): 24 columns, 30 rows, strokes slanting as the figure leans.
void drawItalicThree(DrawnPage& d, int x, int y) {
    d.fill(x + 4, y, x + 24, y + 1);
    for (int r = 1; r < 14; ++r) d.fill(x + 20 - (r - 1) * 10 / 12, y + r, x + 23 - (r - 1) * 10 / 12, y + r + 1);
    d.fill(x + 6, y + 14, x + 20, y + 16);
    for (int r = 16; r < 29; ++r) {
        const int c = r < 22 ? 12 + (r - 16) : 17 - (r - 22) * 4 / 6;
        d.fill(x + c, y + r, x + c + 3, y + r + 1);
    }
    d.fill(x, y + 29, x + 17, y + 30);
}

// Two half brackets with an italic "3" between them, hanging through the line as the figure is
// printed by some engravers: the figure joins the halves into one bracket.
TEST(Spanners, AnItalicThreeBetweenTwoHalfBracketsMakesATriplet) {
    NotePage p;
    drawNotes(p, {{300, 131}, {400, 131}, {500, 131}, {700, 131}});
    const int row = 140;
    p.drawn.fill(280, row, 380, row + 2);
    p.drawn.fill(420, row, 520, row + 2);
    p.drawn.fill(280, row, 282, row + 14);
    p.drawn.fill(518, row, 520, row + 14);
    drawItalicThree(p.drawn, 388, row - 14);
    p.finish();
    PageInScore score(p);
    EXPECT_EQ(score.notes(), "3:131 131 131 131") << dump(score.report);
}

// Beamed groups of three: with Implied each is a triplet, "3" printed or not; without, only with it.
TEST(Spanners, ImpliedMakesEveryBeamedThreeATriplet) {
    for (bool implied : {true, false}) {
        NotePage p;
        drawNotes(p, {{300, 131}, {360, 131}, {420, 131}, {600, 131}, {660, 131}, {720, 131}});
        const int y = int(p.stepY(131)) - 70;
        p.drawn.fill(298, y, 423, y + 10);
        p.drawn.fill(598, y, 723, y + 10);
        p.finish();
        PageInScore score(p, {}, {true, true, implied});
        EXPECT_EQ(score.notes(), implied ? "3:131 131 131 3:131 131 131" : "131 131 131 131 131 131")
            << implied << "\n" << dump(score.report);
    }
}

// Beamed groups whose "3" is printed over the first of them only: triplets where the measure, as
// read, is too long for its time signature and fits it with them; a measure that fits stays. One
// "3" over the middle of a beamed six marks both its halves.
TEST(Spanners, UnmarkedBeamedGroupsAreTripletsWhereTheMeasureNeedsThem) {
    struct Case {
        const char* name;
        std::pair<int, int> meter;
        std::vector<std::vector<int>> groups;  // note x of each beamed group
        bool three;                            // a "3" over the first group's first three notes
        const char* expected;
        int quarter = 0;                       // x of a quarter note after the groups
        bool threeOverMiddle = false;          // one "3" centred over the whole first group instead
    };
    const std::vector<int> g1{200, 250, 300}, g2{370, 420, 470}, g3{540, 590, 640}, g4{710, 760, 810};
    const Case cases[] = {
        {"4/4, four groups of three, a 3 on the first", {4, 4}, {g1, g2, g3, g4}, true,
         "3:131 131 131 3:131 131 131 3:131 131 131 3:131 131 131"},
        {"4/4, four groups of three, no 3 at all", {4, 4}, {g1, g2, g3, g4}, false,
         "3:131 131 131 3:131 131 131 3:131 131 131 3:131 131 131"},
        {"4/4, two beamed sixes, a 3 on the first half", {4, 4},
         {{200, 250, 300, 350, 400, 450}, {540, 590, 640, 690, 740, 790}}, true,
         "3:131 131 131 3:131 131 131 3:131 131 131 3:131 131 131"},
        {"4/4, two groups of four eighths", {4, 4}, {{200, 260, 320, 380}, {500, 560, 620, 680}}, false,
         "131 131 131 131 131 131 131 131"},
        {"4/4, eighths beamed 3 + 3 + 2", {4, 4}, {{200, 260, 320}, {420, 480, 540}, {640, 700}}, false,
         "131 131 131 131 131 131 131 131"},
        {"3/8, one group of three", {3, 8}, {{400, 480, 560}}, false, "131 131 131"},
        {"3/4, one beamed six", {3, 4}, {{200, 300, 400, 500, 600, 700}}, false, "131 131 131 131 131 131"},
        // Still a beat too long with the triplets: only a "3" read before makes them triplets.
        {"4/4, four groups of three and a quarter, a 3 on the first", {4, 4}, {g1, g2, g3, g4}, true,
         "3:131 131 131 3:131 131 131 3:131 131 131 3:131 131 131 131", 880},
        {"4/4, four groups of three and a quarter, no 3", {4, 4}, {g1, g2, g3, g4}, false,
         "131 131 131 131 131 131 131 131 131 131 131 131 131", 880},
        {"no time signature, four groups of three", {}, {g1, g2, g3, g4}, false,
         "131 131 131 131 131 131 131 131 131 131 131 131"},
        {"no time signature, a beamed six with one 3 over its middle", {}, {{200, 300, 400, 500, 600, 700}}, false,
         "3:131 131 131 3:131 131 131", 0, true},
    };
    for (const Case& c : cases) {
        NotePage p;
        const int y = int(p.stepY(131)) - 70;
        for (const std::vector<int>& g : c.groups) {
            std::vector<NoteAt> notes;
            for (int x : g) notes.push_back({x, 131});
            drawNotes(p, notes);
            p.drawn.fill(g.front() - 2, y, g.back() + 3, y + 10);
        }
        if (c.quarter) drawNotes(p, {{c.quarter, 131}});
        if (c.quarter) drawNotes(p, {{c.quarter, 131}});
        if (c.three) drawThree(p.drawn, c.groups[0][1] - 8, y - 34, 26);
        if (c.threeOverMiddle) drawThree(p.drawn, (c.groups[0].front() + c.groups[0].back()) / 2 - 8, y - 34, 26);
        p.finish();
        PageInScore score(p, {}, {}, {}, c.meter);
        ASSERT_TRUE(score.built) << c.name;
        EXPECT_EQ(score.notes(), c.expected) << c.name << "\n" << dump(score.report);
    }
}

// Small notes (heads about three quarters of the stave's, shorter stems) in a measure that is full
// without them are grace notes, last in the measure or before a principal note; a note of full size
// there, or a small note the measure needs, keeps its time; the next measure is not touched.
TEST(Spanners, SmallNotesThatOverfillTheirMeasureAreGraceNotes) {
    struct Case {
        const char* name;
        std::vector<int> quarters;  // x of the full-size quarters of the first measure
        std::vector<int> small;     // x of its small notes (step 129); none: a full-size one at 600
        const char* expected;
        int third = 0;  // a step added to every full-size note (more full heads set the stave's head size)
    };
    const Case cases[] = {
        {"four quarters and a small one", {200, 300, 400, 500}, {600}, "131 131 131 131 g129 131 131 131"},
        {"four quarters and a fifth of full size", {200, 300, 400, 500}, {}, "131 131 131 131 129 131 131 131"},
        {"three quarters and a small one", {200, 330, 460}, {600}, "131 131 131 129 131 131 131"},
        {"a small one before the last quarter", {200, 300, 400, 580}, {500}, "131 131 131 g129 131 131 131 131"},
        {"two beamed small ones before a quarter", {200, 300, 400, 580}, {470, 510},
         "135 131 135 131 135 131 g129 g129 135 131 135 131 135 131 135 131", 135},
    };
    for (const Case& c : cases) {
        NotePage p;
        std::vector<NoteAt> notes;
        for (int x : c.quarters) notes.push_back({x, 131});
        for (int x : {720, 800, 880}) notes.push_back({x, 131});
        if (c.third)
            for (std::size_t k = 0, n = notes.size(); k < n; ++k) notes.push_back({notes[k].x, c.third});
        drawNotes(p, notes);
        const int y = int(p.stepY(129));
        for (int x : c.small) {
            notes::test_notes::drawEllipse(p.drawn, x - 8, y, 9.6, 8.5, true);
            p.stem(x, y - 60, y + 2);
        }
        if (c.small.size() > 1) p.drawn.sloped(c.small.front(), c.small.back() + 3, y - 60, 0.0, 6);
        if (c.small.empty()) drawNotes(p, {{600, 129}});
        p.finish();
        PageInScore score(p, {650}, {}, {}, {4, 4});
        ASSERT_TRUE(score.built) << c.name;
        EXPECT_EQ(score.notes(), c.expected) << c.name << "\n" << dump(score.report);
    }
}

// A small note in a measure that a speck read as a dot also lengthens: neither reading alone makes
// the measure add up, so the spanner pass leaves the small note a full one; the measure check takes
// it as a grace note together with the dot that is none (a dotted eighth with no shorter note in
// its group).
TEST(Spanners, ASmallNoteIsWeighedWithTheOtherDoubtfulReadingsOfItsMeasure) {
    NotePage p;
    drawNotes(p, {{200, 131}, {260, 131}, {440, 131}, {560, 131}, {720, 131}, {800, 131}, {880, 131}});
    const int top = int(p.stepY(131)) - 70;
    p.drawn.sloped(200, 263, top, 0.0, 8);
    // The speck right of the first head, in the space it stands in, where a dot would be.
    notes::test_notes::drawEllipse(p.drawn, 213, p.stepY(131), 3.5, 3.5, true, 0);
    const int y = int(p.stepY(129));
    notes::test_notes::drawEllipse(p.drawn, 322, y, 9.6, 8.5, true);
    p.stem(330, y - 60, y + 2);
    p.finish();
    PageInScore score(p, {650}, {}, {}, {3, 4});
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.notes(), "131 131 g129 131 131 131 131 131") << dump(score.report) << measures::dump(score.checked);
    EXPECT_EQ(score.values(), "5 5 4 4 4 4 4 4");
}

// A measure of beamed notes that lasts half its 2/4 when read with two beams on every stem is read
// with one (a beam counted twice); a measure its sixteenths fill, or that fits with a quarter
// beside them, keeps what was read. The first measure (two quarters) fits and stays.
TEST(Spanners, AMeasureShortOfItsSignatureIsReadAgainWithABeamLess) {
    struct Case {
        const char* name;
        std::vector<int> pairs;  // x of the first stem of each beamed pair of the second measure
        bool quarter;            // a quarter first in the second measure
        const char* expected;
    };
    const Case cases[] = {
        {"two pairs read as sixteenths", {560, 740}, false, "4 4 5 5 5 5"},
        {"four pairs of sixteenths fill it", {500, 610, 720, 830}, false, "4 4 6 6 6 6 6 6 6 6"},
        {"a quarter and two pairs of sixteenths fit", {620, 780}, true, "4 4 4 6 6 6 6"},
    };
    for (const Case& c : cases) {
        NotePage p;
        std::vector<NoteAt> quarters{{150, 131}, {300, 131}};
        if (c.quarter) quarters.push_back({520, 131});
        drawNotes(p, quarters);
        page::test_pages::drawVertical(p.drawn, 450, 200, 282, 3);
        const int top = int(p.stepY(131)) - 75;
        for (int xa : c.pairs) {
            const int xb = xa + 60;
            for (int x : {xa, xb}) {
                p.head(x - 11, 131);
                p.stem(x, top, int(p.stepY(131)) + 2);
            }
            for (int k = 0; k < 2; ++k) p.drawn.sloped(xa, xb + 3, top + 16 * k, 0.0, 9);
        }
        p.finish();
        PageInScore score(p, {451}, {}, {}, {2, 4});
        ASSERT_TRUE(score.built) << c.name;
        EXPECT_EQ(score.values(), c.expected) << c.name << "\n" << measures::dump(score.checked);
    }
}

// A 2/4 measure a sixteenth too long by a dot: the dot beside an eighth of a plain pair is a
// staccato mark read as a dot (nothing in its group makes up the rest of its beat), while the dot
// of the dotted eighth before a sixteenth is one. Taking either dot away makes the measure fit;
// the plain pair's goes.
TEST(Spanners, ADotInABeamGroupWithoutAShorterNoteIsReadAgainFirst) {
    NotePage p;
    drawNotes(p, {{150, 131}, {300, 131}});
    page::test_pages::drawVertical(p.drawn, 450, 200, 282, 3);
    const int y = int(p.stepY(131)), top = y - 75;
    for (int xa : {490, 700}) {
        for (int x : {xa, xa + 120}) {
            p.head(x - 11, 131);
            p.stem(x, top, y + 2);
        }
        p.drawn.sloped(xa, xa + 123, top, 0.0, 9);
    }
    notes::test_notes::drawEllipse(p.drawn, 610 + 12, y - 6, 3, 3, true, 0);
    notes::test_notes::drawEllipse(p.drawn, 700 + 12, y - 6, 3, 3, true, 0);
    p.drawn.sloped(780, 823, top + 13, 0.0, 9);  // the sixteenth's partial beam
    p.finish();
    PageInScore score(p, {451}, {}, {}, {2, 4});
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.values(), "4 4 5 5 5. 6") << measures::dump(score.checked);
}

// Groups of three eighths, stems down under a beam, whose first head is also the head of another
// voice's quarter (stem up): the triplets take the beamed stems, not the quarter that comes
// first in the column, and the measure of four beats fits.
TEST(Spanners, AnUnmarkedTripletTakesItsBeamedStemsNotTheQuarterOnASharedHead) {
    NotePage p;
    const int y = int(p.stepY(131));
    const std::vector<std::vector<int>> groups{{200, 250, 300}, {370, 420, 470}, {540, 590, 640}, {710, 760, 810}};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Beamed stems as short as engravers make them in two-voice writing.
        for (int x : groups[g]) {
            p.head(x - 11, 131);
            p.stem(x - 24, y - 2, y + 58);
        }
        p.drawn.fill(groups[g].front() - 26, y + 48, groups[g].back() - 21, y + 58);
        if (g > 0) p.stem(groups[g].front(), y - 70, y + 2);
    }
    p.finish();
    PageInScore score(p, {}, {}, {}, {4, 4});
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.notes(),
              "3:131 131 131 131 3:131 131 131 131 3:131 131 131 131 3:131 131 131")
        << dump(score.report);
}

// A beamed pair of eighths over another voice's triplets, its stems over the first and the last
// note of one of them: the middle note of the pair's triplet is not printed. The pair is a triplet
// where the measure fits only so; a pair sounding against the triplets (its second stem between
// theirs) stays as printed, and so do plain pairs in a measure with no triplets, however long.
TEST(Spanners, ABeamedPairAmongTripletsIsATripletWhereTheMeasureNeedsIt) {
    struct Case {
        const char* name;
        bool triplets;          // the lower voice: four beamed groups of three, else nothing
        bool threes;            // a "3" under each of them
        std::vector<std::vector<int>> pairs;  // x of the stems of the upper voice's beamed pairs
        std::vector<int> quarters;            // x of the upper voice's quarters after them
        const char* expected;
    };
    const std::vector<std::vector<int>> groups{{200, 250, 300}, {370, 420, 470}, {540, 590, 640}, {710, 760, 810}};
    const Case cases[] = {
        {"over the first and last of a triplet", true, false, {{200, 300}}, {370, 540, 710},
         "3:134 3:130 130 134 130 134 3:130 130 130 134 3:130 130 130 134 3:130 130 130"},
        {"the same, each triplet with its 3", true, true, {{200, 300}}, {370, 540, 710},
         "3:134 3:130 130 134 130 134 3:130 130 130 134 3:130 130 130 134 3:130 130 130"},
        {"two against three", true, false, {{200, 265}}, {370, 540, 710},
         "134 3:130 130 134 130 134 3:130 130 130 134 3:130 130 130 134 3:130 130 130"},
        // The measure fits once the first pair is a triplet, whatever the second is.
        {"one pair over a triplet, one against another", true, false, {{200, 300}, {540, 605}}, {370, 710},
         "3:134 3:130 130 134 130 134 3:130 130 130 134 3:130 130 134 130 134 3:130 130 130"},
        // Three pairs as triplets would make the five beats four.
        {"a beat too long, no triplets", false, false, {{200, 250}, {320, 370}, {440, 490}}, {600, 720},
         "134 134 134 134 134 134 134 134"},
    };
    for (const Case& c : cases) {
        NotePage p;
        const int lowerY = int(p.stepY(130)), upperY = int(p.stepY(134));
        if (c.triplets)
            for (const std::vector<int>& g : groups) {
                for (int x : g) {
                    p.head(x - 11, 130);
                    p.stem(x - 24, lowerY - 2, lowerY + 58);
                }
                p.drawn.fill(g.front() - 26, lowerY + 48, g.back() - 21, lowerY + 58);
                if (c.threes) drawThree(p.drawn, (g.front() + g.back()) / 2 - 32, lowerY + 64, 22);
            }
        std::vector<NoteAt> upper;
        for (const std::vector<int>& pair : c.pairs) {
            for (int x : pair) upper.push_back({x, 134});
            p.drawn.fill(pair.front() - 2, upperY - 70, pair.back() + 3, upperY - 60);
        }
        for (int x : c.quarters) upper.push_back({x, 134});
        drawNotes(p, upper);
        p.finish();
        PageInScore score(p, {}, {}, {}, {4, 4});
        ASSERT_TRUE(score.built) << c.name;
        EXPECT_EQ(score.notes(), c.expected) << c.name << "\n" << dump(score.report);
    }
}

using TupletRests = test_fonts::MusicFontTest;

// Triplets of sixteenths that start or end with a rest: the engraver beams only the notes and
// prints the "3" over them. The rest beside them belongs to the triplet, one on the side that has
// one for a pair, one each side for a four; without a "3", or where the measure fits as printed,
// nothing is a triplet.
TEST_F(TupletRests, ABeamedGroupWithAThreeTakesTheRestsBesideIt) {
    constexpr int kSixteenthRest = 48;
    struct Group {
        std::vector<int> notes;  // x of the stems under one beam
        bool three;              // a "3" over the beam's middle
        bool tip = false;        // its top arm ends in a hairline tip, as an italic figure's does
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
        std::vector<int> rests;     // x of sixteenth rests
        std::vector<int> quarters;  // x of quarter notes after them
        const char* tuplets;        // stems per tuplet
    };
    const Case cases[] = {
        {"a pair with its rest after, a pair with its rest before", {{{200, 250}, true}, {{450, 500}, true}}, {300, 390},
         {640}, "3 3"},
        {"a four between two rests", {{{250, 300, 350, 400}, true}}, {190, 450}, {640}, "3 3"},
        {"a four between two rests, its 3 with a tip", {{{250, 300, 350, 400}, true, true}}, {190, 450}, {640}, "3 3"},
        {"no 3 printed", {{{200, 250}, false}, {{450, 500}, false}}, {300, 390}, {640}, ""},
        {"the measure fits as printed", {{{200, 250}, true}, {{350, 400, 450, 500, 550}, false}}, {300}, {}, ""},
    };
    for (const Case& c : cases) {
        NotePage p;
        const int y = int(p.stepY(131)) - 70;
        std::vector<NoteAt> notes;
        for (const Group& g : c.groups) {
            for (int x : g.notes) notes.push_back({x, 131});
            p.drawn.fill(g.notes.front() - 2, y, g.notes.back() + 3, y + 9);
            p.drawn.fill(g.notes.front() - 2, y + 14, g.notes.back() + 3, y + 23);
            const int fx = (g.notes.front() + g.notes.back()) / 2 - 8;
            if (g.three) drawThree(p.drawn, fx, y - 34, 26);
            if (g.tip) {
                // A flat top on the arm, with two pixels above it.
                auto inked = [&](int row) {
                    for (int x = fx - 2; x < fx + 22; ++x)
                        if (p.drawn.get(x, row)) return true;
                    return false;
                };
                int top = y - 40;
                while (top < y && !inked(top)) ++top;
                p.drawn.fill(fx + 2, top - 1, fx + 15, top);
                p.drawn.fill(fx + 8, top - 2, fx + 10, top - 1);
            }
        }
        for (int x : c.quarters) notes.push_back({x, 131});
        drawNotes(p, notes);
        for (int x : c.rests) drawGlyph(p, kSixteenthRest, x - 10);
        p.finish();
        PageInScore score(p, {}, {}, {}, {2, 4});
        ASSERT_TRUE(score.built) << c.name;
        EXPECT_EQ(score.tupletSizes(), c.tuplets) << c.name << "\nvalues " << score.values() << "\n" << dump(score.report);
    }
}

// Unmarked groups of three beamed in the space between two staves, the upper stave's stems down
// and the lower's up: their brackets meet there, and each is its own staff's triplet.
TEST(Spanners, UnmarkedTripletsBeamedBetweenTwoStavesAreTripletsOfBoth) {
    NotePage p;
    // A taller page for a lower stave 240 rows under the first; its stems reach up into the gap.
    const int lower = 240;
    p.drawn = DrawnPage(1000, 700, 300);
    p.stave.draw(p.drawn);
    page::test_pages::StaveDrawing second{50, 950, NotePage::kTop + lower, NotePage::kSpacing, 2, 0, {}};
    second.draw(p.drawn);
    const int upperY = int(p.stepY(130)), lowerY = int(p.stepY(130)) + lower, lowerBeam = NotePage::kTop + 180;
    const std::vector<std::vector<int>> groups{{200, 250, 300}, {370, 420, 470}, {540, 590, 640}, {710, 760, 810}};
    for (const std::vector<int>& g : groups) {
        for (int x : g) {
            p.head(x - 11, 130);
            p.stem(x - 24, upperY - 2, upperY + 58);
            notes::test_notes::drawEllipse(p.drawn, x - 11, lowerY, 13, 9, true);
            p.stem(x, lowerBeam, lowerY + 2);
        }
        p.drawn.fill(g.front() - 26, upperY + 48, g.back() - 21, upperY + 58);
        p.drawn.fill(g.front() - 2, lowerBeam, g.back() + 3, lowerBeam + 10);
    }
    p.finish();
    PageInScore score(p, {}, {}, {}, {4, 4}, lower);
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.notes(0), "3:130 130 130 3:130 130 130 3:130 130 130 3:130 130 130") << dump(score.report);
    EXPECT_EQ(score.notes(1), "3:130 130 130 3:130 130 130 3:130 130 130 3:130 130 130") << dump(score.report);
}

// A glyph of the music font by its name with its origin at (x, y), at the stave's size.
void drawNamedGlyph(NotePage& p, const char* name, double x, double y) {
    QTransform t;
    t.translate(x, y);
    t.scale(4 * NotePage::kSpacing, 4 * NotePage::kSpacing);
    inkPath(p, t.map(model::ConfiguredMusicFont().namedPath(name)));
}

// A tuplet's figure as text figures are printed: italic serif (`upright`: the bold upright figures
// of fingerings), `height` rows high, centred on x with its top at y.
void drawFigure(NotePage& p, const char* text, int x, int y, int height = 24, bool upright = false) {
    QFont font("Liberation Serif");
    font.setItalic(!upright);
    font.setBold(upright);
    font.setPixelSize(100);
    QPainterPath path;
    path.addText(0, 0, font, QString::fromLatin1(text));
    const QRectF r = path.boundingRect();
    const double scale = height / r.height();
    QTransform t;
    t.translate(x - r.width() * scale / 2, y);
    t.scale(scale, scale);
    t.translate(-r.left(), -r.top());
    inkPath(p, t.map(path));
}

// A bracket over (below: under) the notes from x0 to x1 with its hooks at row y and a gap in the
// middle for the figure.
void drawBracket(NotePage& p, int x0, int x1, int y, bool below = false) {
    const int mid = (x0 + x1) / 2, hook = below ? -14 : 14;
    p.drawn.fill(x0, y, mid - 16, y + 2);
    p.drawn.fill(mid + 16, y, x1, y + 2);
    p.drawn.fill(x0, std::min(y, y + hook), x0 + 2, std::max(y + 2, y + hook));
    p.drawn.fill(x1 - 2, std::min(y, y + hook), x1, std::max(y + 2, y + hook));
}

using Tuplets = test_fonts::MusicFontTest;

// The figures engravers print over tuplets, read into the score: 5 and 6 over as many beamed
// sixteenths (the second five of a measure with its figure left off), a 6 over a rest and five notes (and the same group after it without the figure), a 3
// over three sixteenths beside an eighth under one beam, brackets with a 3 over part of a beam, over
// quarters, under the notes and over flagged eighths, a 4 in compound time; and what is no tuplet:
// sixteenths beamed in threes in 6/8, with or without a fingering 3, a 2 over eighths in simple time,
// an 8 over two eighths (a figure counts no more than twice the notes under it).
TEST_F(Tuplets, FiguresMakeTheirNotesTuplets) {
    const int y = int(NotePage().stepY(131)), top = y - 70;
    struct Group {
        std::vector<int> xs;      // stems up, heads on step 131
        std::vector<int> beams;   // beams of each stem (0: a quarter, or an eighth with a flag)
        bool flag = false;        // unbeamed eighths: each with its flag
    };
    struct Figure {
        const char* text;  // empty: the drawn 3 the localizer's own test reads
        int x;
        int y;
        bool upright = false;
    };
    struct Case {
        const char* name;
        std::pair<int, int> meter;
        std::vector<Group> groups;
        std::vector<int> sixteenthRests;
        std::vector<Figure> figures;
        std::vector<std::array<int, 3>> brackets;  // x0, x1, row; a row under the stave: hooks up
        const char* expected;
    };
    const int over = top - 34;  // a figure's top over the beams
    const Case cases[] = {
        {"two fives of sixteenths, the figure over the first only", {2, 4},
         {{{150, 210, 270, 330, 390}, {2, 2, 2, 2, 2}}, {{530, 590, 650, 710, 770}, {2, 2, 2, 2, 2}}}, {},
         {{"5", 273, over}}, {}, "5:131 131 131 131 131 5:131 131 131 131 131"},
        {"a 6 over six sixteenths", {2, 4}, {{{150}, {0}}, {{300, 350, 400, 450, 500, 550}, {2, 2, 2, 2, 2, 2}}}, {},
         {{"6", 428, over}}, {}, "131 6:131 131 131 131 131 131"},
        {"a rest and five sixteenths under a 6, the same after it unmarked", {2, 4},
         {{{200, 250, 300, 350, 400}, {2, 2, 2, 2, 2}}, {{600, 650, 700, 750, 800}, {2, 2, 2, 2, 2}}}, {150, 550},
         {{"6", 277, over}}, {}, "6:131 131 131 131 131 6:131 131 131 131 131"},
        {"a 3 over three sixteenths beside an eighth", {2, 4}, {{{200, 260, 310, 360}, {1, 2, 2, 2}}, {{550}, {0}}}, {},
         {{"3", 312, over}}, {}, "131 3:131 131 131 131"},
        {"a bracket and 3 over the last three of five eighths", {2, 4},
         {{{150, 250, 350, 450, 550}, {1, 1, 1, 1, 1}}}, {}, {{"3", 452, top - 36}}, {{330, 570, top - 24}},
         "131 131 3:131 131 131"},
        {"three quarters under a bracket and 3", {2, 4}, {{{200}, {0}}, {{350}, {0}}, {{500}, {0}}}, {},
         {{"3", 353, top - 36}}, {{180, 520, top - 24}}, "3:131 131 131"},
        {"three quarters over a bracket and 3 under the stave", {2, 4}, {{{200}, {0}}, {{350}, {0}}, {{500}, {0}}}, {},
         {{"3", 340, 312}}, {{180, 520, 320}}, "3:131 131 131"},
        {"three flagged eighths under a bracket and 3", {2, 8}, {{{200}, {0}, true}, {{350}, {0}, true}, {{500}, {0}, true}},
         {}, {{"3", 353, top - 46}}, {{180, 540, top - 34}}, "3:131 131 131"},
        {"a 4 over four eighths in 6/8", {6, 8}, {{{150, 220, 290}, {1, 1, 1}}, {{450, 520, 590, 660}, {1, 1, 1, 1}}}, {},
         {{"4", 557, over}}, {}, "131 131 131 4:131 131 131 131"},
        {"sixteenths beamed in threes in 6/8", {6, 8},
         {{{150, 200, 250}, {2, 2, 2}}, {{330, 380, 430}, {2, 2, 2}}, {{510, 560, 610}, {2, 2, 2}}, {{690, 740, 790}, {2, 2, 2}}},
         {}, {}, {}, "131 131 131 131 131 131 131 131 131 131 131 131"},
        {"a fingering 3 over the middle of sixteenths beamed in threes in 6/8", {6, 8},
         {{{150, 200, 250}, {2, 2, 2}}, {{330, 380, 430}, {2, 2, 2}}, {{510, 560, 610}, {2, 2, 2}}, {{690, 740, 790}, {2, 2, 2}}},
         {}, {{"", 192, over}}, {}, "131 131 131 131 131 131 131 131 131 131 131 131"},
        {"an 8 over a pair of eighths, too few notes for its count", {2, 4},
         {{{150, 250}, {1, 1}}, {{400}, {0}}, {{550}, {0}, true}}, {}, {{"8", 203, over}}, {}, "131 131 131 131"},
        {"a 2 over two eighths in simple time, a 3/4 measure an eighth short", {3, 4},
         {{{150, 250}, {1, 1}}, {{400}, {0}}, {{550}, {0}, true}}, {}, {{"2", 203, over}}, {}, "131 131 131 131"},
    };
    for (const Case& c : cases) {
        NotePage p;
        for (const Group& g : c.groups) {
            std::vector<NoteAt> notes;
            for (int x : g.xs) notes.push_back({x, 131});
            drawNotes(p, notes);
            if (g.flag)
                for (int x : g.xs) drawNamedGlyph(p, "flags.u3", x, top);
            // Beam k joins each stem with k beams or more to the next that has them too.
            for (int k = 0; k < 3; ++k)
                for (std::size_t i = 0; i + 1 < g.xs.size(); ++i)
                    if (g.beams[i] > k && g.beams[i + 1] > k) p.drawn.fill(g.xs[i] - 2, top + 14 * k, g.xs[i + 1] + 3, top + 14 * k + 9);
        }
        for (int x : c.sixteenthRests) drawGlyph(p, 48, x - 10);
        for (const Figure& f : c.figures) {
            if (*f.text) drawFigure(p, f.text, f.x, f.y, 24, f.upright);
            else drawThree(p.drawn, f.x - 8, f.y, 26);
        }
        for (const auto& b : c.brackets) drawBracket(p, b[0], b[1], b[2], b[2] > NotePage::kTop + 80);
        p.finish();
        PageInScore score(p, {}, {}, {}, c.meter);
        ASSERT_TRUE(score.built) << c.name;
        EXPECT_EQ(score.notes(), c.expected) << c.name << "\n" << dump(score.report);
    }
}

// A 3 over a rest and two eighths opening a beam of six, then triplets unmarked in 4/4: a group with
// a note in the rest's place is the printed tuplet again, three eighths lasting a beat and a half
// as printed and one beat as the tuplet.
TEST_F(Tuplets, AGroupOpeningWithANoteWhereThePrintedTupletHadARestIsThatTupletAgain) {
    NotePage p;
    const int y = int(p.stepY(131)), top = y - 70;
    std::vector<NoteAt> notes;
    for (int x : {210, 270, 330, 390, 450, 560, 620, 680, 740, 800, 860}) notes.push_back({x, 131});
    drawNotes(p, notes);
    p.drawn.fill(208, top, 453, top + 9);
    p.drawn.fill(558, top, 863, top + 9);
    measures::test_engraving::rest(p, 140, 5);
    drawFigure(p, "3", 212, top - 34);
    p.finish();
    PageInScore score(p, {}, {}, {}, {4, 4});
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.notes(), "3:131 131 3:131 131 131 3:131 131 131 3:131 131 131")
        << dump(score.report) << measures::dump(score.checked);
}

// A group of a printed quintuplet's shape coming back unmarked in a measure that also holds a speck
// beside the first of a beamed pair of eighths, read as its dot: neither the quintuplet nor the dot
// taken away makes the 2/4 measure fit alone, the two together do, and the measure check weighs
// them together. A group before the printed one is no quintuplet.
TEST_F(Tuplets, AnUnmarkedTupletIsWeighedWithTheOtherDoubtfulReadingsOfItsMeasure) {
    struct Case {
        const char* name;
        bool figureFirst;  // the "5" over the first measure's group (else the second's)
        const char* notes;
        const char* values;
    };
    const Case cases[] = {
        {"the 5 printed over the first measure's group", true, "5:131 131 131 131 131 131 131 5:131 131 131 131 131 131 131",
         "6 6 6 6 6 5 5 6 6 6 6 6 5 5"},
        {"the 5 printed over the second measure's group", false,
         "131 131 131 131 131 131 131 5:131 131 131 131 131 131 131", "6 6 6 6 6 5. 5 6 6 6 6 6 5 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int y = int(p.stepY(131)), top = y - 70;
        for (int x0 : {160, 570}) {
            std::vector<NoteAt> notes;
            for (int k = 0; k < 5; ++k) notes.push_back({x0 + 45 * k, 131});
            notes.push_back({x0 + 250, 131});
            notes.push_back({x0 + 310, 131});
            drawNotes(p, notes);
            for (int k = 0; k < 2; ++k) p.drawn.fill(x0 - 2, top + 14 * k, x0 + 183, top + 14 * k + 9);
            p.drawn.fill(x0 + 248, top, x0 + 313, top + 9);
        }
        page::test_pages::drawVertical(p.drawn, 530, 200, 282, 3);
        drawFigure(p, "5", (c.figureFirst ? 160 : 570) + 93, top - 34);
        // The speck beside the pair of the measure whose group is unmarked.
        notes::test_notes::drawEllipse(p.drawn, (c.figureFirst ? 570 : 160) + 250 + 12, y - 6, 3, 3, true, 0);
        p.finish();
        PageInScore score(p, {531}, {}, {}, {2, 4});
        ASSERT_TRUE(score.built);
        EXPECT_EQ(score.notes(), c.notes) << dump(score.report) << measures::dump(score.checked);
        EXPECT_EQ(score.values(), c.values) << measures::dump(score.checked);
    }
}

// Figures under the notes, stems down and the beam below them: the figure stands under the beam's
// body, not in it. A figure with letters beside it is a word's (a chord name), no tuplet.
TEST_F(Tuplets, FiguresUnderTheBeamMakeTheirNotesTuplets) {
    struct Case {
        const char* name;
        int notes;           // sixteenths under one beam, stems down, a quarter after them
        const char* figure;  // centred under the group
        const char* expected;
    };
    const Case cases[] = {
        {"a 5 under five sixteenths", 5, "5", "5:133 133 133 133 133 131"},
        {"a 6 under six sixteenths", 6, "6", "6:133 133 133 133 133 133 131"},
        {"a 7 under seven sixteenths", 7, "7", "7:133 133 133 133 133 133 133 131"},
        {"a chord name G7 under seven sixteenths", 7, "G7", "133 133 133 133 133 133 133 131"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int y = int(p.stepY(133)), bottom = y + 70, step = 50;
        std::vector<NoteAt> notes;
        for (int k = 0; k < c.notes; ++k) notes.push_back({200 + step * k, 133, false});
        drawNotes(p, notes);
        const int left = 200 - 24, right = 200 + step * (c.notes - 1) - 24;
        for (int k = 0; k < 2; ++k) p.drawn.fill(left - 2, bottom - 9 - 14 * k, right + 3, bottom - 14 * k);
        drawFigure(p, c.figure, (left + right) / 2, bottom + 8);
        drawNotes(p, {{right + 150, 131}});
        p.finish();
        PageInScore score(p, {}, {}, {}, {2, 4});
        ASSERT_TRUE(score.built);
        EXPECT_EQ(score.notes(), c.expected) << dump(score.report);
    }
}

// Two triplets of eighths under one rising beam, each with its own bracket drawn along the beam's
// slant and a "3" in the bracket's gap, in a 3/4 measure whose last quarter (a rest the reader
// lost) is missing: the measure adds up with the first triplet alone, yet a figure in a bracket is
// a tuplet's, as a fingering never is. The same figures standing alone over the halves leave the
// measure its say.
TEST_F(Tuplets, AFigureInABracketAlongTheBeamIsATupletWhateverItsMeasureAddsUpTo) {
    struct Case {
        const char* name;
        bool brackets;
        const char* expected;
    };
    const Case cases[] = {
        {"bracketed threes", true, "3:128 129 130 3:131 132 133 131"},
        {"threes without brackets", false, "3:128 129 130 131 132 133 131"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const std::vector<int> xs{200, 250, 300, 350, 400, 450};
        const int top0 = int(p.stepY(131)) - 70;
        auto beamY = [&](int x) { return top0 - (x - xs.front()) * 3 / 20; };  // rising 3 rows in 20
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const int step = 128 + int(i);
            p.head(xs[i] - 11, step);
            p.stem(xs[i], beamY(xs[i]), int(p.stepY(step)) + 2);
        }
        for (int x = xs.front() - 2; x < xs.back() + 3; ++x) p.drawn.fill(x, beamY(x), x + 1, beamY(x) + 9);
        for (int k = 0; k < 2; ++k) {
            const int x0 = xs[3 * k] - 6, x1 = xs[3 * k + 2] + 6, mid = xs[3 * k + 1];
            const int lift = 21;  // the bracket's line over the beam, through the figure's middle
            drawThree(p.drawn, mid - 9, beamY(mid) - lift - 13, 26);
            if (!c.brackets) continue;
            for (int x = x0; x < x1; ++x)
                if (std::abs(x - mid) > 16) p.drawn.fill(x, beamY(x) - lift, x + 1, beamY(x) - lift + 2);
            p.drawn.fill(x0, beamY(x0) - lift, x0 + 2, beamY(x0) - lift + 10);
            p.drawn.fill(x1 - 2, beamY(x1) - lift, x1, beamY(x1) - lift + 10);
        }
        const int flagged = 600;
        drawNotes(p, {{flagged, 131}});
        drawNamedGlyph(p, "flags.u3", flagged, int(p.stepY(131)) - 70);
        p.finish();
        PageInScore score(p, {}, {}, {}, {3, 4});
        ASSERT_TRUE(score.built);
        EXPECT_EQ(score.notes(), c.expected) << dump(score.report);
    }
}

// A figure read by a short slur (two note heads a third apart under its arch can read as a 3)
// makes a tuplet only over notes that make its count: three eighths, or a quarter and an eighth,
// under a 3; four eighths make none and keep their value.
TEST_F(Tuplets, AFigureByAShortSlurIsATupletOnlyOverNotesMakingItsCount) {
    struct Case {
        const char* name;
        std::vector<int> beams;  // of each stem under the slur, stems up: 1 an eighth, 0 a quarter
        const char* expected;
    };
    const Case cases[] = {
        {"three eighths", {1, 1, 1}, "3:131 131 131 131"},
        {"a quarter and an eighth", {0, 1}, "3:131 131 131"},
        {"four eighths", {1, 1, 1, 1}, "131 131 131 131 131"},
        {"two eighths", {1, 1}, "131 131 131"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int top = int(p.stepY(131)) - 70, step = 60;
        std::vector<int> xs;
        for (std::size_t k = 0; k < c.beams.size(); ++k) xs.push_back(200 + step * int(k));
        for (int x : xs) drawNotes(p, {{x, 131}});
        for (std::size_t k = 0; k < xs.size(); ++k) {
            if (c.beams[k] == 0) continue;
            if (c.beams.size() == 2 || (k + 1 < xs.size() && c.beams[k + 1] > 0))
                p.drawn.fill(xs[k] - 2, top, (k + 1 < xs.size() ? xs[k + 1] : xs[k]) + 3, top + 9);
            if (c.beams.size() == 2) drawNamedGlyph(p, "flags.u3", xs[k], top);
        }
        drawNotes(p, {{xs.back() + 150, 131}});
        p.finish();
        PageInScore score(p, {}, {}, {}, {2, 4});
        ASSERT_TRUE(score.built);
        const int mid = (xs.front() + xs.back()) / 2;
        TupletBracketCandidate slur;
        slur.direction = -1;
        slur.fromSlur = true;
        slur.setLeftHalf({xs.front() - 6, top - 30, mid - 8, top - 10});
        slur.setRightHalf({mid + 8, top - 30, xs.back() + 6, top - 10});
        writeTupletBracket(slur, *score.ctx, store::kEditRow, score.staves);
        EXPECT_EQ(score.notes(), c.expected) << dump(score.report);
    }
}

}  // namespace
}  // namespace recognition::signs::spanners
