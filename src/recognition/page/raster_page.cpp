/*
 * Wraps a bilevel raster image as a page view that borrows its pixel memory, deciding polarity by
 * comparing the brightness of the first two palette entries.
 */
#include "recognition/page/raster_page.h"

namespace recognition::page {

std::optional<PageView> pageViewOf(const imaging::RasterImage& image) {
    if (image.IsEmpty() || image.GetImageType() != imaging::RasterType::Bilevel) return std::nullopt;
    // Two four-byte entries are needed; a shorter table or equal sums give OneIsBlack. Black then
    // white compares 0 < 765, giving ZeroIsBlack.
    const auto table = image.GetColourTable();
    // Entry 0 holds blue, green, red: black there means a 0 bit is black.
    const bool zeroIsBlack = table.size() >= 8 && table[0] + table[1] + table[2] < table[4] + table[5] + table[6];
    return PageView{image.GetImageBits(),
                    image.GetWidth(),
                    image.GetHeight(),
                    image.GetStride(),
                    image.GetXDpi(),
                    zeroIsBlack ? Polarity::ZeroIsBlack : Polarity::OneIsBlack,
                    RowOrder::BottomUp};
}

}  // namespace recognition::page
