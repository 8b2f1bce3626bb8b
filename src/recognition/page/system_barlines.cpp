/*
 * Turns the bar line entries found stave by stave into a consistent set for each system and then
 * into the bar lines a reader sees. The entries of a row start at slot 1 and run up to header.end,
 * and merging makes the same slot mean the same bar line in every stave of a system by deleting
 * poorly supported entries and filling in missing ones. The thickness pass compares the staves
 * slot by slot, so it depends on that alignment. Grouping reads the thin and thick bits that this
 * pass writes, joining close neighbours into one coded bar line.
 */
#include "recognition/page/system_barlines.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace recognition::page {

namespace {

// A new entry filled into a stave that lacks a bar line the others have: a thin box at x across the
// stave, with the other words of the entry it displaces.
BarlineEntry filledEntry(const BarlineRow& row, int slot, int x, int u, const StaveGeometry& stave) {
    // An entry already in the slot lends its y range and kind, so the new box matches its
    // neighbour; past the row's end they come from the stave lines at x, one unitSmall beyond the
    // outer two.
    BarlineEntry e;
    if (slot < row.header.end) {
        e = row.entry(slot);
    } else {
        const LinesAtX lines = getStaveLinesAtX(stave, x);
        e.y0 = lines.y[0] - u;
        e.y1 = lines.y[4] + u;
        e.kind = kBarAccepted;
    }
    e.x0 = x;
    e.x1 = x + u;
    return e;
}

bool withDots(const BarlineEntry& e) { return (e.kind & kBarRepeatDots) != 0; }
bool thick(const BarlineEntry& e) { return (e.kind & kBarThick) != 0; }
// An entry with both width bits set counts as thick, not thin.
bool thin(const BarlineEntry& e) { return (e.kind & (kBarThin | kBarThick)) == kBarThin; }

}  // namespace

