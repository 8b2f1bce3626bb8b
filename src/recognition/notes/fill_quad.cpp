#include "recognition/notes/fill_quad.h"

#include <algorithm>

namespace recognition::notes {

namespace {

// Where row y crosses the edge from (0, a) to (W, b), counted from x0; -1 when it does not cross
// it or the edge is level.
int crossing(int y, int a, int b, int W) {
    if (a == b || y < std::min(a, b) || y > std::max(a, b)) return -1;
    const int k = y - std::min(a, b);
    return b < a ? W - (k * W) / (a - b) : (k * W) / (b - a);
}

}  // namespace

void quadRowSpan(int y, int top0, int bottom0, int top1, int bottom1, int W, int& start, int& end) {
    const int e = crossing(y, top0, top1, W);
    const int f = crossing(y, bottom0, bottom1, W);
    if (e >= 0 && f >= 0) {
        start = std::min(e, f), end = std::max(e, f);
    } else if (f >= 0) {
        // A rising lower edge leaves the row's left part inside, a descending one its right part.
        if (bottom1 < bottom0) start = 0, end = f;
        else start = f, end = W;
    } else if (e >= 0) {
        if (top0 <= top1) start = 0, end = e;
        else start = e, end = W;
    } else {
        start = 0, end = W;
    }
}

void fillQuad(common::PageMask& mask, int x0, int top0, int bottom0, int x1, int top1, int bottom1) {
    const int W = x1 - x0;
    if (W <= 0) return;
    const int yTop = std::min(top0, top1), yEnd = std::max(bottom0, bottom1);
    for (int y = yTop; y < yEnd; ++y) {
        int start = 0, end = 0;
        quadRowSpan(y, top0, bottom0, top1, bottom1, W, start, end);
        int left = x0 + start;
        if (left > x1) left = x0;
        const int right = std::min(x0 + end, x1);
        if (right >= left) mask.fillRect({left, y, right + 1, y + 1});
    }
}

}  // namespace recognition::notes
