// The raster image record of the image library: one page image held as a packed
// device-independent bitmap, the same bytes a BMP file or the clipboard carries.
//
// Layout of the packed DIB (little-endian):
//   0   BITMAPINFOHEADER, 40 bytes
//       +0 biSize 40 | +4 biWidth | +8 biHeight (> 0: rows bottom-up) | +12 biPlanes 1
//       +14 biBitCount | +16 biCompression 0 | +20 biSizeImage | +24 biXPelsPerMeter
//       +28 biYPelsPerMeter | +32 biClrUsed | +36 biClrImportant
//   40  colour table: biClrUsed entries of 4 bytes (blue, green, red, 0)
//   ... pixel rows, bottom row first, each padded to whole 32-bit words (the stride)
//
// Rows are addressed top-down: GetRow(0) is the top row and GetRowStep() (= -stride) leads to the
// next lower row. Pixel x of a 1-bit row is bit (7 - x % 8) of byte x / 8; 4-bit pixels are
// nibbles, high nibble first; 24-bit pixels are blue, green, red. Bits past the width in the last
// byte of a row (padding) carry no meaning.
//
// Polarity: in this library a 1 bit of a Bilevel image is black (colour table white, black).
//
// Resolution is kept in the pels-per-metre fields as true pels per metre (dpi x 10000 / 254,
// rounded), so BMP files and clipboard bitmaps carry their standard meaning and a dpi value set
// with SetXDpi reads back unchanged from GetXDpi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

// Result codes of the library.
inline constexpr int kImageOk = 0;
inline constexpr int kImageNoMemory = -1;         // allocation failed, or input missing
inline constexpr int kImageBmpWriteFailed = -2;   // a BMP file could not be written
inline constexpr int kImageUnsupported = -4;      // unsupported image type, size or argument
inline constexpr int kImageTiffError = -5;        // a TIFF file could not be opened or libtiff failed

enum class RasterType : int {
    Unsupported = -4,  // what GetImageType answers for an empty record or another bit count
    Bilevel = 0,       // 1 bit, table (white, black): a 1 bit is black
    Grey8 = 1,         // 8 bits, grey ramp (i, i, i)
    Rgb24 = 2,         // 24 bits, no table
    Palette8 = 3,      // 8 bits; created with the grey ramp, so it classifies as Grey8 until changed
    Grey4 = 4,         // 4 bits, table (17 i, 17 i, 17 i)
};

inline constexpr int kBitmapInfoHeaderSize = 40;
inline constexpr int kDefaultDpi = 200;

// Bytes per row of `width` pixels of `bitCount` bits, padded to whole 32-bit words; computed in
// 64 bits so that no width can overflow it.
std::int64_t StrideFor(std::int64_t width, int bitCount);

// Pels per metre for a dpi value and back, both rounded to nearest.
std::int32_t DpiToPelsPerMeter(int dpi);
int PelsPerMeterToDpi(std::int32_t pelsPerMeter);

// Largest pixel block (stride x height) an image may have. Sizes read from files are checked
// against it before anything is allocated. The default is 1 GiB.
std::size_t GetImageByteLimit();
void SetImageByteLimit(std::size_t bytes);

class RasterImage {
public:
    RasterImage() = default;
    RasterImage(RasterImage&&) noexcept = default;
    RasterImage& operator=(RasterImage&&) noexcept = default;
    // Copies are explicit (CopyImage): pages are large.
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;

    bool IsEmpty() const { return m_dib.empty(); }

    // Header, colour table and rows in one block (empty for an empty record).
    std::span<const std::uint8_t> GetPackedDib() const { return m_dib; }
    std::span<std::uint8_t> GetPackedDib() { return m_dib; }

    // First byte of the rows in memory order (the bottom row); null for an empty record.
    std::uint8_t* GetImageBits() { return IsEmpty() ? nullptr : m_dib.data() + m_bitsOffset; }
    const std::uint8_t* GetImageBits() const { return IsEmpty() ? nullptr : m_dib.data() + m_bitsOffset; }
    // All rows, stride x height bytes.
    std::span<std::uint8_t> GetPixelBytes() { return std::span(m_dib).subspan(m_bitsOffset); }
    std::span<const std::uint8_t> GetPixelBytes() const { return std::span(m_dib).subspan(m_bitsOffset); }

