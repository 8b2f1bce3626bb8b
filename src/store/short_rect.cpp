/*
 * Edge arithmetic runs in int and is narrowed to 16 bits through w16, mostly by way of
 * SetShortRect, while intersection and union only pick among existing edges. The two clipping
 * functions share clipToPage, which reads the page descriptor on each call, so the same rectangle
 * can give another answer once the page size changes.
 */
#include "store/short_rect.h"

#include <algorithm>

#include "store/score_header.h"

namespace store {
namespace {

std::int16_t w16(int v) { return std::int16_t(v); }

// Clips to the page bitmap; no bitmap yet means no clipping.
void clipToPage(ShortRect& r) {
    const PageDescriptor& page = pageDescriptor();
    if (page.width == 0 || page.height == 0) return;
    // Left and top are only raised to 0, never lowered to the page size: with width 1000, x edges
    // 1200 to 1300 become 1200 to 1000, which isEmpty reports.
    r.left = std::max<std::int16_t>(r.left, 0);
    r.top = std::max<std::int16_t>(r.top, 0);
    r.right = w16(std::min<int>(r.right, page.width));
    r.bottom = w16(std::min<int>(r.bottom, page.height));
}

// Half of v rounded toward minus infinity (an arithmetic shift in C++20).
int floorHalf(int v) { return v >> 1; }

}  // namespace

ShortRect& SetShortRect(ShortRect& r, int left, int top, int right, int bottom) {
    r = {w16(left), w16(top), w16(right), w16(bottom)};
    return r;
}

int OffsetShortRect(ShortRect& r, int dx, int dy) {
    SetShortRect(r, r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
    return 1;
}

bool IsShortRectEmpty(const ShortRect& r) { return r.isEmpty(); }
bool PointInShortRect(const ShortRect& r, int x, int y) { return r.contains(x, y); }
bool InRange16(int v, int lo, int hi) { return lo <= v && v < hi; }

bool SpansOverlap(int a0, int a1, int b0, int b1) {
    // End edges are tested as points too, so 0-10 and 10-20 overlap because a1 = 10 lies in [10,
    // 20).
    return InRange16(b0, a0, a1) || InRange16(b1, a0, a1) || InRange16(a0, b0, b1) || InRange16(a1, b0, b1);
}

bool ShortRectsOverlapX(const ShortRect& a, const ShortRect& b) {
    return !a.isEmpty() && !b.isEmpty() && a.left < b.right && b.left < a.right;
}

bool ShortRectsTouch(const ShortRect& a, const ShortRect& b) {
    return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

bool CenterShortRectIn(const ShortRect& outer, ShortRect& inner) {
    const int width = inner.width(), height = inner.height();
    if (width > outer.width() || height > outer.height()) return false;
    // Outer -5 to 0 with width 2 gives -7, halved to -4; a division would give -3.
    const int left = floorHalf(outer.left + outer.right - width);
    const int top = floorHalf(outer.top + outer.bottom - height);
    SetShortRect(inner, left, top, left + width, top + height);
    return true;
}

bool IntersectShortRects(ShortRect& out, const ShortRect& a, const ShortRect& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    // Disjoint inputs still overwrite `out`, with an empty rectangle.
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return !out.isEmpty();
}

bool UnionShortRects(ShortRect& out, const ShortRect& a, const ShortRect& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    out = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
           std::max(a.bottom, b.bottom)};
    return true;
}

bool ClipShortRectToImage(ShortRect& out, const ShortRect& r) {
    if (r.isEmpty()) return false;
    out = r;
    clipToPage(out);
    return !out.isEmpty();
}

bool InflateShortRectClipped(ShortRect& r, int dx, int dy) {
    SetShortRect(r, r.left - dx, r.top - dy, r.right + dx, r.bottom + dy);
    // Copied after the inflation, so only clipping counts: left 3 with dx 5 becomes -2, is clipped
    // to 0, and the answer is false.
    const ShortRect before = r;
    clipToPage(r);
    return r == before;
}

}  // namespace store
