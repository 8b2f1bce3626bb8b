/*
 * Scores a value against a trapezoid and combines several such scores into one weighted mean. The
 * last record of the span is not a feature but the slot for the result.
 */
#include "recognition/common/fuzzy_membership.h"

namespace recognition::common {

namespace {
constexpr double kFlatFlank = 0.00001;
}

double trapezoidMembership(double v, double a, double b, double c, double d) {
    if (v < a || v > d) return 0;
    // Tested before the flanks, so where a equals b, a value on that edge gets 1.
    if (v >= b && v <= c) return 1;
    // Linear rise: with a = 2 and b = 4, v = 3 gives 0.5. The width test keeps the division away
    // from a near-zero flank.
    if (v < b) return b - a < kFlatFlank ? 0.5 : (v - a) / (b - a);
    return d - c < kFlatFlank ? 0.5 : (d - v) / (d - c);
}

double averageTrapezoidMembership(std::span<FuzzyFeature> features) {
    if (features.empty()) return 0;
    FuzzyFeature& result = features.back();
    double sum = 0, weights = 0;
    for (std::size_t i = 0; i + 1 < features.size(); ++i) {
        FuzzyFeature& f = features[i];
        f.membership = trapezoidMembership(f.value, f.a, f.b, f.c, f.d);
        sum += f.weight * f.membership;
        weights += f.weight;
    }
    // Keeps the division below from a vanishing weight sum; memberships already written to the
    // features stay.
    if (features.size() == 1 || weights <= kFlatFlank) {
        result.value = result.membership = 0;
        return 0;
    }
    result.value = result.membership = sum / weights;
    return result.membership;
}

}  // namespace recognition::common
