#include "recognition/page/run_primitives.h"

#include <algorithm>
#include <bit>

namespace recognition::page {

namespace {

// Index of the first pair whose end lies beyond p, searching pairs [from, pairCount); pairCount
// when there is none.
int firstPairEndingAfter(RunRecord r, int p, int from) {
    if (const std::uint16_t* blocks = r.blocks(); blocks && p >= 0) {
        // No pair ends beyond the line. Inside it the index names the first pair ending after the
        // block's start, and the last pair ends at the line's end, so the walk stops in the record.
        if (p >= r.indexedLength()) return std::max(from, r.pairCount());
        int k = std::max(from, int(blocks[p >> kRunBlockShift]));
        while (r.end(k) <= p) ++k;
        return k;
    }
    int lo = from;
    int hi = r.pairCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (r.end(mid) > p)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Words of a line's bits read on either side of a position before the record is asked instead:
// eight words are two cache lines at most, read in order, where the record's three dependent reads
// each miss the cache on a long run's line.
inline constexpr int kBitReach = 8;

// The run of a line's bits (of `length` pixels) that contains p, 0 <= p < length, when both its
// ends lie within kBitReach words of p's word; false when one lies farther. The bits sit at a fixed
// stride, so this reads a few adjacent cache lines where the record costs its offset, its index entry
// and its pairs, each waiting on the one before.
[[gnu::always_inline]] inline bool runFromBits(const std::uint64_t* bits, int length, int p, int& start, int& end, int& colour) {
    const int w = p >> 6;
    const detail::BitsAtP at = detail::bitsAt(bits, p);
    const std::uint64_t flip = at.flip;
    if (at.up) {
        end = p + std::countr_zero(at.up);
    } else {
        const int lastWord = (length - 1) >> 6;
        const int to = std::min(lastWord, w + kBitReach);
        int i = w + 1;
        for (; i <= to; ++i)
            if (const std::uint64_t d = bits[i] ^ flip) {
                end = 64 * i + std::countr_zero(d);
                break;
            }
        if (i > to) {
            if (to < lastWord) return false;
            end = length;
        }
    }
    if (at.down) {
        start = p + 1 - std::countl_zero(at.down);
    } else {
        const int from = std::max(0, w - kBitReach);
        int i = w - 1;
        for (; i >= from; --i)
            if (const std::uint64_t d = bits[i] ^ flip) {
                start = 64 * (i + 1) - std::countl_zero(d);
                break;
            }
        if (i < from) {
            if (from > 0) return false;
            start = 0;
        }
    }
    end = std::min(end, length);
    colour = at.black ? kBlackRun : kWhiteRun;
    return true;
}

// The run of a record that contains position p (p >= 0), limited to `limit`.
int runInRecord(RunRecord r, int p, int limit, int& start, int& end) {
    int colour;
    if (p < r.end(0)) {
        if (p < r.start(0)) {
            start = 0;
            end = r.start(0);
            colour = kWhiteRun;
        } else {
            start = r.start(0);
            end = r.end(0);
            colour = kBlackRun;
        }
    } else {
        const int k = firstPairEndingAfter(r, p, 1);
        if (k == r.pairCount()) {
            start = end = r.end(k - 1);
            colour = kBlackRun;
        } else if (p < r.start(k)) {
            start = r.end(k - 1);
            end = r.start(k);
            colour = kWhiteRun;
        } else {
            start = r.start(k);
            end = r.end(k);
            colour = kBlackRun;
        }
    }
    start = std::min(start, limit);
    end = std::min(end, limit);
    return colour;
}

// The run of line `line` of an image that contains p (0 <= p < the line's length), limited to
// `limit`. The bits are asked first: they need no read of the line's record offset.
[[gnu::always_inline]] inline int runInLine(const RunImage& image, int line, int p, int limit, int& start, int& end) {
    if (const std::uint64_t* bits = image.lineBits(line)) {
        int colour;
        if (runFromBits(bits, image.lineLength(), p, start, end, colour)) {
            start = std::min(start, limit);
            end = std::min(end, limit);
            return colour;
        }
    }
    return runInRecord(image.record(line), p, limit, start, end);
}

// Counts of bits are the profiles' inner loop. The build targets processors without a popcount
// instruction, so the counting loops are built twice and the one for the processor at hand runs.
[[gnu::always_inline]] inline bool hasPopcount() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// The counts of the lines with their least, greatest and total, which are gathered in the same
// pass (min and max come in holding their starting values).
template <int (*Count)(std::uint64_t)>
[[gnu::always_inline]] inline long countLines(const RunImage& image, int line0, int lines, int from, int to,
                                              int* counts, int& min, int& max) {
    // Every line is cut at the same words with the same masks, so those are worked out once.
    const std::uint64_t* bits = image.lineBits(line0);
    const std::size_t stride = lines > 1 ? std::size_t(image.lineBits(line0 + 1) - bits) : 0;
    const int a = from >> 6;
    const int b = (to - 1) >> 6;
    const std::uint64_t head = ~std::uint64_t(0) << (from & 63);
    const std::uint64_t tail = ~std::uint64_t(0) >> (63 - ((to - 1) & 63));
    long sum = 0;
    int lo = min, hi = max;
    if (a == b) {
        const std::uint64_t mask = head & tail;
        for (int i = 0; i < lines; ++i, bits += stride) {
            const int c = Count(bits[a] & mask);
            counts[i] = c;
            lo = std::min(lo, c);
            hi = std::max(hi, c);
            sum += c;
        }
    } else {
        for (int i = 0; i < lines; ++i, bits += stride) {
            int c = Count(bits[a] & head) + Count(bits[b] & tail);
            for (int w = a + 1; w < b; ++w) c += Count(bits[w]);
            counts[i] = c;
            lo = std::min(lo, c);
            hi = std::max(hi, c);
            sum += c;
        }
    }
    min = lo;
    max = hi;
    return sum;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_POPCNT_TARGET __attribute__((target("popcnt")))
#else
#define QV_POPCNT_TARGET
#endif

QV_POPCNT_TARGET long countLinesWithPopcount(const RunImage& image, int line0, int lines, int from, int to, int* counts,
                                             int& min, int& max) {
    return countLines<hardwarePopcount64>(image, line0, lines, from, to, counts, min, max);
}

long countLinesPortably(const RunImage& image, int line0, int lines, int from, int to, int* counts, int& min,
                        int& max) {
    return countLines<popcount64>(image, line0, lines, from, to, counts, min, max);
}

QV_POPCNT_TARGET int spanBitsWithPopcount(const std::uint64_t* bits, int from, int to) {
    return bitCountInSpan<hardwarePopcount64>(bits, from, to);
}

int spanBits(const std::uint64_t* bits, int from, int to) {
    return hasPopcount() ? spanBitsWithPopcount(bits, from, to) : bitCountInSpan(bits, from, to);
}

template <int (*Count)(std::uint64_t)>
[[gnu::always_inline]] inline void countSlanted(const RunImage& columns, int x0, std::span<const int> tops, int height,
                                                int* counts) {
    const int length = columns.lineLength();
    for (std::size_t i = 0; i < tops.size(); ++i) {
        const int from = std::max(0, tops[i]);
        const int to = std::min(tops[i] + height, length);
        counts[i] = from < to ? bitCountInSpan<Count>(columns.lineBits(x0 + int(i)), from, to) : 0;
    }
}

QV_POPCNT_TARGET void countSlantedWithPopcount(const RunImage& columns, int x0, std::span<const int> tops, int height,
                                               int* counts) {
    countSlanted<hardwarePopcount64>(columns, x0, tops, height, counts);
}

void countSlantedPortably(const RunImage& columns, int x0, std::span<const int> tops, int height, int* counts) {
    countSlanted<popcount64>(columns, x0, tops, height, counts);
}

template <bool Rows>
ProjectionStats project(const Rect& rect, std::span<int> counts, const PageRuns& runs) {
    ProjectionStats s;
    if (rect.isEmpty() || rect.left < 0 || rect.top < 0 || rect.right > runs.width || rect.bottom > runs.height)
        return s;
    const int lines = Rows ? rect.height() : rect.width();
    s.min = Rows ? rect.width() : rect.height();
    long sum = 0;
    const RunImage& image = Rows ? runs.rows : runs.columns;
    const int line0 = Rows ? rect.top : rect.left;
    const int from = Rows ? rect.left : rect.top;
    const int to = Rows ? rect.right : rect.bottom;
    // Inside the page and with bits kept, a count reads only the line's words.
    const bool bits = image.lineBits(0) && line0 + lines <= image.lineCount() && to <= image.lineLength();
    if (bits && hasPopcount()) {
        sum = countLinesWithPopcount(image, line0, lines, from, to, counts.data(), s.min, s.max);
    } else if (bits) {
        sum = countLinesPortably(image, line0, lines, from, to, counts.data(), s.min, s.max);
    } else {
        for (int i = 0; i < lines; ++i) {
            const int c = blackCountInSpan(from, to, image.record(line0 + i));
            counts[std::size_t(i)] = c;
            s.min = std::min(s.min, c);
            s.max = std::max(s.max, c);
            sum += c;
        }
    }
    s.mean = int((sum + lines / 2) / lines);
    s.range = s.max - s.min;
    return s;
}

}  // namespace

int blackCountInSpan(int from, int to, RunRecord r) {
    if (to <= from || r.isNull()) return 0;
    if (const std::uint64_t* bits = r.bits()) {
        // The pairs lie within the line, so a span reaching past either end counts the same.
        from = std::max(from, 0);
        to = std::min(to, r.indexedLength());
        return to > from ? spanBits(bits, from, to) : 0;
    }
    const int n = r.pairCount();
    // A span beyond the last pair finds no pair ending after its start.
    if (to <= r.start(0)) return 0;
    int sum = 0;
    for (int k = firstPairEndingAfter(r, from, 0); k < n; ++k) {
        const int s = r.start(k);
        if (s >= to) break;
        sum += std::min(r.end(k), to) - std::max(s, from);
    }
    return sum;
}

template <bool Rows>
int detail::runBeyondWord(const std::uint64_t* bits, int& p, int& end, int line, const PageRuns& runs) {
    using A = Axis<Rows>;
    int start, colour;
    if (runFromBits(bits, A::image(runs).lineLength(), p, start, end, colour)) {
        p = std::min(start, A::length(runs));
        end = std::min(end, A::length(runs));
        return colour;
    }
    colour = runInRecord(A::image(runs).record(line), p, A::length(runs), start, end);
    p = start;
    return colour;
}

template <bool Rows>
int detail::runOutsideWord(int& p, int& end, int line, const PageRuns& runs) {
    using A = Axis<Rows>;
    if (line < 0 || line >= A::lineCount(runs) || p < 0) {
        p = end = 0;
        return kWhiteRun;
    }
    if (p >= A::length(runs)) {
        p = end = A::length(runs);
        return kWhiteRun;
    }
    int start;
    const int colour = runInLine(A::image(runs), line, p, A::length(runs), start, end);
    p = start;
    return colour;
}

template int detail::runBeyondWord<true>(const std::uint64_t*, int&, int&, int, const PageRuns&);
template int detail::runBeyondWord<false>(const std::uint64_t*, int&, int&, int, const PageRuns&);
template int detail::runOutsideWord<true>(int&, int&, int, const PageRuns&);
template int detail::runOutsideWord<false>(int&, int&, int, const PageRuns&);

int blackRunLengthAt(RunRecord r, int x, int& end, int width) {
    if (x < r.start(0) || x >= width) {
        end = r.start(0);
        return 0;
    }
    const int k = firstPairEndingAfter(r, x, 0);
    if (k == r.pairCount()) {
        end = r.start(0);
        return 0;
    }
    if (x < r.start(k)) {
        end = r.start(k);
        return 0;
    }
    end = std::min(r.end(k), width);
    return end - r.start(k);
}

void slantedColumnCounts(int x0, std::span<const int> tops, int height, std::span<int> counts, const PageRuns& runs) {
    if (runs.columns.lineBits(0) && runs.columns.lineLength() == runs.height) {
        if (hasPopcount())
            countSlantedWithPopcount(runs.columns, x0, tops, height, counts.data());
        else
            countSlantedPortably(runs.columns, x0, tops, height, counts.data());
        return;
    }
    for (std::size_t i = 0; i < tops.size(); ++i) {
        const int bottom = std::min(tops[i] + height, runs.height);
        counts[i] = tops[i] < bottom ? blackCountInSpan(std::max(0, tops[i]), bottom, runs.columns.record(x0 + int(i))) : 0;
    }
}

ProjectionStats horizontalProjection(const Rect& rect, std::span<int> counts, const PageRuns& runs) {
    return project<true>(rect, counts, runs);
}

ProjectionStats verticalProjection(const Rect& rect, std::span<int> counts, const PageRuns& runs) {
    return project<false>(rect, counts, runs);
}

namespace {

template <bool Rows>
std::vector<int> countsOf(const Rect& rect, const PageRuns& runs, ProjectionStats* stats) {
    std::vector<int> counts(std::size_t(std::max(0, Rows ? rect.height() : rect.width())));
    const ProjectionStats s = project<Rows>(rect, counts, runs);
    if (stats) *stats = s;
    if (rect.isEmpty() || rect.left < 0 || rect.top < 0 || rect.right > runs.width || rect.bottom > runs.height)
        counts.clear();
    return counts;
}

}  // namespace

std::vector<int> rowCounts(const Rect& rect, const PageRuns& runs, ProjectionStats* stats) {
    return countsOf<true>(rect, runs, stats);
}

std::vector<int> columnCounts(const Rect& rect, const PageRuns& runs, ProjectionStats* stats) {
    return countsOf<false>(rect, runs, stats);
}

Rect clipToPage(const Rect& rect, const PageRuns& runs) {
    return rect.intersected(Rect{0, 0, runs.width, runs.height});
}

ProjectionStats columnStatsOf(const Rect& rect, const PageRuns& runs) {
    ProjectionStats stats;
    const Rect clipped = clipToPage(rect, runs);
    if (!clipped.isEmpty()) columnCounts(clipped, runs, &stats);
    return stats;
}

ProjectionStats rowStatsOf(const Rect& rect, const PageRuns& runs) {
    ProjectionStats stats;
    const Rect clipped = clipToPage(rect, runs);
    if (!clipped.isEmpty()) rowCounts(clipped, runs, &stats);
    return stats;
}

}  // namespace recognition::page
