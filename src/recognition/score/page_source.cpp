#include "recognition/score/page_source.h"

#include <algorithm>
#include <cmath>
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

// Levels a 1-bit page drifting by one pixel every `skewSlope` pixels with two whole-pixel shears:
// each row moves sideways so that the stems, tilted as much as the staves, stand upright, then each
// column moves up or down so that the stave lines lie level. No pixel is resampled or lost, so
// every stroke keeps its width: a resampled turn drops and doubles pixels, thinning the hairlines of
// thin print until they break, and a turn by three shears moves each row sideways twice, so a
// one-pixel stem jogs twice as often. The page keeps its size: what the shears move past an edge
// is lost (at the few degrees a scan is skewed, margin only).
void shearPageLevel(imaging::RasterImage& page, int skewSlope) {
    const int w = page.GetWidth(), h = page.GetHeight();
    const std::uint8_t white = whiteBit(page);
    std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = page.GetRow(y);
        for (int x = 0; x < w; ++x) px[std::size_t(y) * w + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    const double t = 1.0 / double(skewSlope);
    std::vector<std::uint8_t> line(std::size_t(std::max(w, h)));
    for (int y = 0; y < h; ++y) {
        const int dx = int(std::lround((y - h / 2) * t));
        std::uint8_t* row = &px[std::size_t(y) * w];
        for (int x = 0; x < w; ++x) line[std::size_t(x)] = (x - dx >= 0 && x - dx < w) ? row[x - dx] : white;
        std::copy_n(line.begin(), w, row);
    }
    for (int x = 0; x < w; ++x) {
        const int dy = -int(std::lround((x - w / 2) * t));
        for (int y = 0; y < h; ++y) line[std::size_t(y)] = (y - dy >= 0 && y - dy < h) ? px[std::size_t(y - dy) * w + x] : white;
        for (int y = 0; y < h; ++y) px[std::size_t(y) * w + x] = line[std::size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = page.GetRow(y);
        const std::uint8_t* in = &px[std::size_t(y) * w];
        for (int b = 0; b < (w + 7) / 8; ++b) {
            std::uint8_t v = 0;
            for (int k = 0; k < 8; ++k) v = std::uint8_t((v << 1) | (8 * b + k < w ? in[8 * b + k] : white));
            row[b] = v;
        }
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
    return r;
}

int TurnedPageSource::DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) {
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
