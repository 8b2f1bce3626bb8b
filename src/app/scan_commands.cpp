/*
 * Carries scanned pages from the device to a saved TIFF file or the image editor, and keeps the
 * state of the scan menu commands. Acquire first has the open documents closed, then reads the
 * stored settings to decide between the page-by-page loop with the scanner's options and the Scan
 * dialog; both paths end in afterScan, which decides what becomes of the pages. The chosen device
 * lives in memory for the run of the program, while the interface choice is written to the program
 * settings. Commands that need a scanner are enabled by TwainPresent, whose full check is made
 * once.
 */
#include "app/scan_commands.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <filesystem>
#include <memory>

#include "app/app_commands.h"
#include "app/first_paint.h"
#include "framework/command_target.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "imaging/scan/acquisition.h"
#include "imaging/scan/scan_settings.h"
#include "imaging/scan/scanned_pages.h"
#include "imaging/scan/resolution_advice.h"
#include "imaging/scan/scanner_options_form.h"
#include "imaging/scan/ui/scan_dialog.h"
#include "imaging/scan/ui/scan_flow_dialogs.h"
#include "imaging/scan/ui/scanner_options_dialog.h"
#include "imaging/image_pane.h"
#include "imaging/staff_geometry.h"
#include "imaging/ui/image_doc.h"
#include "imaging/ui/open_images.h"
#include "platform/app_settings.h"
#include "platform/scanner/sane_scan_source.h"

