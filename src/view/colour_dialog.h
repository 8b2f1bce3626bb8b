// The program's colour dialog: the common colour dialog with one list of 16 custom colours shared
// by every colour choice of the run (not saved). Colours are 0x00BBGGRR values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

class QWidget;

namespace view {

inline constexpr std::uint32_t kFreeCustomColour = 0xFFFFFFFF;

// The shared list; a free slot holds kFreeCustomColour.
std::array<std::uint32_t, 16>& CustomColours();
// 1 when the colour is in the list already; else 0 after putting it into the first free slot, or
// into slot 0 when none is free.
int AddCustomColor(std::uint32_t colour);

// Opens the dialog on `initial` (its low 24 bits); the chosen colour, none on Cancel. The initial
// and the chosen colour join the custom colours.
std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent);

}  // namespace view
