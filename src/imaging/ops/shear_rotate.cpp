/*
 * Rotates a bitmap inside its own memory by sliding rows, then columns, then rows again. The
 * header fields are checked against the buffer before any pixel is written, so a refusal changes
 * nothing. The passes share one view of the rows and two scratch buffers that are reused from row
 * to row and column to column. Pixels of whole bytes are moved as bytes, smaller ones as bits.
 */
#include "imaging/ops/shear_rotate.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/byte_cursor.h"

namespace imaging::ops {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519944444;

// A view that does not own its rows. They are counted in memory order, and `stride` is the row
// length in bytes including padding.
struct Bitmap {
    std::uint8_t* rows;
    int width, height, bits;
    std::size_t stride;
    std::uint8_t* row(int memoryRow) const { return rows + std::size_t(memoryRow) * stride; }
};

// Truncation goes toward zero, so the rounding is not symmetric: 2.7 gives 3 but -2.7 gives -2.
int shiftAmount(double value) { return int(value + 0.5); }

// Pixel j of a row with fewer than 8 bits per pixel, most significant bits first.
unsigned getField(const std::uint8_t* row, std::size_t bit, int bits) {
    // `bit` is the bit offset, column times depth, not the column. Column 3 at 4 bits is offset
    // 12, the low half of byte 1. At depths 1, 2 and 4 a field never crosses a byte.
    const unsigned byte = row[bit >> 3];
    return (byte >> (8 - bits - int(bit & 7))) & ((1u << bits) - 1);
}

void setField(std::uint8_t* row, std::size_t bit, int bits, unsigned value) {
    const unsigned shift = unsigned(8 - bits - int(bit & 7));
    const unsigned mask = ((1u << bits) - 1) << shift;
    row[bit >> 3] = std::uint8_t((row[bit >> 3] & ~mask) | ((value << shift) & mask));
}

// Moves the pixels of one row right by `shift` (left when negative).
void shiftScanLine(const Bitmap& bm, std::uint8_t* row, int shift, std::vector<std::uint8_t>& scratch) {
    if (bm.bits >= 8) {
        const std::size_t pixel = std::size_t(bm.bits / 8), used = std::size_t(bm.width) * pixel;
        // Limited to the row width, so a larger shift blanks the whole row and the lengths below
        // cannot go negative.
        const std::size_t n = std::size_t(std::min(std::abs(shift), bm.width)) * pixel;
        if (shift > 0) {
            std::memmove(row + n, row, used - n);
            std::memset(row, 0, n);
        } else if (shift < 0) {
            std::memmove(row, row + n, used - n);
            std::memset(row + used - n, 0, n);
        }
        std::memset(row + used, 0, bm.stride - used);
        return;
    }
    // Below 8 bits: vacated pixels and the padding become 1 bits.
    const std::int64_t totalBits = std::int64_t(bm.width) * bm.bits;
    const std::int64_t by = std::int64_t(shift) * bm.bits;
    // The output is built from a copy, because a shifted byte needs bits from source bytes that
    // may already have been overwritten.
    scratch.assign(row, row + bm.stride);
    const std::uint8_t* in = scratch.data();
    for (std::size_t b = 0; b < bm.stride; ++b) {
        const std::int64_t first = std::int64_t(b) * 8;  // output bit index of this byte's top bit
        const std::int64_t src = first - by;
        // Fast path for bytes whose eight output bits and eight source bits all lie within the
        // pixels. A 3-bit shift builds byte 1 from source bit 5 on: in[0] << 5 joined with in[1]
        // >> 3. The next byte is read just when r is not zero, and then it still holds pixels.
        if (first + 8 <= totalBits && src >= 0 && src + 8 <= totalBits) {
            const std::size_t q = std::size_t(src >> 3);
            const unsigned r = unsigned(src & 7);
            unsigned v = unsigned(in[q]) << r;
            if (r) v |= unsigned(in[q + 1]) >> (8 - r);
            row[b] = std::uint8_t(v);
            continue;
        }
        unsigned v = 0;
        // Bytes at the edges are assembled bit by bit, since some of their bits come from outside
        // the row and must read as 1.
        for (int k = 0; k < 8; ++k) {
            const std::int64_t out = first + k, from = out - by;
            const bool bit = out >= totalBits || from < 0 || from >= totalBits ||
                             ((in[std::size_t(from >> 3)] >> (7 - (from & 7))) & 1);
            v = (v << 1) | unsigned(bit);
        }
        row[b] = std::uint8_t(v);
    }
}

// Moves pixel column `column` up (towards higher memory rows) by `shift` rows.
void shiftPixelColumn(const Bitmap& bm, int column, int shift, std::vector<unsigned>& values) {
    if (shift == 0) return;
    const int H = bm.height;
    const unsigned fill = bm.bits < 8 ? (1u << bm.bits) - 1 : 0;
    const std::size_t bytes = bm.bits >= 8 ? std::size_t(bm.bits / 8) : 0;
    const std::size_t bit = std::size_t(column) * std::size_t(bm.bits);
    // The whole column is saved first, as writing row i would otherwise destroy a value a later
    // row still needs. Whole-byte pixels take one element per byte, smaller ones one per pixel.
    values.resize(std::size_t(H) * std::max<std::size_t>(bytes, 1));
    for (int i = 0; i < H; ++i) {
        if (bytes) {
            for (std::size_t k = 0; k < bytes; ++k) values[std::size_t(i) * bytes + k] = bm.row(i)[column * bytes + k];
        } else {
            values[std::size_t(i)] = getField(bm.row(i), bit, bm.bits);
        }
    }
    for (int i = 0; i < H; ++i) {
        const int from = i - shift;
        const bool inside = from >= 0 && from < H;
        if (bytes) {
            for (std::size_t k = 0; k < bytes; ++k)
                bm.row(i)[column * bytes + k] = std::uint8_t(inside ? values[std::size_t(from) * bytes + k] : fill);
        } else {
            setField(bm.row(i), bit, bm.bits, inside ? values[std::size_t(from)] : fill);
        }
    }
}

}  // namespace

