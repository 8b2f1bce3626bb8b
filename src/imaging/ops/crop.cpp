/*
 * Copies rectangles of pixels between images, clipping to the bounds before any row is touched.
 * Cropping copies whole bytes where source and result pixels line up and falls back to single bits
 * otherwise; pasting goes bit by bit.
 */
#include "imaging/ops/crop.h"

#include <algorithm>
#include <cstring>

namespace imaging::ops {
namespace {

int bitAt(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Writes zeros as well as ones, so a pasted white pixel overwrites a black one. The leftmost pixel
// is the top bit of its byte: x = 10 is mask 0x20 of byte 1.
void setBit(std::uint8_t* row, int x, int value) {
    const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
    if (value) row[x >> 3] |= mask;
    else row[x >> 3] &= std::uint8_t(~mask);
}

}  // namespace

RasterImage CropImage(const RasterImage& image, int x, int y, int width, int height) {
    RasterImage out;
    const RasterType type = image.GetImageType();
    if (type != RasterType::Bilevel && type != RasterType::Grey8) return out;
    const int W = image.GetWidth(), H = image.GetHeight();
    if (x < 0 || y < 0 || x >= W || y >= H || width <= 0 || height <= 0) return out;
    // The corner was checked first, so W - x is at least 1: with W = 100, x = 90 and width 20, 10
    // columns remain.
    width = std::min(width, W - x);
    height = std::min(height, H - y);
    if (CreateImage(out, height, width, type) != kImageOk) return out;
    for (int i = 0; i < height; ++i) {
        const std::uint8_t* from = image.GetRow(y + i);
        std::uint8_t* to = out.GetRow(i);
        if (type == RasterType::Grey8) {
            std::memcpy(to, from + x, std::size_t(width));
        } else if (x % 8 == 0) {
            std::memcpy(to, from + x / 8, std::size_t(width + 7) / 8);
            // The last byte copied may carry source pixels from right of the rectangle. Width 10
            // keeps the top two bits of byte 1 and clears the six padding bits.
            if (width % 8) to[width / 8] &= std::uint8_t(0xFF << (8 - width % 8));
        } else {
            for (int j = 0; j < width; ++j) setBit(to, j, bitAt(from, x + j));
        }
    }
    CopyResolution(image, out);
    UpdateOrigin(image, out, -x, -y, 0.0);
    return out;
}

int PasteBilevel(RasterImage& dest, const RasterImage& source, int x, int y) {
    if (dest.GetImageType() != RasterType::Bilevel || source.GetImageType() != RasterType::Bilevel)
        return kImageNoMemory;
    // Source pixels before (j0, i0) would land left of or above `dest`: x = -3 starts at source
    // column 3, which goes to column 0. With no overlap the end is not past the start and the
    // loops do nothing.
    const int j0 = std::max(0, -x), i0 = std::max(0, -y);
    const int j1 = std::min(source.GetWidth(), dest.GetWidth() - x);
    const int i1 = std::min(source.GetHeight(), dest.GetHeight() - y);
    for (int i = i0; i < i1; ++i) {
        const std::uint8_t* from = source.GetRow(i);
        std::uint8_t* to = dest.GetRow(y + i);
        for (int j = j0; j < j1; ++j) setBit(to, x + j, bitAt(from, j));
    }
    return kImageOk;
}

}  // namespace imaging::ops