// tol is read and written: it is raised for systems with many staves and keeps that value for the
// caller. With u 4 and 8 staves it becomes at least 4 * (4 + 2) = 24.
void mergeOneSystemBarlines(const SystemSpan& system, BarlineTable& table, const StaveSystemList& list,
                            const PageRuns& runs, int& tol) {
    const int u = runs.units.unitSmall;
    const int n = system.count;
    if (n <= 0) return;
    tol = std::max(tol, u * (n / 2 + n / 4));
    auto rowOf = [&](int t) -> BarlineRow& { return table.row(system.first + t); };
    // Slot 0 is not an entry, so even an empty row must end at 1 for the inserts below to land in
    // slot 1.
    for (int t = 0; t < n; ++t) rowOf(t).header.end = std::max(rowOf(t).header.end, 1);
    auto maxEnd = [&] {
        int m = 0;
        for (int t = 0; t < n; ++t) m = std::max(m, rowOf(t).header.end);
        return m;
    };
    // The end is computed anew each round because rows shrink and grow inside the loop.
    for (int j = 1; j < maxEnd();) {
        int B = 1 << 30, minGap = 1 << 30, sumW = 0;
        for (int t = 0; t < n; ++t) {
            const BarlineRow& row = rowOf(t);
            if (j >= row.header.end) continue;
            // B is the leftmost x0 in this slot, so a stave whose entry lies further right is
            // taken to lack this bar line rather than to have it displaced.
            B = std::min(B, row.entry(j).x0);
            sumW += row.entry(j).x1 - row.entry(j).x0;
        }
        if (B == 1 << 30) break;
        int support = 0;
        for (int t = 0; t < n; ++t) {
            const BarlineRow& row = rowOf(t);
            if (j >= row.header.end) continue;
            if (j >= 2) minGap = std::min(minGap, std::abs(B - row.entry(j - 1).x0));
            if (std::abs(row.entry(j).x0 - B) <= tol) ++support;
        }
        // About half the mean width, with staves lacking the slot counted as zero width: a sum of
        // 24 over 4 staves gives (29 / 2) / 4 = 3.
        const int w = ((sumW + n + 1) / 2) / n;
        // The support needed is 2 of 4 staves or 5 of 8, and at least 2 once there are two staves.
        // A bar line close to the previous slot is also dropped if it is wide for the tolerance.
        if (support < (n / 4 + n) / 2 || (n >= 2 && support < 2) || (minGap < tol && w > tol / 2)) {
            for (int t = 0; t < n; ++t) {
                BarlineRow& row = rowOf(t);
                if (j < row.header.end && std::abs(row.entry(j).x0 - B) <= tol) row.removeAt(j);
            }
            // j stays put because the following entries have moved down into this slot. The entry
            // that gave B is among those removed, so each such round makes progress.
            continue;
        }
        if (support < n) {
            if (B <= 0) {
                for (int t = 0; t < n; ++t) rowOf(t).removeAt(j);
                continue;
            }
            for (int t = 0; t < n; ++t) {
                BarlineRow& row = rowOf(t);
                if (j < row.header.end && std::abs(row.entry(j).x0 - B) <= tol) continue;
                // Inserting before an entry further right pushes that one to slot j + 1, where the
                // next round compares it. A shorter row gets the new entry at its end.
                row.insertAt(std::min(j, row.header.end), filledEntry(row, j, B, u, list[system.first + t]));
            }
        }
        ++j;
    }
    // Equal counts.
    int least = maxEnd();
    // Cutting to the shortest row ensures that every slot below least exists in all staves; the
    // vote below reads them without a check.
    for (int t = 0; t < n; ++t) least = std::min(least, rowOf(t).header.end);
    for (int t = 0; t < n; ++t) rowOf(t).header.end = least;
    // Kinds: the value most staves carry, apart from the width and start bits.
    constexpr int kKept = kBarThick | kBarStaveStart | 0x40 | 0x80;
    for (int j = 1; j < least; ++j) {
        std::map<int, int> votes;
        for (int t = 0; t < n; ++t) ++votes[rowOf(t).entry(j).kind & 0xFF & ~kKept];
        int best = 0, bestCount = -1;
        // The map runs in ascending order and the comparison is strict, so a tie goes to the
        // smallest value.
        for (const auto& [value, count] : votes)
            if (count > bestCount) best = value, bestCount = count;
        for (int t = 0; t < n; ++t) {
            int& kind = rowOf(t).entry(j).kind;
            kind = (kind & kKept) | best;
        }
    }
}

void mergeSystemBarlines(const StaveSystemList& list, BarlineTable& table, const PageRuns& runs) {
    // One tolerance is shared by all systems in list order, so a large system also loosens the
    // matching in those after it.
    int tol = 5 * runs.units.unitSmall;
    for (const SystemSpan& system : systemsOf(list)) mergeOneSystemBarlines(system, table, list, runs, tol);
}

