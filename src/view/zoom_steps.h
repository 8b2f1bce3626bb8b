// The twelve zoom steps of the score view and their commands.
#pragma once

#include <array>

namespace view {

inline constexpr std::array<int, 12> kZoomPercents = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400};
inline constexpr int kZoomCommandFirst = 270;  // 270 + index: "View > Zoom > 8%" ... "400%"
inline constexpr int kDefaultZoomIndex = 6;    // 25 %

// Indexes outside the table are brought to its nearest end.
constexpr int clampZoomIndex(int index) {
    return index < 0 ? 0 : index >= int(kZoomPercents.size()) ? int(kZoomPercents.size()) - 1 : index;
}
constexpr int zoomPercent(int index) { return kZoomPercents[clampZoomIndex(index)]; }

}  // namespace view
