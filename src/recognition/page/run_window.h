// Runs of a row or column limited to a window the caller already bounds its question by.
//
// Many walks only compare a run with a length they know beforehand (a cell's width, a tolerance):
// the run limited to [lo, hi) answers them, and its ends are found in the window's words without
// asking the record for a long run's far end.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "recognition/page/run_primitives.h"

namespace recognition::page {

namespace detail {

// The run of a line's bits holding p, limited to [lo, hi); 0 <= lo <= p < hi <= the line's length.
[[gnu::always_inline]] inline RunSpan runOfBitsWithin(const std::uint64_t* bits, int p, int lo, int hi) {
    const int w = p >> 6;
    const BitsAtP at = bitsAt(bits, p);
    const std::uint64_t flip = at.flip;
    int end;
    if (at.up) {
        end = p + std::countr_zero(at.up);
    } else {
        // hi is at most the line's length, so no word past the line is read.
        end = 64 * (w + 1);
        for (; end < hi; end += 64)
            if (const std::uint64_t d = bits[end >> 6] ^ flip) {
                end += std::countr_zero(d);
                break;
            }
    }
    int start;
    if (at.down) {
        start = p + 1 - std::countl_zero(at.down);
    } else {
        start = 64 * w;
        for (; start > lo; start -= 64)
            if (const std::uint64_t d = bits[(start - 1) >> 6] ^ flip) {
                start -= std::countl_zero(d);
                break;
            }
    }
    return {at.black, std::max(start, lo), std::min(end, hi)};
}

// Off the page, or on a line kept only as its record: the whole run, then limited. Kept out of
// line so that the callers' inlined answers from the bits stay small.
template <bool Rows>
[[gnu::noinline]] RunSpan wholeRunWithin(int p, int line, int lo, int hi, const PageRuns& runs) {
    RunSpan r = Rows ? rowRunAt(p, line, runs) : columnRunAt(line, p, runs);
    r.start = std::max(r.start, lo);
    r.end = std::min(r.end, hi);
    return r;
}

template <bool Rows>
[[gnu::always_inline]] inline RunSpan runWithin(int p, int line, int lo, int hi, const PageRuns& runs) {
    using A = Axis<Rows>;
    if (0 <= lo && lo <= p && p < hi && hi <= A::length(runs) && unsigned(line) < unsigned(A::lineCount(runs)))
        if (const std::uint64_t* bits = A::image(runs).lineBits(line)) return runOfBitsWithin(bits, p, lo, hi);
    return wholeRunWithin<Rows>(p, line, lo, hi, runs);
}

}  // namespace detail

// rowRunAt(x, y) with its start and end limited to [lo, hi), lo <= x < hi. Where the window lies on
// the page the ends are looked for only inside it; a run that reaches the window's edge ends there.
inline RunSpan rowRunWithin(int x, int y, int lo, int hi, const PageRuns& runs) {
    return detail::runWithin<true>(x, y, lo, hi, runs);
}

// columnRunAt(x, y) with its start and end limited to [lo, hi), lo <= y < hi.
inline RunSpan columnRunWithin(int x, int y, int lo, int hi, const PageRuns& runs) {
    return detail::runWithin<false>(y, x, lo, hi, runs);
}

}  // namespace recognition::page
