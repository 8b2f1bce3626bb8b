// The reflow of a score after a structure edit: ScoreModel::ReflowScore (score_model.h) rebuilds
// the model's new, empty context from the working copy, stacking systems down the pages.
#pragma once

#include <cstdint>

namespace model {

// Passed through the end of a score edit by some document commands. Only its presence counts
// here: with a scope a page takes systems down to its full height instead of its bottom margin.
struct ReflowScope {
    std::int32_t scorePart = -1;
    std::int32_t system = -1;
    std::int32_t values[3] = {-1, -1, -1};
    std::int32_t enabled = 0;
};

// Asks whether page `pageNumber` (1-based) may be enlarged for a system taller than it: 1 for
// OK, 0 otherwise (the box's warning icon, OK and Cancel).
int ConfirmPageEnlarge(int pageNumber);

}  // namespace model
