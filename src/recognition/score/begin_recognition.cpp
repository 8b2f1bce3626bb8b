/*
 * Holds the list of pages chosen for recognition until it is handed over, saved or dropped. Each
 * row owns one entry, either a single page or a title with its own list of pages, and the
 * selection is a sorted set of row indexes. Images enter as one row per page, and rows can then be
 * reordered, removed or grouped under a title. Begin moves the entries into the caller's list,
 * while SaveAs writes all pages to one TIFF and lists that file instead. Both empty the rows only
 * on success, so a refused or failed call leaves the list usable.
 */
#include "recognition/score/begin_recognition.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "imaging/io/tiff_file.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace recognition::score {

namespace {

std::filesystem::path toPath(const QString& s) { return std::filesystem::path(s.toStdString()); }

// The warning for a file whose pages cannot be counted, under the file's path.
void warnUnreadable(const QString& path, int result) {
    platform::MessageBoxRequest r;
    // Only kPageCompressedBmp has a text of its own; every other result, a page count of zero
    // included, shows the other message.
    r.text = platform::loadQString(result == imaging::kPageCompressedBmp ? kCompressedBmpStringId : kColourImageStringId);
    r.caption = path;
    r.icon = platform::MessageIcon::Warning;
    platform::messageBoxes().show(r);
}

QString upToLastDot(const QString& text) {
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.left(dot);
}

}  // namespace

BeginRecognitionModel::BeginRecognitionModel(imaging::pdf::PdfConversionUi* pdfUi) : m_pdfUi(pdfUi) {}

BeginRecognitionModel::~BeginRecognitionModel() = default;

QStringList BeginRecognitionModel::rowTexts() const {
    QStringList texts;
    for (const Row& r : m_rows) texts << r.text;
    return texts;
}

// Indexes outside the list are dropped silently. The other methods index m_rows straight from
// m_selected, so every change to the rows has to leave only valid indexes in it.
void BeginRecognitionModel::setSelection(std::set<int> rows) {
    m_selected.clear();
    for (int r : rows)
        if (r >= 0 && r < rowCount()) m_selected.insert(r);
}

QString BeginRecognitionModel::pageRowText(const QString& path, int page, int pages) {
    QString text = QFileInfo(path).fileName();
    if (pages > 1) text += QString::asprintf(" p %2d", page);
    return text;
}

// Returns the number of rows added, 0 when the file is refused.
int BeginRecognitionModel::AddImageFile(const QString& given) {
    QString path = given;
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        // The last three characters are replaced, so "a/score.pdf" is converted to "a/score.tif"
        // beside it, and the rows then refer to the TIFF.
        const QString tiff = path.left(path.size() - 3) + QStringLiteral("tif");
        if (!imaging::pdf::ConvertPdfToTiff(toPath(path), toPath(tiff), m_pdfUi)) return 0;
        path = tiff;
    }
    int count = 0;
    int r = imaging::CountImageFilePages(toPath(path), count);
    // A colour page counts as a page but cannot be recognised: refused here, not mid-batch.
    if (r == 0 && count > 0 && imaging::LoadBilevelPage(toPath(path), 0).result == imaging::kPageNotLoadable)
        r = imaging::kPaneFailed;
    if (r != 0 || count <= 0) {
        warnUnreadable(path, r);
        return 0;
    }
    for (int page = 1; page <= count; ++page)
        m_rows.push_back({pageRowText(path, page, count), std::make_unique<RecognitionPage>(toPath(path), page)});
    return count;
}

int BeginRecognitionModel::AddImageFiles(const QStringList& paths) {
    int added = 0;
    for (const QString& p : paths) added += AddImageFile(p);
    return added;
}

// The images are moved into the entries, so these rows start with their pages already open; path
// supplies the file name shown in the row.
int BeginRecognitionModel::AddOpenImage(const QString& path, std::vector<imaging::RasterImage> pages) {
    const int count = int(pages.size());
    for (int page = 1; page <= count; ++page) {
        auto entry = std::make_unique<RecognitionPage>(toPath(path), page);
        entry->UseOpenPage(std::move(pages[std::size_t(page - 1)]));
        m_rows.push_back({pageRowText(path, page, count), std::move(entry)});
    }
    return count;
}

// Searches from the last row back, passing over titles, entries without a path and folders that no
// longer exist.
QString BeginRecognitionModel::addFilesFolder(const QString& fallback) const {
    for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it)
        if (!it->entry->isTitle() && !it->entry->path().empty()) {
            const QFileInfo file(QString::fromStdString(it->entry->path().string()));
            if (file.dir().exists()) return file.absolutePath();
        }
    return fallback;
}

