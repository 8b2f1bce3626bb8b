// Distances that scale with the page, stated as a fraction of a length the stage has measured (a
// stave's line spacing, or one of the page units). `of` rounds toward zero as the integer
// arithmetic of the stages always has, so kHalf.of(s) is exactly s / 2.
#pragma once

namespace recognition::page {

struct SpacingFraction {
    int num = 1;
    int den = 1;

    constexpr int of(int length) const { return length * num / den; }
};

}  // namespace recognition::page
