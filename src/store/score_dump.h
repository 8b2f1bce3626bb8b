// A text view of a score for golden tests and debugging: the block tree in score-part, page,
// system, staff order, then each staff's records, one item per line, stable across runs (no
// handles or addresses). Rows are not moved.
#pragma once

#include <string>

#include "store/score_header.h"

namespace store {

std::string dump(ScoreContext& ctx);
// One staff: its header words and its records, each line indented by `indent`.
std::string dumpStaff(StaffBlockRef block, const std::string& indent = "");

}  // namespace store
