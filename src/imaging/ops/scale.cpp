/*
 * Shrinks 1-bit pages by counting black pixels in the area behind an output pixel and turning the
 * count into a grey level. Exact halving looks up byte pairs in a table built once; other sizes
 * add up masked bit counts row by row. Rescaling to black and white runs through the same grey
 * picture and then thresholds it.
 */
#include "imaging/ops/scale.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/ops/threshold.h"

namespace imaging::ops {
namespace {

// Entry (a << 8 | b), with a a byte of an upper row and b the byte below it, holds four grey
// values: value k covers bits 7 - 2k and 6 - 2k of both bytes.
using HalvingTable = std::array<std::array<std::uint8_t, 4>, 65536>;

// Grey of one 2 x 2 block, k = 0 being the leftmost. With a = 0xC0, b = 0x40 and k = 0 there are
// three black pixels, so 255 x 1 / 4 = 63.
std::uint8_t blockGrey(unsigned a, unsigned b, int k) {
    const unsigned shift = unsigned(6 - 2 * k);
    const int black = std::popcount((a >> shift) & 3u) + std::popcount((b >> shift) & 3u);
    return std::uint8_t((255 * (4 - black)) >> 2);
}

const HalvingTable& halvingTable() {
    static const HalvingTable table = [] {
        HalvingTable t;
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b)
                for (int k = 0; k < 4; ++k) t[(a << 8) | b][std::size_t(k)] = blockGrey(a, b, k);
        return t;
    }();
    return table;
}

// Black pixels among columns x0 .. x1 - 1 of a 1-bit row.
int countBlack(const std::uint8_t* row, int x0, int x1) {
    if (x1 <= x0) return 0;
    // The masks trim the end bytes to the span. Columns 3 to 12 use head 0x1F for pixels 3 to 7
    // and tail 0xF8 for pixels 8 to 12. When both ends share a byte the masks are combined, or its
    // pixels would be counted twice.
    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    const unsigned head = 0xFFu >> (x0 & 7);
    const unsigned tail = 0xFFu << (7 - ((x1 - 1) & 7)) & 0xFFu;
    if (b0 == b1) return std::popcount(unsigned(row[b0]) & head & tail);
    int n = std::popcount(unsigned(row[b0]) & head) + std::popcount(unsigned(row[b1]) & tail);
    for (int b = b0 + 1; b < b1; ++b)
        if (row[b]) n += std::popcount(unsigned(row[b]));
    return n;
}

}  // namespace

int HalveToGrey(RasterImage& dest, const RasterImage& source) {
    if (source.GetImageType() != RasterType::Bilevel) return kImageUnsupported;
    const int width = source.GetWidth(), height = source.GetHeight();
    // An odd last column or row is dropped: 101 x 51 becomes 50 x 25.
    const int outWidth = width / 2, outHeight = height / 2;
    RasterImage out;
    if (int r = CreateImage(out, outHeight, outWidth, RasterType::Grey8); r != kImageOk) return r;
    const HalvingTable& table = halvingTable();
    const int whole = width / 8;
    for (int i = 0; i < outHeight; ++i) {
        const std::uint8_t* a = source.GetRow(2 * i);
        const std::uint8_t* b = source.GetRow(2 * i + 1);
        std::uint8_t* o = out.GetRow(i);
        for (int j = 0; j < whole; ++j) std::memcpy(o + 4 * j, table[std::size_t(a[j]) << 8 | b[j]].data(), 4);
        // Blocks in a last partial byte, computed singly. Width 13 gives 6 outputs: four from the
        // table, then k = 0 and 1 of byte 1.
        for (int k = 0; 4 * whole + k < outWidth; ++k) o[4 * whole + k] = blockGrey(a[whole], b[whole], k);
    }
    dest = std::move(out);
    return kImageOk;
}

int ScaleToGrey(RasterImage& dest, const RasterImage& source, int width, int height) {
    if (source.GetImageType() != RasterType::Bilevel) return kImageUnsupported;
    const int W = source.GetWidth(), H = source.GetHeight();
    if (width == W / 2 && height == H / 2) return HalveToGrey(dest, source);
    RasterImage out;
    if (int r = CreateImage(out, height, width, RasterType::Grey8); r != kImageOk) return r;
    std::vector<int> bounds(static_cast<std::size_t>(width) + 1);
    // The 64-bit product avoids overflow. Ten columns into four gives the bounds 0, 2, 5, 7, 10,
    // so neighbours share a bound and no column is counted twice.
    for (int j = 0; j < width; ++j) bounds[std::size_t(j)] = int(std::int64_t(j) * W / width);
    bounds[std::size_t(width)] = W;
    std::vector<std::int64_t> black(static_cast<std::size_t>(width));
    int rowStart = 0;
    for (int i = 0; i < height; ++i) {
        const int rowEnd = int(std::min<std::int64_t>(std::int64_t(i + 1) * H / height, H));
        std::fill(black.begin(), black.end(), 0);
        for (int y = rowStart; y < rowEnd; ++y) {
            const std::uint8_t* row = source.GetRow(y);
            for (int j = 0; j < width; ++j)
                black[std::size_t(j)] += countBlack(row, bounds[std::size_t(j)], bounds[std::size_t(j) + 1]);
        }
        // When enlarging, an output row may cover no source row; the minimum of 1 avoids dividing
        // by zero and, with no black counted, the result is 255.
        const std::int64_t rows = std::max(rowEnd - rowStart, 1);
        std::uint8_t* o = out.GetRow(i);
        for (int j = 0; j < width; ++j) {
            const std::int64_t cols = std::max(bounds[std::size_t(j) + 1] - bounds[std::size_t(j)], 1);
            // Two black pixels in an area of 2 x 3 give 255 - 510 / 6 = 170. The count cannot
            // exceed the area, so the value stays within 0 to 255.
            o[j] = std::uint8_t(255 - black[std::size_t(j)] * 255 / (rows * cols));
        }
        rowStart = rowEnd;
    }
    dest = std::move(out);
    return kImageOk;
}

RasterImage ScaleBilevel(const RasterImage& source, int width, int height, int threshold) {
    RasterImage grey, out;
    if (ScaleToGrey(grey, source, width, height) != kImageOk) return out;
    ThresholdToBilevel(out, grey, threshold);
    return out;
}

}  // namespace imaging::ops
