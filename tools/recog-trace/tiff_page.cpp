/*
 * Turns the first image of a TIFF into a packed one-bit raster in which a set bit is black,
 * whichever photometric sense the file uses. The tags are read and checked first, then the page's
 * size and resolution are set, and rows are decoded in order into its buffer.
 */
#include "tiff_page.h"

#include <tiffio.h>

#include <memory>

namespace recog_tools {

bool readTiffPage(const std::string& path, TiffPage& page, std::string& error) {
    TIFFSetWarningHandler(nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!tif) {
        error = "cannot open " + path;
        return false;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, unit = RESUNIT_INCH;
    float xres = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (samples != 1 || (bits != 1 && bits != 8) || width == 0 || height == 0 || width > 32767 || height > 32767) {
        error = "only 1-bit or 8-bit grey pages below 32,768 pixels are read: " + path;
        return false;
    }
    page.width = int(width);
    page.height = int(height);
    // Per-centimetre values are converted and rounded: 118.11 gives 299.9994, so 300. Without a
    // resolution tag xres stays 0 and so does dpi.
    page.dpi = unit == RESUNIT_CENTIMETER ? int(xres * 2.54f + 0.5f) : unit == RESUNIT_NONE ? 0 : int(xres + 0.5f);
    const int stride = (page.width + 7) / 8;
    page.bits.assign(std::size_t(stride) * height, 0);
    std::vector<std::uint8_t> line(std::size_t(TIFFScanlineSize(tif.get())));
    for (std::uint32_t y = 0; y < height; ++y) {
        // Failing here leaves page with its new size and only the earlier rows filled.
        if (TIFFReadScanline(tif.get(), line.data(), y) < 0) {
            error = "cannot read row " + std::to_string(y) + " of " + path;
            return false;
        }
        std::uint8_t* out = page.bits.data() + std::size_t(y) * stride;
        if (bits == 1) {
            for (int i = 0; i < stride; ++i)
                out[i] = photometric == PHOTOMETRIC_MINISBLACK ? std::uint8_t(~line[std::size_t(i)]) : line[std::size_t(i)];
            // Clears the padding past the last pixel, which the inversion above can turn black.
            // Width 10 keeps the top 2 bits, mask 0xC0.
            if (page.width % 8) out[stride - 1] &= std::uint8_t(0xFF << (8 - page.width % 8));
        } else {
            for (int x = 0; x < page.width; ++x) {
                const int v = line[std::size_t(x)];
                const bool black = photometric == PHOTOMETRIC_MINISWHITE ? v >= 128 : v < 128;
                // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1. White pixels
                // rely on the zeroed buffer.
                if (black) out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            }
        }
    }
    return true;
}

}  // namespace recog_tools
