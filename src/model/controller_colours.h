// The graphical controllers' six colours in the score-view settings (setting 14), each a 32-bit
// 0x00BBGGRR value at a fixed offset, and the pairs the controller pane draws with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace model {

enum class ControllerColour {
    PlotInactive,     // plot background of a window that is not the current one
    PlotActive,       // plot background of the current window
    BackgroundPlot,   // plot of an image drawn behind a staff
    BackgroundCurve,  // curve of an image drawn behind a staff
    VelocityCurve,
    TempoCurve,
};

// Bytes 24-39 and 44-51 of the blob: unused by every other setting (40 holds the background
// behind the controllers).
inline constexpr std::array<std::size_t, 6> kControllerColourOffsets = {24, 28, 32, 36, 44, 48};

std::uint32_t GetControllerColour(ControllerColour which);
void SetControllerColour(ControllerColour which, std::uint32_t colourRef);

// What the pane takes for the kind shown (0x10 velocity, 0x20 tempo, as in the high four bits of
// the controller byte): both states share the kind's curve colour.
struct ControllerPaneColours {
    std::uint32_t plotInactive, plotActive;
    std::uint32_t curve;
    std::uint32_t backgroundPlot, backgroundCurve;
};
ControllerPaneColours PaneColoursFor(int kind);

}  // namespace model
