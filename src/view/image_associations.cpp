/*
 * Reads the image stored with each score page, lets the user pair pages with image pages, and
 * writes the result back. RunAssociateImages drives the sequence: CollectPageImages fills the
 * list, the installed dialog works on an AssociateImagesModel holding copies, and WritePageImages
 * stores them after confirmation. Collecting and writing both walk the score with the cursor row
 * kWalkRow. An imagePageCount of 0 marks an item without a usable image throughout.
 */
#include "view/image_associations.h"

#include <QFileInfo>

#include "document/score_document.h"
#include "imaging/image_pane.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "platform/strings.h"
#include "platform/text_encoding.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/structure_edits.h"
#include "view/page_images.h"

namespace view {

namespace {

using store::kWalkRow;
constexpr std::uint32_t kPartPageLabelId = 24731, kPageLabelId = 24732;

// Not owned: whoever installs the dialog keeps it alive and removes it before destroying it.
AssociateImagesUi* g_ui = nullptr;

// Accepts both kinds of separator. Without one, lastIndexOf gives -1 and the whole string is
// returned.
QString fileNameOf(const QString& path) {
    QString name = path;
    name.replace('\\', '/');
    return name.mid(name.lastIndexOf('/') + 1);
}

// Fills a "%d"-style string of the table.
QString formatNumbers(std::uint32_t id, int a, int b = -1) {
    // The table string needs one "%d" for each number passed. The first replacement removes its
    // marker, so the second search finds the next one; a negative b means there is no second
    // number.
    QString text = platform::loadQString(id);
    text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(a));
    if (b >= 0) text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(b));
    return text;
}

}  // namespace

std::vector<ImageAssocItem> CollectPageImages(document::CEMFDoc& doc, int* scoreParts) {
    std::vector<ImageAssocItem> items;
    model::ScoreModel* m = doc.scoreModel();
    if (scoreParts) *scoreParts = 0;
    if (!m || !m->GetContext()) return items;
    // The walk moves the cursor of kWalkRow, so the guard is created before the first selection
    // and lives until the function returns.
    model::CursorPositionGuard guard(m, kWalkRow, false);
    model::ScoreScanner scanner(m, kWalkRow);
    const int pages = scanner.CountAllPages();
    int parts = 0;
    for (int n = 1; n <= pages; ++n) {
        // LocatePage counts from 0 while SelectScorePage takes n from 1. The answer holds the part
        // in the upper 16 bits and the page in the lower: 0x00010002 is part 1, page 2, both
        // 0-based.
        const int located = model::ScoreScanner(m, kWalkRow).LocatePage(n - 1);
        if (located < 0 || !SelectScorePage(*m, n, kWalkRow)) continue;
        ImageAssocItem item;
        item.scorePart = located >> 16;
        item.scorePage = located & 0xFFFF;
        parts = std::max(parts, item.scorePart + 1);
        PageImageSource source;
        if (LocatePageImage(doc, kWalkRow, &source)) {
            int count = 0;
            if (imaging::CountImageFilePages(source.path.toStdString(), count) == 0 && count > 0) {
                item.imagePath = source.path;
                item.imagePage = source.imagePage;
                item.imagePageCount = count;
            }
        }
        // A page whose image cannot be found or read is still listed, with a count of 0, so that
        // it can be given one.
        items.push_back(item);
    }
    if (scoreParts) *scoreParts = parts;
    return items;
}

int WritePageImages(document::CEMFDoc& doc, const std::vector<ImageAssocItem>& items) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext()) return 0;
    model::CursorPositionGuard guard(m, kWalkRow, false);
    int written = 0;
    for (const ImageAssocItem& item : items) {
        // Pages without an image are passed over, so what their blocks already store is left
        // alone.
        if (item.imagePageCount <= 0) continue;
        // The length is checked after conversion because the field holds bytes of this encoding. A
        // path exactly as long as the field is refused too.
        const std::string stored = platform::qStringToCp1252(item.imagePath);
        // A path cut at the field's end would name another file.
        if (stored.size() >= std::size_t(store::PageBlockRef::kImagePathSize)) continue;
        // The part is selected first because scorePage counts within it; the page block is fetched
        // only when both selections succeed.
        if (m->SelectRowPart(kWalkRow, item.scorePart) != store::kLevelScorePart ||
            m->SelectRowPage(kWalkRow, item.scorePage) != store::kLevelPage)
            continue;
        store::PageBlockRef page = store::CurrentPageBlock(*m->GetContext(), kWalkRow);
        if (!page) continue;
        page.setImagePath(stored.c_str());
        page.setImageIndex(std::int16_t(item.imagePage));
        ++written;
    }
    if (written) doc.setModifiedFlag(true);
    return written;
}

