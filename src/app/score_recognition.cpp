#include "app/score_recognition.h"

#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QThread>

#include "framework/shell.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "recognition/score/recog_file_list.h"
#include "recognition/score/recognition_batch.h"
#include "recognition/score/recognition_options.h"
#include "recognition/score/ui/begin_recognition_dialog.h"
#include "recognition/score/ui/recog_options_dialog.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "view/palette_manager.h"

namespace app {

namespace {

constexpr std::uint32_t kRecognitionFailedId = 40;

namespace rs = recognition::score;

// The Image Resolution Correction question, on the UI thread: the page's resolution in dpi, the
// same both ways.
bool askResolutionOnUiThread(const std::filesystem::path& path, int page, int& xDpi, int& yDpi) {
    bool ok = false;
    const int dpi = QInputDialog::getInt(
        QApplication::activeWindow(), QObject::tr("Image Resolution Correction"),
        QObject::tr("The resolution stored in %1 (page %2) is %3 x %4 dpi.\nResolution of the page (dpi):")
            .arg(QString::fromStdString(path.filename().string()))
            .arg(page)
            .arg(xDpi)
            .arg(yDpi),
        300, rs::kMinPageDpi, rs::kMaxPageDpi, 1, &ok);
    if (!ok) return false;
    xDpi = yDpi = dpi;
    return true;
}

// Asked from the batch's worker: the question goes to the UI thread, which keeps its event loop
// running while it waits for pages, and the worker waits for the answer.
bool askResolution(const std::filesystem::path& path, int page, int& xDpi, int& yDpi) {
    if (QThread::currentThread() == qApp->thread()) return askResolutionOnUiThread(path, page, xDpi, yDpi);
    bool answer = false;
    QMetaObject::invokeMethod(
        qApp, [&] { answer = askResolutionOnUiThread(path, page, xDpi, yDpi); }, Qt::BlockingQueuedConnection);
    return answer;
}

// The recognition file list the user chose; false when nothing is to be recognised.
bool collectRecognitionPages(rs::CRecogFileList& list, QString& pendingPath) {
    platform::EnfDocumentSettings& blob = platform::programSettings().enfDocument;
    if (!pendingPath.isEmpty()) {
        const QString file = std::exchange(pendingPath, QString());
        list.Append(rs::RecognitionPage::Title(QFileInfo(file).completeBaseName().toStdString()));
        rs::AppendImageFilePages(list, std::filesystem::path(file.toStdString()));
        rs::CRecogOptionsDlg options(blob, QApplication::activeWindow());
        if (options.exec() != QDialog::Accepted) return false;
    } else {
        rs::CBeginRecognitionDlg dialog(list, blob, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    return !list.empty();
}

// The recognition writes some signs in the palette's Insert mode and puts the user's mode back.
class PaletteEditMode final : public recognition::signs::spanners::EditModeHooks {
public:
    std::uint32_t EditModeWord() override { return view::paletteManager().EditMode(); }
    void SetEditModeBits(std::uint32_t mask, std::uint32_t bits) override { view::paletteManager().SetEditMode(mask, bits); }
};

}  // namespace

int RecognitionDocumentHooks::BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target,
                                                   std::uint32_t source) {
    if (!(source & framework::state::kSrcRecognition)) return m_next.BuildScoreFromSource(doc, target, source);
    rs::CRecogFileList list;
    if (!collectRecognitionPages(list, m_pendingPath)) return 0;
    rs::RecogFileListPageSource pages(list, askResolution);
    rs::PlatformRecognitionProgress progress;
    rs::RecognitionBatchSettings settings;
    settings.barlineOption = rs::RecognitionSettings(platform::programSettings().enfDocument).option(rs::kRecogEndings);
    PaletteEditMode editMode;
    const struct Installed {
        recognition::signs::spanners::EditModeHooks* before;
        ~Installed() { recognition::signs::spanners::installEditModeHooks(before); }
    } installed{recognition::signs::spanners::installEditModeHooks(&editMode)};
    const rs::RecognitionBatchResult result =
        rs::recognizeImageFiles(target, pages, rs::nullRecognitionHooks(), &progress, settings);
    if (result.result > 0) return 1;
    // The user who cancelled knows; a batch that recognised nothing is reported.
    if (!result.cancelled) platform::MessageBoxById(kRecognitionFailedId, platform::MessageIcon::Warning);
    return 0;
}

ScopedRecognitionDocuments::ScopedRecognitionDocuments(QString& pendingPath)
    : m_previous(document::installScoreDocumentHooks(nullptr)),
      m_hooks(m_previous ? *m_previous : document::scoreDocumentHooks(), pendingPath) {
    document::installScoreDocumentHooks(&m_hooks);
}

ScopedRecognitionDocuments::~ScopedRecognitionDocuments() { document::installScoreDocumentHooks(m_previous); }

}  // namespace app