void BeginRecognitionModel::RemoveSelected() {
    if (m_selected.empty()) return;
    // Read before the selection is cleared, to place the new selection afterwards.
    const int first = *m_selected.begin();
    // Erasing from the highest index down keeps the remaining selected indexes valid.
    for (auto it = m_selected.rbegin(); it != m_selected.rend(); ++it) m_rows.erase(m_rows.begin() + *it);
    m_selected.clear();
    // Selects the row that moved into the first removed place, or the last row: removing 3 and 4
    // of five rows selects row 2.
    if (!m_rows.empty()) m_selected.insert(std::min(first, rowCount() - 1));
}

// A neighbour outside the list gives false and changes nothing, which MoveUp and MoveDown use as
// their stop at the ends.
bool BeginRecognitionModel::SwapEntries(int a, int b) {
    if (a < 0 || b < 0 || a >= rowCount() || b >= rowCount()) return false;
    std::swap(m_rows[std::size_t(a)], m_rows[std::size_t(b)]);
    return true;
}

void BeginRecognitionModel::MoveUp() {
    std::set<int> moved;
    // Ascending order lets a block move as a whole: for {1, 2}, row 1 swaps with 0, then 2 with 1,
    // and the old row 0 ends up below both. Only the lowest index can fail, and it comes first, so
    // no swap has been made by then.
    for (int r : m_selected) {
        if (!SwapEntries(r, r - 1)) return;  // the first row cannot go higher: nothing moves
        moved.insert(r - 1);
    }
    m_selected = moved;
}

void BeginRecognitionModel::MoveDown() {
    std::set<int> moved;
    // Runs from the highest index down for the same reason, as only the last row can be refused.
    for (auto it = m_selected.rbegin(); it != m_selected.rend(); ++it) {
        if (!SwapEntries(*it, *it + 1)) return;
        moved.insert(*it + 1);
    }
    m_selected = moved;
}

// Only plain pages can be grouped; a selection containing a title is refused, so titles do not
// nest.
bool BeginRecognitionModel::GroupSelected(const QString& name) {
    if (m_selected.empty() || ClassifySelected() != 2) return false;
    auto pages = std::make_unique<CRecogFileList>();
    // The selected rows hold no entry after this loop and must be erased before anything reads
    // them again.
    for (int r : m_selected) pages->Append(std::move(m_rows[std::size_t(r)].entry));
    const int at = *m_selected.begin();
    for (auto it = m_selected.rbegin(); it != m_selected.rend(); ++it) m_rows.erase(m_rows.begin() + *it);
    Row part{platform::loadQString(kPartRowPrefixStringId) + name,
             RecognitionPage::Title(name.toStdString(), std::move(pages))};
    // Rows above the lowest selected index have not shifted, so it is still the right place:
    // grouping rows 1 and 3 of four puts the part at 1 and the old row 2 after it.
    m_rows.insert(m_rows.begin() + at, std::move(part));
    m_selected = {at};
    return true;
}

// Returns a bit mask: 1 for titles, 2 for pages, 3 for a mixture and 0 when no row was looked at.
int BeginRecognitionModel::classify(bool selectedOnly) const {
    int kinds = 0;
    for (int r = 0; r < rowCount(); ++r)
        if (!selectedOnly || m_selected.count(r)) kinds |= m_rows[std::size_t(r)].entry->isTitle() ? 1 : 2;
    return kinds;
}

int BeginRecognitionModel::ClassifyAll() const { return classify(false); }
int BeginRecognitionModel::ClassifySelected() const { return classify(true); }

BeginRecognitionButtons BeginRecognitionModel::buttons() const {
    BeginRecognitionButtons b;
    const int n = rowCount();
    const bool any = !m_selected.empty();
    b.remove = any;
    // The move buttons are off exactly when MoveUp or MoveDown would refuse the selection.
    b.moveUp = any && *m_selected.begin() != 0;
    b.moveDown = any && *m_selected.rbegin() != n - 1;
    b.saveAs = n > 0;
    b.group = any && ClassifySelected() == 2;
    const int all = ClassifyAll();
    // Matches what Begin accepts: all pages or all titles, but neither a mixture nor an empty
    // list.
    b.begin = all == 2 || (n > 0 && all == 1);
    return b;
}

QString BeginRecognitionModel::proposedPartName() const {
    // Cutting at the last dot also removes the page suffix: "scan.tif p  1" proposes "scan".
    return m_rows.empty() ? QString() : upToLastDot(m_rows.front().text);
}

