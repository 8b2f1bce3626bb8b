#include "recognition/score/page_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

bool turnPageLevel(imaging::RasterImage& page, int skewSlope) {
    if (skewSlope == 0) return true;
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
