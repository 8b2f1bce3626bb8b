// The recognition file list: the pages a recognition reads, in reading order. A title entry comes
// first (it names the new score part and is never recognised), then the page entries. A title
// entry may own a list of its own, the pages grouped under that part.
//
// The Begin Recognition dialog and a document started on one file fill a list; the batch reads it
// through RecogFileListPageSource, and tools read image files through FileListPageSource, which
// builds the same list, so every caller reads pages one way.
//
//   CRecogFileList list;
//   list.Append(RecognitionPage::Title("Sonata"));
//   AppendImageFilePages(list, "sonata.tif");          // one entry per page of the file
//   for (RecognitionPage* p = list.First(); p; p = list.Next()) ...
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bilevel_page.h"
#include "imaging/image_pane.h"
#include "recognition/score/page_source.h"

namespace recognition::score {

class CRecogFileList;

class RecognitionPage {
public:
    // A page entry: page `page` (1-based) of the image file.
    RecognitionPage(std::filesystem::path path, int page);
    // A title entry: `name` names the score part; `titleList` (may be null) holds its pages.
    static std::unique_ptr<RecognitionPage> Title(std::string name, std::unique_ptr<CRecogFileList> titleList = {});
    ~RecognitionPage();
    RecognitionPage(const RecognitionPage&) = delete;
    RecognitionPage& operator=(const RecognitionPage&) = delete;

    bool isTitle() const { return m_page == 0; }
    const std::filesystem::path& path() const { return m_path; }
    // The part name of a title entry.
    std::string name() const { return m_path.string(); }
    int page() const { return m_page; }
    // The pages grouped under a title entry; null for a page entry.
    CRecogFileList* titleList() const { return m_titleList.get(); }

    // The pane with the page, loaded on first use. A page that cannot be loaded leaves the pane
    // empty; lastLoadError() says why.
    imaging::CImagePane& GetImage();
    int lastLoadError() const { return m_loadError; }
    // The page in the polarity recognition reads (a 1 bit is black): the pane's page when one is
    // loaded (it may have been edited or turned), else straight from the file.
    imaging::BilevelPage LoadForRecognition();
    void FreeImage() { m_pane.FreeImages(); }
    // The page as an open image document holds it, perhaps edited since it was saved: read
    // instead of the file. `page` is 1-bit with a 1 bit black; false (nothing kept) otherwise.
    bool UseOpenPage(imaging::RasterImage page);

private:
    std::filesystem::path m_path;
    int m_page = 0;
    std::unique_ptr<CRecogFileList> m_titleList;
    imaging::CImagePane m_pane;
    int m_loadError = 0;
};

class CRecogFileList {
public:
    CRecogFileList() = default;
    ~CRecogFileList() = default;
    CRecogFileList(const CRecogFileList&) = delete;
    CRecogFileList& operator=(const CRecogFileList&) = delete;

    void Append(std::unique_ptr<RecognitionPage> entry) { m_entries.push_back(std::move(entry)); }
    // Moves every entry of `other` to the end of this list.
    void AppendAll(CRecogFileList& other);
    // Takes entry `i` out of the list.
    std::unique_ptr<RecognitionPage> Take(std::size_t i);
    void DeleteAll();

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    RecognitionPage& at(std::size_t i) const { return *m_entries.at(i); }

    // The iteration: First starts it (null when empty), Next gives the entry after the last one
    // given (null at the end), Current the entry last given (null before First or after the end).
    RecognitionPage* First();
    RecognitionPage* Next();
    RecognitionPage* Current() const;

private:
    std::vector<std::unique_ptr<RecognitionPage>> m_entries;
    std::size_t m_next = 0;                       // position the next Next gives
    std::size_t m_current = std::size_t(-1);      // position last given
};

// Appends one page entry per page of a BMP or TIFF file; a file whose pages cannot be counted
// gets one entry, which then fails to load where the reader sees it. Answers the pages appended.
int AppendImageFilePages(CRecogFileList& list, const std::filesystem::path& path);

// Resolutions outside this range (dpi) are questioned before a page is recognised.
inline constexpr int kMinPageDpi = 100;
inline constexpr int kMaxPageDpi = 1200;
bool resolutionPlausible(int xDpi, int yDpi);

// Asks for the real resolution of a page whose stored one is implausible: true with the corrected
// dpi, false to read the page as it is. Called from the batch's worker thread; an implementation
// with a window must carry the question to the UI thread and wait for its answer.
using AskPageResolutionFn = std::function<bool(const std::filesystem::path& path, int page, int& xDpi, int& yDpi)>;

// The batch's pages from a recognition file list (not owned): the title entry first, then the page
// entries; a title entry holding pages gives its pages after it. Each page is read through its
// entry and let go of once handed over.
class RecogFileListPageSource : public RecognitionPageSource {
public:
    explicit RecogFileListPageSource(CRecogFileList& list, AskPageResolutionFn askResolution = {});
    int GetFirstRecognitionPage(RecognitionPageRecord& record) override;
    int GetNextRecognitionPage(RecognitionPageRecord& record) override;
    int DeskewRecognitionPage(RecognitionPageRecord& record, int skewSlope) override;
    int deskewCount() const { return m_deskews; }

private:
    // The entries in reading order, title lists flattened.
    void flatten(CRecogFileList& list);
    int load(RecognitionPageRecord& record, RecognitionPage& entry);

    std::vector<RecognitionPage*> m_order;
    std::size_t m_next = 0;
    RecognitionPage* m_current = nullptr;
    AskPageResolutionFn m_askResolution;
    int m_deskews = 0;
};

}  // namespace recognition::score