namespace app {

namespace {

namespace sc = platform::scanner;

// The device chosen with Select Scanner; empty: the first one listed.
std::string& chosenDevice() {
    // Kept until the process ends and not written to the settings here, so each run starts with an
    // empty name.
    static std::string device;
    return device;
}

QWidget* parentWindow() { return QApplication::activeWindow(); }

// The pages into one TIFF file the user names; the file, or empty when nothing was saved.
QString savePages(std::vector<imaging::RasterImage>& pages) {
    framework::FileDialogRequest request;
    request.filters << QStringLiteral("Tiff Uncompressed (*.tif)") << QStringLiteral("Tiff CCITT G4 (*.tif)");
    // Filter numbers start at 1, so the G4 filter is preselected.
    request.filterIndex = 2;
    request.defaultExtension = QStringLiteral("tif");
    request.folder = platform::programSettings().dirSaveImage;
    const QString chosen = framework::fileDialogs().saveFile(request);
    if (chosen.isEmpty()) return {};
    // The folder is remembered before the pages are written, so it is kept even if saving fails.
    // "/home/a/x.tif" gives "/home/a"; a name without a slash gives -1, raised to 0, and so an
    // empty folder.
    platform::programSettings().dirSaveImage = chosen.left(std::max(0, int(chosen.lastIndexOf('/'))));
    const std::filesystem::path out = imaging::scan::ScannedPagesPath(chosen.toStdString());
    // Filter 1 takes entry 0 of the format table; any other number takes entry 1.
    const int format = imaging::scan::kScanSaveFormats[request.filterIndex == 1 ? 0 : 1];
    if (imaging::scan::SaveScannedPages(pages, out, format) != 0) {
        QMessageBox::warning(parentWindow(), QObject::tr("Scan Music"), QObject::tr("The scanned pages could not be saved."));
        return {};
    }
    const QString file = QString::fromStdString(out.string());
    framework::shell().addToRecentFileList(file);
    return file;
}

// The progress of a transfer, with Cancel; the box closes when the transfer ends.
std::function<bool(int)> transferProgress(std::shared_ptr<QProgressDialog>& box) {
    // The callback holds a reference to the caller's pointer, not a copy, so that variable must
    // outlive every call. The box is made on the first report, and no box appears for a transfer
    // that reports nothing.
    return [&box](int percent) {
        if (!box) {
            box = std::make_shared<QProgressDialog>(QObject::tr("Scanning..."), QObject::tr("Cancel"), 0, 100, parentWindow());
            box->setWindowModality(Qt::WindowModal);
            box->setMinimumDuration(0);
        }
        box->setValue(percent);
        // Delivers a waiting click on Cancel before wasCanceled is read; the transfer would
        // otherwise leave it in the event queue.
        QCoreApplication::processEvents();
        const bool go = !box->wasCanceled();
        // Must follow the reading of wasCanceled, since it destroys the box. The empty pointer
        // makes the next transfer build a new box that carries no old cancellation.
        if (percent >= 100 || !go) box.reset();
        return go;
    };
}

// What to do with the pages: 1 recognise, 2 image editor, 3 scan another (with `nextPage`), 0 drop.
int afterScan(std::vector<imaging::RasterImage>& pages, bool nextPage, const std::function<void(const QString&)>& recognise) {
    imaging::scan::ui::CAfterScanDlg ask(nextPage, parentWindow());
    const int r = ask.exec();
    if (r == QDialog::Accepted) {
        const QString file = savePages(pages);
        if (!file.isEmpty() && recognise) recognise(file);
        return 1;
    }
    if (r == imaging::scan::ui::kScanResultSecond) {
        // The pages are moved out, so the caller must not use the vector after an answer of 2.
        imaging::ui::OpenImagesAsDocument(std::move(pages));
        return 2;
    }
    // The vector is left alone here, so the next scanned page is added to those already in it.
    if (r == imaging::scan::ui::kScanResultThird) return 3;
    pages.clear();
    return 0;
}

// Page by page through the scanner's own settings, with advice on the resolution scanned.
void scanWithScannerUi(const std::function<void(const QString&)>& recognise) {
    sc::SaneScanSource source;
    // The session works on the source by reference; declared after it, the session is destroyed
    // first.
    sc::ScannerSession session(source);
    const imaging::scan::ScanDialogSettings settings = imaging::scan::LoadScanSettings(platform::programSettings().scanner);
    std::shared_ptr<QProgressDialog> box;
    imaging::scan::AcquireOptions options;
    options.device = chosenDevice();
    options.progress = transferProgress(box);
    // The form is filled from the device before the dialog shows it, and is written back only
    // after OK. Any other way out answers false and leaves the device's options as they were.
    options.beforeScan = [](sc::ScannerSession& s) {
        imaging::scan::ScannerOptionsForm form;
        form.Load(s.source());
        imaging::scan::ui::CScannerOptionsDlg dialog(form, QString::fromStdString(s.deviceName()), parentWindow());
        if (dialog.exec() != QDialog::Accepted) return false;
        form.Apply(s.source());
        return true;
    };
    std::vector<imaging::RasterImage> pages;
    for (;;) {
        imaging::scan::scanSettingsQueue().Clear();
        // A new vector for each round: the page joins `pages` only at the end of the round, so a
        // rejected scan is dropped without touching the earlier pages.
        std::vector<imaging::RasterImage> one;
        sc::ScanStatus status = sc::ScanStatus::Invalid;
        if (imaging::scan::AcquirePages(session, options, 1, false, one, &status) != 0) {
            // A cancelled scan ends quietly; any other failure is reported, with the fallback text
            // handed to ErrorText.
            if (status != sc::ScanStatus::Cancelled)
                QMessageBox::warning(parentWindow(), QObject::tr("Scan Music"),
                                     QString::fromStdString(session.ErrorText("Scanner not ready.")));
            return;  // the pages so far go too
        }
        imaging::RasterImage& page = one.front();
        // Pages of more than one bit per pixel are reduced to black and white first, so the staff
        // measurement below and the saved file both use the reduced page. One-bit pages skip this
        // step.
        if (page.GetBitCount() > 1 && imaging::ThresholdToBlackWhite(page, settings.threshold) != 0) return;
        int spacing = 0;
        imaging::MeasureStaffGeometry(page, true, spacing, page.GetXDpi());
        // An advice of 0 means there is nothing to say and no box appears; any other value is the
        // dpi shown in the message.
        if (const int advice = imaging::scan::InterfaceScanAdvice(spacing, page.GetXDpi())) {
            QMessageBox box(QMessageBox::Warning, QObject::tr("Improper Resolution"),
                            QObject::tr("This music should be scanned at %1 dpi.\nPush RESET to return to your scanner's "
                                        "control window to update resolution (dpi).\nPush IGNORE to continue and keep "
                                        "current resolution.")
                                .arg(advice),
                            QMessageBox::NoButton, parentWindow());
            QPushButton* reset = box.addButton(QObject::tr("Reset"), QMessageBox::YesRole);
            box.addButton(QObject::tr("Ignore"), QMessageBox::NoRole);
            box.exec();
            // Starts the round again, which shows the scanner's options once more. Closing the box
            // in another way counts as Ignore.
            if (box.clickedButton() == reset) continue;
        }
        pages.push_back(std::move(page));
        // Only 3, scan another, goes round again; with every other answer the pages have been
        // dealt with or dropped.
        if (afterScan(pages, true, recognise) != 3) return;
    }
}

void onAcquire(const std::function<void(const QString&)>& recognise, const std::function<bool()>& closeDocuments) {
    // Asked before anything is scanned; when the user declines, no scanner is touched. Without a
    // callback the scan goes straight on.
    if (closeDocuments && !closeDocuments()) return;
    platform::ScannerSettings& blob = platform::programSettings().scanner;
    const imaging::scan::ScanDialogSettings settings = imaging::scan::LoadScanSettings(blob);
    if (settings.scannerInterface) {
        scanWithScannerUi(recognise);
        return;
    }
    sc::SaneScanSource source;
    std::shared_ptr<QProgressDialog> box;
    imaging::scan::AcquireOptions options;
    options.device = chosenDevice();
    options.progress = transferProgress(box);
    imaging::scan::ui::CScanDlg dialog(source, settings, options, parentWindow());
    if (dialog.exec() != QDialog::Accepted) return;
    // The blob is a reference into the program settings, so this changes them directly. It happens
    // only after the dialog was accepted; cancelling keeps the earlier settings.
    imaging::scan::StoreScanSettings(dialog.model().SettingsToStore(), blob);
    std::vector<imaging::RasterImage> pages = dialog.TakePages();
    if (!pages.empty()) afterScan(pages, false, recognise);
}

// Choose Interface: the program's Scan dialog or the scanner's own settings.
void setScannerInterface(bool own) {
    platform::ScannerSettings& blob = platform::programSettings().scanner;
    // Loads the whole record, changes one field and stores it again, so that the other scan
    // settings keep their values.
    imaging::scan::ScanDialogSettings s = imaging::scan::LoadScanSettings(blob);
    s.scannerInterface = own;
    imaging::scan::StoreScanSettings(s, blob);
}

bool scannerInterface() {
    return imaging::scan::LoadScanSettings(platform::programSettings().scanner).scannerInterface;
}

void SelectScanner() {
    sc::SaneScanSource source;
    if (!source.init()) return;
    QStringList names;
    int current = 0;
    for (const sc::ScanDevice& d : source.listDevices()) {
        // The list's size before the append is the index this device will get: the third device
        // finds 2 names. If the chosen device is no longer listed, the first entry stays
        // preselected.
        if (d.name == chosenDevice()) current = int(names.size());
        names << QString::fromStdString(d.name + " (" + d.vendor + " " + d.model + ")");
    }
    if (names.isEmpty()) {
        QMessageBox::information(parentWindow(), QObject::tr("Select Scanner"), QObject::tr("No scanner was found."));
        return;
    }
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(parentWindow(), QObject::tr("Select Scanner"), QObject::tr("Scanner:"), names, current, false, &ok);
    // Cuts the label built above back to the device name: "dev0 (Maker Model)" gives "dev0". After
    // Cancel the earlier choice stays.
    if (ok) chosenDevice() = chosen.left(chosen.indexOf(QLatin1String(" ("))).toStdString();
}

}  // namespace

bool TwainPresent() {
    // Asked once, when a scan command's state is first needed after the window's first paint:
    // opening and starting the library (and the four it brings) costs milliseconds that the first
    // paint, which only shows the button's state, need not wait for.
    if (BeforeFirstPaint()) return sc::SaneScanSource::libraryInstalled();
    // The static is set on the first call that gets this far, so the state flag is raised and the
    // warning printed at most once. Answers given before the first paint are not kept, and the
    // full check still follows them.
    static const bool present = [] {
        if (sc::SaneScanSource().init()) {
            framework::AppStateFlags() |= framework::state::kScannerManagerPresent;
            return true;
        }
        const std::string why = sc::SaneScanSource::loadFailure();
        if (!why.empty()) qWarning("scanning is off: %s", why.c_str());
        return false;
    }();
    return present;
}

void InstallScanCommands(framework::CommandMap& commands, std::function<void(const QString&)> recognise,
                         std::function<bool()> closeDocuments) {
    const auto present = [](framework::CommandUpdate& u) {
        u.enable(TwainPresent());
    };
    // The two callbacks are copied into the handler, which runs long after this function has
    // returned.
    commands.on(cmd::kScanAcquire, [recognise, closeDocuments] { onAcquire(recognise, closeDocuments); }, present);
    // Both interface items read the same stored setting, one of them negated, so exactly one shows
    // the radio mark. They stay enabled without a scanner, because they change only a setting.
    commands.on(cmd::kScanOwnInterface, [] { setScannerInterface(false); },
                [](framework::CommandUpdate& u) { u.enable(), u.setRadio(!scannerInterface()); });
    commands.on(cmd::kScanDriverInterface, [] { setScannerInterface(true); },
                [](framework::CommandUpdate& u) { u.enable(), u.setRadio(scannerInterface()); });
    commands.on(cmd::kScanSelect, [] { SelectScanner(); }, present);
}

}  // namespace app
