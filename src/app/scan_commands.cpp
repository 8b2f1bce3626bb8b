#include "app/scan_commands.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>

#include "app/app_commands.h"
#include "framework/command_target.h"
#include "framework/shell.h"
#include "imaging/scan/acquisition.h"
#include "imaging/scan/scan_settings.h"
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

void onAcquire() {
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
    imaging::ui::OpenImagesAsDocument(std::move(pages));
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

void InstallScanCommands(framework::CommandMap& commands) {
    const auto present = [](framework::CommandUpdate& u) {
        u.enable((framework::AppStateFlags() & framework::state::kScannerManagerPresent) != 0);
    };
    commands.on(cmd::kScanAcquire, [] { onAcquire(); }, present);
    commands.on(cmd::kScanSelect, [] { onSelectScanner(); }, present);
}

}  // namespace app
