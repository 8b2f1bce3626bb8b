/*
 * Prints a score, saves it as a PDF and copies its current page as a picture. Paper and PDF both
 * run through PrintScore and PagePrinter, which take any paged paint device, while the copied
 * picture is rendered straight into an image. PrintablePageCount gives the page range to the
 * dialogs and also decides whether Print and Save as PDF are enabled. With Shift and Ctrl held,
 * those two commands lead to the preview, and accepting the preview leads to the print dialog.
 */
#include "view/score_print_commands.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <filesystem>

#include "framework/command_target.h"
#include "framework/document.h"
#include "framework/file_dialogs.h"
#include "model/draw/page_render.h"
#include "model/painter.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/services.h"
#include "platform/temp_files.h"
#include "store/score_cursor.h"
#include "view/page_printer.h"
#include "view/print_parts_choice.h"
#include "view/print_preview.h"
#include "view/score_view.h"

namespace view {
namespace {

bool shiftAndControl() {
    return platform::keyboard().isDown(platform::ModifierKey::Shift) &&
           platform::keyboard().isDown(platform::ModifierKey::Control);
}

// Declared ahead of its body because accepting the preview continues in the print dialog.
void printWithDialog(CEMFView& view);

// The framework's preview (Print or Save as PDF with Shift and Ctrl held), drawing every page through the printing routine at its own zoom.
void showPrintPreview(CEMFView& view) {
    if (PrintablePageCount(view) < 1) return;
    PrintPreview preview(view, &view);
    if (preview.exec() == QDialog::Accepted) printWithDialog(view);
}

void printWithDialog(CEMFView& view) {
    // Counts the pages over all score parts; it is narrowed below when the user chooses the
    // current part alone.
    int last = PrintablePageCount(view);
    if (last < 1) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, last);
    QPrintDialog dialog(&printer, &view);
    // A score of several score parts asks whether the current one or all of them print.
    QWidget* partsTab = nullptr;
    // The tab is made only when a choice provider is installed and the score has a context;
    // partsTab may still be null after that, which later counts as printing all parts.
    if (PrintPartsChoice* choice = printPartsChoice(); choice && view.Model() && view.Model()->GetContext())
        partsTab = choice->MakeTab(store::ScorePartCount(*view.Model()->GetContext(), view.cursorRow()), &dialog);
    if (partsTab) dialog.setOptionTabs({partsTab});
    dialog.setMinMax(1, last);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) return;
    const bool allParts = !partsTab || printPartsChoice()->Choice(partsTab) == PrintPartsChoice::kAllParts;
    // From here page numbers are counted within the current part. With 12 pages over all parts and
    // 4 in this one, last drops from 12 to 4.
    if (!allParts) last = PagePrinter(*view.Model(), view.cursorRow()).LastPage(false);
    if (last < 1) return;
    int first = 1, to = last;
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::max(1, printer.fromPage());
        // A last page of 0 means that none was set, so the range runs to the end. A range of 3 to
        // 20 in a score of 12 pages becomes 3 to 12.
        to = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        // The view's page number is clamped to the range, so a number past the chosen part's last
        // page prints that last page.
        first = to = std::clamp(view.CurrentPage(), 1, last);
    }
    PrintScore(view, printer, first, to, allParts);
}

void saveAsPdfWithDialog(CEMFView& view) {
    framework::FileDialogRequest request;
    request.caption = QStringLiteral("Save as PDF");
    if (framework::Document* doc = view.document()) {
        // An unsaved document has no path, so its title supplies the name and the folder stays
        // empty. Only the last suffix is dropped: a file named a.b.xyz suggests a.b.pdf.
        const QFileInfo info(doc->pathName().isEmpty() ? doc->title() : doc->pathName());
        request.folder = doc->pathName().isEmpty() ? QString() : info.absolutePath();
        request.fileName = info.completeBaseName() + QStringLiteral(".pdf");
    }
    request.defaultExtension = QStringLiteral("pdf");
    request.filters = {QStringLiteral("PDF File (*.pdf)")};
    const QString path = framework::fileDialogs().saveFile(request);
    // An empty path means the dialog was cancelled, which is no error and shows no message.
    if (path.isEmpty()) return;
    std::string error;
    if (!SaveScoreAsPdf(view, path, &error))
        platform::MessageBoxText(QStringLiteral("The PDF file %1 could not be written: %2.")
                                     .arg(path, QString::fromStdString(error)),
                                 platform::MessageIcon::Error);
}

}  // namespace

