// The controller windows' mouse editing without a window: mapping, drags in revalue and insert
// mode, the status text, and the velocity curve read from and written into a staff's notes.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "playback_ui/controllers/controller_plot.h"
#include "playback_ui/controllers/velocity_curve.h"
#include "score_fixture.h"
#include "store/column_records.h"

namespace playback_ui {
namespace {

using store::testing::ScoreFixture;

std::string dump(const CGrCtCurve& curve) {
    std::string out;
    for (const CGrCtPoint& p : curve.Points())
        out += (out.empty() ? "" : " ") + std::to_string(static_cast<int>(p.x + 0.5)) + ":" + std::to_string(p.value);
    return out;
}

// One pixel is one x unit and one value unit: pixel (x, y) is curve x and value top - y.
CGrCtPlot velocityPlot() {
    CGrCtPlot plot;
    plot.SetRanges(0, 400, 0, 127);
    plot.SetStyle(false, false);
    plot.SetPlotRect({0, 0, 400, 127});
    plot.Curve().SetDefaultValue(85);
    return plot;
}

CGrCtPlot tempoPlot() {
    CGrCtPlot plot;
    plot.SetRanges(0, 1000, 30, 200);
    plot.SetStyle(true, true);
    plot.SetPlotRect({0, 0, 1000, 170});
    plot.Curve().SetDefaultValue(120);
    return plot;
}

TEST(ControllerPlotTest, MapsPixelsOntoTheRangesAndBack) {
    CGrCtPlot plot;
    plot.SetRanges(0, 2000, 30, 200);
    plot.SetPlotRect({10, 5, 210, 90});
    double x = 0;
    int v = 0;
    ASSERT_TRUE(plot.PixelToValue(110, 5, x, v));
    EXPECT_DOUBLE_EQ(x, 1000.0);
    EXPECT_EQ(v, 200);  // the top is the largest value
    ASSERT_TRUE(plot.PixelToValue(10, 90, x, v));
    EXPECT_EQ(v, 30);
    EXPECT_EQ(plot.XToPixel(1000.0), 110);
    EXPECT_EQ(plot.ValueToPixel(200), 5);
    EXPECT_EQ(plot.ValueToPixel(115), 47);  // 90 - round(42.5)
    EXPECT_FALSE(plot.PixelToValue(9, 50, x, v));
    EXPECT_FALSE(plot.PixelToValue(50, 91, x, v));
    EXPECT_FALSE(plot.Press(211, 50, false));  // a press outside the plot draws nothing
    EXPECT_FALSE(plot.Dragging());
}

TEST(ControllerPlotTest, AVelocityDragRevaluesTheColumnsOnItsLine) {
    CGrCtPlot plot = velocityPlot();
    for (int x : {100, 200, 300}) plot.Curve().SetPoint(x, 85, 0);
    plot.Curve().SetModified(false);
    ASSERT_TRUE(plot.Press(100, 127 - 40, false));
    plot.Move(200, 127 - 70, false);
    EXPECT_TRUE(plot.Release(300, 127 - 100, false));
    EXPECT_EQ(dump(plot.Curve()), "100:40 200:70 300:100");

    // Drawn again over what is there: nothing to commit.
    plot.Curve().SetModified(false);
    ASSERT_TRUE(plot.Press(100, 127 - 40, false));
    EXPECT_FALSE(plot.Release(300, 127 - 100, false));
}

TEST(ControllerPlotTest, ATempoDragIsLevelWithoutShiftAndAStaircaseWithIt) {
    CGrCtPlot level = tempoPlot();
    ASSERT_TRUE(level.Press(100, 200 - 90, false));
    level.Move(150, 200 - 100, false);
    EXPECT_TRUE(level.Release(200, 200 - 110, false));
    EXPECT_EQ(dump(level.Curve()), "100:90");

    CGrCtPlot stairs = tempoPlot();
    ASSERT_TRUE(stairs.Press(100, 200 - 90, true));
    EXPECT_TRUE(stairs.Release(130, 200 - 93, true));
    EXPECT_EQ(dump(stairs.Curve()), "100:90 106:91 116:92 126:93");
    EXPECT_EQ(stairs.MarkedIndex(), 3);
    for (const CGrCtPoint& p : stairs.Curve().Points()) EXPECT_EQ(p.flags, CGrCtPlot::kDrawnPoint);

    // A later level drag over part of the staircase replaces the points under it.
    stairs.Curve().SetModified(false);
    ASSERT_TRUE(stairs.Press(110, 200 - 60, false));
    EXPECT_TRUE(stairs.Release(140, 200 - 60, false));
    EXPECT_EQ(dump(stairs.Curve()), "100:90 106:91 110:60");
}

TEST(ControllerPlotTest, ATempoDragOverItsOwnValueAddsNothing) {
    CGrCtPlot plot = tempoPlot();
    plot.Curve().SetPoint(300, 90, 0);
    plot.Curve().SetModified(false);
    for (auto [from, to, value] : {std::tuple{100, 250, 120}, std::tuple{300, 400, 90}, std::tuple{350, 350, 90}}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(plot.Press(from, 200 - value, false));
        EXPECT_FALSE(plot.Release(to, 200 - value, false));
        EXPECT_EQ(dump(plot.Curve()), "300:90");
    }
}

TEST(ControllerPlotTest, TheStatusTextFollowsThePointerOverThePlot) {
    CGrCtPlot plot = velocityPlot();
    EXPECT_EQ(plot.CursorReport(12, 127 - 85), "12,85");
    EXPECT_EQ(plot.CursorReport(12, 127 - 85), std::nullopt);  // nothing moved
    EXPECT_EQ(plot.CursorReport(13, 127 - 85), "13,85");
    EXPECT_EQ(plot.CursorReport(500, 10), "");  // left the plot: cleared
    EXPECT_EQ(plot.CursorReport(600, 10), std::nullopt);
    EXPECT_EQ(plot.CursorReport(13, 127 - 85), "13,85");
}

// A staff of note columns at x 100, 200, 300 ... with given velocities (byte 13) and played
// velocities (byte 14).
class VelocityCurveTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 1, 1, 1);
        f.selectStaff(0, 0, 0, 0, 0);
    }
    // A column of one stem with a note per entry of `velocities`; played = velocity - 10.
    void column(int x, std::vector<int> velocities) {
        store::testing::TestStem stem;
        stem.box = {std::int16_t(x), 0, std::int16_t(x + 10), 40};
        for (std::size_t i = 0; i < velocities.size(); ++i) stem.steps.push_back(140 - int(i));
        f.addColumn(0, x, {stem});
        int i = 0;
        for (std::uint8_t* n : notesAt(x)) {
            store::NoteRec(n).setWorkingVelocity(std::uint8_t(velocities[std::size_t(i)]));
            store::NoteRec(n).setVelocity(std::uint8_t(std::max(velocities[std::size_t(i++)] - 10, 0)));
        }
    }
    std::vector<std::uint8_t*> notesAt(int x) {
        std::vector<std::uint8_t*> out;
        bool in = false;
        int offset = 0;
        store::StaffBlockRef b = f.staff(0);
        for (std::uint8_t* r = store::StepRecordInBlock(b, offset); r; r = store::StepRecordInBlock(b, offset)) {
            if (store::loadTag(r) == store::tagWord("stem")) in = store::RecordView(r).box().left == x;
            else if (in && store::NoteRec::accepts(store::loadTag(r))) out.push_back(r);
        }
        return out;
    }
    // "velocity/played" of the column's notes.
    std::string bytes(int x) {
        std::string out;
        for (std::uint8_t* n : notesAt(x))
            out += (out.empty() ? "" : " ") + std::to_string(store::NoteRec(n).workingVelocity()) + "/" +
                   std::to_string(store::NoteRec(n).velocity());
        return out;
    }

    ScoreFixture f;
};

