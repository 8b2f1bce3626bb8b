/*
 * Recomputes pixel values without moving any pixel. The conversions to grey build their result in
 * a separate image and hand it over by move as the last step, while inversion and palette mapping
 * overwrite the rows they read. The move form of the grey conversion relies on the copying form
 * leaving its destination alone on failure.
 */
#include "imaging/ops/convert.h"

#include <array>

#include "imaging/diagnostics.h"

namespace imaging::ops {

int Invert(RasterImage& image) {
    switch (image.GetImageType()) {
        case RasterType::Bilevel:
        case RasterType::Grey8:
            // Both complement every byte: for 1-bit rows that also turns the padding bits.
            for (std::uint8_t& b : image.GetPixelBytes()) b = std::uint8_t(~b);
            return kImageOk;
        default: LibMessage("Invert", 1, "Image type not handled"); return kImageUnsupported;
    }
}

int RgbToGrey(RasterImage& dest, const RasterImage& source) {
    if (source.GetImageType() != RasterType::Rgb24) return kImageUnsupported;
    RasterImage out;
    const int width = source.GetWidth(), height = source.GetHeight();
    if (int r = CreateImage(out, height, width, RasterType::Grey8); r != kImageOk) return r;
    CopyResolution(source, out);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source.GetRow(y);
        std::uint8_t* o = out.GetRow(y);
        // Plain average, unlike the weighted Luminance used below: bytes 10, 20, 31 give 61 / 3 =
        // 20. The sum is an int of at most 765, so the quotient fits a byte.
        for (int x = 0; x < width; ++x, in += 3) o[x] = std::uint8_t((in[0] + in[1] + in[2]) / 3);
    }
    dest = std::move(out);
    return kImageOk;
}

RasterImage NewGreyFromRgb(RasterImage&& rgb) {
    // Taking the pixels into a local first is what consumes `rgb` even when the conversion fails.
    RasterImage source = std::move(rgb);
    RasterImage grey;
    RgbToGrey(grey, source);
    return grey;
}

void MapThroughLuminance(RasterImage& image, std::span<const std::uint8_t> table) {
    const int bits = image.GetBitCount();
    if (bits != 4 && bits != 8) return;
    const int values = 1 << bits;
    std::array<std::uint8_t, 256> map{};
    for (int i = 0; i < values; ++i) {
        int grey = 255;
        // An entry counts when its three colour bytes fit; the fourth may be missing. A table of 7
        // bytes still supplies entries 0 and 1.
        if (std::size_t(i) * 4 + 3 <= table.size()) {
            const std::uint8_t* e = table.data() + std::size_t(i) * 4;
            grey = Luminance(e[2], e[1], e[0]);
        }
        // The 4-bit table holds 17 i: the nearest of its sixteen levels.
        map[std::size_t(i)] = std::uint8_t(bits == 8 ? grey : (grey + 8) / 17);
    }
    const int width = image.GetWidth(), height = image.GetHeight();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.GetRow(y);
        if (bits == 8) {
            for (int x = 0; x < width; ++x) row[x] = map[row[x]];
        } else {
            // Two pixels per byte, left one in the high half. Width 5 takes 3 bytes, and the
            // unused low half of the last one is mapped too.
            for (int x = 0; x < (width + 1) / 2; ++x)
                row[x] = std::uint8_t((map[row[x] >> 4] << 4) | map[row[x] & 15]);
        }
    }
}

}  // namespace imaging::ops
