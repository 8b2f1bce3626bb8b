/*
 * Rewrites the grouping word of each chosen staff: the first begins the group, the last ends it
 * and all are members, or the kind's bits are cleared. List order decides first and last, and a
 * lone staff gets both ends.
 */
#include "dialogs/structure/staff_grouping.h"

namespace dialogs {

int ApplyGrouping(model::StaffLayoutTable table, int kind, const std::vector<int>* rows, bool set) {
    if (!table) return 0;
    std::vector<int> staves;
    if (rows) {
        for (int r : *rows)
            if (r >= 0 && r < table.size() && int(staves.size()) < store::StaffLayoutRef::kMaxEntries) staves.push_back(r);
    } else {
        for (int i = 0; i < table.size(); ++i) staves.push_back(i);
    }
    if (staves.empty()) return 0;
    const std::uint16_t keep = model::grouping::kOtherBits;
    if (kind != group_kind::kBracket && kind != group_kind::kBrace && kind != group_kind::kGrandStaff) {
        for (int s : staves) table.entry(s).setGrouping(std::uint16_t(table.entry(s).grouping() & keep));
        return int(staves.size());
    }
    const std::uint16_t field = model::grouping::kindMask(std::uint16_t(kind));
    const std::uint16_t others = std::uint16_t(0x777 & ~field);
    // Each kind has its own hex digit, with begin and end one and two bits above member: a brace
    // (16) uses 16, 32 and 64, so the middle staff of three gets just 16.
    const std::uint16_t member = std::uint16_t(kind), begin = std::uint16_t(kind << 1), end = std::uint16_t(kind << 2);
    const std::size_t last = staves.size() - 1;
    for (std::size_t i = 0; i < staves.size(); ++i) {
        const store::StaffLayoutEntryRef e = table.entry(staves[i]);
        std::uint16_t role = 0;
        if (set) role = std::uint16_t(member | (i == 0 ? begin : 0) | (i == last ? end : 0));
        e.setGrouping(std::uint16_t((e.grouping() & (others | keep)) | role));
    }
    return int(staves.size());
}

}  // namespace dialogs