// Widths are clustered over all staves in [first, end), and the two most frequent clusters decide
// whether a thick class exists at all. Each slot then gets one width class for all its staves.
void classifySystemBarlineThickness(int first, int end, BarlineTable& table, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int n = end - first;
    if (n <= 0) return;
    struct Cluster {
        int mean = 0;
        int count = 0;
    };
    std::vector<Cluster> clusters;
    const int tol1 = u <= 0 ? 1 : u <= 4 ? (u + 1) / 2 : 2;
    int largestEnd = 0;
    for (int t = first; t < end; ++t) {
        const BarlineRow& row = table.row(t);
        largestEnd = std::max(largestEnd, row.header.end);
        for (int j = 1; j < row.header.end; ++j) {
            const BarlineEntry& e = row.entry(j);
            if (e.kind == 0) continue;
            const int width = e.x1 - e.x0;
            auto it = std::find_if(clusters.begin(), clusters.end(),
                                   [&](const Cluster& c) { return std::abs(c.mean - width) <= tol1; });
            if (it != clusters.end()) {
                // Running mean, rounded: width 7 joining two entries of mean 5 gives (7 + 10 + 1)
                // / 3 = 6.
                it->mean = (width + it->count * it->mean + (it->count + 1) / 2) / (it->count + 1);
                ++it->count;
                continue;
            }
            // With ten clusters held, the least populated one makes room for the new width.
            if (clusters.size() == 10)
                clusters.erase(std::min_element(clusters.begin(), clusters.end(),
                                                [](const Cluster& a, const Cluster& b) { return a.count < b.count; }));
            clusters.push_back({width, 1});
        }
    }
    const int tol2 = std::clamp(u - (u + 2) / 4, 2, 3);
    auto byCount = [](const Cluster& a, const Cluster& b) { return a.count > b.count; };
    // Clusters near one of the two largest are absorbed one at a time. The lead keeps its mean and
    // gains just the count, and the list is sorted again after each merge since the counts may
    // change which two lead.
    for (bool merged = true; merged && clusters.size() > 1;) {
        merged = false;
        std::stable_sort(clusters.begin(), clusters.end(), byCount);
        for (std::size_t lead = 0; lead < std::min<std::size_t>(2, clusters.size()) && !merged; ++lead) {
            for (std::size_t k = 0; k < clusters.size(); ++k) {
                if (k == lead || std::abs(clusters[k].mean - clusters[lead].mean) > tol2) continue;
                clusters[lead].count += clusters[k].count;
                clusters.erase(clusters.begin() + std::ptrdiff_t(k));
                merged = true;
                break;
            }
        }
    }
    std::stable_sort(clusters.begin(), clusters.end(), byCount);
    int threshold = -1;
    if (clusters.size() >= 2) {
        const int m1 = clusters[0].mean, m2 = clusters[1].mean;
        // Means 4 and 10 differ by 6, at least max(3, 3), so the threshold is 7. Means 8 and 12
        // differ by 4, less than 6, so the threshold stays -1 and every bar line is classed as
        // thin.
        if (std::abs(m1 - m2) >= std::max(3, 3 * std::min(m1, m2) / 4)) threshold = (m1 + m2 + 1) / 2;
    }
    for (int j = 1; j < largestEnd; ++j) {
        int found = 0, wide = 0;
        for (int t = first; t < end; ++t) {
            const BarlineRow& row = table.row(t);
            if (j >= row.header.end) continue;
            const BarlineEntry& e = row.entry(j);
            if (e.kind != 0) ++found;
            if (e.x1 - e.x0 > threshold) ++wide;
        }
        if (found == 0) continue;
        // Thick needs a strict majority of all n staves, 3 of 4 for example; a stave without this
        // slot counts against it.
        const int widthClass = threshold >= 0 && wide >= n / 2 + 1 ? kBarThick : kBarThin;
        for (int t = first; t < end; ++t) {
            BarlineRow& row = table.row(t);
            if (j >= row.header.end) continue;
            int& kind = row.entry(j).kind;
            // The low six bits are replaced by the width class, also in entries whose kind was 0,
            // as long as one stave has a nonzero kind in this slot.
            kind = (kind & ~0x3F) | widthClass;
        }
    }
}

// a is the left bar and b the right one. For a thick and thin pair just the dots on the thin bar
// matter; pairs that match no special case, including bars without width bits, are plain doubles.
int pairBarlineCode(const BarlineEntry& a, const BarlineEntry& b, int u) {
    if (thick(a) && thin(b)) return withDots(b) ? kBarCodeRepeatStart : kBarCodeDouble;
    if (thin(a) && thick(b)) return withDots(a) ? kBarCodeRepeatEnd : kBarCodeFinal;
    if (thick(a) && thick(b)) {
        if (withDots(a) && withDots(b)) return kBarCodeThickDotsBoth;
        if (withDots(b)) return kBarCodeThickDotsAfter;
        if (withDots(a)) return kBarCodeThickDotsBefore;
        return kBarCodeDouble;
    }
    if (thin(a) && thin(b) && b.x0 - a.x0 < 4 * u + u / 2 && withDots(a) && withDots(b))
        return kBarCodeDottedDouble;
    return kBarCodeDouble;
}

