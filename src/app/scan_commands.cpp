#include "app/scan_commands.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <filesystem>

#include "app/app_commands.h"
#include "framework/command_target.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "imaging/scan/acquisition.h"
#include "imaging/scan/scan_settings.h"
#include "imaging/scan/scanned_pages.h"
#include "imaging/ui/image_doc.h"
#include "imaging/ui/open_images.h"
#include "platform/app_settings.h"
#include "platform/scanner/sane_scan_source.h"

namespace app {

namespace {

namespace sc = platform::scanner;

// The device chosen with Select Scanner; empty: the first one listed.
std::string& chosenDevice() {
    static std::string device;
    return device;
}

QWidget* parentWindow() { return QApplication::activeWindow(); }

// The pages into one TIFF file the user names; the file, or empty when nothing was saved.
QString savePages(std::vector<imaging::RasterImage>& pages) {
    framework::FileDialogRequest request;
    request.filters << QStringLiteral("Tiff Uncompressed (*.tif)") << QStringLiteral("Tiff CCITT G4 (*.tif)");
    request.filterIndex = 2;
    request.defaultExtension = QStringLiteral("tif");
    request.folder = platform::programSettings().dirSaveImage;
    const QString chosen = framework::fileDialogs().saveFile(request);
    if (chosen.isEmpty()) return {};
    platform::programSettings().dirSaveImage = chosen.left(std::max(0, int(chosen.lastIndexOf('/'))));
    const std::filesystem::path out = imaging::scan::ScannedPagesPath(chosen.toStdString());
    const int format = imaging::scan::kScanSaveFormats[request.filterIndex == 1 ? 0 : 1];
    if (imaging::scan::SaveScannedPages(pages, out, format) != 0) {
        QMessageBox::warning(parentWindow(), QObject::tr("Scan Music"), QObject::tr("The scanned pages could not be saved."));
        return {};
    }
    const QString file = QString::fromStdString(out.string());
    framework::shell().addToRecentFileList(file);
    return file;
}

void onAcquire(const std::function<void(const QString&)>& recognise) {
    sc::SaneScanSource source;
    sc::ScannerSession session(source);
    const imaging::scan::ScanDialogSettings settings = imaging::scan::LoadScanSettings(platform::programSettings().scanner);
    imaging::scan::ScanSettingsQueue& queue = imaging::scan::scanSettingsQueue();
    queue.Clear();
    queue.Queue(imaging::scan::kScanXResolution, settings.resolution);
    queue.Queue(imaging::scan::kScanBrightness, settings.brightness);
    queue.Queue(imaging::scan::kScanContrast, settings.contrast);
    imaging::scan::AcquireOptions options;
    options.device = chosenDevice();
    QProgressDialog progress(QObject::tr("Scanning..."), QObject::tr("Cancel"), 0, 100, parentWindow());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    options.progress = [&progress](int percent) {
        progress.setValue(percent);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    std::vector<imaging::RasterImage> pages;
    sc::ScanStatus status = sc::ScanStatus::Invalid;
    const bool feeder = settings.source == imaging::scan::kScanSourceFeeder;
    const int r = imaging::scan::AcquirePages(session, options, feeder ? imaging::ui::kMaxPages : 1, feeder, pages, &status);
    progress.reset();
    if (r != 0) {
        if (status != sc::ScanStatus::Cancelled)
            QMessageBox::warning(parentWindow(), QObject::tr("Scan Music"),
                                 QString::fromStdString(session.ErrorText("Scanner not ready.")));
        return;
    }
    // Recognise them at once, or look at them first in the image editor.
    QMessageBox ask(QMessageBox::Question, QObject::tr("Scan Music"),
                    QObject::tr("%n page(s) scanned.", nullptr, int(pages.size())), QMessageBox::Cancel, parentWindow());
    QPushButton* recogniseButton = ask.addButton(QObject::tr("Save As and Begin &Recognition"), QMessageBox::AcceptRole);
    QPushButton* editorButton = ask.addButton(QObject::tr("&Open Pages in Image Editor"), QMessageBox::ActionRole);
    ask.setDefaultButton(recogniseButton);
    ask.exec();
    if (ask.clickedButton() == editorButton) {
        imaging::ui::OpenImagesAsDocument(std::move(pages));
    } else if (ask.clickedButton() == recogniseButton) {
        const QString file = savePages(pages);
        if (!file.isEmpty() && recognise) recognise(file);
    }
}

void onSelectScanner() {
    sc::SaneScanSource source;
    if (!source.init()) return;
    QStringList names;
    int current = 0;
    for (const sc::ScanDevice& d : source.listDevices()) {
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
    if (ok) chosenDevice() = chosen.left(chosen.indexOf(QLatin1String(" ("))).toStdString();
}

}  // namespace

bool ScannerLibraryPresent() { return sc::SaneScanSource().init(); }

void InstallScanCommands(framework::CommandMap& commands, std::function<void(const QString&)> recognise) {
    const auto present = [](framework::CommandUpdate& u) {
        u.enable((framework::AppStateFlags() & framework::state::kScannerManagerPresent) != 0);
    };
    commands.on(cmd::kScanAcquire, [recognise] { onAcquire(recognise); }, present);
    commands.on(cmd::kScanSelect, [] { onSelectScanner(); }, present);
}

}  // namespace app
