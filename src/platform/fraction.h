// Fraction: durations and time positions as numerator / denominator (a dotted eighth is 3/16).
// All arithmetic is unsigned 32-bit; results are not reduced unless Reduce is called. Callers keep
// values small enough that no product overflows and never pass a zero denominator.
#pragma once

#include <cstdint>

namespace platform {

// Greatest common divisor; Gcd(0, b) is b and Gcd(a, 0) is a.
std::uint32_t Gcd(std::uint32_t a, std::uint32_t b);

struct Fraction {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;

    Fraction Product(const Fraction& other) const {
        return {numerator * other.numerator, denominator * other.denominator};
    }
    void Multiply(const Fraction& other) { *this = Product(other); }
    static void TimesInteger(Fraction& out, std::uint32_t n, const Fraction& f) {
        out = {n * f.numerator, f.denominator};
    }
    // Divides both by their Gcd; true when that changed the fraction.
    bool Reduce();
    void Invert() {
        std::uint32_t t = numerator;
        numerator = denominator;
        denominator = t;
    }
    bool IsEqualTo(std::uint32_t a, std::uint32_t b) const;
    bool IsGreaterThan(std::uint32_t a, std::uint32_t b) const;
    bool IsLessThan(std::uint32_t a, std::uint32_t b) const;
    // this += a/b over the least common denominator.
    void Add(std::uint32_t a, std::uint32_t b);
};

}  // namespace platform
