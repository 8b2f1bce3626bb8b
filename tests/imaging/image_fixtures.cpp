/*
 * Writes TIFF files with known pixel content and turns images back into rows or text that a test
 * can compare. A page description goes to disk through writeTiff, and an image comes back through
 * rowsOf; patternRows, rowsOf and inverted all clear the bits past the width, so their results
 * compare byte for byte. The last part routes the library's messages into one list shared by the
 * whole process and counts open descriptors.
 */
#include "image_fixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>

namespace imaging::testing {

std::size_t fileRowBytes(const TiffPage& page) {
    return (std::size_t(page.width) * page.bitsPerSample * page.samplesPerPixel + 7) / 8;
}

Rows patternRows(const TiffPage& page) {
    Rows rows(page.height, std::vector<std::uint8_t>(fileRowBytes(page)));
    // 37 is odd, so the unmasked first byte of a row repeats only after 256 rows.
    for (std::uint32_t y = 0; y < page.height; ++y)
        for (std::size_t b = 0; b < rows[y].size(); ++b) rows[y][b] = std::uint8_t(y * 37 + b * 11 + 1);
    // Bits past the width stay clear, as an encoder would leave them.
    const std::uint32_t bits = page.width * page.bitsPerSample * page.samplesPerPixel;
    // With 13 bits in a row, 5 belong to the last byte and the mask is 0xF8; a row ending on a
    // byte boundary needs none.
    if (bits % 8)
        for (auto& r : rows) r.back() &= std::uint8_t(0xFF << (8 - bits % 8));
    return rows;
}

// A failed ASSERT returns from this function only; the calling test runs on unless it checks for
// the failure.
void writeTiff(const std::filesystem::path& path, std::span<const TiffPage> pages) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (const TiffPage& p : pages) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
        if (p.orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, *p.orientation);
        if (p.xResolution) TIFFSetField(t, TIFFTAG_XRESOLUTION, double(*p.xResolution));
        if (p.yResolution) TIFFSetField(t, TIFFTAG_YRESOLUTION, double(*p.yResolution));
        if (p.resolutionUnit) TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, *p.resolutionUnit);
        if (p.fillOrder) TIFFSetField(t, TIFFTAG_FILLORDER, *p.fillOrder);
        if (!p.colourMap.empty()) {
            const std::size_t n = p.colourMap.size() / 3;
            // The map is split into three equal runs: 48 entries give n = 16, with green at 16 and
            // blue at 32.
            TIFFSetField(t, TIFFTAG_COLORMAP, p.colourMap.data(), p.colourMap.data() + n, p.colourMap.data() + 2 * n);
        }
        // One strip in one call: every encoder takes that, some refuse single rows.
        std::vector<std::uint8_t> strip;
        for (const auto& row : p.rows.empty() ? patternRows(p) : p.rows) strip.insert(strip.end(), row.begin(), row.end());
        ASSERT_GE(TIFFWriteEncodedStrip(t, 0, strip.data(), tmsize_t(strip.size())), 0);
        // Ends this page and starts a fresh directory, so the next page must set its own tags.
        ASSERT_TRUE(TIFFWriteDirectory(t));
    }
    TIFFClose(t);
}

Rows rowsOf(const RasterImage& image) {
    const std::size_t bits = std::size_t(image.GetWidth()) * std::size_t(image.GetBitCount());
    // Leaves out whole padding bytes at the end of a stored row; the mask below handles the
    // partial byte.
    const std::size_t used = (bits + 7) / 8;
    Rows rows;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* r = image.GetRow(y);
        rows.emplace_back(r, r + used);
        if (bits % 8) rows.back().back() &= std::uint8_t(0xFF << (8 - bits % 8));
    }
    return rows;
}

Rows inverted(const Rows& rows, std::uint32_t widthBits) {
    Rows out = rows;
    for (auto& r : out) {
        for (auto& b : r) b = std::uint8_t(~b);
        // Complementing turned the cleared bits past the width into ones, so they are cleared
        // again.
        if (widthBits % 8) r.back() &= std::uint8_t(0xFF << (8 - widthBits % 8));
    }
    return out;
}

Rows reversed(Rows rows) {
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::filesystem::path sharedDir() { return QV_SHARED_DIR; }

int pixelAt(const RasterImage& image, int x, int y) {
    const std::uint8_t* row = image.GetRow(y);
    // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
    if (image.GetBitCount() == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    return row[x];
}

std::string picture(const RasterImage& image) {
    std::string out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) out += pixelAt(image, x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

}  // namespace imaging::testing

#include <dirent.h>

#include "imaging/diagnostics.h"

namespace imaging::testing {
namespace {
// The sink is a plain function pointer and cannot carry an object, hence a global; a second guard
// empties what the first collected.
std::vector<std::string> g_captured;
void capture(int, const std::string& line) { g_captured.push_back(line); }
}  // namespace

CapturedMessages::CapturedMessages()
    : m_previousLevel(GetMaxMessageLevel()), m_previousSink(SetMessageSink(&capture)) {
    g_captured.clear();
    SetMaxMessageLevel(3);
}

CapturedMessages::~CapturedMessages() {
    SetMessageSink(m_previousSink);
    SetMaxMessageLevel(m_previousLevel);
}

std::string CapturedMessages::text() const {
    std::string out;
    for (const auto& l : g_captured) out += l + "\n";
    return out;
}

int openFileCount() {
    // Includes the "." and ".." entries and the descriptor opendir holds, so compare two counts
    // rather than read one alone.
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

}  // namespace imaging::testing
