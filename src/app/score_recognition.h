// A new score document started from page images (File > Recognize, or a document started on one
// image file): the pages are gathered with the Begin Recognition dialog (or, for one file, listed
// at once and confirmed with the Recognition Options dialog) and recognised into the new score on
// the batch's worker under the progress dialog. Cancel or a failed batch leaves no document.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "recognition/score/recognition_batch.h"
#include "recognition/score/recognition_reports.h"

namespace document {
class CEMFDoc;
}
namespace model {
class ScoreModel;
}
namespace framework {
class Document;
}
namespace recognition::score {
class CBeginRecognitionDlg;
class CRecogFileList;
}

namespace app {

class RecognitionScoreSource {
public:
    // `pendingPath`: when not empty, the one image file to recognise; emptied once taken.
    explicit RecognitionScoreSource(QString& pendingPath) : m_pendingPath(pendingPath) {}
    virtual ~RecognitionScoreSource() = default;
    RecognitionScoreSource(const RecognitionScoreSource&) = delete;
    RecognitionScoreSource& operator=(const RecognitionScoreSource&) = delete;
    // Recognises the pages into `target` (a new document's empty score): 1 built, 0 failed or
    // cancelled (the user has been told).
    int BuildScore(document::CEMFDoc& doc, model::ScoreModel& target);
    // Recognises the pages into the open score `doc` as a new score part after its current one,
    // kept for Undo: 1 added, 0 nothing chosen, failed or cancelled (a failure has been told).
    int RecognizeIntoDocument(document::CEMFDoc& doc);

protected:
    // The pages to recognise (the Begin Recognition dialog, or the pending file and the options);
    // false when nothing is to be recognised.
    virtual bool ChooseRecognitionImages(recognition::score::CRecogFileList& list);
    // The cancellable progress dialog the batch runs under.
    virtual std::unique_ptr<recognition::score::RecognitionProgress> MakeProgress();
    // The questions asked once the new score shows: whether to unify its key and time signatures
    // (the dialog's value) and the System Report.
    virtual int AskUnifyAfterRecognition(bool rememberedYes);
    virtual recognition::score::SystemReportChoice ShowSystemReport(const recognition::score::SystemReportCounts& counts,
                                                                    bool& dontShow);
    // One batch over the pages into `score`.
    virtual recognition::score::RecognitionBatchResult RecognizePages(
        model::ScoreModel& score, recognition::score::RecognitionPageSource& pages,
        recognition::score::RecognitionProgress* progress, const recognition::score::RecognitionBatchSettings& settings);

private:
    QString& m_pendingPath;
    // Owns the pending questions: a source gone before the event loop runs asks nothing.
    QObject m_questions;
};

// Offers the Begin Recognition dialog the pages of the image documents the user has open, as they
// stand in their windows, in the order given.
void OfferOpenImages(recognition::score::CBeginRecognitionDlg& dialog, const std::vector<framework::Document*>& documents);

// Why a batch gave no score: "Recognition failed or canceled", then each page that failed with its
// file and the reason. `pagePaths` holds the file of each entry of `result.pages`.
QString RecognitionFailureText(const recognition::score::RecognitionBatchResult& result,
                               const std::vector<std::filesystem::path>& pagePaths);

// How many times recognition has given a score or a score part, kept with the program's settings
// (the About box shows it).
int RecognitionCount();

// The application settings flag that shows the System Report after recognition.
inline constexpr std::uint32_t kSystemReportsOption = 0x200000;
// The question after a recognition that dropped voices past the limit is asked while this flag
// is on; while it is off, the kept answer decides (flag kKeepDroppedVoicesOption: go on with the
// score as it is, else recognise once more without the limit).
inline constexpr std::uint32_t kAskReRecognizeOption = 0x10000;
inline constexpr std::uint32_t kKeepDroppedVoicesOption = 0x20000;
// The stems one column may take while recognition writes chords, until the user asks for a
// recognition without limits: a third or fourth voice read on a page is most often a misread.
inline constexpr int kRecognitionVoiceLimit = 2;

// Whether to recognise the pages once more without the voice limit ("Re-Recognize"), asking while
// the option is on and keeping the answer.
bool AskReRecognizeWithoutLimits();
// "Edit > System Manager".
inline constexpr int kSystemManagerCommand = 32819;

// Shows the report (and answers the button and the "do not show" box).
using SystemReportRunner =
    std::function<recognition::score::SystemReportChoice(const recognition::score::SystemReportCounts&, bool& dontShow)>;
// After recognition: how the pages were divided into systems, while the option is on, then where
// the user goes on: saving the score, the page images in the image editor, or nowhere. Without
// the option the score is offered for saving at once.
void OnScoreStatistics(document::CEMFDoc& doc, const SystemReportRunner& run);
void OnScoreStatistics(document::CEMFDoc& doc);

}  // namespace app
