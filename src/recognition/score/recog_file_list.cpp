#include "recognition/score/recog_file_list.h"

#include <algorithm>

#include "imaging/io/image_files.h"
#include "imaging/io/tiff_file.h"
#include "imaging/ops/convert.h"

namespace recognition::score {

RecognitionPage::RecognitionPage(std::filesystem::path path, int page) : m_path(std::move(path)), m_page(page) {}

std::unique_ptr<RecognitionPage> RecognitionPage::Title(std::string name, std::unique_ptr<CRecogFileList> titleList) {
    auto entry = std::make_unique<RecognitionPage>(std::filesystem::path(std::move(name)), 0);
    entry->m_titleList = titleList ? std::move(titleList) : std::make_unique<CRecogFileList>();
    return entry;
}

RecognitionPage::~RecognitionPage() = default;

imaging::CImagePane& RecognitionPage::GetImage() {
    if (!m_pane.HasImage() && !isTitle()) {
        const int r = m_pane.LoadImageFile(m_path, m_page);
        m_loadError = r;
        // A file that cannot be opened leaves the pane as it was: empty here.
        if (r != 0) m_pane.FreeImages();
    }
    return m_pane;
}

imaging::BilevelPage RecognitionPage::LoadForRecognition() {
    if (isTitle()) return {};
    if (!m_pane.HasImage()) {
        imaging::BilevelPage page = imaging::LoadBilevelPage(m_path, m_page - 1, imaging::PagePolarity::BlackIsOne);
        m_loadError = page.result;
        return page;
    }
    // The pane keeps display polarity (a 0 bit is black); recognition reads a 1 bit as black.
    imaging::BilevelPage page;
    page.pageCount = std::max(1, m_page);
    const imaging::RasterImage& shown = m_pane.image();
    if (shown.GetBitCount() != 1 || imaging::CopyImage(page.image, shown) != imaging::kImageOk) return page;
    imaging::ops::Invert(page.image);
    page.image.SetColour(0, 255, 255, 255);
    page.image.SetColour(1, 0, 0, 0);
    page.result = 0;
    return page;
}

bool RecognitionPage::UseOpenPage(imaging::RasterImage page) {
    if (isTitle() || page.IsEmpty() || page.GetBitCount() != 1) return false;
    // The pane keeps display polarity: a 0 bit black.
    if (imaging::ops::Invert(page) != imaging::kImageOk) return false;
    page.SetColour(0, 0, 0, 0);
    page.SetColour(1, 255, 255, 255);
    return m_pane.TakeImage(std::move(page)) == 0;
}

void CRecogFileList::AppendAll(CRecogFileList& other) {
    for (auto& e : other.m_entries) m_entries.push_back(std::move(e));
    other.m_entries.clear();
    other.m_next = 0;
    other.m_current = std::size_t(-1);
}

std::unique_ptr<RecognitionPage> CRecogFileList::Take(std::size_t i) {
    if (i >= m_entries.size()) return {};
    auto entry = std::move(m_entries[i]);
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
    m_current = std::size_t(-1);
    if (m_next > i) --m_next;
    return entry;
}

void CRecogFileList::DeleteAll() {
    m_entries.clear();
    m_next = 0;
    m_current = std::size_t(-1);
}

RecognitionPage* CRecogFileList::First() {
    m_next = 0;
    m_current = std::size_t(-1);
    return Next();
}

RecognitionPage* CRecogFileList::Next() {
    if (m_next >= m_entries.size()) {
        m_current = std::size_t(-1);
        return nullptr;
    }
    m_current = m_next++;
    return m_entries[m_current].get();
}

RecognitionPage* CRecogFileList::Current() const {
    return m_current < m_entries.size() ? m_entries[m_current].get() : nullptr;
}

int AppendImageFilePages(CRecogFileList& list, const std::filesystem::path& path) {
    // Only the directory count of a TIFF file is read here: its pages are decoded one at a time
    // when they are recognised. A file that is neither BMP nor TIFF gets one entry, which fails
    // when it is loaded.
    const int count = std::max(1, imaging::io::CountImageFilePagesQuickly(path));
    for (int page = 1; page <= count; ++page) list.Append(std::make_unique<RecognitionPage>(path, page));
    return count;
}

bool resolutionPlausible(int xDpi, int yDpi) {
    return xDpi >= kMinPageDpi && xDpi <= kMaxPageDpi && yDpi >= kMinPageDpi && yDpi <= kMaxPageDpi;
}

RecogFileListPageSource::RecogFileListPageSource(CRecogFileList& list, AskPageResolutionFn askResolution)
    : m_askResolution(std::move(askResolution)) {
    flatten(list);
}

void RecogFileListPageSource::flatten(CRecogFileList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        RecognitionPage& entry = list.at(i);
        m_order.push_back(&entry);
        if (CRecogFileList* pages = entry.titleList())
            for (std::size_t j = 0; j < pages->size(); ++j) m_order.push_back(&pages->at(j));
    }
}

int RecogFileListPageSource::GetFirstRecognitionPage(RecognitionPageRecord& record) {
    record = {};
    m_next = 0;
    m_current = nullptr;
    if (m_order.empty()) return kRecognitionNoMorePages;
    m_current = m_order[m_next++];
    record.path = m_current->path();
    record.pageNumber = 0;
    return 1;
}

int RecogFileListPageSource::load(RecognitionPageRecord& record, RecognitionPage& entry) {
    record = {};
    record.path = entry.path();
    record.pageNumber = entry.page();
    imaging::BilevelPage loaded = entry.LoadForRecognition();
    record.pagesInFile = std::max({1, loaded.pageCount, entry.page()});
    if (loaded.result != 0) {
        record.loadError = entry.path().string() + ": not a readable page image";
        return kRecognitionPageReady;
    }
    int xDpi = loaded.image.GetXDpi(), yDpi = loaded.image.GetYDpi();
    if (!resolutionPlausible(xDpi, yDpi) && m_askResolution && m_askResolution(entry.path(), entry.page(), xDpi, yDpi)) {
        loaded.image.SetXDpi(xDpi);
        loaded.image.SetYDpi(yDpi);
    }
    record.image = std::move(loaded.image);
    record.hasImage = true;
    setRecordPaper(record);
    // The record carries the page from here on; the entry need not hold a second copy.
    entry.FreeImage();
    return kRecognitionPageReady;
}

int RecogFileListPageSource::GetNextRecognitionPage(RecognitionPageRecord& record) {
    while (m_next < m_order.size()) {
        RecognitionPage* entry = m_order[m_next++];
        m_current = entry;
        // Title entries within the list name parts; only pages are read.
        if (entry->isTitle()) continue;
        return load(record, *entry);
    }
    m_current = nullptr;
    return kRecognitionNoMorePages;
}

int RecogFileListPageSource::DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) {
    ++m_deskews;
    if (!m_current || m_current->isTitle()) return kRecognitionNoMorePages;
    // The page the record still holds is levelled as it is: decoding a 400-dpi page again costs
    // more than the turn.
    const bool held = record.hasImage && record.path == m_current->path() && record.pageNumber == m_current->page();
    const int r = held ? kRecognitionPageReady : load(record, *m_current);
    if (record.hasImage) turnPageLevel(record.image, skewSlope);
    record.deskewAllowed = false;
    return r;
}

}  // namespace recognition::score
