// The score view's printing and picture commands: Print and Save as PDF (Shift+Ctrl: the print
// preview) and Edit > Copy of the page as a picture. Printing goes through PagePrinter on a QPrinter
// or a QPdfWriter, so paper, preview and PDF show the same pages.
#pragma once

#include <QImage>
#include <QString>
#include <string>

namespace framework {
class CommandMap;
}
class QPagedPaintDevice;

namespace view {

class CEMFView;

enum : int { kCmdFilePrint = 57607, kCmdFilePrintPreview = 57609, kCmdSaveAsPdf = 34106, kCmdEditCopy = 57634 };

// Display option bit: the copied picture has the view's zoom instead of one pixel per page dot.
inline constexpr unsigned kCopyAtScreenZoom = 0x8000;

void InstallScorePrintCommands(CEMFView& view, framework::CommandMap& commands);

// The print range of the view's score: the pages of every score part. 0 without a score.
int PrintablePageCount(CEMFView& view);
// Prints pages first..last of the view's score on the printer (numbered over every score part,
// or within the view's current one); false when nothing was printed.
bool PrintScore(CEMFView& view, QPagedPaintDevice& printer, int first, int last, bool allParts = true);
// Writes every page into a PDF file at `path`, which is replaced only once the whole PDF is
// written: a target that is no regular file or is read-only is refused and a failed write keeps
// the old file. False with the reason in `error` (when given) otherwise.
bool SaveScoreAsPdf(CEMFView& view, const QString& path, std::string* error = nullptr);
// The page the view shows as a black-and-white picture, as Copy puts it on the clipboard: white
// ground, the active staff and Print in Black left out of the drawing.
QImage PagePicture(CEMFView& view);

}  // namespace view
