// ShortRect: four signed 16-bit edges (left, top, right, bottom) as boxes, staff and system
// rectangles are stored in blocks and records. Half-open: a point lies in it when
// left <= x < right and top <= y < bottom; it is empty when left >= right or top >= bottom.
#pragma once

#include <cstdint>

#include "store/byte_fields.h"

namespace store {

struct ShortRect {
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 0;
    std::int16_t bottom = 0;

    bool isEmpty() const { return left >= right || top >= bottom; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const ShortRect&, const ShortRect&) = default;
};

inline ShortRect loadShortRect(const std::uint8_t* p) {
    return {loadI16(p), loadI16(p + 2), loadI16(p + 4), loadI16(p + 6)};
}
inline void storeShortRect(std::uint8_t* p, const ShortRect& r) {
    storeI16(p, r.left);
    storeI16(p + 2, r.top);
    storeI16(p + 4, r.right);
    storeI16(p + 6, r.bottom);
}

// The 8 bytes of a ShortRect inside a block, read and written in place.
class ShortRectRef : public ByteView {
public:
    using ByteView::ByteView;
    ShortRect get() const { return loadShortRect(m_p); }
    void set(const ShortRect& r) const { storeShortRect(m_p, r); }
};

// Moves the edges out by dx and dy and clips the rectangle to the page bitmap (0, 0, width,
// height) of the page selected last; answers true when the clipping changed nothing. Before any
// page with a valid size was selected there is no bitmap and nothing is clipped.
bool InflateShortRectClipped(ShortRect& r, int dx, int dy);

}  // namespace store
