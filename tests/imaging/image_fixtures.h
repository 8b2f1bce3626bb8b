// Fixtures for the image tests: TIFF files written with libtiff itself, pixel patterns, and row
// dumps of raster images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/raster_image.h"

namespace imaging::testing {

using Rows = std::vector<std::vector<std::uint8_t>>;  // top row first, packed as in the file

struct TiffPage {
    std::uint32_t width = 16;
    std::uint32_t height = 4;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = 0;
    std::uint16_t compression = 1;
    std::optional<std::uint16_t> orientation;
    std::optional<float> xResolution;
    std::optional<float> yResolution;
    std::optional<std::uint16_t> resolutionUnit;
    std::optional<std::uint16_t> fillOrder;
    std::vector<std::uint16_t> colourMap;  // red, green, blue runs of 2^bits entries each
    Rows rows;                             // empty: patternRows()
};

// Bytes per file row and a pattern in which every row differs from every other.
std::size_t fileRowBytes(const TiffPage& page);
Rows patternRows(const TiffPage& page);

// Writes the pages with libtiff; fails the test when libtiff refuses.
void writeTiff(const std::filesystem::path& path, std::span<const TiffPage> pages);

// The used bytes of every row of an image, top row first; bits past the width are cleared.
Rows rowsOf(const RasterImage& image);

// Rows with every bit complemented (bits past `widthBits` cleared), and in reverse order.
Rows inverted(const Rows& rows, std::uint32_t widthBits);
Rows reversed(Rows rows);

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// An image of the given type whose pixels follow `pixel(x, y)` (a bit, a grey value, or for
// Rgb24 the same value in all three bytes).
template <class F>
RasterImage makeImage(RasterType type, int width, int height, F pixel) {
    RasterImage image;
    CreateImage(image, height, width, type);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.GetRow(y);
        for (int x = 0; x < width; ++x) {
            const int v = pixel(x, y);
            switch (type) {
                case RasterType::Bilevel:
                    if (v) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                    break;
                case RasterType::Rgb24: row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = std::uint8_t(v); break;
                case RasterType::Grey4: row[x / 2] |= std::uint8_t(x % 2 ? v : v << 4); break;
                default: row[x] = std::uint8_t(v); break;
            }
        }
    }
    return image;
}

// The shared data folder (omr-corpus, midi-corpus).
std::filesystem::path sharedDir();

// Pixel (x, y) of a Bilevel or Grey8 image.
int pixelAt(const RasterImage& image, int x, int y);

// The image as text, one line per row, '#' for black ('1' bits) and '.' for white.
std::string picture(const RasterImage& image);

}  // namespace imaging::testing

namespace imaging::testing {

// Collects the library's messages (every level) for the lifetime of the guard.
class CapturedMessages {
public:
    CapturedMessages();
    ~CapturedMessages();
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;
    // Every line so far, one per line.
    std::string text() const;
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    int m_previousLevel;
    void (*m_previousSink)(int, const std::string&);
};

// Open file descriptors of this process.
int openFileCount();

}  // namespace imaging::testing