// Either way the target receives a title followed by its pages. An empty or mixed list returns
// false with nothing moved.
bool BeginRecognitionModel::Begin(CRecogFileList& target, bool askPartName, const AskPartNameFn& ask) {
    const int all = ClassifyAll();
    if (all == 2) {
        QString name = proposedPartName();
        // The callback may change the name in place. It is asked before any entry is moved, so
        // declining leaves the list whole.
        if (askPartName && ask && !ask(name)) return false;
        target.Append(RecognitionPage::Title(name.toStdString()));
        for (Row& r : m_rows) target.Append(std::move(r.entry));
    } else if (all == 1) {
        for (Row& r : m_rows) {
            // Fetched first, because the row gives up its entry in the next statement.
            CRecogFileList* pages = r.entry->titleList();
            target.Append(std::move(r.entry));
            if (pages) target.AppendAll(*pages);
        }
    } else {
        return false;
    }
    m_rows.clear();
    m_selected.clear();
    return true;
}

void BeginRecognitionModel::Cancel() {
    m_rows.clear();
    m_selected.clear();
}

QString BeginRecognitionModel::saveAsTarget(const QString& chosen) {
    const QFileInfo info(chosen);
    if (info.suffix().compare(QLatin1String("tif"), Qt::CaseInsensitive) == 0) return chosen;
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    // Comparing the two positions keeps a dot in a folder name from being taken for a suffix:
    // "/a.b/scan" becomes "/a.b/scan.TIF", while "scan.tiff" becomes "scan.TIF".
    return (dot > slash ? chosen.left(dot) : chosen) + QStringLiteral(".TIF");
}

std::optional<SaveAsFailure> BeginRecognitionModel::SaveAs(const QString& chosen, imaging::io::ImageFormat format) {
    const QString target = saveAsTarget(chosen);
    // Every format except kFormatPackedNone is written with Group 4, a coding for bilevel images,
    // which is what the pages are loaded as.
    const imaging::io::TiffCompression compression = format == imaging::io::kFormatPackedNone
                                                         ? imaging::io::TiffCompression::None
                                                         : imaging::io::TiffCompression::Group4;
    // The pages go to a temporary file beside the target, which replaces it only once every page
    // is written: the target may be one of the listed files, read while it is written.
    imaging::io::TIFFHandlePtr out = imaging::io::OpenTIFFWrite(toPath(target));
    if (!out) return SaveAsFailure{target, QStringLiteral("the file cannot be created in its folder")};
    imaging::io::SetSoftwareName(imaging::io::kLibrarySoftwareName);
    int index = 0;
    // Writes one page and returns nothing on success. A page that cannot be read is reported under
    // its source path, a failed write under the target. index counts the pages written over all
    // rows, groups included.
    auto write = [&](RecognitionPage& entry) -> std::optional<SaveAsFailure> {
        const QString source = QString::fromStdString(entry.path().string());
        imaging::BilevelPage page = entry.LoadForRecognition();
        if (page.result != 0)
            return SaveAsFailure{source, QStringLiteral("page %1 cannot be read").arg(entry.page())};
        // When m_pageFault is set it is asked before each write, and true counts as a failed
        // write.
        const bool fault = m_pageFault && m_pageFault(index);
        if (fault || imaging::io::WriteTIFFPage(*out, page.image, compression) != imaging::kImageOk)
            return SaveAsFailure{target, QStringLiteral("page %1 could not be written").arg(index + 1)};
        ++index;
        return std::nullopt;
    };
    for (Row& r : m_rows) {
        // A title adds no page itself; the pages of its list are written in its place.
        if (CRecogFileList* pages = r.entry->titleList()) {
            for (std::size_t i = 0; i < pages->size(); ++i)
                if (auto failure = write(pages->at(i))) return failure;
        } else if (auto failure = write(*r.entry)) {
            return failure;
        }
    }
    // Reached with an empty list, or with titles that hold no pages.
    if (index == 0) return SaveAsFailure{target, QStringLiteral("there are no pages to write")};
    // The file has to be completed before the rows are dropped, since AddImageFile reads it back
    // from the target path.
    if (imaging::io::CloseTIFF(std::move(out)) != imaging::kImageOk)
        return SaveAsFailure{target, QStringLiteral("the file could not be completed")};
    m_rows.clear();
    m_selected.clear();
    // The list is rebuilt with one row per page of the new file, so earlier groups are not carried
    // over.
    AddImageFile(target);
    return std::nullopt;
}

}  // namespace recognition::score
