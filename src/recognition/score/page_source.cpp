#include "recognition/score/page_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/bilevel_page.h"
#include "imaging/ops/rotate.h"

namespace recognition::score {

namespace {

// Paper of a page from its size: Letter, Legal, A4 or tabloid by height, as the page source of
// the program chooses it.
void setPaper(RecognitionPageRecord& r) {
    const int dpi = r.image.GetXDpi() > 0 ? r.image.GetXDpi() : 300;
    const int ydpi = r.image.GetYDpi() > 0 ? r.image.GetYDpi() : dpi;
    const double w = double(r.image.GetWidth()) / dpi, h = double(r.image.GetHeight()) / ydpi;
    r.orientation = w > h ? 2 : 1;
    const double tall = std::max(w, h);
    r.paperClass = tall <= 11.05 ? 1 : tall <= 11.75 ? 3 : tall <= 14.05 ? 2 : 4;
    r.paperWidthInches = w;
    r.paperHeightInches = h;
}

}  // namespace

double deskewAngleDegrees(int skewSlope) {
    if (skewSlope == 0) return 0;
    return std::atan(1.0 / double(skewSlope)) * 180.0 / std::numbers::pi;
}

bool turnPageLevel(imaging::RasterImage& page, int skewSlope) {
    if (skewSlope == 0) return true;
    imaging::RasterImage turned;
    if (imaging::ops::Rotate(turned, page, deskewAngleDegrees(skewSlope), true) != 0) return false;
    page = std::move(turned);
    return true;
}

int FileListPageSource::GetFirstRecognitionPage(RecognitionPageRecord& record) {
    record = {};
    if (!m_files.empty()) record.path = m_files.front();
    m_file = 0;
    m_page = -1;
    return 1;
}

int FileListPageSource::load(RecognitionPageRecord& record) {
    const std::filesystem::path path = m_files[m_file];
    imaging::BilevelPage loaded = imaging::LoadBilevelPage(path, m_page);
    record = {};
    record.path = path;
    record.pageNumber = m_page + 1;
    record.pagesInFile = std::max(1, loaded.pageCount);
    if (loaded.result != 0) {
        record.loadError = path.string() + ": not a readable page image";
        return kRecognitionPageReady;
    }
    record.image = std::move(loaded.image);
    record.hasImage = true;
    setPaper(record);
    return kRecognitionPageReady;
}

int FileListPageSource::GetNextRecognitionPage(RecognitionPageRecord& record) {
    while (m_file < m_files.size()) {
        if (m_page >= 0 && m_page + 1 >= record.pagesInFile) {
            ++m_file;
            m_page = -1;
            continue;
        }
        ++m_page;
        const int r = load(record);
        // An unreadable file gives one failed entry and the walk goes on with the next file.
        if (!record.hasImage) record.pagesInFile = m_page + 1;
        return r;
    }
    return kRecognitionNoMorePages;
}

int FileListPageSource::DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) {
    ++m_deskews;
    if (m_file >= m_files.size() || m_page < 0) return kRecognitionNoMorePages;
    const int r = load(record);
    if (record.hasImage) turnPageLevel(record.image, skewSlope);
    record.deskewAllowed = false;
    return r;
}

}  // namespace recognition::score
