/*
 * Finds the vertical strokes of a zone from the black counts of its columns. findZoneStrokes
 * subtracts the boxes already found from each band's profile and collects the column runs that
 * reach a threshold; mergeStrokeLists joins the three results by x, and refineZoneStrokes widens,
 * joins and splits them against the page's ink. The lists can hold entries of earlier calls, and
 * batchStart marks where the newest begin, so it is set before anything is appended. The box lists
 * must be sorted by left edge, as insertBoxSorted keeps them, because the subtraction walks them
 * from left to right.
 */
#include "recognition/common/zone_strokes.h"

#include <algorithm>

#include "recognition/page/run_primitives.h"

namespace recognition::common {

namespace {

struct Profile {
    std::vector<int> counts;
    page::ProjectionStats stats;
};

Profile columnProfile(const Rect& r, const page::PageRuns& runs) {
    Profile p;
    // Clipping can move the left edge, and counts[0] then belongs to the clipped edge. The callers
    // pass rectangles already inside the page, so that index and x agree.
    const Rect c = page::clipToPage(r, runs);
    if (c.isEmpty()) return p;
    p.counts = page::columnCounts(c, runs, &p.stats);
    return p;
}

// Subtracts the profiles of the boxes of `boxes` that meet `band` from `profile`, each box widened
// by v, kept right of the previous one by v and stretched to the band's top (or bottom).
void subtractBoxes(const Rect& band, Profile& profile, const BoxList& boxes, bool toTop, int v,
                   const page::PageRuns& runs) {
    int previousRight = -1;
    bool first = true;
    for (const Rect& box : boxes.boxes) {
        Rect part = box.intersected(band);
        if (part.isEmpty()) continue;
        part.left -= v, part.right += v;
        part = page::clipToPage(part, runs);
        // Two widened boxes can cover the same columns, whose ink would then be subtracted twice;
        // starting right of the previous part prevents that.
        if (!first) part.left = std::max(part.left, previousRight + v);
        first = false;
        part = part.intersected(band);
        if (part.isEmpty()) continue;
        // The stretch also removes ink lying between the box and the band's outer edge, not just
        // the box itself.
        if (toTop) part.top = band.top;
        else part.bottom = band.bottom;
        Profile sub = columnProfile(part, runs);
        if (!sub.counts.empty()) subtractProfile(band, profile.counts, part, sub.counts), profile.stats = sub.stats;
        previousRight = part.right;
    }
}

// The longest black run of column x inside rect's rows.
int longestColumnRun(int x, const Rect& rect, const page::PageRuns& runs) {
    int longest = 0;
    for (int y = rect.top; y < rect.bottom;) {
        int end = y;
        const int kind = page::nextColumnRun(x, y, end, runs);
        // A run that does not advance y ends the loop, which would otherwise never finish. Runs
        // may reach past the rectangle, so only their rows inside it are counted below.
        if (end <= y) break;
        if (kind == page::kBlackRun) longest = std::max(longest, std::min(end, rect.bottom) - std::max(y, rect.top));
        y = end;
    }
    return longest;
}

}  // namespace

// A box with the same left and top as a stored one goes in front of it. A full list returns false
// and leaves lastIndex unchanged.
bool insertBoxSorted(const Rect& box, BoxList& list) {
    if (int(list.boxes.size()) >= kMaxWorkListEntries) return false;
    std::size_t at = 0;
    while (at < list.boxes.size() && (list.boxes[at].left < box.left ||
                                      (list.boxes[at].left == box.left && list.boxes[at].top < box.top)))
        ++at;
    list.boxes.insert(list.boxes.begin() + std::ptrdiff_t(at), box);
    list.lastIndex = int(at);
    return true;
}

int collectColumnRuns(int threshold, const Rect& rect, std::span<const int> profile, StrokeList& list) {
    int added = 0;
    const int n = std::min(rect.width(), int(profile.size()));
    for (int i = 0; i < n && !list.full();) {
        if (profile[std::size_t(i)] < threshold) {
            ++i;
            continue;
        }
        // The counts 0, 5, 9, 7, 0 with threshold 5 and a left edge of 100 give one entry at 101
        // with width 3 and peak 9. Its centre row stays 0 until findZoneStrokes sets it.
        int j = i, peak = 0;
        while (j < n && profile[std::size_t(j)] >= threshold) peak = std::max(peak, profile[std::size_t(j++)]);
        list.entries.push_back({rect.left + i, j - i, peak, 0});
        ++added;
        i = j;
    }
    return added;
}

void mergeStrokeLists(StrokeList& out, const StrokeList& a, const StrokeList& b, const StrokeList& c, int u) {
    out.batchStart = int(out.entries.size());
    // Rounding down to an even number puts the same margin of u / 2 on both sides: for u = 5 a
    // stroke at 100 of width 3 becomes 98..105.
    const int widen = u & ~1;
    const int t = widen < 3 ? 2 : u / 2;
    // Each input is read from its own batchStart and must be in ascending x from there, as
    // collectColumnRuns leaves it, or the three-way merge loses its order.
    std::size_t ia = std::size_t(a.batchStart), ib = std::size_t(b.batchStart), ic = std::size_t(c.batchStart);
    for (;;) {
        const StrokeEntry* p = nullptr;
        std::size_t* from = nullptr;
        // Ties go to b, then c, then a.
        for (auto [list, index] : {std::pair{&b, &ib}, std::pair{&c, &ic}, std::pair{&a, &ia}}) {
            if (*index >= list->entries.size()) continue;
            const StrokeEntry& e = list->entries[*index];
            if (!p || e.left < p->left) p = &e, from = index;
        }
        if (!p) break;
        ++*from;
        const bool hasLast = int(out.entries.size()) > out.batchStart;
        // For u = 5 the limit t is 2. After an entry ending at 105, a stroke at 102 joins it (102
        // + 5 - 105 = 2), while one at 103 starts its own entry although its margin begins at 101.
        // refineZoneStrokes decides later whether such overlapping entries are one stroke.
        if (!hasLast || p->left + u - (out.entries.back().left + out.entries.back().width) > t) {
            if (out.full()) break;
            // The value is a quarter of the peak but at least 2 * u: for u = 5 a peak of 60 gives
            // 15 and a peak of 20 gives 10.
            out.entries.push_back({p->left - u / 2, p->width + widen, std::max(2 * u, p->value / 4), p->centreY});
        } else {
            StrokeEntry& q = out.entries.back();
            q.left = std::min(q.left, p->left - u / 2);
            q.width = std::max(q.width, p->left + p->width + widen - q.left);
            q.value = std::max(q.value, p->value / 4);
        }
    }
}

bool subtractProfile(const Rect& a, std::span<int> profileA, const Rect& b, std::span<const int> profileB) {
    const int from = std::max(a.left, b.left), to = std::min(a.right, b.right);
    if (from >= to || a.bottom <= b.top || b.bottom <= a.top) return false;
    for (int x = from; x < to; ++x) {
        // Both profiles are indexed from their own left edge: with edges at 100 and 104, column
        // 106 takes profileB[2] from profileA[6]. The size tests cover a profile shorter than its
        // rectangle.
        const std::size_t ia = std::size_t(x - a.left), ib = std::size_t(x - b.left);
        if (ia < profileA.size() && ib < profileB.size()) profileA[ia] -= profileB[ib];
    }
    return true;
}

bool findZoneStrokes(const ZoneBands& bands, ZoneStrokeLists& lists, int u, int v, int s, const page::PageRuns& runs) {
    if (bands.above.isEmpty()) return false;
    const std::pair<const Rect*, StrokeList*> work[] = {
        {&bands.above, &lists.above}, {&bands.stave, &lists.stave}, {&bands.below, &lists.below}};
    for (const auto& [bandPtr, list] : work) {
        const Rect band = page::clipToPage(*bandPtr, runs);
        // Set even for an empty band, or the merge would read the entries of an earlier call
        // again.
        list->batchStart = int(list->entries.size());
        if (band.isEmpty()) continue;
        Profile p = columnProfile(band, runs);
        const bool isBelow = list == &lists.below;
        subtractBoxes(band, p, isBelow ? lists.boxesBelow : lists.boxesAbove, !isBelow, v, runs);
        // The stave band's threshold rests on v and s alone: v = 16 and s = 3 give 8 + 3 + 16 =
        // 27.
        const int threshold = list == &lists.stave ? v / 2 + s + v : p.stats.mean + v / 2 + v;
        const int first = int(list->entries.size());
        collectColumnRuns(threshold, band, p.counts, *list);
        for (std::size_t k = std::size_t(first); k < list->entries.size(); ++k)
            list->entries[k].centreY = (band.top + band.bottom) / 2;
    }
    mergeStrokeLists(lists.merged, lists.above, lists.stave, lists.below, u);
    refineZoneStrokes(bands, lists, v, s, runs);
    return true;
}

void refineZoneStrokes(const ZoneBands& bands, ZoneStrokeLists& lists, int v, int s, const page::PageRuns& runs) {
    const Rect U = page::clipToPage(bands.above.united(bands.below), runs);
    if (U.isEmpty()) return;
    Profile p = columnProfile(U, runs);
    subtractBoxes(U, p, lists.boxesAbove, true, v, runs);
    subtractBoxes(U, p, lists.boxesBelow, false, v, runs);
    const int F = std::max(s + v, p.stats.mean + (p.stats.max - p.stats.mean) / 4);
    auto value = [&](int x) { return x >= U.left && x < U.right ? p.counts[std::size_t(x - U.left)] : 0; };
    // Guard: the count of a column between a natural's two strokes (its crossbars and the five
    // stave lines) passes F, and widening over it made one stroke of the natural, or of three
    // naturals side by side. A column widens a stroke only where it holds a stroke's ink, a run
    // of at least one line spacing (crossbars, beams and stave lines are all thinner), next to
    // ink of the stroke: from the white margin the merge added it would reach the next stroke.
    std::vector<signed char> inkOf(std::size_t(U.width()), -1);
    // The cache holds -1 until a column is first asked for, then 0 or 1, so the costly run search
    // happens at most once per column however often widening and shareStroke return to it.
    auto holdsStroke = [&](int x) {
        if (x < U.left || x >= U.right) return false;
        signed char& known = inkOf[std::size_t(x - U.left)];
        if (known < 0) known = longestColumnRun(x, U, runs) >= v * kWideningRunSpaces;
        return known != 0;
    };
    // Guard: the margins of two close strokes (two naturals side by side) overlap on white; only
    // entries that share a stroke's ink are one stroke.
    auto shareStroke = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            if (holdsStroke(x)) return true;
        return false;
    };
    std::vector<StrokeEntry>& e = lists.merged.entries;
    // Re-measure the extents; overlapping entries become one.
    for (int k = lists.merged.batchStart; k < int(e.size());) {
        // An entry 98..105 whose stroke ink fills columns 100..106 grows to 98..107 if those
        // counts reach F: column 105 continues the ink of 104, and 107 stops the loop. On the
        // left, 97 holds no stroke, so the white margin stays.
        int left = e[std::size_t(k)].left, right = left + e[std::size_t(k)].width;
        while (right < U.right && value(right) >= F && holdsStroke(right) && holdsStroke(right - 1)) ++right;
        while (left > U.left && value(left - 1) >= F && holdsStroke(left - 1) && holdsStroke(left)) --left;
        e[std::size_t(k)].left = left;
        e[std::size_t(k)].width = right - left;
        // The first entry of the batch has no partner here, which keeps entries of earlier calls
        // out of the joining.
        if (k > lists.merged.batchStart) {
            StrokeEntry& prev = e[std::size_t(k - 1)];
            const int prevRight = prev.left + prev.width;
            if (((left >= prev.left && left < prevRight) || (right > prev.left && right <= prevRight)) &&
                shareStroke(std::max(left, prev.left), std::min(right, prevRight))) {
                const int newLeft = std::min(prev.left, left);
                const int newRight = std::max(prevRight, left + v);
                e[std::size_t(k)].left = newLeft;
                e[std::size_t(k)].width = newRight - newLeft;
                // After the erase the joined entry sits at k - 1 and k already names the next
                // unmeasured one, so the loop continues without advancing k.
                e.erase(e.begin() + (k - 1));
                continue;
            }
        }
        ++k;
    }
    // Split each entry where it breaks vertically.
    std::vector<StrokeEntry> refined;
    for (int k = lists.merged.batchStart; k < int(e.size()); ++k) {
        const StrokeEntry& en = e[std::size_t(k)];
        // Only rows between the boxes above and the boxes below are searched; an entry with no
        // rows left between them is dropped.
        int top = U.top, bottom = U.bottom;
        for (const Rect& b : lists.boxesAbove.boxes)
            if (b.left < en.left + en.width && en.left < b.right) top = std::max(top, b.bottom);
        for (const Rect& b : lists.boxesBelow.boxes)
            if (b.left < en.left + en.width && en.left < b.right) bottom = std::min(bottom, b.top);
        const Rect box = page::clipToPage({en.left, top, en.left + en.width, bottom}, runs);
        if (box.isEmpty()) continue;
        const std::vector<int> rows = page::rowCounts(box, runs);
        const int n = int(rows.size());
        for (int i = 0; i < n;) {
            if (rows[std::size_t(i)] == 0) {
                ++i;
                continue;
            }
            int j = i;
            // A single empty row between two non-empty ones does not end the run.
            while (j < n && (rows[std::size_t(j)] > 0 || (j + 1 < n && rows[std::size_t(j + 1)] > 0 && j > i))) ++j;
            // For v = 16 a run needs more than 8 rows. With box.top = 200, i = 10 and j = 50 the
            // new entry gets value 40 and centre row 230: the value is now the run's height, no
            // longer a share of the column peak. One entry yields as many strokes as it has runs
            // long enough.
            if (j - i > v - v / 2 && int(lists.merged.batchStart + refined.size()) < kMaxWorkListEntries)
                refined.push_back({en.left, en.width, j - i, box.top + (i + j) / 2});
            i = j;
        }
    }
    // Only this batch is replaced. The results wait in their own vector because `en` refers into
    // `e` during the loop, and inserting there could invalidate it.
    e.resize(std::size_t(lists.merged.batchStart));
    e.insert(e.end(), refined.begin(), refined.end());
}

// Writes every entry, including those before batchStart.
std::string dump(const StrokeList& list) {
    std::string out;
    for (const StrokeEntry& e : list.entries)
        out += "stroke " + std::to_string(e.left) + " width " + std::to_string(e.width) + " value " +
               std::to_string(e.value) + " y " + std::to_string(e.centreY) + "\n";
    return out;
}

}  // namespace recognition::common
