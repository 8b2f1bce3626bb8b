// Setting or clearing one kind of staff group over a staff table (Edit > Bracketing, and the
// grand staff a score built on its own ends with). Windowless: the staves are the table's, or the
// rows a caller chose.
#pragma once

#include <cstdint>
#include <vector>

#include "model/staff_tables.h"

namespace dialogs {

// Kinds: 0 clears all three roles; 1 bar-line bracket, 16 brace, 256 grand staff.
namespace group_kind {
inline constexpr int kNone = 0;
inline constexpr int kBracket = 1;
inline constexpr int kBrace = 16;
inline constexpr int kGrandStaff = 256;
}  // namespace group_kind

// The chosen staves (every staff of the table when `rows` is null; else those rows, in their
// order, at most 36, rows outside the table skipped) become one group of the kind (set) or lose
// that kind (not set); other kinds and the flag bits 0xF888 stay. Answers the number of staves.
int ApplyGrouping(model::StaffLayoutTable table, int kind, const std::vector<int>* rows, bool set);

}  // namespace dialogs
