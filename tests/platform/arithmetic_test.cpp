// ZoomRatio and Fraction: the rounding and reduction rules that layout and timing rely on.
#include <gtest/gtest.h>

#include <utility>

#include "platform/fraction.h"
#include "platform/zoom_ratio.h"

namespace platform {
namespace {

// The ratio is n/d. Both scaled and unscaled start from value; unscaled is not the way back from
// scaled.
struct ScaleCase {
    int n, d, value, scaled, unscaled;
};

TEST(ZoomRatio, ValuesRoundToNearestWithTruncatingDivision) {
    // The expected values fit adding half the divisor and then dividing towards zero, which treats
    // signs differently. At 1/2, 3 gives (3 + 1) / 2 = 2, but -3 gives (-3 + 1) / 2 = -1.
    const ScaleCase cases[] = {
        {1, 1, 7, 7, 7},     {1, 1, -7, -7, -7},  {1, 2, 1, 1, 2},   {1, 2, 3, 2, 6},
        {1, 2, -1, 0, -2},   {1, 2, -3, -1, -6},  {3, 2, 5, 8, 3},   {3, 2, -5, -7, -3},
        {2, 3, 100, 67, 150}, {4, 1, -3, -12, 0},
    };
    for (const auto& c : cases) {
        ZoomRatio z(c.n, c.d);
        EXPECT_EQ(z.Scale(c.value), c.scaled) << c.n << "/" << c.d << " of " << c.value;
        EXPECT_EQ(z.Unscale(c.value), c.unscaled) << c.n << "/" << c.d << " of " << c.value;
    }
}

TEST(ZoomRatio, RectangleSizeScalesIndependentlyOfPosition) {
    Rect r{1, 1, 4, 4};
    ZoomRatio(2, 3).ScaleRect(r);
    // The top left corner stays put and only the size scales: a width of 3 becomes 2, so the right
    // edge moves from 4 to 3.
    EXPECT_EQ(r, (Rect{1, 1, 3, 3}));

    // The same size anywhere gives the same scaled size.
    Rect a{0, 0, 5, 5}, b{7, 7, 12, 12};
    // Scaling the edges separately would round 0 and 5 to 0 and 3 but 7 and 12 to 4 and 6, giving
    // widths of 3 and 2 for equal rectangles.
    ZoomRatio z(1, 2);
    z.ScaleRect(a);
    z.ScaleRect(b);
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());

    Rect u{10, 20, 30, 60};
    ZoomRatio(1, 1).ScaleRect(u);
    EXPECT_EQ(u, (Rect{10, 20, 30, 60}));
}

TEST(ZoomRatio, LargeProductsDoNotOverflowTheIntermediate) {
    ZoomRatio z(4, 1);
    // The product is 3,000,000,000, more than a 32-bit int holds, although the result fits, so the
    // multiplication needs a wider type.
    EXPECT_EQ(ZoomRatio(1000, 1000).Scale(3'000'000), 3'000'000);
    EXPECT_EQ(z.Unscale(2'000'000'000), 500'000'000);
}

TEST(Fraction, GcdTable) {
    struct {
        std::uint32_t a, b, g;
    } cases[] = {{12, 18, 6},          {0, 7, 7},         {7, 0, 7},         {5, 5, 5},
                 {1, 1'000'000'000, 1}, {0, 0, 0},         {384, 96, 96},     {96, 384, 96},
                 {1u << 31, 1u << 31, 1u << 31},          {0xFFFFFFFF, 0xFFFFFFFE, 1},
                 {0xFFFFFFFF, 0x55555555, 0x55555555},    {3u << 30, 3u << 20, 3u << 20},
                 {1u << 31, 6, 2},      {7 * 64, 7 * 48, 7 * 16}};
    for (auto c : cases) EXPECT_EQ(Gcd(c.a, c.b), c.g) << c.a << "," << c.b;
    // Against Euclid's remainders over every pair below 300 and pairs with shared powers of two.
    const auto euclid = [](std::uint32_t a, std::uint32_t b) {
        while (b != 0) a = std::exchange(b, a % b);
        return a;
    };
    for (std::uint32_t a = 0; a < 300; ++a)
        for (std::uint32_t b = 0; b < 300; ++b) ASSERT_EQ(Gcd(a, b), euclid(a, b)) << a << "," << b;
    for (std::uint32_t a = 1; a < 5000; a += 37)
        for (int s = 0; s < 31; s += 3)
            for (int t = 0; t < 31; t += 5) {
                // Large shifts drop high bits, which is well defined for unsigned values, and can
                // leave zero: a = 1 with t = 30 gives y = 4 << 30 = 0. Both functions get the same
                // wrapped values, so the comparison holds.
                const std::uint32_t x = a << s, y = (a * 3 + 1) << t;
                ASSERT_EQ(Gcd(x, y), euclid(x, y)) << x << "," << y;
            }
}

TEST(Fraction, AddUsesLeastCommonDenominatorWithoutReducing) {
    Fraction f{1, 4};
    // 1/4 becomes 2/8 before the addition, giving 3/8.
    f.Add(1, 8);
    EXPECT_EQ(f.numerator, 3u);
    EXPECT_EQ(f.denominator, 8u);

    Fraction g{1, 6};
    // The common denominator is 12, not the product 24: 2/12 + 3/12 = 5/12.
    g.Add(1, 4);
    EXPECT_EQ(g.numerator, 5u);
    EXPECT_EQ(g.denominator, 12u);

    Fraction h{1, 4};
    h.Add(1, 4);  // 2/4, left unreduced
    EXPECT_EQ(h.numerator, 2u);
    EXPECT_EQ(h.denominator, 4u);
}

TEST(Fraction, ReduceAnswersWhetherItChanged) {
    Fraction f{6, 8};
    EXPECT_TRUE(f.Reduce());
    EXPECT_EQ(f.numerator, 3u);
    EXPECT_EQ(f.denominator, 4u);
    // In lowest terms there is nothing left to divide out, so the answer is false and the values
    // stay.
    EXPECT_FALSE(f.Reduce());
    EXPECT_EQ(f.numerator, 3u);
}

TEST(Fraction, ComparisonsOverCommonDenominator) {
    Fraction f{3, 8};
    EXPECT_TRUE(f.IsLessThan(1, 2));
    EXPECT_FALSE(f.IsGreaterThan(1, 2));
    EXPECT_TRUE(f.IsGreaterThan(1, 4));
    EXPECT_TRUE(f.IsEqualTo(6, 16));
    // Over 24 the two are 9 and 8.
    EXPECT_FALSE(f.IsEqualTo(1, 3));
    EXPECT_FALSE(f.IsLessThan(3, 8));
    EXPECT_FALSE(f.IsGreaterThan(3, 8));
}

TEST(Fraction, ProductTimesIntegerInvert) {
    Fraction f{3, 4};
    // The product stays unreduced at 6/12, so a caller wanting 1/2 has to call Reduce.
    Fraction p = f.Product({2, 3});
    EXPECT_EQ(p.numerator, 6u);
    EXPECT_EQ(p.denominator, 12u);
    EXPECT_EQ(f.numerator, 3u);  // unchanged
    Fraction t;
    // The result goes into the first argument: 3 times 1/16. Invert then swaps the two parts in
    // place.
    Fraction::TimesInteger(t, 3, {1, 16});
    EXPECT_EQ(t.numerator, 3u);
    EXPECT_EQ(t.denominator, 16u);
    t.Invert();
    EXPECT_EQ(t.numerator, 16u);
    EXPECT_EQ(t.denominator, 3u);
}

}  // namespace
}  // namespace platform
