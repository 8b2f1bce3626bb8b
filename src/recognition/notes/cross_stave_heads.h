// The heads of a chord found from both staves of a gap, once one stave keeps the chord: heads that
// stand on the other stave's lines are marked as notes of that stave, with their step counted on it.
#pragma once

#include "recognition/notes/stem_record.h"

namespace recognition::notes {

// `stem` is the kept chord, `copy` the same chord as the neighbouring stave found it, `neighbour`
// that stave's measures. towardsAbove false: the neighbour lies below, heads are walked from the
// bottom one upward and marked +1, the top head left alone; true: the neighbour lies above, heads
// are walked from the top one downward and marked -1, the bottom head left alone. A head whose
// centre lies within half its height of the neighbour's lines takes the step of the copy's head
// that overlaps it most, or the step its centre has on the neighbour. Clears `shared`.
void splitHeadsBetweenStaves(StemRecord& stem, const StemRecord& copy, const StaveMetrics& neighbour, bool towardsAbove);

}  // namespace recognition::notes
