/*
 * Takes a score through the notices and the question its chosen form calls for, then runs the NIFF
 * or FFIN exporter under a wait cursor and shows a failure in a message box. Nothing is written
 * before the last question is answered, so giving up there leaves no file behind.
 */
#include "document/niff_save.h"

#include <QCursor>
#include <QGuiApplication>

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "model/score_model.h"
#include "niff/niff_export.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "platform/file_names.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "store/score_cursor.h"

namespace document {

namespace {

constexpr std::uint32_t kMsgSeparateFiles = 24719;
constexpr std::uint32_t kMsgMultiStaffInstruments = 61492;
constexpr std::uint32_t kCaptionSibelius = 63046;
constexpr std::uint32_t kTextSibelius = 63047;
constexpr std::uint32_t kButtonExport = 63048;
constexpr std::uint32_t kButtonErrorCheck = 63049;
constexpr std::uint32_t kCheckDontShow = 63051;
constexpr std::uint32_t kButtonCancel = 24603;

class MessageHooks : public niff::NiffExportHooks {
public:
    void multiStaffInstruments() override {
        platform::MessageBoxById(kMsgMultiStaffInstruments, platform::MessageIcon::Information);
    }
};

// The wait cursor for the length of the export, when there is a screen to show it on.
struct WaitCursor {
    // Without a GUI application the cast gives null and no cursor may be set. The result is kept
    // so that the destructor restores only an override made here.
    WaitCursor() : shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (shown) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (shown) QGuiApplication::restoreOverrideCursor();
    }
    bool shown;
};

}  // namespace

niff::NiffExportOptions niffExportOptions(NiffForm form) {
    niff::NiffExportOptions o;
    // Niff6a leaves all four flags false, Niff6b sets is6b alone, and Sibelius sets is6b and the
    // three layout flags.
    o.is6b = form != NiffForm::Niff6a;
    o.groupStavesByInstrument = o.completeSystems = o.separateSyllables = form == NiffForm::Sibelius;
    return o;
}

bool SaveAsNiff(CEMFDoc& doc, model::ScoreModel& score, const QString& path, NiffForm form) {
    store::ScoreContext* ctx = score.GetContext();
    if (!ctx) return false;
    if (form != NiffForm::Ffin) {
        const int parts = store::ScorePartCount(*ctx, 0);
        // Only a notice, the save goes on: with 3 parts the %d in the text becomes 3.
        if (parts > 1) {
            QString text = platform::loadQString(kMsgSeparateFiles);
            text.replace(QStringLiteral("%d"), QString::number(parts));
            platform::MessageBoxText(text, platform::MessageIcon::Information);
        }
    }
    if (form == NiffForm::Sibelius) {
        platform::ApplicationSettings& app = platform::programSettings().application;
        if (app.option(kOptionWarnSibeliusExport)) {
            int checked = 0;
            const int answer = platform::ShowCheckMessageBoxButtons(kCaptionSibelius, kTextSibelius, kCheckDontShow,
                                                                    kButtonExport, kButtonErrorCheck, kButtonCancel,
                                                                    platform::kMbIconExclamation, &checked, 1);
            // The buttons answer in the order Yes, No, Cancel, so kIdNo is the error check. It
            // ends the save, and the user has to start Save As again afterwards.
            if (answer == platform::kIdNo) {
                scoreDocumentHooks().StartErrorCheck(doc);
                return false;
            }
            if (answer != platform::kIdYes) return false;
            // Reached only after Export was chosen: a tick made before Cancel or the error check
            // is dropped and the warning stays on.
            if (checked) app.setOption(kOptionWarnSibeliusExport, false);
        }
    }
    MessageHooks hooks;
    std::string error;
    int result;
    {
        // This scope closes before the result is examined, so the normal cursor is back when the
        // failure message opens.
        WaitCursor wait;
        if (form == NiffForm::Ffin)
            result = niff::ExportFfin(score, platform::fileNameBytes(path), &hooks, &error);
        else
            result = niff::ExportNiff(score, platform::fileNameBytes(path), niffExportOptions(form), &hooks, &error);
    }
    if (result != niff::kExportWritten) {
        platform::MessageBoxText(QString::fromStdString(error), platform::MessageIcon::Warning);
        return false;
    }
    return true;
}

}  // namespace document
