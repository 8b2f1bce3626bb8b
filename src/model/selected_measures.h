// The measures a selection covers, as (last << 16) | first of the measure numbers, 0 when nothing
// is selected. A bar line's number is the measure that begins after it; the records before a
// system's first bar line belong to the measure the system before ended in.
#pragma once

#include <cstdint>

namespace model {

class ScoreEngine;

// Over the row's current page: selected records, and every record of a selected system (whose
// closing bar line does not add the measure after it).
std::uint32_t SelectedMeasureRangeOfPage(ScoreEngine& model, int row);
// The same over every page of the row's score part, the measure count running on from page to
// page (the Transpose command's Selected Area).
std::uint32_t SelectedMeasureRangeOfPart(ScoreEngine& model, int row);
// Over the row's current staff only; a selected system stands for its whole staff.
std::uint32_t SelectedMeasureRangeOfStaff(ScoreEngine& model, int row);

inline int FirstSelectedMeasure(std::uint32_t range) { return int(range & 0xFFFF); }
inline int LastSelectedMeasure(std::uint32_t range) { return int(range >> 16); }

}  // namespace model
