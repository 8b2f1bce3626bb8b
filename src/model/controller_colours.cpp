/*
 * Reads and writes the controller colours directly in the program's score-view settings and keeps
 * no copy here, so a changed colour shows in the next read.
 */
#include "model/controller_colours.h"

#include "platform/app_settings.h"

namespace model {
namespace {

constexpr int kTempoKind = 0x20;

std::size_t offsetOf(ControllerColour which) { return kControllerColourOffsets[static_cast<std::size_t>(which)]; }

}  // namespace

std::uint32_t GetControllerColour(ControllerColour which) {
    return platform::programSettings().enfView.u32(offsetOf(which)) & 0xFFFFFF;
}

void SetControllerColour(ControllerColour which, std::uint32_t colourRef) {
    platform::programSettings().enfView.setU32(offsetOf(which), colourRef & 0xFFFFFF);
}

// Only the high four bits of the kind choose the curve: 0x23 masks to 0x20 and takes the tempo
// colour, while other kinds, zero included, take the velocity colour.
ControllerPaneColours PaneColoursFor(int kind) {
    return {GetControllerColour(ControllerColour::PlotInactive), GetControllerColour(ControllerColour::PlotActive),
            GetControllerColour((kind & 0xF0) == kTempoKind ? ControllerColour::TempoCurve : ControllerColour::VelocityCurve),
            GetControllerColour(ControllerColour::BackgroundPlot), GetControllerColour(ControllerColour::BackgroundCurve)};
}

}  // namespace model
