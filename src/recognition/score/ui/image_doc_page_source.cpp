/*
 * Feeds the pages of an open document to a recognition batch from private copies. Reading starts
 * with GetFirstRecognitionPage, which yields the title entry, and GetNextRecognitionPage then
 * steps through the copies. DeskewRecognitionPage turns the current copy and marks it in m_turned,
 * and WriteBack later stores the marked pages. The two vectors run parallel by page index.
 */
#include "recognition/score/ui/image_doc_page_source.h"

#include "imaging/io/image_files.h"
#include "imaging/ui/image_doc.h"
#include "platform/file_names.h"

namespace recognition::score {

ImageDocPageSource::ImageDocPageSource(imaging::ui::CImageDoc& doc) : m_doc(doc) {
    m_path = platform::fileNameBytes(doc.pathName().isEmpty() ? doc.title() : doc.pathName());
    for (int i = 0; i < doc.GetPageCount(); ++i) {
        imaging::RasterImage copy;
        // A page that fails becomes an empty image instead of being left out, so indexes still
        // match the document's pages.
        if (imaging::CopyImage(copy, *doc.GetPage(i)) != imaging::kImageOk || !imaging::io::ToBilevel(copy))
            copy = imaging::RasterImage();
        m_pages.push_back(std::move(copy));
    }
    m_turned.assign(m_pages.size(), false);
}

int ImageDocPageSource::GetFirstRecognitionPage(RecognitionPageRecord& record) {
    record = {};
    m_next = 0;
    m_current = -1;
    record.path = m_path;
    record.pageNumber = 0;
    return 1;
}

int ImageDocPageSource::fill(RecognitionPageRecord& record, int index) {
    record = {};
    record.path = m_path;
    record.pageNumber = index + 1;
    record.pagesInFile = int(m_pages.size());
    const imaging::RasterImage& page = m_pages[std::size_t(index)];
    // A failed page is still reported as ready, with the reason in loadError, so one bad page does
    // not end the sequence.
    if (page.IsEmpty() || imaging::CopyImage(record.image, page) != imaging::kImageOk) {
        record.image = imaging::RasterImage();
        record.loadError = m_path.string() + ": page " + std::to_string(index + 1) + " is not a black-and-white or grey page";
        return kRecognitionPageReady;
    }
    record.hasImage = true;
    setRecordPaper(record);
    return kRecognitionPageReady;
}

int ImageDocPageSource::GetNextRecognitionPage(RecognitionPageRecord& record) {
    if (m_next >= int(m_pages.size())) {
        // With -1 here, a later deskew request finds no current page.
        m_current = -1;
        return kRecognitionNoMorePages;
    }
    m_current = m_next++;
    return fill(record, m_current);
}

int ImageDocPageSource::DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) {
    if (m_current < 0) return kRecognitionNoMorePages;
    imaging::RasterImage& page = m_pages[std::size_t(m_current)];
    if (!page.IsEmpty() && skewSlope != 0 && turnPageLevel(page, skewSlope)) m_turned[std::size_t(m_current)] = true;
    const int r = fill(record, m_current);
    // Marks the record as a second attempt, which StoreRecognitionResult uses to tell the two
    // readings apart.
    record.deskewAllowed = false;
    return r;
}

void ImageDocPageSource::StoreRecognitionResult(const RecognitionPageRecord& record) {
    // A reading of the first attempt (deskew allowed) is of the page as loaded.
    const int index = record.pageNumber - 1;
    if (record.deskewAllowed && index >= 0 && index < int(m_turned.size())) m_turned[std::size_t(index)] = false;
}

int ImageDocPageSource::WriteBack() {
    int written = 0;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // The document may have lost pages since the copies were made.
        if (!m_turned[i] || int(i) >= m_doc.GetPageCount()) continue;
        if (m_doc.SetPageImage(int(i), m_pages[i])) ++written;
        m_turned[i] = false;
    }
    // One commit covers all stored pages and is skipped when none was stored.
    if (written > 0) m_doc.CommitPageEdit();
    return written;
}

}  // namespace recognition::score
