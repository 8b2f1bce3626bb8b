#include "app/score_recognition.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "dialogs/unify/unify_dialogs.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "framework/shell.h"
#include "imaging/io/image_files.h"
#include "imaging/ui/image_doc.h"
#include "model/operations/recognition_cleanup.h"
#include "model/score_scanner.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "platform/file_names.h"
#include "platform/scoped_install.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "recognition/score/page_score.h"
#include "recognition/score/recog_file_list.h"
#include "recognition/score/recognition_batch.h"
#include "recognition/score/recognition_options.h"
#include "recognition/score/ui/begin_recognition_dialog.h"
#include "recognition/score/ui/recog_options_dialog.h"
#include "recognition/score/ui/recognition_dialogs.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "store/undo_history.h"
#include "store/voice_tables.h"
#include "view/image_associations.h"
#include "view/palette_manager.h"
#include "view/zoom_steps.h"

namespace app {

namespace {

constexpr std::uint32_t kRecognitionFailedId = 40;
constexpr std::uint32_t kVoicesDroppedTextId = 127;
constexpr std::uint32_t kContinueButtonId = 57357;
constexpr std::uint32_t kReRecognizeButtonId = 57358;
// The recognition count in the score-document settings, beside the count of scores made from MIDI.
constexpr std::size_t kRecognitionCountOffset = 4;
// The text the MIDI rebuild's progress shows.
constexpr int kMidiProgressTextId = 256;

namespace rs = recognition::score;

// The Image Resolution Correction question, on the UI thread.
bool askResolutionOnUiThread(const std::filesystem::path& path, int page, int& xDpi, int& yDpi) {
    return rs::askPageResolution(QString::fromStdString(path.filename().string()), page, xDpi, yDpi);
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
        rs::AppendImageFilePages(list, platform::fileNameBytes(file));
        rs::CRecogOptionsDlg options(blob, QApplication::activeWindow());
        if (options.exec() != QDialog::Accepted) return false;
    } else {
        rs::CBeginRecognitionDlg dialog(list, blob, QApplication::activeWindow());
        if (framework::DocTemplate* images = framework::shell().GetDocTemplate(framework::kImageKind))
            OfferOpenImages(dialog, images->documents());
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


// Notes the file of every page the batch tries, so that a failure can name it.
class NamingPageSource final : public rs::RecognitionPageSource {
public:
    explicit NamingPageSource(rs::RecognitionPageSource& source) : m_source(source) {}
    int GetFirstRecognitionPage(rs::RecognitionPageRecord& record) override {
        return m_source.GetFirstRecognitionPage(record);
    }
    int GetNextRecognitionPage(rs::RecognitionPageRecord& record) override {
        const int r = m_source.GetNextRecognitionPage(record);
        if (r == rs::kRecognitionPageReady) paths.push_back(record.path);
        return r;
    }
    // A retry after a deskew stands in for its first try.
    int DeskewRecognitionPage(rs::RecognitionPageRecord& record, int skewSlope) override {
        const int r = m_source.DeskewRecognitionPage(record, skewSlope);
        if (r == rs::kRecognitionPageReady) {
            if (paths.empty()) paths.push_back(record.path);
            else paths.back() = record.path;
        }
        return r;
    }
    void StoreRecognitionResult(const rs::RecognitionPageRecord& record) override {
        m_source.StoreRecognitionResult(record);
    }

    std::vector<std::filesystem::path> paths;

private:
    rs::RecognitionPageSource& m_source;
};

// What a recognised score is given before its MIDI is made: a score that opens in 2/4 starts at
// half the default tempo; every voice with notes takes a channel of its own from the start of the
// rotation, with the default voice settings; the palettes go back to their default places.
void settleRecognisedScore(model::ScoreModel& score) {
    store::ScoreContext* ctx = score.GetContext();
    if (!ctx) return;
    score.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
    if (score.SelectRowPart(store::kWalkRow, 0) == store::kLevelScorePart) {
        // Denominator in the high byte, numerator in the low bits.
        const int time = model::ScoreScanner(&score, store::kWalkRow).InitialTimeSignature();
        if ((time >> 8) == 4 && (time & 0x0F) == 2) ctx->tempo = std::int16_t(ctx->tempo / 2);
    }
    score.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
    store::AssignMidiChannels(*ctx);
    store::ResetVoiceSettings(*ctx);
    view::paletteManager().LoadDefaultLayout();
    view::paletteManager().SaveBarLayout(0);
}

void countRecognition() {
    platform::EnfDocumentSettings& counts = platform::programSettings().enfDocument;
    counts.setU16(kRecognitionCountOffset, std::uint16_t(counts.u16(kRecognitionCountOffset) + 1));
}

// The batch as the options ask for it; the voice limit holds until the user asked for a
// recognition without limits.
rs::RecognitionBatchSettings batchSettings(rs::RecognitionSettings& options, bool& limited) {
    rs::RecognitionBatchSettings settings = rs::recognitionBatchSettings(platform::programSettings().enfDocument);
    limited = options.state() != rs::RecognitionSettings::kStateRecognisedAgain;
    settings.passes.voiceLimit = limited ? kRecognitionVoiceLimit : 0;
    return settings;
}

// The chosen pages as the batch reads them, with the options it reads them by.
struct ChosenPagesBatch {
    explicit ChosenPagesBatch(rs::CRecogFileList& list) : listPages(list, askResolution), pages(listPages) {}
    rs::RecogFileListPageSource listPages;
    NamingPageSource pages;
    rs::RecognitionSettings options{platform::programSettings().enfDocument};
    bool limited = true;
    rs::RecognitionBatchSettings settings = batchSettings(options, limited);
};

rs::SystemReportChoice runSystemReportDialog(const rs::SystemReportCounts& counts, bool& dontShow) {
    rs::CSystemReportDlg dialog(counts, QApplication::activeWindow());
    const rs::SystemReportChoice choice = dialog.DoModal();
    dontShow = dialog.m_bDontShowAgain;
    return choice;
}

}  // namespace

void OfferOpenImages(rs::CBeginRecognitionDlg& dialog, const std::vector<framework::Document*>& documents) {
    for (framework::Document* d : documents) {
        auto* image = dynamic_cast<imaging::ui::CImageDoc*>(d);
        if (!image || image->GetPageCount() == 0) continue;
        std::vector<imaging::RasterImage> pages;
        for (int i = 0; i < image->GetPageCount(); ++i) {
            imaging::RasterImage copy;
            if (const imaging::RasterImage* page = image->GetPage(i);
                !page || imaging::CopyImage(copy, *page) != imaging::kImageOk || !imaging::io::ToBilevel(copy))
                copy = imaging::RasterImage();
            pages.push_back(std::move(copy));
        }
        dialog.addOpenImage(image->pathName().isEmpty() ? image->title() : image->pathName(), std::move(pages));
    }
}

QString RecognitionFailureText(const rs::RecognitionBatchResult& result,
                               const std::vector<std::filesystem::path>& pagePaths) {
    QString text = platform::loadQString(kRecognitionFailedId);
    for (std::size_t i = 0; i < result.pages.size(); ++i) {
        const rs::PageReport& page = result.pages[i];
        if (page.outcome == rs::PageOutcome::Recognized) continue;
        const std::string path = i < pagePaths.size() ? pagePaths[i].string() : std::string();
        std::string reason = page.detail;
        // A load failure names the file already.
        if (!path.empty() && reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
        if (reason.empty()) {
            switch (page.outcome) {
            case rs::PageOutcome::Unreadable: reason = "not a readable page image"; break;
            case rs::PageOutcome::NoStaves: reason = "no staves found"; break;
            default: reason = "nothing recognised"; break;
            }
        }
        text += QStringLiteral("\n") + QString::fromStdString(path.empty() ? reason : path + ": " + reason);
    }
    return text;
}

bool RecognitionScoreSource::ChooseRecognitionImages(rs::CRecogFileList& list) { return collectRecognitionPages(list, m_pendingPath); }

std::unique_ptr<rs::RecognitionProgress> RecognitionScoreSource::MakeProgress() {
    return std::make_unique<rs::PlatformRecognitionProgress>();
}

int RecognitionScoreSource::AskUnifyAfterRecognition(bool rememberedYes) {
    return dialogs::RunUnifyAfterRecognitionDialog(rememberedYes, QApplication::activeWindow());
}

rs::SystemReportChoice RecognitionScoreSource::ShowSystemReport(const rs::SystemReportCounts& counts, bool& dontShow) {
    return runSystemReportDialog(counts, dontShow);
}

rs::RecognitionBatchResult RecognitionScoreSource::RecognizePages(model::ScoreModel& score,
                                                                    rs::RecognitionPageSource& pages,
                                                                    rs::RecognitionProgress* progress,
                                                                    const rs::RecognitionBatchSettings& settings) {
    return rs::recognizeImageFiles(score, pages, rs::nullRecognitionHooks(), progress, settings);
}

bool AskReRecognizeWithoutLimits() {
    platform::ApplicationSettings& app = platform::programSettings().application;
    if (app.option(kAskReRecognizeOption)) {
        int ticked = 0;
        const int answer = platform::ShowCheckMessageBoxButtons(
            platform::kAppTitleStringId, kVoicesDroppedTextId, platform::kDoNotDisplayDialogStringId, kContinueButtonId,
            kReRecognizeButtonId, 0, 0, &ticked, 1);
        if (answer == platform::kIdYes || answer == platform::kIdNo) {
            app.setOption(kKeepDroppedVoicesOption, answer == platform::kIdYes);
            if (ticked) app.setOption(kAskReRecognizeOption, false);
        }
    }
    return !app.option(kKeepDroppedVoicesOption);
}

int RecognitionScoreSource::BuildScore(document::CEMFDoc& doc, model::ScoreModel& target) {
    rs::CRecogFileList list;
    if (!ChooseRecognitionImages(list)) return 0;
    ChosenPagesBatch batch(list);
    NamingPageSource& pages = batch.pages;
    rs::RecognitionSettings& options = batch.options;
    rs::RecognitionBatchSettings& settings = batch.settings;
    const std::unique_ptr<rs::RecognitionProgress> progress = MakeProgress();
    const bool limited = batch.limited;
    // For this batch, not for the run: the source moves the palette's mode only while its own
    // pages are written.
    PaletteEditMode editMode;
    const platform::ScopedHooks installed(recognition::signs::spanners::installEditModeHooks, &editMode);
    rs::RecognitionBatchResult result = RecognizePages(target, pages, progress.get(), settings);
    if (result.result > 0 && !result.cancelled && limited && result.voicesDropped() && AskReRecognizeWithoutLimits()) {
        // Once more from the first page into an empty score, every voice kept; the state stays
        // until the options are next stored, so this run asks nothing.
        options.setState(rs::RecognitionSettings::kStateRecognisedAgain);
        if (!doc.remakeScore()) return 0;
        settings.passes.voiceLimit = 0;
        pages.paths.clear();
        result = RecognizePages(*doc.scoreModel(), pages, progress.get(), settings);
    }
    if (result.result > 0 && !result.cancelled) {
        // What the page passes leave is repaired, and voices set apart by a fraction of a head
        // are joined as the options say.
        model::RunRecognitionCleanup(*doc.scoreModel(), options.joinOffsetVoices(), result.unit());
        doc.setRecognitionUnit(result.unit());
        settleRecognisedScore(*doc.scoreModel());
        countRecognition();
        // Save As proposes the first page image's name, as a score, beside it.
        if (!pages.paths.empty()) {
            std::filesystem::path proposed = pages.paths.front();
            doc.setProposedPath(platform::fileNameFromBytes(proposed.replace_extension(".enf").string()));
        }
        // The questions come once the score shows in its window: unify its signatures first, so
        // that the report and the save that follow see the unified score.
        document::CEMFDoc* recognised = &doc;
        QTimer::singleShot(0, &m_questions, [this, recognised] {
            const auto& docs = document::CEMFDoc::allDocuments();
            if (std::find(docs.begin(), docs.end(), recognised) == docs.end()) return;
            // The recognised score shows at 25 %, whole pages at a glance, whatever zoom was last chosen.
            for (framework::DocumentView* v : recognised->views())
                if (auto* target = dynamic_cast<framework::CommandTarget*>(v)) {
                    target->onCommand(view::kZoomCommandFirst + view::kDefaultZoomIndex);
                    break;
                }
            dialogs::OnUnifyAfterRecognition(*recognised, [this](bool yes) { return AskUnifyAfterRecognition(yes); });
            OnScoreStatistics(*recognised, [this](const rs::SystemReportCounts& counts, bool& dontShow) {
                return ShowSystemReport(counts, dontShow);
            });
        });
        return 1;
    }
    // The user who cancelled knows; a batch that recognised nothing says which pages failed and why.
    if (!result.cancelled)
        platform::MessageBoxText(RecognitionFailureText(result, pages.paths), platform::MessageIcon::Warning);
    return 0;
}

int RecognitionScoreSource::RecognizeIntoDocument(document::CEMFDoc& doc) {
    model::ScoreModel* score = doc.scoreModel();
    if (!score || !score->GetContext()) return 0;
    rs::CRecogFileList list;
    if (!ChooseRecognitionImages(list)) return 0;
    ChosenPagesBatch batch(list);
    NamingPageSource& pages = batch.pages;
    rs::RecognitionSettings& options = batch.options;
    const rs::RecognitionBatchSettings& settings = batch.settings;
    const std::unique_ptr<rs::RecognitionProgress> progress = MakeProgress();
    rs::RecognitionBatchResult result;
    {
        PaletteEditMode editMode;
        const platform::ScopedHooks installed(recognition::signs::spanners::installEditModeHooks, &editMode);
        result = RecognizePages(*score, pages, progress.get(), settings);
    }
    score = doc.scoreModel();
    if (result.result <= 0 || result.cancelled) {
        // The score is as it was: the batch read the pages apart from it.
        platform::MessageBoxText(RecognitionFailureText(result, pages.paths), platform::MessageIcon::Warning);
        return 0;
    }
    // The clean-up passes go over the whole score, as the new part's staves may join voices with
    // its own only; they run on the version Undo leaves, so Undo takes them back with the part.
    model::RunRecognitionCleanup(*score, options.joinOffsetVoices(), result.unit());
    doc.setRecognitionUnit(result.unit());
    countRecognition();
    store::ScoreHeader* header = doc.scoreHeader();
    if (store::ScorePartCount(*score->GetContext(), store::kEditRow) == 1) {
        store::PushUndoSnapshot(header);
    } else {
        store::SetUndoRecording(header, 1);
        store::EnableUndoHistory(header, 1);
    }
    doc.setModifiedFlag(true);
    doc.setHasPageImages(true);
    store::ScoreContext& ctx = *score->GetContext();
    store::AssignMidiChannels(ctx);
    store::ResetVoiceSettings(ctx);
    store::storeHooks().CreateMidiOfScore(ctx, store::kEditRow, kMidiProgressTextId);
    document::ViewUpdateHint hint;
    hint.first = hint.second = 1;
    doc.updateAllViews(nullptr, 0, &hint);
    return 1;
}

int RecognitionCount() { return platform::programSettings().enfDocument.u16(kRecognitionCountOffset); }

void OnScoreStatistics(document::CEMFDoc& doc, const SystemReportRunner& run) {
    model::ScoreModel* score = doc.scoreModel();
    if (!score) return;
    platform::ApplicationSettings& app = platform::programSettings().application;
    const auto saveAs = [&doc] {
        doc.setModifiedFlag(true);
        doc.onCommand(document::doc_cmd::kFileSaveAs);
    };
    if (!app.option(kSystemReportsOption)) {
        saveAs();
        return;
    }
    int pages = 0;
    const std::vector<rs::SystemParts> systems = rs::scoreSystemParts(*score, pages);
    bool dontShow = false;
    const rs::SystemReportChoice choice = run(rs::countSystemReport(systems, pages), dontShow);
    if (!rs::systemReportsStayOn(choice, dontShow)) app.setOption(kSystemReportsOption, false);
    switch (choice) {
    case rs::SystemReportChoice::OpenEnf: saveAs(); break;
    case rs::SystemReportChoice::OpenImageEditor: {
        doc.setModifiedFlag(true);
        QString previous;
        for (const view::ImageAssocItem& page : view::CollectPageImages(doc)) {
            if (!page.imagePath.isEmpty() && page.imagePath != previous) framework::shell().OpenDocumentFile(page.imagePath);
            previous = page.imagePath;
        }
        break;
    }
    case rs::SystemReportChoice::OpenSuperSystem:
        // The System Manager opens on the part's own staff table, then the score is offered for saving.
        doc.setModifiedFlag(true);
        doc.setSystemReportFlag(true);
        doc.onCommand(kSystemManagerCommand);
        saveAs();
        break;
    case rs::SystemReportChoice::Cancel: break;
    }
}

void OnScoreStatistics(document::CEMFDoc& doc) { OnScoreStatistics(doc, runSystemReportDialog); }

}  // namespace app