int RotateDibByShears(std::span<std::uint8_t> dib, double angleDeg, bool doIt, std::span<std::uint8_t> rows) {
    if (!doIt || dib.size() < std::size_t(kBitmapInfoHeaderSize)) return 0;
    const std::uint32_t headerSize = platform::loadU32le(dib.data());
    const std::int32_t width = std::int32_t(platform::loadU32le(dib.data() + 4));
    const std::int32_t height = std::int32_t(platform::loadU32le(dib.data() + 8));
    const int bits = platform::loadU16le(dib.data() + 14);
    std::uint64_t colours = platform::loadU32le(dib.data() + 32);
    // A zero count in the header means the full palette for the depth; above 8 bits it means no
    // table.
    if (colours == 0) colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const bool knownDepth = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24;
    if (!knownDepth || width <= 0 || height <= 0 || headerSize < std::uint32_t(kBitmapInfoHeaderSize) ||
        headerSize > dib.size())
        return 0;
    const std::uint64_t stride = std::uint64_t(StrideFor(width, bits));
    if (rows.empty()) {
        // An 8-bit DIB with a 40-byte header and a zero count has its rows at 40 + 256 x 4 = 1064.
        // The 64-bit sums keep huge header values from wrapping past the size checks.
        const std::uint64_t offset = headerSize + colours * 4;
        if (offset > dib.size()) return 0;
        rows = dib.subspan(std::size_t(offset));
    }
    if (stride * std::uint64_t(height) > rows.size()) return 0;

    const Bitmap bm{rows.data(), width, height, bits, std::size_t(stride)};
    const double a = angleDeg * kRadiansPerDegree;
    const double t = -std::tan(a / 2), s = std::sin(a);
    const int halfH = height / 2, halfW = width / 2;
    std::vector<std::uint8_t> scratch;
    std::vector<unsigned> column;
    auto shearRows = [&] {
        // Rows on either side of the middle slide in opposite directions. At 2 degrees and height
        // 1000, row 0 has -8.73 and moves 8 left, while row 999 has 8.71 and moves 9 right.
        for (int i = 0; i < height; ++i) shiftScanLine(bm, bm.row(i), shiftAmount(t * (halfH - i)), scratch);
    };
    // The order matters: the column pass works on rows already slid, and the second row pass
    // completes the rotation. Leaving one out would give a slanted picture.
    shearRows();
    for (int j = 0; j < width; ++j) shiftPixelColumn(bm, j, shiftAmount(s * (halfW - j)), column);
    shearRows();
    return 1;
}

int ShearRotateImage(RasterImage& image, double angleDeg, bool doIt) {
    if (image.IsEmpty()) return 0;
    // Passing the image's own pixel bytes spares the computation of where the rows start; the
    // header is still read from the packed DIB.
    return RotateDibByShears(image.GetPackedDib(), angleDeg, doIt, image.GetPixelBytes());
}

}  // namespace imaging::ops