    int GetStride() const { return m_stride; }
    // Row y, 0 being the top row; y must lie in 0 .. height - 1.
    std::uint8_t* GetRow(int y) { return topRow() - std::ptrdiff_t(y) * m_stride; }
    const std::uint8_t* GetRow(int y) const { return const_cast<RasterImage*>(this)->GetRow(y); }
    // Address step from one row to the next lower one.
    std::ptrdiff_t GetRowStep() const { return -std::ptrdiff_t(m_stride); }

    int GetWidth() const;
    int GetHeight() const;
    // Both sizes; answers the height.
    int GetImageSize(int& width, int& height) const;
    // biBitCount; 0 for an empty record.
    int GetBitCount() const;

    int GetXDpi() const { return PelsPerMeterToDpi(GetXPelsPerMeter()); }
    int GetYDpi() const { return PelsPerMeterToDpi(GetYPelsPerMeter()); }
    void SetXDpi(int dpi) { SetXPelsPerMeter(DpiToPelsPerMeter(dpi)); }
    void SetYDpi(int dpi) { SetYPelsPerMeter(DpiToPelsPerMeter(dpi)); }
    std::int32_t GetXPelsPerMeter() const;
    std::int32_t GetYPelsPerMeter() const;
    void SetXPelsPerMeter(std::int32_t value);
    void SetYPelsPerMeter(std::int32_t value);

    RasterType GetImageType() const;

    // Colour table entries (biClrUsed) and their bytes: blue, green, red, reserved per entry.
    int GetColourCount() const;
    std::span<std::uint8_t> GetColourTable();
    std::span<const std::uint8_t> GetColourTable() const;
    void SetColour(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // Carried over by copying, cropping and rotation; no operation interprets it.
    std::int32_t userWord() const { return m_userWord; }
    void setUserWord(std::int32_t w) { m_userWord = w; }
    // Where the origin of the first image lies in this image's pixels, and the accumulated
    // rotation in radians (see UpdateOrigin).
    double originX() const { return m_originX; }
    double originY() const { return m_originY; }
    double angle() const { return m_angle; }
    void setOrigin(double x, double y, double angle) {
        m_originX = x;
        m_originY = y;
        m_angle = angle;
    }

    // Frees the pixel block; the record becomes empty.
    void FreeImageData();

private:
    friend int CreateImage(RasterImage& image, int height, int width, RasterType type);

    std::uint8_t* topRow() { return m_dib.data() + m_bitsOffset + std::ptrdiff_t(GetHeight() - 1) * m_stride; }

    std::vector<std::uint8_t> m_dib;
    std::size_t m_bitsOffset = 0;
    int m_stride = 0;
    std::int32_t m_userWord = 0;
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_angle = 0.0;
};

// Fills `image` (its old content is dropped) as a new image of that size and type: header, the
// type's colour table, and zeroed rows at 200 dpi. kImageUnsupported for a type outside the five
// or a size that is not positive or exceeds the byte limit; kImageNoMemory when allocation fails.
// On failure the record is empty.
int CreateImage(RasterImage& image, int height, int width, RasterType type);

// A new Bilevel image; empty on failure.
RasterImage NewBilevelImage(int height, int width);

// Makes `dest` a copy of `source`: same size, type, rows, colour table, resolution (whole dpi),
// origin, angle and user word. Answers CreateImage's error, if any.
int CopyImage(RasterImage& dest, const RasterImage& source);

// True when the image has 256 colour entries that are exactly (i, i, i).
bool IsGreyRamp(const RasterImage& image);

// Records a geometric transform in `dest`: angle = source angle + angle; the origin is the
// source origin turned by `angle` (radians) and moved by (tx, ty); the user word is carried over.
void UpdateOrigin(const RasterImage& source, RasterImage& dest, double tx, double ty, double angle);

// Copies the resolution of `source` into `dest` in whole dpi.
void CopyResolution(const RasterImage& source, RasterImage& dest);

}  // namespace imaging
