/*
 * Measures a page's staves, repairs or removes those with uneven lines, and derives the staff
 * sizes and grouping bits the score needs. staveHeights sets the spacing that checkStaveLines
 * compares gaps with, and the heights it returns can feed pageStaffSizes. dropBrokenStaves relies
 * on a stave and its bar-line rows sharing one index, so both must be removed together.
 */
#include "recognition/page/score_staves.h"

#include <algorithm>
#include <cstdlib>

namespace recognition::page {

namespace {

// Holds at least one height from its creation on, because mean() divides by count.
struct SizeCluster {
    int sum = 0;
    int count = 0;
    int mean() const { return (sum + (count + 1) / 2) / count; }
};

// Bit 4 of links means joined below and bit 8 joined above. A staff joined both ways is a plain
// member; one joined on a single side is also the first or last.
int roleBits(int links, int member, int first, int last) {
    if (!(links & 0xC)) return 0;
    const bool below = links & 4, above = links & 8;
    return below && !above ? member | first : above && !below ? member | last : member;
}

}  // namespace

std::vector<int> pageStaffSizes(const std::vector<int>& heights, const std::vector<int>& existing) {
    std::vector<SizeCluster> clusters;
    for (const int h : heights) {
        int nearest = -1;
        for (int i = 0; i < int(clusters.size()); ++i)
            if (nearest < 0 || std::abs(clusters[std::size_t(i)].mean() - h) <
                                   std::abs(clusters[std::size_t(nearest)].mean() - h))
                nearest = i;
        const bool joins = nearest >= 0 && std::abs(clusters[std::size_t(nearest)].mean() - h) <= 4;
        // Once the table is full, a height joins the nearest cluster however far away it is.
        if (joins || (nearest >= 0 && int(clusters.size()) >= kMaxStaffSizes)) {
            clusters[std::size_t(nearest)].sum += h;
            ++clusters[std::size_t(nearest)].count;
        } else {
            clusters.push_back({h, 1});
        }
    }
    std::vector<int> added;
    int room = kMaxStaffSizes - int(existing.size());
    std::vector<int> values;
    for (const SizeCluster& c : clusters) {
        // Rounds to the nearest multiple of 4, halves upward: a mean of 61 gives 60, 62 gives 64.
        const int value = (c.mean() + 2) & ~3;
        const bool nearEarlier =
            std::any_of(values.begin(), values.end(), [&](int v) { return std::abs(v - value) < 5; });
        // Recorded before the checks below, so even a rejected value blocks later ones within 4 of
        // it.
        values.push_back(value);
        if (nearEarlier) continue;
        if (std::any_of(existing.begin(), existing.end(), [&](int v) { return std::abs(v - value) < 2; })) continue;
        if (room-- <= 0) break;
        added.push_back(value);
    }
    return added;
}

int nearestStaffSize(int height, const std::vector<int>& sizes) {
    int best = -1;
    for (int i = 0; i < int(sizes.size()); ++i)
        if (best < 0 || std::abs(sizes[std::size_t(i)] - height) < std::abs(sizes[std::size_t(best)] - height)) best = i;
    return best;
}

std::vector<int> staveHeights(StaveSystemList& list) {
    std::vector<int> heights;
    for (StaveGeometry& st : list.staves) {
        const int h = st.firstPoint().y[4] - st.firstPoint().y[0];
        st.spacing = (h + 2) / 4;
        heights.push_back(h);
    }
    return heights;
}

LineCheck checkStaveLines(StaveGeometry& stave, int u) {
    const int sp = stave.spacing;
    LineCheck result = LineCheck::Fine;
    for (int i = 0; i < stave.pointCount; ++i) {
        auto& y = stave.points[std::size_t(i)].y;
        // Gap g lies between lines g and g + 1 (0 top).
        bool good[4];
        int goodCount = 0;
        for (int g = 0; g < 4; ++g) {
            good[g] = std::abs(y[std::size_t(g + 1)] - y[std::size_t(g)] - sp) <= 4 * u;
            goodCount += good[g];
        }
        if (goodCount == 4) continue;
        // An inner line out of place usually spoils the gaps on both sides, leaving two good ones,
        // and so drops the stave.
        if (goodCount < 3) return LineCheck::Dropped;
        int sum = 0;
        for (int g = 0; g < 4; ++g)
            if (good[g]) sum += y[std::size_t(g + 1)] - (g + 1) * sp;
        const int top = (sum + 2) / 3;
        for (int line = 1; line < 5; ++line)
            if (!good[line - 1]) y[std::size_t(line)] = top + line * sp;
        result = LineCheck::Repaired;
    }
    return result;
}

int dropBrokenStaves(StaveSystemList& list, PageBarlines& tables, int u) {
    int removed = 0;
    for (int t = 0; t < list.count();) {
        if (checkStaveLines(list[t], u) != LineCheck::Dropped) {
            ++t;
            continue;
        }
        // The neighbours stay joined to each other only through this stave: they lose the link.
        if (t > 0) list[t - 1].systemLinks &= ~kSystemJoinedBelow;
        if (t + 1 < list.count()) list[t + 1].systemLinks &= ~kSystemJoinedAbove;
        // The next stave slides into index t, so t stays put and that stave is checked next.
        list.staves.erase(list.staves.begin() + t);
        for (BarlineTable* table : {&tables.onPage, &tables.space}) {
            for (int r = t; r + 1 < kBarlineRows; ++r) table->rows[std::size_t(r)] = table->rows[std::size_t(r + 1)];
            table->rows[kBarlineRows - 1] = {};
        }
        ++removed;
    }
    if (list.current >= list.count()) list.current = 0;
    return removed;
}

int staffGroupingBits(const StaveGeometry& st) {
    // The three groups use separate bits: bracket links 4 and brace links 8 give 0x003 and 0x050,
    // together 0x053.
    return roleBits(st.bracketLinks, kGroupBracketMember, kGroupBracketFirst, kGroupBracketLast) |
           roleBits(st.braceLinks, kGroupBraceMember, kGroupBraceFirst, kGroupBraceLast) |
           roleBits(st.grandStaffLinks, kGroupGrandMember, kGroupGrandFirst, kGroupGrandLast);
}

}  // namespace recognition::page