TEST_F(VelocityCurveTest, ADragThroughThreeColumnsWritesTheirNotes) {
    column(100, {50});
    column(200, {90, 70});
    column(300, {20});
    CGrCtPlot plot = velocityPlot();
    ReadVelocities(f.staff(0), plot.Curve());
    EXPECT_EQ(dump(plot.Curve()), "100:50 200:80 300:20");
    EXPECT_FALSE(plot.Curve().Modified());
    ASSERT_TRUE(plot.Press(100, 127 - 40, false));
    ASSERT_TRUE(plot.Release(300, 127 - 100, false));
    EXPECT_EQ(WriteVelocities(f.staff(0), plot.Curve()), 4);
    EXPECT_EQ(bytes(100), "40/30");
    EXPECT_EQ(bytes(200), "80/70 60/50");  // the chord moves by -10 about its mean
    EXPECT_EQ(bytes(300), "100/90");
}

// Chords whose move would take a note out of 0..127: that note is pinned at the end it passes,
// the others take the rest of the column's target.
TEST_F(VelocityCurveTest, ChordNotesArePinnedAtTheEndsOfTheRange) {
    struct Case {
        std::vector<int> velocities;
        int target;
        const char* expected;
    };
    const Case cases[] = {
        {{120, 60}, 110, "127/117 93/83"},
        {{10, 50}, 5, "0/0 10/0"},
        {{120, 100, 20}, 120, "127/117 127/117 107/97"},
        {{5, 60, 100}, 20, "0/0 10/0 50/40"},
        {{0, 0}, 0, "0/0 0/0"},
    };
    int x = 100;
    CGrCtCurve curve;
    for (const Case& c : cases) {
        column(x, c.velocities);
        curve.SetPoint(x, c.target, 0);
        x += 100;
    }
    column(x, {64});  // no point: left alone
    EXPECT_EQ(WriteVelocities(f.staff(0), curve), 12);
    x = 100;
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(x), c.expected) << "target " << c.target;
        x += 100;
    }
    EXPECT_EQ(bytes(x), "64/54");
}

}  // namespace
}  // namespace playback_ui
