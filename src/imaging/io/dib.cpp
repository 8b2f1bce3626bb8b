/*
 * Turns bitmap bytes into raster images and raster images into QImages. Both import routes decode
 * the header with readHeader and hand the colour table and rows to buildImage, which validates,
 * allocates, copies and then normalises the colours. They differ in how the parts arrive, already
 * separated or packed in one block that must be split here, and in how the resolution is stored.
 * Export reads the image row by row and shares no code with import.
 */
#include "imaging/io/dib.h"

#include <cstring>

#include "imaging/ops/convert.h"
#include "platform/byte_cursor.h"

namespace imaging::io {
namespace {

using platform::loadU16le;
using platform::loadU32le;

struct DibHeader {
    std::uint32_t size;
    std::int32_t width;
    std::int32_t height;
    int bitCount;
    std::uint32_t compression;
    std::int32_t xPelsPerMeter;
    std::int32_t yPelsPerMeter;
    std::uint32_t coloursUsed;
};

// Reads up to byte 35 of `h`, so callers check the length first. Width and height are cast to
// signed so that a negative height shows up as negative and is refused later.
DibHeader readHeader(const std::uint8_t* h) {
    return {loadU32le(h),
            std::int32_t(loadU32le(h + 4)),
            std::int32_t(loadU32le(h + 8)),
            loadU16le(h + 14),
            loadU32le(h + 16),
            std::int32_t(loadU32le(h + 24)),
            std::int32_t(loadU32le(h + 28)),
            loadU32le(h + 32)};
}

RasterType typeForBits(int bitCount) {
    switch (bitCount) {
        case 1: return RasterType::Bilevel;
        case 4: return RasterType::Grey4;
        case 8: return RasterType::Palette8;
        case 24: return RasterType::Rgb24;
        default: return RasterType::Unsupported;
    }
}

int colourSum(std::span<const std::uint8_t> table, int index) {
    const std::uint8_t* e = table.data() + std::size_t(index) * 4;
    return e[0] + e[1] + e[2];
}

// Copies the rows and brings the colours to the library's meaning (see NewImageFromDib).
bool buildImage(const DibHeader& h, std::span<const std::uint8_t> table, std::span<const std::uint8_t> rows,
                RasterImage& image) {
    const RasterType type = typeForBits(h.bitCount);
    // Runs before CreateImage, so a zero or negative dimension never reaches the allocation.
    if (type == RasterType::Unsupported || h.compression != 0 || h.width <= 0 || h.height <= 0) return false;
    if (CreateImage(image, h.height, h.width, type) != kImageOk) return false;
    auto pixels = image.GetPixelBytes();
    // Surplus row bytes are accepted and ignored; only a shortage fails.
    if (rows.size() < pixels.size()) {
        image.FreeImageData();
        return false;
    }
    std::memcpy(pixels.data(), rows.data(), pixels.size());
    if (h.bitCount == 1) {
        // Needs two full entries. Black then white gives sums 0 and 765, so the bits are inverted;
        // equal sums leave them alone.
        if (table.size() >= 8 && colourSum(table, 0) < colourSum(table, 1)) ops::Invert(image);
    } else if (h.bitCount <= 8 && !table.empty()) {
        ops::MapThroughLuminance(image, table);
    }
    return true;
}

}  // namespace

RasterImage NewImageFromDib(std::span<const std::uint8_t> header, std::span<const std::uint8_t> table,
                            std::span<const std::uint8_t> rows) {
    RasterImage image;
    if (header.size() < std::size_t(kBitmapInfoHeaderSize)) return image;
    const DibHeader h = readHeader(header.data());
    if (!buildImage(h, table, rows, image)) return RasterImage();
    image.SetXPelsPerMeter(h.xPelsPerMeter);
    image.SetYPelsPerMeter(h.yPelsPerMeter);
    return image;
}

int ImageFromGlobalDib(platform::BlockHandle block, RasterImage& image) {
    // Emptied first, so the early failures below cannot leave the caller with its previous
    // picture.
    image.FreeImageData();
    // `dib`, `table` and `rows` are views into the locked block; buildImage copies the pixels out
    // before the lock goes out of scope.
    platform::BlockLock lock(block);
    if (!lock) return kImageNoMemory;
    const std::span<const std::uint8_t> dib(lock.data(), lock.size());
    if (dib.size() < std::size_t(kBitmapInfoHeaderSize)) return kImageNoMemory;
    const DibHeader h = readHeader(dib.data());
    if (h.size < std::uint32_t(kBitmapInfoHeaderSize) || h.size > dib.size()) return kImageNoMemory;
    std::uint64_t colours = h.coloursUsed;
    // An 8-bit DIB gets 256 entries, 1024 bytes. The cap keeps the shift defined for absurd bit
    // counts, which buildImage refuses anyway.
    if (colours == 0 && h.bitCount != 24) colours = std::uint64_t{1} << std::min(h.bitCount, 16);
    const std::uint64_t tableBytes = colours * 4;
    // `h.size` was checked against the block above, so the subtraction cannot wrap; 64-bit
    // arithmetic keeps a huge colour count from overflowing.
    if (tableBytes > dib.size() - h.size) return kImageNoMemory;
    const auto table = dib.subspan(h.size, std::size_t(tableBytes));
    const auto rows = dib.subspan(h.size + std::size_t(tableBytes));
    if (!buildImage(h, table, rows, image)) return kImageNoMemory;
    // Pels per metre to the nearest whole dpi.
    image.SetXDpi(PelsPerMeterToDpi(h.xPelsPerMeter));
    image.SetYDpi(PelsPerMeterToDpi(h.yPelsPerMeter));
    return kImageOk;
}

RasterImage NewImageFromGlobalDib(platform::BlockHandle block) {
    RasterImage image;
    ImageFromGlobalDib(block, image);
    return image;
}

QImage CreateDibSectionFromImage(const RasterImage& image) {
    if (image.IsEmpty()) return {};
    const int width = image.GetWidth(), height = image.GetHeight(), bits = image.GetBitCount();
    QImage::Format format = bits == 1 ? QImage::Format_Mono : bits == 24 ? QImage::Format_BGR888 : QImage::Format_Indexed8;
    QImage out(width, height, format);
    if (out.isNull()) return out;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = image.GetRow(y);
        uchar* o = out.scanLine(y);
        if (bits == 4) {
            // The left pixel is in the high nibble: byte 0x3A becomes indices 3 and 10.
            for (int x = 0; x < width; ++x) o[x] = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
        } else {
            // The two strides may differ, so the shorter one bounds the copy.
            std::memcpy(o, row, std::size_t(std::min<qsizetype>(out.bytesPerLine(), image.GetStride())));
        }
    }
    if (bits <= 8) {
        QList<QRgb> colours;
        auto table = image.GetColourTable();
        // Entries are stored blue, green, red, hence the reversed indices.
        for (std::size_t i = 0; i + 4 <= table.size(); i += 4) colours.push_back(qRgb(table[i + 2], table[i + 1], table[i]));
        out.setColorTable(colours);
    }
    out.setDotsPerMeterX(image.GetXPelsPerMeter());
    out.setDotsPerMeterY(image.GetYPelsPerMeter());
    return out;
}

}  // namespace imaging::io
