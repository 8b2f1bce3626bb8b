// Fuzzy averaging of shape features: each feature's value is mapped through a trapezoid (0 outside
// [a, d], 1 on [b, c], linear on the flanks) and the memberships are averaged by weight. The shape
// tests of heads and signs accept when the average exceeds a threshold of their own.
#pragma once

#include <span>

namespace recognition::common {

struct FuzzyFeature {
    double value = 0;
    double weight = 1;
    double a = 0, b = 0, c = 0, d = 0;
    double membership = 0;  // written by the evaluation
};

// Membership of v in the trapezoid; a flank narrower than 0.00001 gives 0.5 on it.
double trapezoidMembership(double v, double a, double b, double c, double d);

// Evaluates the first n - 1 features and writes the weighted mean into the last record (its value
// and membership), which is returned. 0 when the weights sum to 0.00001 or less or n is 1.
double averageTrapezoidMembership(std::span<FuzzyFeature> features);

}  // namespace recognition::common
