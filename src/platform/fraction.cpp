#include "platform/fraction.h"

#include <bit>
#include <utility>

namespace platform {

std::uint32_t Gcd(std::uint32_t a, std::uint32_t b) {
    // Binary: shifts and subtractions instead of a division a step (each division waited tens of
    // cycles, and time slices reduce a fraction for every record).
    if (a == 0) return b;
    if (b == 0) return a;
    const int shift = std::countr_zero(a | b);
    a >>= std::countr_zero(a);
    do {
        b >>= std::countr_zero(b);
        if (a > b) std::swap(a, b);
        b -= a;
    } while (b != 0);
    return a << shift;
}

bool Fraction::Reduce() {
    std::uint32_t g = Gcd(numerator, denominator);
    if (g == 1 || g == 0) return false;
    numerator /= g;
    denominator /= g;
    return true;
}

namespace {
// Both sides over the least common denominator l of d and b: this = c/d becomes c * (l / d),
// the argument a/b becomes a * (l / b).
struct CommonSides {
    std::uint32_t self;
    std::uint32_t other;
};
CommonSides overCommon(const Fraction& f, std::uint32_t a, std::uint32_t b) {
    std::uint32_t l = (b * f.denominator) / Gcd(f.denominator, b);
    return {f.numerator * (l / f.denominator), a * (l / b)};
}
}  // namespace

bool Fraction::IsEqualTo(std::uint32_t a, std::uint32_t b) const {
    CommonSides s = overCommon(*this, a, b);
    return s.self == s.other;
}

bool Fraction::IsGreaterThan(std::uint32_t a, std::uint32_t b) const {
    CommonSides s = overCommon(*this, a, b);
    return s.other < s.self;
}

bool Fraction::IsLessThan(std::uint32_t a, std::uint32_t b) const {
    CommonSides s = overCommon(*this, a, b);
    return s.self < s.other;
}

void Fraction::Add(std::uint32_t a, std::uint32_t b) {
    std::uint32_t l = (b * denominator) / Gcd(denominator, b);
    numerator = (l / denominator) * numerator + a * (l / b);
    denominator = l;
}

}  // namespace platform
