// The tempo image of the controller pane: a step line over the staff's room.
#include <gtest/gtest.h>

#include "model/recording_painter.h"
#include "playback_ui/controllers/controller_curve.h"
#include "playback_ui/controllers/controller_pane.h"

namespace playback_ui {
namespace {

// The room is 170 units high, one per beat per minute from 30 at the bottom to 200 at the top;
// the staff's 1000 units span its 200 units of width. Values outside the range keep to its edges.
TEST(ControllerPaneTest, TheTempoCurveIsAStepLineAcrossTheRoom) {
    CGrCtCurve curve;
    curve.SetDefaultValue(120);
    curve.SetPoint(250, 60, 0);
    curve.SetPoint(500, 250, 0);
    model::RecordingPainter painter;
    DrawTempoStepLine(painter, {100, 0, 300, 170}, curve, 1000, 0x0000FF);
    EXPECT_EQ(painter.text(),
              "line 100,80 150,80 pen 0000FF width 0\n"
              "line 150,80 150,140 pen 0000FF width 0\n"
              "line 150,140 200,140 pen 0000FF width 0\n"
              "line 200,140 200,0 pen 0000FF width 0\n"
              "line 200,0 300,0 pen 0000FF width 0\n");
}

TEST(ControllerPaneTest, AnEmptyRoomOrStaffDrawsNothing) {
    CGrCtCurve curve;
    curve.SetPoint(10, 60, 0);
    model::RecordingPainter painter;
    DrawTempoStepLine(painter, {100, 0, 100, 170}, curve, 1000, 0);
    DrawTempoStepLine(painter, {100, 0, 300, 170}, curve, 0, 0);
    EXPECT_TRUE(painter.lines.empty());
}

}  // namespace
}  // namespace playback_ui
