// One page of an image file as a black-and-white page, the form recognition reads.
//
//   BilevelPage page = LoadBilevelPage(path, 0, PagePolarity::BlackIsOne);
//   if (page.result != 0) ...;                      // kPageNotLoadable, kPageMissing, ...
//   const RasterImage& img = page.image;            // RasterType::Bilevel
//   for (int y = 0; y < img.GetHeight(); ++y) {     // y = 0 is the top row
//       const std::uint8_t* row = img.GetRow(y);    // img.GetStride() bytes, whole 32-bit words
//       bool black = (row[x >> 3] >> (7 - (x & 7)) & 1) == 1;   // with BlackIsOne
//   }
//   int dpi = img.GetXDpi();                        // the file's resolution, whole dpi
//
// Grey pages are thresholded at OtsuThreshold. Bits past the width in each row are white in the
// chosen polarity, so whole bytes can be counted. Rows lie bottom-up in memory: GetRow(y + 1) is
// GetRow(y) + GetRowStep().
#pragma once

#include <filesystem>

#include "imaging/io/tiff_file.h"
#include "imaging/raster_image.h"

namespace imaging {

enum class PagePolarity {
    BlackIsOne,   // the library's convention: colour table (white, black)
    BlackIsZero,  // the image pane's convention: colour table (black, white)
};

// Pages this large or larger on either side are refused: recognition keeps sizes in 16 bits.
inline constexpr int kMaxPageSidePx = 32767;

// Load results, the codes the image pane reports.
inline constexpr int kPageNotLoadable = -2010;    // not a readable BMP or TIFF, too large, or not 1-bit/grey
inline constexpr int kPageMissing = -2006;        // the file has no page of that number
inline constexpr int kPageCompressedBmp = -2040;  // a compressed BMP

struct BilevelPage {
    int result = kPageNotLoadable;  // 0 when `image` holds the page
    RasterImage image;              // Bilevel in the requested polarity, with the file's resolution
    int pageCount = 0;              // pages in the file (known when it could be opened)
};

// Loads page `pageIndex` (0 = first) of a BMP or TIFF file. Only that page is decoded. A grey
// TIFF page is thresholded at what `ask` answers for it, when set (else at OtsuThreshold).
BilevelPage LoadBilevelPage(const std::filesystem::path& path, int pageIndex,
                            PagePolarity polarity = PagePolarity::BlackIsOne, const io::AskThresholdFn& ask = {});

// Brings a Bilevel image from the library's polarity to `polarity` (bits and colour table) and
// makes the padding bits of every row white.
void SetBilevelPolarity(RasterImage& image, PagePolarity polarity);

}  // namespace imaging
