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

// Rectangle arithmetic shared by the store and recognition. Edges stay signed 16-bit; a result
// that leaves that range wraps as the stored words do. "Valid" means not empty.
ShortRect& SetShortRect(ShortRect& r, int left, int top, int right, int bottom);
int OffsetShortRect(ShortRect& r, int dx, int dy);  // always 1
bool IsShortRectEmpty(const ShortRect& r);
bool PointInShortRect(const ShortRect& r, int x, int y);
bool InRange16(int v, int lo, int hi);  // lo <= v < hi
// Whether b0 or b1 lies in [a0, a1) or a0 or a1 lies in [b0, b1).
bool SpansOverlap(int a0, int a1, int b0, int b1);
// Both valid and their x spans share a column of dots; y is not compared. Rectangles are
// half-open, so edges that only touch do not overlap (as they do for SpansOverlap).
bool ShortRectsOverlapX(const ShortRect& a, const ShortRect& b);
// Edges that touch count: a.right >= b.left, b.right >= a.left, and the same in y.
bool ShortRectsTouch(const ShortRect& a, const ShortRect& b);
// Moves `inner`, keeping its size, to the centre of `outer` (halves rounded toward minus
// infinity); false and nothing moved when it is wider or taller than `outer`.
bool CenterShortRectIn(const ShortRect& outer, ShortRect& inner);
// False when either is not valid; else `out` is the overlap and the answer whether it is valid.
bool IntersectShortRects(ShortRect& out, const ShortRect& a, const ShortRect& b);
// False when either is not valid; else `out` is the smallest rectangle holding both.
bool UnionShortRects(ShortRect& out, const ShortRect& a, const ShortRect& b);

// Clips to the page bitmap (0, 0, width, height) of the page selected last. Before any page
// with a valid size was selected there is no bitmap and nothing is clipped.
//
// False when `r` is not valid; else `out` is `r` clipped and the answer whether it is valid.
bool ClipShortRectToImage(ShortRect& out, const ShortRect& r);
// Moves the edges out by dx and dy and clips the rectangle in place; answers true when the
// clipping changed nothing.
bool InflateShortRectClipped(ShortRect& r, int dx, int dy);

}  // namespace store
