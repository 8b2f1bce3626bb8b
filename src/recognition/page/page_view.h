// The 1-bit page that recognition reads, and the page-wide distance units derived from its
// resolution.
//
// A PageView does not own its bits. Pages of 32,768 pixels or more per side are refused before any
// stage runs: every position, count and run end of recognition is a signed 16-bit value.
#pragma once

#include <cstdint>

namespace recognition::page {

inline constexpr int kMaxPageSide = 32767;

// Which bit value is black. The values are those of the page descriptor's polarity word.
enum class Polarity : std::uint8_t {
    OneIsBlack = 0,   // image files and the image library
    ZeroIsBlack = 1,  // display bitmaps (a 0 bit is black)
};

enum class RowOrder : std::uint8_t { TopDown, BottomUp };

struct PageView {
    const std::uint8_t* bits = nullptr;
    int width = 0;        // pixels
    int height = 0;       // pixels
    int strideBytes = 0;  // bytes per stored row, at least (width + 7) / 8
    int dpi = 0;          // 0 when the page carries no resolution
    Polarity polarity = Polarity::OneIsBlack;
    RowOrder rowOrder = RowOrder::TopDown;  // row 0 is the top of the page either way

    // First byte of page row y (0 = top). Within a byte the most significant bit is the leftmost
    // pixel.
    const std::uint8_t* row(int y) const {
        const int stored = rowOrder == RowOrder::TopDown ? y : height - 1 - y;
        return bits + static_cast<std::ptrdiff_t>(stored) * strideBytes;
    }
    bool isBlack(int x, int y) const {
        const bool bit = (row(y)[x >> 3] >> (7 - (x & 7))) & 1;
        return bit == (polarity == Polarity::OneIsBlack);
    }
};

// Why a page cannot be read at all.
enum class PageCheck { Ok, Empty, TooLarge, BadStride };
PageCheck checkPage(const PageView& page);

// The page resolution and the two distance units every stage measures in: unitSmall = dpi / 64
// (4 at 300 dpi), unitLarge = dpi / 6 (50 at 300 dpi).
struct PageUnits {
    int pageDpi = 300;
    int unitSmall = 4;
    int unitLarge = 50;
};

// Units for a resolution in dots per inch; 0 or less counts as 300 dpi.
PageUnits pageUnitsForDpi(int dpi);

}  // namespace recognition::page
