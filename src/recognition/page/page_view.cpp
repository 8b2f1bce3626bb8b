/*
 * Rejects pages whose size, bits or stride cannot be read, and turns a resolution into distance
 * units, rounding down: 200 dpi gives 3 and 33.
 */
#include "recognition/page/page_view.h"

namespace recognition::page {

PageCheck checkPage(const PageView& page) {
    if (page.width > kMaxPageSide || page.height > kMaxPageSide) return PageCheck::TooLarge;
    if (!page.bits || page.width <= 0 || page.height <= 0) return PageCheck::Empty;
    if (page.strideBytes < (page.width + 7) / 8) return PageCheck::BadStride;
    return PageCheck::Ok;
}

PageUnits pageUnitsForDpi(int dpi) {
    if (dpi <= 0) dpi = 300;
    return {dpi, dpi >> 6, dpi / 6};
}

}  // namespace recognition::page
