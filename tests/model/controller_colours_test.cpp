// The controllers' colours and kind as a fresh installation starts with them, read from the
// score-view settings and taken by the pane for the kind shown.
#include <gtest/gtest.h>

#include "platform/app_settings.h"
#include "platform/settings.h"
#include "model/controller_colours.h"

namespace model {
namespace {

constexpr std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16; }

TEST(ControllerColours, DefaultsAndThePanesPairs) {
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    const platform::EnfViewSettings saved = view;
    platform::ResourceDefaults().Load(platform::EnfViewSettings::kSettingId, view.bytes());
    EXPECT_EQ(view.u8(104), 0x10) << "velocity, invisible";
    EXPECT_EQ(view.u8(105), 0x66) << "both heights at step 6";
    const struct {
        ControllerColour which;
        std::uint32_t colour;
    } defaults[] = {
        {ControllerColour::PlotInactive, rgb(240, 240, 240)}, {ControllerColour::PlotActive, rgb(240, 240, 240)},
        {ControllerColour::BackgroundPlot, rgb(255, 255, 255)}, {ControllerColour::BackgroundCurve, rgb(230, 230, 230)},
        {ControllerColour::VelocityCurve, rgb(0, 166, 0)},     {ControllerColour::TempoCurve, rgb(255, 128, 0)},
    };
    for (const auto& d : defaults) EXPECT_EQ(GetControllerColour(d.which), d.colour) << int(d.which);
    // Colours around them keep their defaults: the hidden symbols' at 60, the voices' from 68.
    EXPECT_EQ(view.u32(60), rgb(192, 128, 0));
    EXPECT_EQ(view.u32(76), rgb(255, 0, 0));

    SetControllerColour(ControllerColour::PlotActive, 0xFF123456);
    EXPECT_EQ(view.u32(28), 0x123456u) << "only the colour's three bytes are stored";
    const ControllerPaneColours velocity = PaneColoursFor(0x13);
    EXPECT_EQ(velocity.curve, rgb(0, 166, 0));
    EXPECT_EQ(velocity.plotActive, 0x123456u);
    EXPECT_EQ(PaneColoursFor(0x21).curve, rgb(255, 128, 0));
    EXPECT_EQ(PaneColoursFor(0x21).backgroundCurve, rgb(230, 230, 230));
    view = saved;
}

}  // namespace
}  // namespace model