int PrintablePageCount(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    return m ? PagePrinter(*m, view.cursorRow()).LastPage(true) : 0;
}

bool PrintScore(CEMFView& view, QPagedPaintDevice& printer, int first, int last, bool allParts) {
    model::ScoreModel* m = view.Model();
    if (!m) return false;
    return PagePrinter(*m, view.cursorRow()).Print(printer, first, last, allParts);
}

bool SaveScoreAsPdf(CEMFView& view, const QString& path, std::string* error) {
    // Stores the reason when the caller asked for one and returns false, so that a failing step
    // can report and leave in one statement.
    const auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const int last = PrintablePageCount(view);
    // Checked before the target is opened, so a score without pages never reaches the file.
    if (last < 1) return fail("the score has no pages");
    // The name as the file system spells it, whatever its encoding.
    platform::AtomicFile out(std::filesystem::path(QFile::encodeName(path).toStdString()));
    if (!out.open()) return fail(out.error());
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The PDF is built in memory inside this block. The writer is destroyed at its end, so the
        // document is finished before its bytes go to the file, and a failed drawing returns
        // before anything is written.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quintavera"));
        if (framework::Document* doc = view.document()) writer.setTitle(doc->title());
        if (!PrintScore(view, writer, 1, last)) return fail("no page could be drawn");
    }
    // The new file counts only after both the write and the commit succeed; either failure reports
    // the file's own error.
    if (!out.write({reinterpret_cast<const std::uint8_t*>(pdf.constData()), std::size_t(pdf.size())}) ||
        !out.commit())
        return fail(out.error());
    return true;
}

QImage PagePicture(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    if (!m) return {};
    // The option bit chooses between the view's zoom and 1:1. At a zoom of 50 % the picture with
    // the bit set is half as wide and half as high as without it.
    const bool screenZoom = platform::programSettings().enfView.u16(0) & kCopyAtScreenZoom;
    const platform::ZoomRatio zoom = screenZoom ? view.Zoom() : platform::ZoomRatio(1, 1);
    const int page = view.CurrentPage();
    const platform::Rect r = model::draw::ScorePageRect(*m, page, zoom);
    if (r.isEmpty()) return {};
    // Drawn in full colour first, since the reduction to black and white at the end needs the grey
    // values to compare.
    QImage picture(r.width(), r.height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The guard covers just the drawing: it and the painter end with this block, before the
        // finished picture is converted.
        const PrintOptionsGuard options;
        QPainter qp(&picture);
        model::QtPainter painter(qp);
        model::draw::RenderScorePage(*m, page, painter, zoom, view.cursorRow());
    }
    // Black and white, as a page image: anything darker than mid grey is ink.
    return picture.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
}

void InstallScorePrintCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    const auto withPages = [v](framework::CommandUpdate& u) { u.enable(PrintablePageCount(*v) > 0); };
    commands.on(
        kCmdFilePrint,
        [v] {
            // The beep runs only when both keys are down, and its result is part of the condition:
            // if it returns false, the ordinary dialog opens instead of the preview.
            if (shiftAndControl() && platform::beeper().beep(platform::BeepKind::Ok)) showPrintPreview(*v);
            else printWithDialog(*v);
        },
        withPages);
    commands.on(
        kCmdSaveAsPdf,
        [v] {
            if (shiftAndControl() && platform::beeper().beep(platform::BeepKind::Ok)) showPrintPreview(*v);
            else saveAsPdfWithDialog(*v);
        },
        withPages);
    commands.on(
        kCmdEditCopy,
        [v] {
            // A null picture, from a view without a score or with an empty page, leaves the
            // clipboard as it was.
            const QImage picture = PagePicture(*v);
            if (!picture.isNull()) QApplication::clipboard()->setImage(picture);
        },
        [v](framework::CommandUpdate& u) { u.enable(v->Model() != nullptr); });
}

}  // namespace view
