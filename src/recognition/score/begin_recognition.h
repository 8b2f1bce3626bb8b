// "Begin Recognition": the user gathers page images from TIFF, BMP and PDF files, orders them,
// may merge them into one TIFF file, and hands them to the document's recognition file list.
// This is the dialog without its window: rows, selection, the buttons' states and every command.
// The Qt dialog mirrors it.
//
// Rows own their entries until Begin moves them to the target list; Cancel and the destructor
// delete what is left.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "imaging/io/image_files.h"
#include "recognition/score/recog_file_list.h"

namespace imaging::pdf {
class PdfConversionUi;
}

namespace recognition::score {

inline constexpr std::uint32_t kCompressedBmpStringId = 63057;
inline constexpr std::uint32_t kColourImageStringId = 63041;
inline constexpr std::uint32_t kPartRowPrefixStringId = 24620;  // "PART: "
// The settings flag that lets the user edit the part name before recognition begins.
inline constexpr std::uint32_t kAskPartNameOption = 0x200;

struct BeginRecognitionButtons {
    bool remove = false;
    bool moveUp = false;
    bool moveDown = false;
    bool saveAs = false;
    bool group = false;
    bool begin = false;
};

// A failed Save As: which file and why. The rows stay as they were.
struct SaveAsFailure {
    QString file;
    QString reason;
};

class BeginRecognitionModel {
public:
    // Asks for (and may edit) a part name; false on Cancel.
    using AskPartNameFn = std::function<bool(QString& name)>;

    explicit BeginRecognitionModel(imaging::pdf::PdfConversionUi* pdfUi = nullptr);
    ~BeginRecognitionModel();

    int rowCount() const { return int(m_rows.size()); }
    QString rowText(int row) const { return m_rows.at(std::size_t(row)).text; }
    RecognitionPage& rowEntry(int row) const { return *m_rows.at(std::size_t(row)).entry; }
    QStringList rowTexts() const;

    const std::set<int>& selection() const { return m_selected; }
    void setSelection(std::set<int> rows);

    // Adds every page of an image file (a PDF is converted to a TIFF file beside it first); the
    // pages added, 0 when the file adds nothing (the user has been told why).
    int AddImageFile(const QString& path);
    // Adds files in order, as the file dialog and dropping do.
    int AddImageFiles(const QStringList& paths);
    // Adds the pages of an image the user has open, as they stand in its window (1-bit, a 1 bit
    // black; a page that is not is read from the file); the pages added.
    int AddOpenImage(const QString& path, std::vector<imaging::RasterImage> pages);
    // Where Add Files starts: the folder of the last row's file, else `fallback`.
    QString addFilesFolder(const QString& fallback) const;
    void RemoveSelected();
    void MoveUp();
    void MoveDown();
    // Swaps two rows; false when either is outside the list.
    bool SwapEntries(int a, int b);
    // Replaces the selected page rows by one part row named `name` holding them.
    bool GroupSelected(const QString& name);

    // 1 for a part (title) entry, 2 for a page entry, ORed over every row or the selected ones.
    int ClassifyAll() const;
    int ClassifySelected() const;
    BeginRecognitionButtons buttons() const;

    // The part name Begin proposes for rows that are all pages: row 0's text up to its last ".".
    QString proposedPartName() const;
    // Hands the rows to `target`: true (the dialog closes) when entries were handed over; false
    // (the dialog stays) for a mix of rows or when the user cancelled the part name.
    bool Begin(CRecogFileList& target, bool askPartName, const AskPartNameFn& ask);
    // Deletes every row's entry.
    void Cancel();

    // Writes every listed page, in order, into one TIFF file `chosen` (its extension becomes
    // ".TIF" unless it is one already, in any case), with compression `format` (40 none,
    // 0x40028 Group 4). The file is replaced only when every page was written; it may be one of
    // the listed files. On success the rows become that file's pages; on failure file and rows
    // stay and the answer says which file and why.
    std::optional<SaveAsFailure> SaveAs(const QString& chosen, imaging::io::ImageFormat format);
    // The name SaveAs writes for a chosen path.
    static QString saveAsTarget(const QString& chosen);

    // Row text of page `page` of a file of `pages` pages.
    static QString pageRowText(const QString& path, int page, int pages);

    // For tests: a page Save As cannot write; called with the page index (0-based over the pages
    // written), true fails that page.
    void injectPageWriteFault(std::function<bool(int pageIndex)> fault) { m_pageFault = std::move(fault); }

private:
    struct Row {
        QString text;
        std::unique_ptr<RecognitionPage> entry;
    };
    int classify(bool selectedOnly) const;

    std::vector<Row> m_rows;
    std::set<int> m_selected;
    imaging::pdf::PdfConversionUi* m_pdfUi;
    std::function<bool(int)> m_pageFault;
};

}  // namespace recognition::score
