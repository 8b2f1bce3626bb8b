/*
 * Checks how a staff's stored size, rectangle and zoom become the metrics used for layout and
 * drawing, and what is built on those metrics: glyph sizes, record boxes, note heads and drawn
 * glyphs. Most tests share a fixture that writes a staff's size and rectangle into a fresh score
 * and measures it again on each call. Others cover the scope that keeps row 0's metrics, room
 * opened in the record stream, tuplet ratios and 16-bit rectangles. The drawing tests render to an
 * image or a recording painter and compare positions with the metrics.
 */
#include "model/staff_metrics.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "engine_fixture.h"
#include "model/music_font.h"
#include "model/recording_painter.h"
#include "model/score_fonts.h"
#include "store/record_types.h"

namespace model {
namespace {

using testing::buildScore;
using testing::Document;
using testing::newScoreSettings;
using testing::selectStaff;

// A score of one staff whose size and rectangle the test sets.
class OneStaff : public ::testing::Test {
protected:
    // Row 1 is placed on the only staff, and metricsFor measures through that row.
    void SetUp() override {
        buildScore(doc, newScoreSettings(0, 1, 1));
        selectStaff(*doc.model, 1, 0, 0, 0);
    }
    // Writes the size entry, the rectangle and the kind before measuring, so each call overrides
    // the previous one in the document. The metrics come back by value, and a result from an
    // earlier call stays usable. The staff's corner is fixed at 200, 300 and its width at 1000.
    StaffMetrics metricsFor(int lines, int height, int override, const platform::ZoomRatio* zoom, int kind = 0) {
        doc.model->GetStaffSizeTable().setEntry(0, std::int16_t(lines), std::int16_t(height), std::int16_t(override));
        doc.model->SetStaffRect(1, {200, 300, 1200, 300 + height});
        doc.model->GetRowStaffLayout(1).entry(0).setStaffKind(std::uint8_t(kind));
        return ComputeStaffMetrics(*doc.model, 1, zoom);
    }
    Document doc;
};

TEST_F(OneStaff, MetricsFollowTheSizeAndTheZoom) {
    struct Case {
        const char* name;
        int lines, height, override;
        platform::ZoomRatio zoom;
        int spacing, thickness, zoomedSpacing, zoomedHeight, zoomedThickness, zoomedLeft;
    };
    // The unzoomed spacing is the height over the gaps between lines: 100 / 4 = 25 for five lines,
    // 100 / 2 = 50 for three, and the full height for one. At 3:2 a spacing of 37.5 rounds to 38,
    // and the zoomed height is four of those, 152 and not 150. At 1:20 the height is likewise 4 x
    // 1, and the thickness is held at 1.
    const Case cases[] = {
        {"five lines at 1:1", 5, 100, 0, {1, 1}, 25, 3, 25, 100, 3, 200},
        {"five lines at 3:2", 5, 100, 0, {3, 2}, 25, 3, 38, 152, 5, 300},
        {"one line", 1, 100, 0, {1, 1}, 100, 3, 100, 100, 3, 200},
        {"three lines", 3, 100, 0, {1, 1}, 50, 3, 50, 100, 3, 200},
        {"a spacing override sets the thickness", 5, 100, 40, {1, 1}, 25, 5, 25, 100, 5, 200},
        {"a tiny zoom keeps lines one unit thick", 5, 100, 0, {1, 20}, 25, 3, 1, 4, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StaffMetrics m = metricsFor(c.lines, c.height, c.override, &c.zoom);
        EXPECT_EQ(m.lineSpacing, c.spacing);
        EXPECT_EQ(m.lineThickness, c.thickness);
        EXPECT_EQ(m.zoomedLineSpacing, c.zoomedSpacing);
        EXPECT_EQ(m.zoomedHeight, c.zoomedHeight);
        EXPECT_EQ(m.zoomedLineThickness, c.zoomedThickness);
        EXPECT_EQ(m.zoomedLeft, c.zoomedLeft);
        // An override changes spacing and, through it, the thickness, but leaves lineSpacing at
        // the value derived from the height: 40 against 25.
        EXPECT_EQ(m.spacing, c.override ? c.override : c.spacing);
        EXPECT_EQ(m.lineCount, c.lines);
    }
    // Without zoom the zoomed members are the unscaled ones.
    const StaffMetrics plain = metricsFor(5, 100, 0, nullptr);
    EXPECT_FALSE(plain.IsZoomed());
    EXPECT_EQ(plain.zoomedHeight, 100);
    EXPECT_EQ(plain.zoomedTop, 300);
}

TEST_F(OneStaff, StaffPositionsAndUnscaling) {
    const StaffMetrics one = metricsFor(1, 100, 0, nullptr);
    // Two steps make one line spacing, which on a one-line staff is the whole height.
    EXPECT_EQ(one.PositionToY(134, 0) - one.PositionToY(136, 0), 100);
    const StaffMetrics five = metricsFor(5, 100, 0, nullptr);
    // Step 136 is the top line and 128 the bottom one; y grows downward as steps fall, 12.5 units
    // a step here.
    EXPECT_EQ(five.PositionToY(136, 0), 0);
    EXPECT_EQ(five.PositionToY(128, 0), 100);
    EXPECT_EQ(five.PositionToY(132, 0), 50);
    EXPECT_EQ(five.PositionToY(138, 0), -24);  // divisions truncate toward zero

    const platform::ZoomRatio half{1, 2};
    const StaffMetrics three = metricsFor(3, 100, 0, &half);
    // Four zoomed line spacings are the divisor even on a three-line staff.
    EXPECT_EQ(three.zoomedLineSpacing, 25);
    EXPECT_EQ(three.UnscaleY(three.zoomedTop + 50), 300 + 50);
    EXPECT_EQ(three.ScaleY(100), 50);
    // The point is packed with x in the low 16 bits and y in the high ones. Casting -10 to 16 bits
    // first keeps its sign bits out of y. Halved, -10 gives -4 and not -5, as adding half the
    // divisor and truncating toward zero does: -9 / 2.
    EXPECT_EQ(three.ScalePoint(std::uint32_t(std::uint16_t(-10)) | 40u << 16), (platform::Point{-4, 20}));
}

TEST_F(OneStaff, CursorAndSpecialStaffMarks) {
    // Row 0 moves onto the staff that row 1 measures, which makes it the cursor staff.
    selectStaff(*doc.model, 0, 0, 0, 0);
    EXPECT_EQ(metricsFor(5, 100, 0, nullptr).isCursorStaff, 1);
    EXPECT_EQ(metricsFor(5, 100, 0, nullptr, 2).specialStaff, 1);
    // A row released to score level stands on no staff. Its metrics still claim five lines but
    // have no height or spacing, so a caller must not divide by them.
    ASSERT_EQ(doc.model->ReleaseCursorToLevel(2, store::kLevelScore), store::kLevelScore);
    const StaffMetrics none = ComputeStaffMetrics(*doc.model, 2, nullptr);
    EXPECT_EQ(none.lineCount, 5);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(none.lineSpacing, 0);
}

// The metrics a scope keeps for row 0's staff never stand in for another staff, row or zoom, and
// end with the scope.
TEST(StaffMetricsScopeTest, KeptOnlyForRowZerosOwnStaffWhileTheScopeLives) {
    Document doc;
    buildScore(doc, newScoreSettings(0, 1, 2));
    ScoreModel& m = *doc.model;
    // Goes through row 1 so that changing a height does not move row 0, the row whose metrics the
    // scope keeps. The second staff is set 400 lower to keep the two apart.
    auto setHeight = [&](int staff, int height) {
        selectStaff(m, 1, 0, 0, staff);
        m.SetStaffRect(1, {200, 300 + 400 * staff, 1200, 300 + 400 * staff + height});
    };
    // Places the row on the staff before every measurement, since the result follows the row's
    // current position.
    auto heightOn = [&](int row, int staff, const platform::ZoomRatio* zoom = nullptr) {
        selectStaff(m, row, 0, 0, staff);
        return ComputeStaffMetrics(m, row, zoom).height;
    };
    setHeight(0, 100);
    setHeight(1, 60);
    const platform::ZoomRatio half{1, 2};
    {
        const StaffMetricsScope scope(m);
        // The first unzoomed call for row 0 inside the scope supplies the metrics that later calls
        // on this staff get back.
        EXPECT_EQ(heightOn(0, 0), 100);
        EXPECT_EQ(heightOn(0, 1), 60) << "row 0 moved to another staff";
        EXPECT_EQ(heightOn(0, 0), 100) << "and back";
        EXPECT_EQ(heightOn(1, 1), 60) << "another row";
        // Within the scope the staff is measured once: a rectangle changed under it (which the
        // passes using a scope never do) is not seen until the scope ends, nor after an inner
        // scope ends.
        { const StaffMetricsScope inner(m); }
        setHeight(0, 80);
        // The stored height is 80 by now; the 100 shows that the kept metrics are used and that
        // the end of the inner scope did not drop them.
        EXPECT_EQ(heightOn(0, 0), 100);
        EXPECT_EQ(heightOn(0, 0, &half), 80) << "a zoomed call measures";
        const StaffMetrics zeroth = ComputeStaffMetrics(m, 0, nullptr);
        EXPECT_EQ(zeroth.isCursorStaff, 1);
    }
    EXPECT_EQ(heightOn(0, 0), 80) << "the scope is over";
}

TEST_F(OneStaff, GlyphSizesComeFromTheTable) {
    const platform::ZoomRatio zoom{3, 2};
    const StaffMetrics m = metricsFor(5, 100, 0, &zoom);
    const GlyphPainter g(m);
    // With 0 as the second argument the size is in unzoomed units, with 1 in zoomed ones.
    EXPECT_EQ(g.GetGlyphWidth(13, 0), 30);
    // Table sizes are percentages of the staff height. The height here is 172 % of the zoomed 152,
    // rounded: (26144 + 50) / 100 = 261.
    EXPECT_EQ(g.GetGlyphHeight(24, 1), (172 * 152 + 50) / 100);
    EXPECT_EQ(g.GetGlyphSize(1024), (platform::Point{64, 50}));  // "pp"
    // A code with no table entry measures 0.
    EXPECT_EQ(g.GetGlyphWidth(2000, 0), 0);
}

// Record boxes are stored relative to the staff; a box at a tiny zoom keeps one unit each way.
TEST_F(OneStaff, RecordBoxesGoThroughTheTransform) {
    const platform::ZoomRatio tiny{1, 20};
    const StaffMetrics m = metricsFor(5, 100, 0, &tiny);
    // A record starts with its four-letter tag and its length in byte 4. The anchor's x goes at
    // byte 6 and the box at byte 8, as left, top, right and bottom.
    std::uint8_t clef[18] = {'c', 'l', 'e', 'f', 18};
    store::storeI16(clef + 6, 60);
    store::storeShortRect(clef + 8, {10, 20, 12, 30});
    platform::Rect r;
    EXPECT_EQ(TransformRecordRect(clef, m, r), 2);
    // Edges 10 and 12 both round to 1 at 1:20, so the right edge is pushed on to 2 to keep the box
    // from vanishing. Top and bottom come to 1 and 2 by rounding alone. The staff's zoomed corner,
    // 10, 15, is added to each.
    EXPECT_EQ(r, (platform::Rect{10 + 1, 15 + 1, 10 + 2, 15 + 2}));

    const StaffMetrics plain = metricsFor(5, 100, 0, nullptr);
    // Without zoom the answer is the stored anchor itself, and the box is only moved by the
    // staff's corner at 200, 300.
    EXPECT_EQ(TransformRecordRect(clef, plain, r), 60);
    EXPECT_EQ(r, (platform::Rect{210, 320, 212, 330}));

    std::uint8_t group[12] = {'b', 'e', 'a', '~', 12};
    // A group continuation has no box to transform, and 0 tells the caller so.
    EXPECT_EQ(TransformRecordRect(group, plain, r), 0);
    // A box whose left and right are equal is treated as none, whatever its height.
    store::storeShortRect(clef + 8, {10, 20, 10, 60});
    EXPECT_EQ(TransformRecordRect(clef, plain, r), 0);
}

TEST_F(OneStaff, NoteHeadsAndStems) {
    const StaffMetrics m = metricsFor(5, 100, 0, nullptr);
    // The stem stands at box left plus anchor, 100 + 4 = 104, and flag 0x08 in byte 18 makes it
    // point up.
    std::uint8_t stem[36] = {'s', 't', 'e', 'm', 36};
    store::storeI16(stem + 6, 4);
    store::storeShortRect(stem + 8, {100, 0, 108, 90});
    stem[18] = 0x08;
    std::uint8_t note[18] = {'n', 'o', 't', '~', 18};
    note[9] = 132;
    // Positions here are relative to the staff. The head is 30 wide and starts at 104, so its
    // centre is at 119; step 132 is the middle line, at 50.
    EXPECT_EQ(GetNoteHeadCenter(note, stem, m), (platform::Point{104 + 30 - 15, 50}));
    note[10] = 0x80;
    EXPECT_EQ(GetNoteHeadCenter(note, stem, m).x, 104 + 30 - 15 + 25);
    // Pointing up, the stem is drawn on the right side of its head, one head width past 104.
    EXPECT_EQ(GetStemX(stem, 30, nullptr), 134);

    platform::Rect head{200, 0, 0, 0};
    note[10] = 0x40;  // the head lies left of its reference side
    // Only the left value of head is set beforehand, and it serves as the reference side. The head
    // then spans 170 to 200, and it is one line spacing high, centred on 50: from 38 to 63.
    SetNoteHeadRect(note, 13, head, m);
    EXPECT_EQ(head, (platform::Rect{170, 50 - 12, 200, 50 - 12 + 25}));

    EXPECT_FALSE(StemHasMarks(stem));
    stem[24] = 2;
    EXPECT_TRUE(StemHasMarks(stem));
    SetStemBox(stem, {1, 2, 3, 4}, 0x20);
    EXPECT_EQ(store::loadShortRect(stem + 8), (store::ShortRect{1, 2, 3, 4}));
    EXPECT_EQ(stem[19], 0x20);
}

// A column written into a gap opened at an x, then reached through the engine's slot wrappers.
TEST_F(OneStaff, RoomOpensAtAnXAndTheSlotReachesItsColumn) {
    using namespace store;
    ScoreEngine& e = *doc.model;
    // Kept to show that a refused insertion leaves the stream's length as it was.
    const int streamEnd = e.GetRowStaffBlock(1).streamEnd();
    EXPECT_EQ(InsertRoomAtX(*doc.ctx, 1, -5000, 24), nullptr);  // left of the staff's start
    EXPECT_EQ(e.GetRowStaffBlock(1).streamEnd(), streamEnd);

    // The gap has to match the three records exactly, because the stream is walked from record to
    // record by their lengths and a leftover byte would break the walk.
    const int size = typeLength(kTypeColumn) + typeLength(kTypeStem) + typeLength(kTypeNote);
    std::uint8_t* gap = InsertRoomAtX(*doc.ctx, 1, 500, size);
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(std::count(gap, gap + size, 0), size);
    // The pointer is turned into an offset from the start of the row's records, the form in which
    // the slot calls take a position.
    const int column = int(gap - e.GetRowRecords(1));
    const int stem = column + typeLength(kTypeColumn), note = stem + typeLength(kTypeStem);
    InitRecordTag(gap, kTypeColumn);
    // Box left plus anchor, 490 + 10, gives 500, the x at which the room was opened; the column
    // therefore stands where the stream's order by x expects it.
    storeShortRect(gap + 8, {490, 0, 510, 100});
    storeI16(gap + 6, 10);
    InitRecordTag(gap + (stem - column), kTypeStem)[18] = 0x10;  // one note
    InitRecordTag(gap + (note - column), kTypeNote)[9] = 132;

    // The slot names column, stem and note together, and on success the call answers the column's
    // offset.
    EXPECT_EQ(e.SetStaffRecordSlot(1, column, stem, note), column);
    EXPECT_EQ(e.GetCurrentRecordType(1), kTypeColumn);
    EXPECT_EQ(e.GetCursorColumn(1), column);
    EXPECT_EQ(e.GetCursorStem(1), stem);
    EXPECT_EQ(e.SelectNote(1, 0), note);
    EXPECT_EQ(e.SelectNote(1, 1), -1);  // the stem has no second note
    // A stem's offset passed as the note gives 0, while an offset that is not the start of a
    // record gives -1.
    EXPECT_EQ(e.SetStaffRecordSlot(1, column, stem, stem), 0);
    EXPECT_EQ(e.SetStaffRecordSlot(1, column + 1, stem, note), -1);

    // Above staff level there is no slot.
    selectStaff(e, 2, 0, 0, 0);
    ASSERT_EQ(e.ReleaseCursorToLevel(2, kLevelSystem), kLevelSystem);
    EXPECT_EQ(InsertRoomAtX(*doc.ctx, 2, 500, 24), nullptr);
    EXPECT_EQ(e.GetCurrentRecordType(2), -1);
    EXPECT_EQ(e.GetCursorColumn(2), -1);
    EXPECT_EQ(e.GetCursorStem(2), -1);
}

// The order of the two numbers counts: 4:3 is common and 3:4 is not. An unset 0:0 falls among the
// uncommon ones.
TEST(TupletRatio, OnlyTheCommonRatiosShowOneNumber) {
    const std::pair<int, int> common[] = {{2, 3}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 2}};
    const std::pair<int, int> uncommon[] = {{3, 4}, {2, 2}, {5, 3}, {0, 0}};
    std::uint8_t tuplet[30] = {};
    for (auto [n, m] : common) {
        tuplet[24] = std::uint8_t(n);
        tuplet[25] = std::uint8_t(m);
        EXPECT_FALSE(IsUncommonTupletRatio(tuplet)) << n << ":" << m;
    }
    for (auto [n, m] : uncommon) {
        tuplet[24] = std::uint8_t(n);
        tuplet[25] = std::uint8_t(m);
        EXPECT_TRUE(IsUncommonTupletRatio(tuplet)) << n << ":" << m;
    }
}

TEST(ShortRects, UnionsStartFromTheResetRectangle) {
    store::ShortRect r;
    // The reset state gives way to whatever is joined first. A zeroed rectangle would instead pull
    // the left and top of the union to 0.
    ResetForUnion(r);
    UnionShortRect(r, {10, 20, 30, 40});
    // The right edge does not fit in 16 bits and is stored as 70000 - 65536 = 4464, which the
    // expected value repeats with the same cast.
    UnionRect(r, {5, 25, 70000, 35});
    EXPECT_EQ(r, (store::ShortRect{5, 20, std::int16_t(70000), 40}));
    store::ShortRect flipped{30, 40, 10, 20};
    NormalizeShortRect(flipped);
    EXPECT_EQ(flipped, (store::ShortRect{10, 20, 30, 40}));
    // The right and bottom edges belong to the rectangle, so the corner 30, 40 is inside and 31 is
    // the first x outside.
    EXPECT_TRUE(ShortRectContains(flipped, 30, 40));
    EXPECT_FALSE(ShortRectContains(flipped, 31, 40));
}

// Drawing puts the glyph's black box at the point asked for, at any zoom.
TEST_F(OneStaff, GlyphsAreMeasuredAndDrawnWithTheirBlackBoxAtThePoint) {
    if (!CheckConfiguredMusicFont(testing::musicFontFolders()).available) GTEST_SKIP() << "the music font is not installed";
    // Measurements kept from earlier tests are dropped, so this one measures the installed font
    // itself.
    ResetGlyphMeasureCache();
    for (const platform::ZoomRatio zoom : {platform::ZoomRatio{1, 1}, platform::ZoomRatio{3, 2}}) {
        SCOPED_TRACE(zoom.numerator());
        const StaffMetrics m = metricsFor(5, 100, 0, &zoom);
        QImage image(1800, 1000, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter qp(&image);
        QtPainter painter(qp);
        const GlyphPainter g(m);
        // The font is selected at the zoomed line spacing before anything is measured, and the
        // same selection stays in place for the drawing below.
        ScoreFontSelector font(painter, kMusicFontKind, m.zoomedLineSpacing, 0, BackgroundMode::Transparent);
        ASSERT_EQ(g.MeasureGlyph(&painter, 24), 1);
        const platform::Point extent = g.GetGlyphExtent(&painter, 24);
        // The treble clef is about as high as the glyph table says.
        EXPECT_NEAR(extent.y, g.GetGlyphHeight(24, 1), g.GetGlyphHeight(24, 1) / 8);
        g.DrawGlyph(painter, 40, 30, 24, nullptr);
        // Painting has to end before the image is read pixel by pixel.
        qp.end();
        // The bounds start inverted so that the first dark pixel sets all four. If nothing was
        // drawn they stay that way and the comparisons below fail.
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // The point given to DrawGlyph is relative to the staff's zoomed corner. The tolerances
        // allow for smoothed edges, whose pale pixels the threshold of 128 leaves out.
        EXPECT_NEAR(left, m.zoomedLeft + 40, 1);
        EXPECT_NEAR(top, m.zoomedTop + 30, 1);
        // Both edge pixels belong to the glyph, hence the 1 added to turn their distance into a
        // width.
        EXPECT_NEAR(right + 1 - left, extent.x, 2);
        EXPECT_NEAR(bottom + 1 - top, extent.y, 2);
    }
}

TEST_F(OneStaff, TextGlyphsAreDrawnInTheSelectedTextFont) {
    const StaffMetrics m = metricsFor(5, 100, 0, nullptr);
    RecordingPainter painter;
    const GlyphPainter g(m);
    ScoreFontSelector font(painter, 1, m.zoomedLineSpacing, 0x0000FF, BackgroundMode::Transparent);
    // A text glyph reports no offset between its origin and its box, unlike a music glyph, which
    // is placed by its black box.
    EXPECT_EQ(g.GetGlyphOrigin(&painter, 1000), (platform::Point{0, 0}));
    EXPECT_GT(g.GetMeasuredWidth(&painter, 1000), 0);
    g.DrawGlyph(painter, 0, 0, 1000, nullptr);
    ASSERT_EQ(painter.lines.size(), 1u);
    // "Lento" moves up by 13 % of the staff height (its -1 % sideways rounds to nothing), from the
    // top-left alignment of the text kind.
    const int baseline = 300 - 13 + QFontMetrics(painter.font().text).ascent();
    // The text up to the comma is 20 characters long and the baseline has three digits, which
    // makes the 23 compared; the rest of the recorded line is left to the next check.
    EXPECT_EQ(painter.lines[0].substr(0, 23), "text \"Lento\" at 200," + std::to_string(baseline));
    EXPECT_NE(painter.lines[0].find("colour 0000FF"), std::string::npos);
}

}  // namespace
}  // namespace model
