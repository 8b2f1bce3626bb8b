// STOP-GAP, to be replaced by the image library's TIFF loading once it is on main: reads the first
// page of a 1-bit or 8-bit grey TIFF into a buffer the recognition stages can view. Tools and tests
// only; nothing in src/ uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page/page_view.h"

namespace recog_tools {

struct TiffPage {
    std::vector<std::uint8_t> bits;  // rows top-down, (width + 7) / 8 bytes each, 1 = black
    int width = 0;
    int height = 0;
    int dpi = 0;

    recognition::page::PageView view() const {
        return {bits.data(), width, height, (width + 7) / 8, dpi, recognition::page::Polarity::OneIsBlack,
                recognition::page::RowOrder::TopDown};
    }
};

// Reads the first page; grey pages are thresholded at half. Returns false with `error` set when the
// file cannot be read.
bool readTiffPage(const std::string& path, TiffPage& page, std::string& error);

}  // namespace recog_tools
