// ZoomRatio: converts between unzoomed score or image units and zoomed device units.
// Values scale as (v * n + (d >> 1)) / d with division truncating toward zero, so halves round up
// for non-negative values (1/2 of 1 is 1) and toward zero for negative ones (1/2 of -3 is -1).
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace platform {

class ZoomRatio {
public:
    constexpr ZoomRatio() = default;
    // Both must be greater than 0.
    constexpr ZoomRatio(std::int32_t numerator, std::int32_t denominator)
        : m_numerator(numerator), m_denominator(denominator) {}

    std::int32_t numerator() const { return m_numerator; }
    std::int32_t denominator() const { return m_denominator; }

    std::int32_t Scale(std::int32_t value) const { return apply(value, m_numerator, m_denominator); }
    std::int32_t Unscale(std::int32_t value) const { return apply(value, m_denominator, m_numerator); }
    Point ScalePoint(std::int32_t x, std::int32_t y) const { return {Scale(x), Scale(y)}; }
    Point UnscalePoint(std::int32_t x, std::int32_t y) const { return {Unscale(x), Unscale(y)}; }
    // The size scales on its own, so a rectangle's size does not depend on where it lies.
    Rect& ScaleRect(Rect& r) const { return applyRect(r, m_numerator, m_denominator); }
    Rect& UnscaleRect(Rect& r) const { return applyRect(r, m_denominator, m_numerator); }

    bool DiffersFrom(std::int32_t numerator, std::int32_t denominator) const {
        return m_numerator != numerator || m_denominator != denominator;
    }
    friend bool operator==(const ZoomRatio&, const ZoomRatio&) = default;

private:
    // Computed in 64 bits so an intermediate product past 32 bits is not undefined; the result is
    // cut to 32 bits as before.
    static std::int32_t apply(std::int32_t v, std::int32_t n, std::int32_t d) {
        return static_cast<std::int32_t>((std::int64_t{v} * n + (d >> 1)) / d);
    }
    static Rect& applyRect(Rect& r, std::int32_t n, std::int32_t d) {
        std::int32_t w = apply(r.right - r.left, n, d);
        std::int32_t h = apply(r.bottom - r.top, n, d);
        r.left = apply(r.left, n, d);
        r.top = apply(r.top, n, d);
        r.right = r.left + w;
        r.bottom = r.top + h;
        return r;
    }

    std::int32_t m_numerator = 1;
    std::int32_t m_denominator = 1;
};

}  // namespace platform
