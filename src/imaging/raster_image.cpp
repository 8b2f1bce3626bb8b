/*
 * Keeps an image as one byte block in DIB layout: a header, a colour table of four-byte entries,
 * then the rows of pixels. CreateImage builds that block and must succeed before pixels or colours
 * can be used. Size, depth, resolution and colour count are read from the header bytes at each
 * call, while the pixel offset and stride sit in members that CreateImage sets and FreeImageData
 * clears. CopyImage builds on CreateImage and then overwrites its defaults with the source's data.
 */
#include "imaging/raster_image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/byte_cursor.h"

namespace imaging {
namespace {

using platform::loadU16le;
using platform::loadU32le;
using platform::storeU16le;
using platform::storeU32le;

// Offsets inside the BITMAPINFOHEADER.
constexpr std::size_t kBiSize = 0, kBiWidth = 4, kBiHeight = 8, kBiPlanes = 12, kBiBitCount = 14,
                      kBiCompression = 16, kBiSizeImage = 20, kBiXPels = 24, kBiYPels = 28,
                      kBiClrUsed = 32, kBiClrImportant = 36;

// Largest pixel size CreateImage accepts, 1 GiB unless changed; header and colour table are not
// counted. Atomic, so one thread may change it while another creates images.
std::atomic<std::size_t> g_byteLimit{std::size_t{1} << 30};

struct TypeInfo {
    int bitCount;
    int colours;
};

TypeInfo typeInfo(RasterType type) {
    switch (type) {
        case RasterType::Bilevel: return {1, 2};
        case RasterType::Grey8: return {8, 256};
        case RasterType::Rgb24: return {24, 0};
        case RasterType::Palette8: return {8, 256};
        case RasterType::Grey4: return {4, 16};
        case RasterType::Unsupported: break;
    }
    return {0, 0};
}

}  // namespace

// Rounds a row up to whole groups of four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) >>
// 3 = 33, and clearing the two low bits gives 32.
std::int64_t StrideFor(std::int64_t width, int bitCount) {
    return ((width * bitCount + 31) >> 3) & ~std::int64_t{3};
}

// 300 dpi gives 3000127 / 254 = 11811, which PelsPerMeterToDpi turns back into 300. The product is
// 64-bit because dpi x 10000 can pass the 32-bit range.
std::int32_t DpiToPelsPerMeter(int dpi) {
    // dpi x 10000 / 254, rounded half away from zero.
    std::int64_t v = std::int64_t(dpi) * 10000;
    return std::int32_t(v >= 0 ? (v + 127) / 254 : (v - 127) / 254);
}

int PelsPerMeterToDpi(std::int32_t pelsPerMeter) {
    std::int64_t v = std::int64_t(pelsPerMeter) * 254;
    return int(v >= 0 ? (v + 5000) / 10000 : (v - 5000) / 10000);
}

std::size_t GetImageByteLimit() { return g_byteLimit; }

void SetImageByteLimit(std::size_t bytes) { g_byteLimit = bytes; }

int RasterImage::GetWidth() const {
    return IsEmpty() ? 0 : std::int32_t(loadU32le(m_dib.data() + kBiWidth));
}

int RasterImage::GetHeight() const {
    return IsEmpty() ? 0 : std::int32_t(loadU32le(m_dib.data() + kBiHeight));
}

int RasterImage::GetImageSize(int& width, int& height) const {
    width = GetWidth();
    height = GetHeight();
    return height;
}

int RasterImage::GetBitCount() const { return IsEmpty() ? 0 : loadU16le(m_dib.data() + kBiBitCount); }

std::int32_t RasterImage::GetXPelsPerMeter() const {
    return IsEmpty() ? 0 : std::int32_t(loadU32le(m_dib.data() + kBiXPels));
}

std::int32_t RasterImage::GetYPelsPerMeter() const {
    return IsEmpty() ? 0 : std::int32_t(loadU32le(m_dib.data() + kBiYPels));
}

void RasterImage::SetXPelsPerMeter(std::int32_t value) {
    if (!IsEmpty()) storeU32le(m_dib.data() + kBiXPels, std::uint32_t(value));
}

void RasterImage::SetYPelsPerMeter(std::int32_t value) {
    if (!IsEmpty()) storeU32le(m_dib.data() + kBiYPels, std::uint32_t(value));
}

// For 8 bits the colour table decides, not the type asked for at creation: a new Palette8 image
// has a grey ramp and answers Grey8 until SetColour makes an entry differ, and such a change turns
// a Grey8 image into Palette8.
RasterType RasterImage::GetImageType() const {
    switch (GetBitCount()) {
        case 1: return RasterType::Bilevel;
        case 4: return RasterType::Grey4;
        case 24: return RasterType::Rgb24;
        case 8: return IsGreyRamp(*this) ? RasterType::Grey8 : RasterType::Palette8;
        default: return RasterType::Unsupported;
    }
}

int RasterImage::GetColourCount() const {
    return IsEmpty() ? 0 : int(loadU32le(m_dib.data() + kBiClrUsed));
}

// The span points into the image's own buffer, so it must not be used after FreeImageData or
// CreateImage.
std::span<std::uint8_t> RasterImage::GetColourTable() {
    if (IsEmpty()) return {};
    return std::span(m_dib).subspan(kBitmapInfoHeaderSize, std::size_t(GetColourCount()) * 4);
}

std::span<const std::uint8_t> RasterImage::GetColourTable() const {
    return const_cast<RasterImage*>(this)->GetColourTable();
}

// Entries are stored blue, green, red, 0. An index outside the table is ignored: a Bilevel table
// has 8 bytes, and index 2 would need 12.
void RasterImage::SetColour(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    auto table = GetColourTable();
    if (index < 0 || std::size_t(index) * 4 + 4 > table.size()) return;
    std::uint8_t* e = table.data() + std::size_t(index) * 4;
    e[0] = blue;
    e[1] = green;
    e[2] = red;
    e[3] = 0;
}

void RasterImage::FreeImageData() {
    // clear() would keep the memory; swapping with an empty vector gives it back.
    std::vector<std::uint8_t>().swap(m_dib);
    m_bitsOffset = 0;
    m_stride = 0;
}

// The old contents go first, so a failure leaves the image empty. New pixels are all 0, which
// means white for Bilevel and black for the other types.
int CreateImage(RasterImage& image, int height, int width, RasterType type) {
    image.FreeImageData();
    const TypeInfo info = typeInfo(type);
    if (info.bitCount == 0 || width <= 0 || height <= 0) return kImageUnsupported;
    const std::int64_t stride = StrideFor(width, info.bitCount);
    // stride < 2^34 and height < 2^31: checked by division so the product never overflows.
    if (stride > std::int64_t(GetImageByteLimit()) / height) return kImageUnsupported;
    const std::size_t pixelBytes = std::size_t(stride) * std::size_t(height);
    const std::size_t tableBytes = std::size_t(info.colours) * 4;
    try {
        image.m_dib.assign(kBitmapInfoHeaderSize + tableBytes + pixelBytes, 0);
    } catch (const std::bad_alloc&) {
        image.FreeImageData();
        return kImageNoMemory;
    }
    std::uint8_t* h = image.m_dib.data();
    storeU32le(h + kBiSize, kBitmapInfoHeaderSize);
    storeU32le(h + kBiWidth, std::uint32_t(width));
    storeU32le(h + kBiHeight, std::uint32_t(height));
    storeU16le(h + kBiPlanes, 1);
    storeU16le(h + kBiBitCount, std::uint16_t(info.bitCount));
    storeU32le(h + kBiCompression, 0);
    // A page may exceed 4 GiB only if the limit allows it; the field then saturates.
    storeU32le(h + kBiSizeImage, std::uint32_t(std::min<std::size_t>(pixelBytes, 0xFFFFFFFFu)));
    storeU32le(h + kBiXPels, std::uint32_t(DpiToPelsPerMeter(kDefaultDpi)));
    storeU32le(h + kBiYPels, std::uint32_t(DpiToPelsPerMeter(kDefaultDpi)));
    storeU32le(h + kBiClrUsed, std::uint32_t(info.colours));
    storeU32le(h + kBiClrImportant, std::uint32_t(info.colours));
    image.m_bitsOffset = kBitmapInfoHeaderSize + tableBytes;
    image.m_stride = int(stride);
    image.m_userWord = 0;
    image.m_originX = image.m_originY = image.m_angle = 0.0;

    switch (type) {
        case RasterType::Bilevel:
            image.SetColour(0, 255, 255, 255);
            image.SetColour(1, 0, 0, 0);
            break;
        case RasterType::Grey8:
        case RasterType::Palette8:
            for (int i = 0; i < 256; ++i) image.SetColour(i, std::uint8_t(i), std::uint8_t(i), std::uint8_t(i));
            break;
        case RasterType::Grey4:
            for (int i = 0; i < 16; ++i) image.SetColour(i, std::uint8_t(17 * i), std::uint8_t(17 * i), std::uint8_t(17 * i));
            break;
        case RasterType::Rgb24:
        case RasterType::Unsupported: break;
    }
    return kImageOk;
}

RasterImage NewBilevelImage(int height, int width) {
    RasterImage image;
    CreateImage(image, height, width, RasterType::Bilevel);
    return image;
}

// dest must be another object than source, because CreateImage frees dest before the pixels are
// read. Same type and size give the same stride, so the rows, padding included, can be copied in
// one block. An empty source answers kImageUnsupported and leaves dest empty.
int CopyImage(RasterImage& dest, const RasterImage& source) {
    const RasterType type = source.GetImageType();
    int r = CreateImage(dest, source.GetHeight(), source.GetWidth(), type);
    if (r != kImageOk) return r;
    auto from = source.GetPixelBytes();
    std::memcpy(dest.GetImageBits(), from.data(), from.size());
    CopyResolution(source, dest);
    auto table = source.GetColourTable();
    auto into = dest.GetColourTable();
    std::memcpy(into.data(), table.data(), std::min(table.size(), into.size()));
    dest.setOrigin(source.originX(), source.originY(), source.angle());
    dest.setUserWord(source.userWord());
    return kImageOk;
}

bool IsGreyRamp(const RasterImage& image) {
    auto table = image.GetColourTable();
    if (table.size() != 256 * 4) return false;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint8_t* e = table.data() + i * 4;
        // The fourth byte of an entry plays no part in the comparison.
        if (e[0] != i || e[1] != i || e[2] != i) return false;
    }
    return true;
}

// Turns the source's origin by angle (radians), then shifts it: (10, 20) with a quarter turn, tx =
// 0 and ty = 100 becomes (20, 90). The angles add up without being wrapped.
void UpdateOrigin(const RasterImage& source, RasterImage& dest, double tx, double ty, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = source.originX(), y = source.originY();
    dest.setOrigin(c * x + s * y + tx, c * y - s * x + ty, source.angle() + angle);
    dest.setUserWord(source.userWord());
}

// CreateImage sets the default resolution, so a call to this has to follow it.
void CopyResolution(const RasterImage& source, RasterImage& dest) {
    dest.SetXDpi(source.GetXDpi());
    dest.SetYDpi(source.GetYDpi());
}

}  // namespace imaging
