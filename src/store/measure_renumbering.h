// What NumberMeasures tells those who keep things by measure number (the tempo controller's
// points): each measure number that changed, old to new, read from the bar lines of each
// system's first staff. A bar line without a number yet (just inserted) gives none; a number met
// twice keeps its first change.
#pragma once

#include <functional>
#include <map>

namespace store {

struct ScoreContext;

using MeasureRenumberObserver =
    std::function<void(ScoreContext& ctx, int scorePart, const std::map<int, int>& oldToNew)>;

// Installs the observer (an empty one removes it); answers the one it replaces.
MeasureRenumberObserver SetMeasureRenumberObserver(MeasureRenumberObserver observer);

}  // namespace store
