/*
 * Turns a chosen list of scores into MIDI files in one folder. OnFileCdWriter() collects the input
 * and hands it to RunCdWriterJob(), which drives the progress dialog and calls back into
 * CdWriterOpenAndWrite() once per score. The job knows nothing of documents, so it can run with
 * any callback that reports success as non-zero. An application state flag is raised around the
 * opening, writing and closing of each score.
 */
#include "app/cd_writer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "app/score_app.h"
#include "document/formats/standard_formats.h"
#include "document/score_document.h"
#include "framework/file_dialogs.h"
#include "midi/smf/smf_writer.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace app {
namespace {

constexpr std::uint32_t kWritingMidiId = 24836;
constexpr std::uint32_t kMidiWrittenId = 24837;
constexpr std::uint32_t kSelectFolderId = 24621;

}  // namespace

QString CdWriterOutputPath(const QString& folder, const QString& score) {
    // completeBaseName() drops only the last suffix, so "suite.no1.enf" becomes "suite.no1.mid".
    // The score's own directory plays no part in the result.
    return QDir(folder).filePath(QFileInfo(score).completeBaseName() + QStringLiteral(".mid"));
}

int RunCdWriterJob(const QStringList& scores, const QString& folder, const CdWriterCallback& callback) {
    int written = 0;
    // The dialog must live for the whole loop: the free progress functions below are given no
    // dialog and report on the running one. For three scores the range is 0 to 3, one step a
    // score.
    platform::CProgressDlg progress(kWritingMidiId, true);
    platform::SetProgressRange(0, int(scores.size()));
    platform::SetProgressStep(1);
    for (const QString& score : scores) {
        if (!platform::ProgressRunning()) break;  // cancelled
        platform::SetProgressText(QFileInfo(score).fileName());
        // Any non-zero answer counts as one file. A score that fails adds nothing and the loop
        // goes on with the next.
        written += callback(score, CdWriterOutputPath(folder, score)) ? 1 : 0;
        // The second place where the loop can end: the score just handled is already counted, so
        // the result stays right after a cancel.
        if (!platform::StepProgress()) break;
    }
    return written;
}

int ScoreApp::CdWriterOpenAndWrite(const QString& score, const QString& output) {
    // A reference, so the changes below act on the application's shared flags and not on a copy.
    std::uint32_t& state = framework::AppStateFlags();
    state |= framework::state::kCdWriterOpen;
    int result = 0;
    if (framework::Document* doc = OpenDocumentFile(score)) {
        // A document of another type writes nothing and leaves result at 0, but is still closed
        // below.
        if (auto* scoreDoc = dynamic_cast<document::CEMFDoc*>(doc))
            // The CD writer's file is for listening: it holds the notes as they are played.
            result = document::formats::writeLinkedMidi(*scoreDoc, output, midi::kSmfFormat1, true) ? 1 : 0;
        doc->onCloseDocument();
    }
    // Clears only this bit and leaves the other flags alone. The function has a single return, so
    // a file that fails to open passes here too.
    state &= ~framework::state::kCdWriterOpen;
    return result;
}

void ScoreApp::OnFileCdWriter() {
    framework::FileDialogRequest r;
    r.defaultExtension = QStringLiteral("enf");
    r.filters = {QStringLiteral("ENF Files (*.enf)")};
    r.multiSelect = true;
    const QStringList scores = framework::fileDialogs().openFiles(r);
    // Cancelling either dialog ends the command before any file is written.
    if (scores.isEmpty()) return;
    const QString folder = QFileDialog::getExistingDirectory(nullptr, platform::loadQString(kSelectFolderId));
    if (folder.isEmpty()) return;
    const int written = RunCdWriterJob(
        scores, folder, [this](const QString& score, const QString& output) { return CdWriterOpenAndWrite(score, output); });
    // Shown after a cancelled job too, with the number written so far, which may be lower than the
    // number of scores chosen.
    platform::MessageBoxText(platform::formatString(kMidiWrittenId, QString::number(written), folder),
                             platform::MessageIcon::Information);
}

}  // namespace app
