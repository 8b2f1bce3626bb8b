/*
 * Loads one page of a BMP or TIFF file as a 1-bit image in a chosen polarity. BMP is tried first,
 * then TIFF. Both paths check the page size, and the TIFF path turns the page into black and white
 * before finish sets the polarity, moves the image in and marks success. The result starts as not
 * loadable, so a plain early return reports that failure.
 */
#include "imaging/bilevel_page.h"

#include "imaging/diagnostics.h"
#include "imaging/io/bmp_file.h"
#include "imaging/io/image_files.h"
#include "imaging/io/tiff_file.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/threshold.h"

namespace imaging {
namespace {

// The limit itself is accepted: 32767 passes and 32768 does not. The 64-bit parameters hold a TIFF
// page's unsigned 32-bit sizes unchanged.
bool sizeAccepted(std::uint64_t width, std::uint64_t height) {
    if (width <= std::uint64_t(kMaxPageSidePx) && height <= std::uint64_t(kMaxPageSidePx)) return true;
    LibMessage("LoadBilevelPage", 1, "a page of %llu x %llu pixels is larger than %d pixels on a side",
               static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), kMaxPageSidePx);
    return false;
}

void finish(BilevelPage& page, RasterImage&& image, PagePolarity polarity) {
    SetBilevelPolarity(image, polarity);
    page.image = std::move(image);
    page.result = kImageOk;
}

}  // namespace

// Expects the library's polarity on entry, so a second call with BlackIsZero would invert the page
// again. Images of other depths are left as they are.
void SetBilevelPolarity(RasterImage& image, PagePolarity polarity) {
    if (image.GetBitCount() != 1) return;
    const bool zeroIsBlack = polarity == PagePolarity::BlackIsZero;
    if (zeroIsBlack) {
        ops::Invert(image);
        image.SetColour(0, 0, 0, 0);
        image.SetColour(1, 255, 255, 255);
    }
    const int width = image.GetWidth(), height = image.GetHeight();
    // A width of 10 uses 2 bytes; the mask's shift is then 6 and keep is 0xC0, the top two bits.
    // At a width of 16 the outer remainder makes the shift 0, so keep is 0xFF.
    const int used = (width + 7) / 8;
    // Mask of the bits that belong to pixels in the last used byte.
    const std::uint8_t keep = std::uint8_t(0xFF << ((8 - width % 8) % 8));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.GetRow(y);
        if (zeroIsBlack) {
            row[used - 1] |= std::uint8_t(~keep);
            for (int b = used; b < image.GetStride(); ++b) row[b] = 0xFF;
        } else {
            row[used - 1] &= keep;
            for (int b = used; b < image.GetStride(); ++b) row[b] = 0;
        }
    }
}

BilevelPage LoadBilevelPage(const std::filesystem::path& path, int pageIndex, PagePolarity polarity,
                            const io::AskThresholdFn& ask) {
    BilevelPage page;
    io::ImageFormat format = 0;
    if (auto list = io::LoadBMP(path, &format, true)) {
        page.pageCount = 1;
        RasterImage& image = list->GetListImage(0);
        if (pageIndex != 0) page.result = kPageMissing;
        else if (sizeAccepted(std::uint64_t(image.GetWidth()), std::uint64_t(image.GetHeight())))
            finish(page, std::move(image), polarity);
        return page;
    }
    // The format is looked at although no list came back, to tell a compressed BMP from other
    // failures.
    if (format == io::kFormatCompressedBmp) {
        page.result = kPageCompressedBmp;
        return page;
    }
    // A BMP that did not load is no TIFF either; libtiff would log it as one with a bad magic number.
    if (io::HasBMPSignature(path)) return page;
    io::TIFFHandlePtr tiff = io::OpenTIFFRead(path);
    if (!tiff) return page;
    page.pageCount = std::max(io::CountTIFFPages(*tiff), 0);
    if (pageIndex < 0 || pageIndex >= page.pageCount) {
        page.result = kPageMissing;
        return page;
    }
    // The size is checked before LoadTIFF, so an oversized page is refused without being decoded.
    std::uint32_t width = 0, height = 0;
    if (io::SetTIFFPage(*tiff, pageIndex) != kImageOk || !io::GetTIFFPageSize(*tiff, width, height) ||
        !sizeAccepted(width, height))
        return page;
    RasterImage image;
    if (io::LoadTIFF(*tiff, image) != kImageOk) return page;
    if (ask && image.GetImageType() == RasterType::Grey8) {
        // The Otsu threshold is handed to ask as a suggestion, and its answer is what gets
        // applied.
        const int threshold = ask(image, ops::OtsuThreshold(image));
        if (ops::ThresholdToBilevel(image, image, threshold) != kImageOk) return page;
    } else if (!io::ToBilevel(image)) {
        return page;
    }
    finish(page, std::move(image), polarity);
    return page;
}

}  // namespace imaging
