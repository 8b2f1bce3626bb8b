// The curve a controller window edits: points by x with a tolerance, values in force, straight
// lines drawn over points, and a curve stretched onto a staff of another width.
#include <gtest/gtest.h>

#include <vector>

#include "playback_ui/controllers/controller_curve.h"

namespace playback_ui {
namespace {

std::vector<int> values(const CGrCtCurve& c) {
    std::vector<int> v;
    for (const CGrCtPoint& p : c.Points()) v.push_back(p.value);
    return v;
}

TEST(ControllerCurveTest, PointsStaySortedAndCloseOnesAreReplaced) {
    CGrCtCurve c;
    EXPECT_EQ(c.SetPoint(50, 100, 0), 0);
    EXPECT_EQ(c.SetPoint(10, 80, 0), 0);
    EXPECT_EQ(c.SetPoint(30, 90, 0), 1);
    EXPECT_TRUE(c.Modified());
    c.SetModified(false);
    EXPECT_EQ(c.SetPoint(30 + 1.0 / 512, 95, 4), 1);  // within the tolerance: the same point
    EXPECT_FALSE(c.Modified());
    EXPECT_EQ(values(c), (std::vector<int>{80, 95, 100}));
    EXPECT_EQ(c.Points()[1].flags, 4);

    EXPECT_EQ(c.ValueAt(5, 120), 120);  // left of the first point
    EXPECT_EQ(c.ValueAt(10, 120), 80);
    EXPECT_EQ(c.ValueAt(49.9, 120), 95);
    EXPECT_EQ(c.ValueAt(0, 120, 2), 100);
    EXPECT_EQ(c.PointX(2), 50.0);
    EXPECT_EQ(c.PointX(3), 0.0);

    EXPECT_EQ(c.RemoveRange(10, 30), 2);
    EXPECT_EQ(values(c), (std::vector<int>{100}));
}

TEST(ControllerCurveTest, ALineGivesThePointsUnderItRoundedValues) {
    CGrCtCurve c;
    for (double x : {0.0, 10.0, 25.0, 40.0, 60.0}) c.SetPoint(x, 50, 0);
    c.SetLinear(10, 40, 60, 100);
    EXPECT_EQ(values(c), (std::vector<int>{50, 60, 80, 100, 50}));
    // A line no wider than the tolerance still sets the point under it.
    c.SetLinear(25, 25, 70, 70);
    EXPECT_EQ(c.Points()[2].value, 70);
}

TEST(ControllerCurveTest, ACopyIsStretchedOntoTheNewWidth) {
    CGrCtCurve staff;
    staff.SetXRange(0, 100);
    for (double x : {0.0, 25.0, 100.0}) staff.SetPoint(x, int(x), 0);
    CGrCtCurve wider;
    wider.SetXRange(0, 200);
    wider.CopyFrom(staff);
    ASSERT_EQ(wider.Points().size(), 3u);
    EXPECT_EQ(wider.PointX(0), 0.0);
    EXPECT_EQ(wider.PointX(1), 50.0);
    EXPECT_EQ(wider.PointX(2), 200.0);
    EXPECT_EQ(values(wider), (std::vector<int>{0, 25, 100}));
    CGrCtCurve same;
    same.SetXRange(0, 100);
    same.CopyFrom(staff);
    EXPECT_EQ(same.PointX(1), 25.0);
}

}  // namespace
}  // namespace playback_ui
