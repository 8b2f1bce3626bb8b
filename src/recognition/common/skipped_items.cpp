/*
 * Counts skipped items in a map reached through a thread-local pointer, so the catching code needs
 * no tally passed to it. SkipTally sets the pointer and puts the former one back, which makes
 * nested scopes work if they end in reverse order.
 */
#include "recognition/common/skipped_items.h"

#include <new>

namespace recognition::common {

namespace {
thread_local SkippedItems* t_tally = nullptr;
}  // namespace

int SkippedItems::total() const {
    int n = 0;
    for (const auto& [key, count] : counts) n += count;
    return n;
}

void SkippedItems::add(const SkippedItems& other) {
    for (const auto& [key, count] : other.counts) counts[key] += count;
}

std::string SkippedItems::dump() const {
    std::string s;
    for (const auto& [key, count] : counts) s += "  " + key + " " + std::to_string(count) + "\n";
    return s;
}

SkipTally::SkipTally(SkippedItems& tally) : m_previous(t_tally) { t_tally = &tally; }
SkipTally::~SkipTally() { t_tally = m_previous; }

// Being noexcept, it must catch the allocation failure itself, or the program would terminate
// inside a handler.
void countSkipped(const char* site, const CLocExc& e) noexcept {
    if (!t_tally) return;
    try {
        ++t_tally->counts[std::string(site) + " " + kindName(e.kind())];
    } catch (const std::bad_alloc&) {
        // A count lost costs nothing of the page.
    }
}

}  // namespace recognition::common
