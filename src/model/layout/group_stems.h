// The stems of one beam or tuplet group gathered into a fixed array, so that the layout can walk
// them several times without walking the stream again and without allocating.
#pragma once

#include <array>

#include "model/score_scanner.h"
#include "store/record_types.h"

namespace model::layout {

struct GroupStem {
    int column = -1;
    int stem = -1;
    int groupRecord = -1;
    int firstStep = -1;  // staff step of the stem's first (highest) note, -1 for a rest
    int lastStep = -1;   // of its last (lowest) note
    int offsetBelow = 0;
    int offsetAbove = 0;  // negative: the staff above lies higher
    int hasOwnStaffNote = 1;
};

// A group holds at most 255 stems: its stem count is one byte.
struct GroupStems {
    static constexpr int kMax = 256;
    std::array<GroupStem, kMax> items;
    int count = 0;
    const GroupStem& first() const { return items[0]; }
    const GroupStem& last() const { return items[count - 1]; }
};

// Walks the iterator from its first stem (column tag `columnTag`) to the last; with crossStaff
// the offsets of notes drawn on neighbouring staves are measured too. The number of stems.
int CollectGroupStems(GroupStemIterator& it, store::TagWord columnTag, GroupStems& out, bool crossStaff);

}  // namespace model::layout
