#include "store/short_rect.h"

#include <algorithm>

#include "store/score_header.h"

namespace store {

bool InflateShortRectClipped(ShortRect& r, int dx, int dy) {
    r.left = std::int16_t(r.left - dx);
    r.top = std::int16_t(r.top - dy);
    r.right = std::int16_t(r.right + dx);
    r.bottom = std::int16_t(r.bottom + dy);
    const PageDescriptor& page = pageDescriptor();
    if (page.width == 0 || page.height == 0) return true;
    const ShortRect before = r;
    r.left = std::max<std::int16_t>(r.left, 0);
    r.top = std::max<std::int16_t>(r.top, 0);
    r.right = std::int16_t(std::min<int>(r.right, page.width));
    r.bottom = std::int16_t(std::min<int>(r.bottom, page.height));
    return r == before;
}

}  // namespace store
