// The pages of an open image document as a recognition page source: a title entry named after the
// document, then its pages in order, grey pages made black and white at their automatic
// threshold. The pages are copied when the source is made (on the UI thread), so the batch's
// worker never reads the document while the editor may change it. A page the batch reads again
// turned level is kept, and WriteBack (on the UI thread, after the batch) puts it into the
// document, so the editor shows the page as it was recognised: a result stored for a page's first
// attempt (its reading as loaded) leaves that page as it is.
#pragma once

#include <vector>

#include "recognition/score/page_source.h"

namespace imaging::ui {
class CImageDoc;
}

namespace recognition::score {

class ImageDocPageSource : public RecognitionPageSource {
public:
    explicit ImageDocPageSource(imaging::ui::CImageDoc& doc);

    int GetFirstRecognitionPage(RecognitionPageRecord& record) override;
    int GetNextRecognitionPage(RecognitionPageRecord& record) override;
    int DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) override;
    void StoreRecognitionResult(const RecognitionPageRecord& record) override;

    // The turned pages into the document (marked modified, its views updated); how many.
    int WriteBack();

private:
    int fill(RecognitionPageRecord& record, int index);

    imaging::ui::CImageDoc& m_doc;
    std::filesystem::path m_path;
    std::vector<imaging::RasterImage> m_pages;  // 1-bit, a 1 bit black; empty where a page failed
    std::vector<bool> m_turned;
    int m_next = 0;
    int m_current = -1;
};

}  // namespace recognition::score
