#include "recognition/score/page_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "imaging/bilevel_page.h"
#include "recognition/score/recog_file_list.h"
#include "imaging/ops/rotate.h"

namespace recognition::score {

// Paper of a page from its longer side: Letter (11 in), A4 (11.7 in), Legal (14 in) or larger,
// the paper classes of new scores.
void setRecordPaper(RecognitionPageRecord& r) {
    const int dpi = r.image.GetXDpi() > 0 ? r.image.GetXDpi() : 300;
    const int ydpi = r.image.GetYDpi() > 0 ? r.image.GetYDpi() : dpi;
    setRecordPaper(r, double(r.image.GetWidth()) / dpi, double(r.image.GetHeight()) / ydpi);
}

void setRecordPaper(RecognitionPageRecord& r, double w, double h) {
    r.orientation = w > h ? 2 : 1;
    const double tall = std::max(w, h);
    r.paperClass = tall <= 11.05 ? 1 : tall <= 11.75 ? 2 : tall <= 14.05 ? 3 : 4;
    r.paperWidthInches = w;
    r.paperHeightInches = h;
}

double deskewAngleDegrees(int skewSlope) {
    if (skewSlope == 0) return 0;
    return std::atan(1.0 / double(skewSlope)) * 180.0 / std::numbers::pi;
}

namespace {

// The bit value of white in a 1-bit page: the brighter of its two colour-table entries.
std::uint8_t whiteBit(const imaging::RasterImage& page) {
    const std::span<const std::uint8_t> table = page.GetColourTable();
    if (table.size() < 8) return 0;
    return int(table[4]) + table[5] + table[6] > int(table[0]) + table[1] + table[2] ? 1 : 0;
}

// Eight bytes of a bit-packed row as one number, its first pixel the highest bit, so that a shift
// moves pixels along the row.
std::uint64_t loadPixels(const std::uint8_t* at) {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

void storePixels(std::uint8_t* at, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(at, &v, sizeof v);
}

// Eight bytes of a row as they lie in memory, for masking and copying.
std::uint64_t loadBytes(const std::uint8_t* at) {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Levels a 1-bit page drifting by one pixel every `skewSlope` pixels with two whole-pixel shears:
// each row moves sideways so that the stems, tilted as much as the staves, stand upright, then each
// column moves up or down so that the stave lines lie level. No pixel is resampled or lost, so
// every stroke keeps its width: a resampled turn drops and doubles pixels, thinning the hairlines of
// thin print until they break, and a turn by three shears moves each row sideways twice, so a
// one-pixel stem jogs twice as often. The page keeps its size: what the shears move past an edge
// is lost (at the few degrees a scan is skewed, margin only).
//
// Both shears work on the packed bits eight bytes at a time: a row moves as a whole, and the
// columns move in bands of about `skewSlope` columns that move alike, so each eight bytes of a
// row of the result are put together from the one or two bands they hold. A row of the result
// takes its columns from no farther than the band at either edge moves, so only that many rows
// moved sideways are held at a time, and the result is written over the rows already read.
void shearPageLevel(imaging::RasterImage& page, int skewSlope) {
    const int w = page.GetWidth(), h = page.GetHeight();
    if (w <= 0 || h <= 0) return;
    const int bytes = (w + 7) / 8, rowBytes = (bytes + 7) / 8 * 8, words = rowBytes / 8;
    const std::uint8_t white = whiteBit(page);
    const std::uint8_t whiteByte = white ? 0xFF : 0x00;
    // The bits of the last byte that lie past the page's right edge: white in every moved row.
    const std::uint8_t tail = std::uint8_t(0xFF >> (w - 8 * (bytes - 1)));
    const double t = 1.0 / double(skewSlope);

    // The columns: each eight bytes of a row as pieces, each a mask of adjacent columns that move
    // alike and the rows they move down by. Columns past the right edge move with the last one.
    struct Piece {
        int dy;
        std::uint64_t mask;
    };
    std::vector<Piece> pieces;
    std::vector<int> firstPiece(std::size_t(words) + 1);
    auto dyOf = [&](int x) { return -int(std::lround((std::min(x, w - 1) - w / 2) * t)); };
    int dyMin = 0, dyMax = 0;  // the middle column stays
    for (int k = 0; k < words; ++k) {
        firstPiece[std::size_t(k)] = int(pieces.size());
        for (int c = 0; c < 64;) {
            const int dy = dyOf(64 * k + c);
            std::array<std::uint8_t, 8> maskBytes{};
            for (; c < 64 && dyOf(64 * k + c) == dy; ++c) maskBytes[std::size_t(c / 8)] |= std::uint8_t(0x80 >> (c % 8));
            pieces.push_back({dy, loadBytes(maskBytes.data())});
            dyMin = std::min(dyMin, dy);
            dyMax = std::max(dyMax, dy);
        }
    }
    firstPiece[std::size_t(words)] = int(pieces.size());

    // The rows moved sideways, padded to whole eight bytes, row s in slot s % ringRows; after
    // them a white row for what the columns bring in from past the top and bottom edges.
    const int ringRows = std::min(dyMax - dyMin + 1, h);
    const auto ring = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(rowBytes) * std::size_t(ringRows + 1));
    auto slot = [&](int s) { return ring.get() + std::size_t(s % ringRows) * std::size_t(rowBytes); };
    std::uint8_t* const whiteRow = ring.get() + std::size_t(rowBytes) * std::size_t(ringRows);
    std::fill_n(whiteRow, rowBytes, whiteByte);
    // A row is read through a copy with more than a row's width of white on either side, so that
    // a move never reads past it.
    const int margin = rowBytes + 8;
    std::vector<std::uint8_t> line(std::size_t(rowBytes + 2 * margin), whiteByte);
    std::uint8_t* const middle = line.data() + margin;
    auto moveRow = [&](int y) {
        const int dx = int(std::lround((y - h / 2) * t));
        std::uint8_t* out = slot(y);
        if (dx >= w || dx <= -w) {
            std::fill_n(out, rowBytes, whiteByte);
            return;
        }
        std::copy_n(page.GetRow(y), bytes, middle);
        middle[bytes - 1] = std::uint8_t((middle[bytes - 1] & ~tail) | (whiteByte & tail));
        // Pixel x comes from pixel x - dx: whole bytes q, then r bits within them.
        const int q = dx >= 0 ? dx / 8 : -((7 - dx) / 8), r = dx - 8 * q;
        const std::uint8_t* in = middle - q;
        for (int j = 0; j < rowBytes; j += 8) {
            std::uint64_t v = loadPixels(in + j);
            if (r != 0) v = (v >> r) | (std::uint64_t(in[j - 1]) << (64 - r));
            storePixels(out + j, v);
        }
        out[bytes - 1] = std::uint8_t((out[bytes - 1] & ~tail) | (whiteByte & tail));
        std::fill(out + bytes, out + rowBytes, whiteByte);
    };

    // Row y of the result reads moved rows y - dyMax .. y - dyMin; as dyMin <= 0, every page row
    // is moved before the result is written over it.
    std::vector<std::uint8_t> result(std::size_t(rowBytes), 0);
    int moved = 0;
    for (int y = 0; y < h; ++y) {
        for (; moved < h && moved <= y - dyMin; ++moved) moveRow(moved);
        for (int k = 0; k < words; ++k) {
            std::uint64_t v = 0;
            for (int p = firstPiece[std::size_t(k)]; p < firstPiece[std::size_t(k) + 1]; ++p) {
                const Piece& piece = pieces[std::size_t(p)];
                const int from = y - piece.dy;
                v |= loadBytes((from >= 0 && from < h ? slot(from) : whiteRow) + 8 * k) & piece.mask;
            }
            std::memcpy(result.data() + 8 * k, &v, sizeof v);
        }
        std::copy_n(result.data(), bytes, page.GetRow(y));
    }
}

}  // namespace

bool turnPageLevel(imaging::RasterImage& page, int skewSlope) {
    if (skewSlope == 0) return true;
    if (page.GetBitCount() == 1) {
        shearPageLevel(page, skewSlope);
        return true;
    }
    imaging::RasterImage turned;
    if (imaging::ops::Rotate(turned, page, deskewAngleDegrees(skewSlope), true) != 0) return false;
    page = std::move(turned);
    return true;
}

FileListPageSource::FileListPageSource(std::vector<std::filesystem::path> files)
    : m_list(std::make_unique<CRecogFileList>()) {
    if (!files.empty()) m_list->Append(RecognitionPage::Title(files.front().string()));
    for (const std::filesystem::path& file : files) AppendImageFilePages(*m_list, file);
    m_source = std::make_unique<RecogFileListPageSource>(*m_list);
}

FileListPageSource::~FileListPageSource() = default;

int FileListPageSource::GetFirstRecognitionPage(RecognitionPageRecord& record) {
    return m_source->GetFirstRecognitionPage(record);
}

int FileListPageSource::GetNextRecognitionPage(RecognitionPageRecord& record) {
    return m_source->GetNextRecognitionPage(record);
}

int FileListPageSource::DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) {
    return m_source->DeskewRecognitionPage(record, skewSlope);
}

int FileListPageSource::deskewCount() const { return m_source->deskewCount(); }

TurnedPageSource::TurnedPageSource(std::vector<std::filesystem::path> files, int degrees)
    : m_files(std::move(files)), m_degrees(degrees) {}

int TurnedPageSource::GetFirstRecognitionPage(RecognitionPageRecord& record) {
    return m_files.GetFirstRecognitionPage(record);
}

int TurnedPageSource::GetNextRecognitionPage(RecognitionPageRecord& record) {
    const int r = m_files.GetNextRecognitionPage(record);
    if (r == kRecognitionPageReady) turn(record);
    m_given.path = record.path;
    m_given.pageNumber = record.pageNumber;
    return r;
}

int TurnedPageSource::DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) {
    // The page the record still holds stands turned already: it is only levelled.
    if (record.hasImage && record.path == m_given.path && record.pageNumber == m_given.pageNumber)
        return m_files.DeskewRecognitionPage(record, skewSlope);
    const int r = m_files.DeskewRecognitionPage(record, 0);
    if (r != kRecognitionPageReady) return r;
    turn(record);
    if (record.hasImage) turnPageLevel(record.image, skewSlope);
    return r;
}

void TurnedPageSource::turn(RecognitionPageRecord& record) const {
    if (!record.hasImage || m_degrees % 360 == 0) return;
    // The image library turns counter-clockwise for a positive angle.
    if (imaging::ops::RotateImageInPlace(record.image, -m_degrees) != 0) {
        record.hasImage = false;
        record.loadError = "the page could not be turned";
        return;
    }
    setRecordPaper(record);
}

}  // namespace recognition::score
