/*
 * Keeps the entries of a row packed in slots 1 to end - 1, moving end with each edit. The x order
 * is left to the caller. An end of 0 is treated as 1, so slot 0 is never written.
 */
#include "recognition/page/barline_tables.h"

#include <algorithm>
#include <sstream>

namespace recognition::page {

bool BarlineRow::append(const BarlineEntry& e) {
    const int end = std::max(header.end, 1);
    if (end >= kBarlineRowSlots) return false;
    slots[std::size_t(end)] = e;
    header.end = end + 1;
    return true;
}

bool BarlineRow::insertAt(int slot, const BarlineEntry& e) {
    const int end = std::max(header.end, 1);
    if (end >= kBarlineRowSlots || slot < 1 || slot > end) return false;
    // Copies from the last entry down because the ranges overlap: with end 4 and slot 2, entry 3
    // moves to 4, then 2 to 3.
    std::move_backward(slots.begin() + slot, slots.begin() + end, slots.begin() + end + 1);
    slots[std::size_t(slot)] = e;
    header.end = end + 1;
    return true;
}

bool BarlineRow::removeAt(int slot) {
    if (slot < 1 || slot >= header.end) return false;
    std::move(slots.begin() + slot + 1, slots.begin() + header.end, slots.begin() + slot);
    slots[std::size_t(header.end - 1)] = {};
    --header.end;
    return true;
}

std::string dump(const BarlineRow& row) {
    std::ostringstream out;
    out << "end " << row.header.end << " cursor " << row.header.cursor << '\n';
    for (int i = 1; i < row.header.end && i < kBarlineRowSlots; ++i) {
        const BarlineEntry& e = row.entry(i);
        out << "  " << e.x0 << ',' << e.y0 << " - " << e.x1 << ',' << e.y1 << " kind " << e.kind << '\n';
    }
    return out.str();
}

}  // namespace recognition::page
