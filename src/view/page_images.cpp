/*
 * Ties score pages to the image files they were recognised from. The usual path is to put a cursor
 * row on the page with SelectScorePage, read its stored path, let FindImageFile look for the file,
 * and then load it, describe it or store the place where it was found. The functions that take a
 * page number move the given row and hold a CursorPositionGuard meanwhile, while LocatePageImage
 * and RepairPageImagePath expect the row to be on its page already.
 */
#include "view/page_images.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "document/score_document.h"
#include "imaging/ops/crop.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "platform/text_encoding.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/structure_edits.h"

namespace view {

namespace {

// Rows walked for whole-score checks.
using store::kWalkRow;

bool isFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// A model without a context counts as no model, which is why the callers can dereference
// GetContext() without a test of their own.
model::ScoreModel* modelOf(document::CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    return m && m->GetContext() ? m : nullptr;
}

QString storedPathOf(model::ScoreModel& m, int row) {
    const char* stored = m.GetRowPageImagePath(row);
    if (!stored || !*stored) return {};
    // The store keeps the path in the file's single-byte encoding.
    return platform::cp1252ToQString(stored);
}

// The file found for the row's page, stored in place of `stored` when it differs; true when the
// stored path changed. A path that does not fit the field is left as it was (cut, it would name
// another file). An empty document folder becomes the file's folder.
bool keepFoundPath(document::CEMFDoc& doc, model::ScoreModel& m, int row, const QString& stored, const QString& found) {
    // Done before the comparison, so a file found exactly where it was stored still fills an empty
    // folder.
    if (doc.documentFolder().isEmpty()) doc.setDocumentFolder(QFileInfo(found).path());
    if (found == stored) return false;
    const std::string bytes = platform::qStringToCp1252(found);
    // With >= rather than >, one byte of the field stays free for the terminating zero.
    if (bytes.size() >= std::size_t(store::PageBlockRef::kImagePathSize)) return false;
    store::PageBlockRef page = store::CurrentPageBlock(*m.GetContext(), row);
    if (!page) return false;
    page.setImagePath(bytes.c_str());
    return true;
}

}  // namespace

QString FindImageFile(const QString& stored, const QString& documentFolder, const QString& documentPath) {
    if (stored.isEmpty()) return {};
    if (isFile(stored)) return stored;
    // Stored paths may come from another system: the name is what follows the last separator.
    QString name = stored;
    // Both kinds of separator become one: "C:\scans\p1.tif" gives "p1.tif". A bare name has
    // lastIndexOf -1, so mid(0) keeps it whole; a path ending in a separator leaves no name to
    // search for.
    name.replace('\\', '/');
    name = name.mid(name.lastIndexOf('/') + 1);
    if (name.isEmpty()) return {};
    const QString scoreFolder = documentPath.isEmpty() ? QString() : QFileInfo(documentPath).path();
    for (const QString& folder : {documentFolder, scoreFolder}) {
        // An empty folder is skipped because QDir would take it as the current directory.
        if (folder.isEmpty()) continue;
        const QString candidate = QDir(folder).filePath(name);
        if (isFile(candidate)) return candidate;
    }
    return {};
}

// LocatePage counts from 0 and packs its answer, part in the high 16 bits and page in the low 16:
// 0x00020003 selects part 2, then page 3 of it. The part has to be selected first, as the page
// index counts within it. The row is not put back here, even on failure, so a caller that only
// wants to look must guard it.
bool SelectScorePage(model::ScoreModel& model, int pageNumber, int row) {
    if (pageNumber < 1) return false;
    model::ScoreScanner scanner(&model, row);
    const int located = scanner.LocatePage(pageNumber - 1);
    if (located < 0) return false;
    return model.SelectRowPart(row, located >> 16) == store::kLevelScorePart &&
           model.SelectRowPage(row, located & 0xFFFF) == store::kLevelPage;
}

bool LocatePageImage(document::CEMFDoc& doc, int row, PageImageSource* source) {
    model::ScoreModel* m = modelOf(doc);
    if (!m) return false;
    const QString found = FindImageFile(storedPathOf(*m, row), doc.documentFolder(), doc.pathName());
    if (found.isEmpty()) return false;
    if (source) {
        source->path = found;
        source->imagePage = std::max(1, store::PageImageIndex(*m->GetContext(), row));
    }
    return true;
}

bool RepairPageImagePath(document::CEMFDoc& doc, int row) {
    model::ScoreModel* m = modelOf(doc);
    if (!m) return false;
    const QString stored = storedPathOf(*m, row);
    const QString found = FindImageFile(stored, doc.documentFolder(), doc.pathName());
    if (found.isEmpty()) return false;
    // Only a changed path marks the document modified; filling in the empty document folder alone
    // does not. The answer tells whether the file was found, not whether anything changed.
    if (keepFoundPath(doc, *m, row, stored, found)) doc.setModifiedFlag(true);
    return true;
}

bool LoadPageImage(document::CEMFDoc& doc, int pageNumber, int row, imaging::CImagePane& pane) {
    model::ScoreModel* m = modelOf(doc);
    if (!m) return false;
    model::CursorPositionGuard guard(m, row, false);
    if (!SelectScorePage(*m, pageNumber, row)) return false;
    const store::PageFormatRef f = m->GetRowPageFormat(row);
    PageImageSource source;
    if (!f.data() || !LocatePageImage(doc, row, &source)) return false;
    // Read into a pane of its own first, so a file that fails to load leaves the caller's pane as
    // it was.
    imaging::CImagePane loaded;
    if (loaded.LoadImageFile(source.path.toStdString(), source.imagePage) != 0) return false;
    // The picture covers the page and the image, the image at its top-left.
    const int width = std::max(int(f.pageWidth()), loaded.image().GetWidth());
    // Each side takes the larger value on its own: a 2480 x 3508 page with a 2500 x 3300 image
    // gives 2500 x 3508.
    const int height = std::max(int(f.pageHeight()), loaded.image().GetHeight());
    if (pane.CreateBlankImage(width, height, 1) != 0) return false;
    if (pane.Paste(loaded, 0, 0) != 0) return false;
    pane.mutableImage().SetXPelsPerMeter(loaded.image().GetXPelsPerMeter());
    pane.mutableImage().SetYPelsPerMeter(loaded.image().GetYPelsPerMeter());
    return true;
}

namespace {
PageImageInfoUi* g_pageImageInfoUi = nullptr;
}  // namespace

PageImageInfoUi* pageImageInfoUi() { return g_pageImageInfoUi; }

PageImageInfoUi* installPageImageInfoUi(PageImageInfoUi* ui) { return std::exchange(g_pageImageInfoUi, ui); }

bool HasPageImagePath(document::CEMFDoc& doc, int pageNumber, int row) {
    model::ScoreModel* m = modelOf(doc);
    if (!m) return false;
    model::CursorPositionGuard guard(m, row, false);
    return SelectScorePage(*m, pageNumber, row) && !storedPathOf(*m, row).isEmpty();
}

bool ShowPageImageInfo(document::CEMFDoc& doc, int pageNumber, int row) {
    model::ScoreModel* m = modelOf(doc);
    if (!m) return false;
    PageImageSource source;
    {
        // The guard's block ends before the file is loaded and the dialog shown, so the row is not
        // held on this page while the dialog is up; path and page number live on in `source`.
        model::CursorPositionGuard guard(m, row, false);
        if (!SelectScorePage(*m, pageNumber, row) || !LocatePageImage(doc, row, &source)) return false;
    }
    imaging::CImagePane pane;
    if (pane.LoadImageFile(source.path.toStdString(), source.imagePage) != 0) return false;
    int width = 0, height = 0, bits = 0;
    pane.GetSizeInfo(width, height, bits);
    if (PageImageInfoUi* ui = pageImageInfoUi()) ui->showImageInfo(pane.image(), bits, source.path, source.imagePage);
    return true;
}

bool CheckAllPageImages(document::CEMFDoc& doc) {
    model::ScoreModel* m = modelOf(doc);
    if (!m) return true;
    model::CursorPositionGuard guard(m, kWalkRow, false);
    const int pages = model::ScoreScanner(m, kWalkRow).CountAllPages();
    bool allFound = true;
    for (int n = 1; n <= pages; ++n) {
        if (!SelectScorePage(*m, n, kWalkRow)) continue;
        const QString stored = storedPathOf(*m, kWalkRow);
        if (stored.isEmpty()) continue;
        // The folder is asked for anew for each page: once the first file found has filled an
        // empty one, later pages are searched for there too.
        const QString found = FindImageFile(stored, doc.documentFolder(), doc.pathName());
        // A missing file does not end the loop, so the paths of later pages are still brought up
        // to date.
        if (found.isEmpty()) allFound = false;
        else keepFoundPath(doc, *m, kWalkRow, stored, found);
    }
    return allFound;
}

}  // namespace view