QString ScorePageLabel(const ImageAssocItem& item, int scoreParts) {
    return scoreParts < 2 ? formatNumbers(kPageLabelId, item.scorePage + 1)
                          : formatNumbers(kPartPageLabelId, item.scorePart + 1, item.scorePage + 1);
}

QString AssociatedImageText(const ImageAssocItem& item) {
    if (item.imagePageCount < 1) return {};
    const QString name = fileNameOf(item.imagePath);
    return item.imagePageCount == 1 ? name : QStringLiteral("%1, p. %2").arg(name).arg(item.imagePage);
}

// A PDF is replaced by its TIFF before counting: "scan.PDF" becomes "scan.tif", since left(dot +
// 1) keeps the dot. Each page becomes an item of its own so it can be paired separately. On
// failure the list is unchanged.
int AssociateImagesModel::AddImageFile(const QString& path, imaging::pdf::PdfConversionUi* pdfUi) {
    QString file = path;
    const int dot = path.lastIndexOf('.');
    if (dot > 0 && path.mid(dot + 1).compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        file = path.left(dot + 1) + QLatin1String("tif");
        if (!imaging::pdf::ConvertPdfToTiff(path.toStdString(), file.toStdString(), pdfUi)) return 0;
    }
    int count = 0;
    if (imaging::CountImageFilePages(file.toStdString(), count) != 0 || count <= 0) return 0;
    for (int i = 1; i <= count; ++i) m_images.push_back({file, i, count, 0, 0});
    return count;
}

bool AssociateImagesModel::Associate(int scoreRow, int imageRow, int* nextScoreRow, int* nextImageRow) {
    if (scoreRow < 0 || scoreRow >= int(m_score.size()) || imageRow < 0 || imageRow >= int(m_images.size()))
        return false;
    ImageAssocItem& target = m_score[std::size_t(scoreRow)];
    const ImageAssocItem& image = m_images[std::size_t(imageRow)];
    // The fields are copied before the erase, which invalidates the reference to the image. The
    // target keeps its own score part and page.
    target.imagePath = image.imagePath;
    target.imagePage = image.imagePage;
    target.imagePageCount = image.imagePageCount;
    m_images.erase(m_images.begin() + imageRow);
    // After the erase the same row holds the following image. Taking row 2 of 3 leaves rows 0 and
    // 1, so the selection becomes 1; an empty list gives -1. The score row stops at the last page.
    if (nextImageRow) *nextImageRow = m_images.empty() ? -1 : std::min(imageRow, int(m_images.size()) - 1);
    if (nextScoreRow) *nextScoreRow = std::min(scoreRow + 1, int(m_score.size()) - 1);
    return true;
}

AssociateImagesUi* associateImagesUi() { return g_ui; }

AssociateImagesUi* installAssociateImagesUi(AssociateImagesUi* ui) {
    AssociateImagesUi* previous = g_ui;
    g_ui = ui;
    return previous;
}

// False when no dialog is installed, the score has no pages or the user cancels. After
// confirmation the answer is true even if nothing was written; the views are updated only when
// something was.
bool RunAssociateImages(document::CEMFDoc& doc) {
    if (!g_ui) return false;
    int parts = 0;
    std::vector<ImageAssocItem> pages = CollectPageImages(doc, &parts);
    if (pages.empty()) return false;
    AssociateImagesModel model(std::move(pages), std::max(1, parts));
    if (!g_ui->run(model)) return false;
    if (WritePageImages(doc, model.scorePages()) > 0) doc.updateAllViews(nullptr, 0, nullptr);
    return true;
}

}  // namespace view
