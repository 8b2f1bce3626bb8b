// What the catches of CLocExc skipped: each step of a page pass that catches one around an item
// and goes on counts the item into the thread's tally, so that a page's report and recog-trace
// say what was lost and where.
#pragma once

#include <map>
#include <string>

#include "recognition/common/loc_exc.h"

namespace recognition::common {

// Items skipped after a CLocExc: "site kind" -> how many.
struct SkippedItems {
    std::map<std::string, int> counts;
    int total() const;
    void add(const SkippedItems& other);
    // One line per site and kind ("  beam_list:build CLocExc_BadNumStem 2"); empty when none.
    std::string dump() const;
};

// While it lives, the catches on this thread count into `tally`; an inner scope takes over from
// an outer one until it ends.
class SkipTally {
public:
    explicit SkipTally(SkippedItems& tally);
    ~SkipTally();
    SkipTally(const SkipTally&) = delete;
    SkipTally& operator=(const SkipTally&) = delete;

private:
    SkippedItems* m_previous;
};

// Counts one item skipped at `site` into the thread's tally; nothing without a SkipTally.
void countSkipped(const char* site, const CLocExc& e) noexcept;

}  // namespace recognition::common