std::vector<VisibleBarline> groupVisibleBarlines(const BarlineRow& row, const StaveGeometry& stave, int u) {
    std::vector<VisibleBarline> out;
    const int end = row.header.end;
    int k = 1;
    while (k < end && row.entry(k).x1 < stave.leftX - 2 * u) ++k;
    const int close = 8 * u;
    while (k < end) {
        const BarlineEntry& a = row.entry(k);
        VisibleBarline v{k, k, a.x0, a.x1, (a.kind & (kBarThin | kBarThick)) ? kBarCodeSingle : kBarCodePlain, false};
        // Closeness is measured between successive left edges, and a group takes at most three
        // entries; a fourth close one opens the next group.
        if (k + 1 < end && row.entry(k + 1).x0 - a.x0 < close) {
            const BarlineEntry& b = row.entry(k + 1);
            if (k + 2 < end && row.entry(k + 2).x0 - b.x0 < close) {
                const BarlineEntry& c = row.entry(k + 2);
                v.lastSlot = k + 2;
                v.x1 = c.x1;
                v.code = thin(a) && thick(b) && thin(c) ? kBarCodeTriple : kBarCodeDouble;
            } else {
                v.lastSlot = k + 1;
                v.x1 = b.x1;
                v.code = pairBarlineCode(a, b, u);
            }
        }
        bool dots = false;
        for (int s = v.firstSlot; s <= v.lastSlot; ++s) dots = dots || withDots(row.entry(s));
        // Must be set before push_back, as out.empty() marks the first group. Dots rule it out, so
        // a repeat start at the stave's left edge is still counted by countedBarlines.
        v.leading = out.empty() && v.x0 - stave.leftX < 4 * u && !dots;
        out.push_back(v);
        k = v.lastSlot + 1;
    }
    return out;
}

int countedBarlines(const std::vector<VisibleBarline>& barlines) {
    return int(std::count_if(barlines.begin(), barlines.end(), [](const VisibleBarline& v) { return !v.leading; }));
}

// Gives each stave a bar line at its left edge unless the first entry already lies near enough,
// and removes a doubled one there.
void ensureStaveStartBarlines(const StaveSystemList& list, BarlineTable& table, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    for (int t = 0; t < list.count() && t < kBarlineRows; ++t) {
        BarlineRow& row = table.row(t);
        const int left = list[t].leftX;
        if (row.header.end <= 1) {
            const LinesAtX lines = getStaveLinesAtX(list[t], left);
            row.header.end = 1;
            row.append({left, lines.y[0] - u, left + u, lines.y[4] + u, kBarThin});
            continue;
        }
        if (row.entry(1).x0 > left + runs.units.unitLarge) {
            BarlineEntry e = row.entry(1);
            e.x0 = left;
            e.x1 = left + u;
            // The index in the header is raised only if the insert succeeded, keeping it in step
            // with the entries that moved up one slot.
            if (row.insertAt(1, e)) ++row.header.belowOrFirstIndex;
        }
        // When the second entry also lies near the left edge, the first is dropped in its favour:
        // with leftX 100 and u 4, that is a second entry from 84 to 116.
        if (row.header.end > 2 && std::abs(row.entry(2).x0 - left) <= 4 * u) row.removeAt(1);
    }
}

std::string dump(const VisibleBarline& v) {
    std::ostringstream out;
    out << v.x0 << '-' << v.x1 << " code " << v.code << " slots " << v.firstSlot << ".." << v.lastSlot
        << (v.leading ? " leading" : "");
    return out.str();
}

}  // namespace recognition::page
