// Associating image pages with score pages ("Associate Image Files"): the score's pages with the
// image page each remembers, a list of image pages loaded from files, and the pairing that moves
// down both lists, so repeated Associate pairs consecutive pages. Nothing reaches the score until
// the user confirms.
#pragma once

#include <QString>
#include <filesystem>
#include <vector>

namespace document {
class CEMFDoc;
}
namespace imaging::pdf {
class PdfConversionUi;
}

namespace view {

inline constexpr int kCmdAssociateImages = 32814;

struct ImageAssocItem {
    QString imagePath;       // empty: none
    int imagePage = 1;       // 1-based page of the file
    int imagePageCount = 0;  // pages of the file; 0 when the page has no usable image
    int scorePart = 0;       // 0-based
    int scorePage = 0;       // 0-based within the score part
};

// One item per page of the score, in score part and page order, with its stored image when the
// file is found; `scoreParts` receives the number of score parts.
std::vector<ImageAssocItem> CollectPageImages(document::CEMFDoc& doc, int* scoreParts = nullptr);
// Writes every item with an image page into its score page (path and page); marks the document
// modified when one was written. A path too long for the page's field is not written. Answers
// the number written.
int WritePageImages(document::CEMFDoc& doc, const std::vector<ImageAssocItem>& items);

// "page 2", or "part 1, page 2" for scores of several parts.
QString ScorePageLabel(const ImageAssocItem& item, int scoreParts);
// The file name, with ", p. N" for files of several pages; empty without an image.
QString AssociatedImageText(const ImageAssocItem& item);

// The dialog's lists and the pairing, without widgets.
class AssociateImagesModel {
public:
    AssociateImagesModel(std::vector<ImageAssocItem> scorePages, int scoreParts)
        : m_score(std::move(scorePages)), m_parts(scoreParts) {}

    const std::vector<ImageAssocItem>& scorePages() const { return m_score; }
    const std::vector<ImageAssocItem>& imagePages() const { return m_images; }
    int scoreParts() const { return m_parts; }

    // Adds every page of an image file (a PDF is first converted to a TIFF file beside it):
    // answers the pages added, 0 when the file cannot be read or converted.
    int AddImageFile(const QString& path, imaging::pdf::PdfConversionUi* pdfUi = nullptr);
    // Gives score row `scoreRow` the image page `imageRow`, which leaves the image list. The
    // rows to select next come back: the same image row and the next score row.
    bool Associate(int scoreRow, int imageRow, int* nextScoreRow = nullptr, int* nextImageRow = nullptr);

private:
    std::vector<ImageAssocItem> m_score;
    std::vector<ImageAssocItem> m_images;
    int m_parts = 1;
};

// The dialog on screen; false on Cancel. Installed by the user-interface layer; without it the
// command does nothing.
class AssociateImagesUi {
public:
    virtual ~AssociateImagesUi() = default;
    virtual bool run(AssociateImagesModel& model) = 0;
};
AssociateImagesUi* associateImagesUi();
AssociateImagesUi* installAssociateImagesUi(AssociateImagesUi* ui);

// The command: the score's pages, the dialog, and on OK the associations written back.
bool RunAssociateImages(document::CEMFDoc& doc);

}  // namespace view
