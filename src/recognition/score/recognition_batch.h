// A batch of page images into the score, with the image work off the UI thread.
//
// A worker thread takes the pages from the page source and analyses them (run images, staves,
// systems, bar lines): nothing of that touches the score. The calling (UI) thread writes each
// analysed page into the score in short steps (the page and its staves and bar lines, the signs,
// the chords) and, while it waits for the worker, keeps the progress dialog and its event loop
// running. Cancel is a flag the worker reads between its stages. During the batch the linked
// MIDI's updates and undo recording are off; they come back as they were on every way out.
//
// A page whose staves drift is tried again turned level, once, without a question. A page that
// fails asks whether to go on; Cancel there removes every page the batch wrote.
//
// pipeline.h lists every stage of a page and of the batch in the order they run here.
#pragma once

#include <QString>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "model/score_model.h"
#include "platform/app_settings.h"
#include "recognition/score/page_driver.h"
#include "recognition/score/page_source.h"
#include "recognition/signs/localizer/stave_chords.h"
#include "recognition/signs/spanners/spanner_localizer.h"
#include "store/block_layouts.h"

namespace recognition::score {

// The UI side of a batch; the null form shows nothing, never cancels and goes on after a failure.
class RecognitionProgress {
public:
    virtual ~RecognitionProgress() = default;
    virtual void begin() {}
    virtual void setText(const std::string&) {}
    // The bar at `position` of 0-1000, letting the event loop run; false once the user cancelled.
    virtual bool setPosition(int /*position*/) { return true; }
    // "Recognition failed for this page": true for OK (go on), false for Cancel.
    virtual bool goOnAfterFailure(const RecognitionPageRecord&, const PageReport&) { return true; }
    virtual void end() {}
};

// The progress dialog and message box of the program (platform progress, string 258, cancellable;
// question 24596 with OK and Cancel).
class PlatformRecognitionProgress : public RecognitionProgress {
public:
    void begin() override;
    void setText(const std::string& text) override;
    bool setPosition(int position) override;
    bool goOnAfterFailure(const RecognitionPageRecord&, const PageReport&) override;
    void end() override;

private:
    bool m_open = false;
};

// What the chord and spanner passes of every page look for.
struct PagePassOptions {
    signs::ChordPassOptions chords;            // heavy beams, hymnal fonts, bowing marks
    signs::spanners::SpannerOptions spanners;  // endings, triplets, implied triplets
    // Stems a column may hold while the chords are written (0: no limit). The note entry refuses
    // the stems past it, and the page's report says that some were dropped.
    int voiceLimit = 0;
};

struct RecognitionBatchSettings {
    bool deskewRetry = true;  // try a drifting page again turned level
    int barlineOption = 0;    // the "Endings" option, handed to the pages
    // "Add new parts to bottom": a system's staves map onto the part's from the top, else from the
    // bottom.
    bool newPartsAtBottom = false;
    PagePassOptions passes;
    // Called on the worker before each page is analysed; what it throws fails that page as an
    // analysis that throws does (tests make pages fail through it).
    std::function<void(const RecognitionPageRecord&)> beforeAnalysis;
};
// The batch as the user's recognition options ask for it.
RecognitionBatchSettings recognitionBatchSettings(platform::EnfDocumentSettings& blob);

struct RecognitionBatchResult {
    // Pages recognised, or -1 when the batch was cancelled or recognised nothing.
    int result = -1;
    bool cancelled = false;        // by the user, in the dialog or at the failure question
    std::vector<PageReport> pages; // one per page tried (a deskew retry replaces its first try)
    int storeSteps = 0;            // steps of score writing done on the calling thread
    int deskewRetries = 0;
    // The note-head width of the last page recognised: the unit the join of offset voices after
    // the batch measures its distance in.
    // Notes of a voice past the limit were dropped on some page.
    bool voicesDropped() const {
        return std::any_of(pages.begin(), pages.end(), [](const PageReport& p) { return p.voicesDropped; });
    }
    int unit() const {
        for (auto p = pages.rbegin(); p != pages.rend(); ++p)
            if (p->headWidth > 0) return p->headWidth;
        return 0;
    }
};

// Runs the batch into a new score part: an empty score becomes a one-part score; a score with
// parts gets the new part after row 0's current one (the first when none is current), as a new
// version Undo takes back while the score keeps an undo history, and is left as it was when the
// batch gives no part. Call on the thread that owns the score.
RecognitionBatchResult recognizeImageFiles(model::ScoreModel& engine, RecognitionPageSource& source,
                                           RecognitionHooks& hooks = nullRecognitionHooks(),
                                           RecognitionProgress* progress = nullptr,
                                           const RecognitionBatchSettings& settings = {});

// The worker's share of one analysed page past its signs: the chords are read against them, so
// that writing the page only writes. Does nothing for a page that was not recognised or was read.
void readAnalysedPage(PageAnalysis& analysis, const PagePassOptions& passes = {});

// Key changes after bar lines that the chord pass found to be a note's accidentals (no longer in
// the localizer's key-signature list) are not written.
void dropKeyChangesReadAsAccidentals(signs::SignPassResult& read, const signs::PageLocalizer& localizer);
// Clef changes the chord pass found inside measures (in the localizer's clef list, not yet among
// the stave's changes) are written with the others.
void takeClefChangesFoundWithTheChords(signs::SignPassResult& read, const signs::PageLocalizer& localizer);

// While it lives, the score part at the edit row's cursor is in the note entry's voice-limit mode
// (flags byte exactly 8): a column takes at most `limit` stems and a refused stem marks the part.
// Gone, the part has its flags and limit back, the mark cleared. A limit of 0 changes nothing.
class VoiceLimitScope {
public:
    VoiceLimitScope(store::ScoreContext& ctx, int limit);
    ~VoiceLimitScope();
    VoiceLimitScope(const VoiceLimitScope&) = delete;
    VoiceLimitScope& operator=(const VoiceLimitScope&) = delete;
    // A stem was refused for the limit since the scope began.
    bool dropped() const;

private:
    store::ScorePartBlockRef m_part;
    std::uint8_t m_flags = 0;
    std::uint8_t m_limit = 0;
};

// The UI-thread share of one page: the analysed page into the score (its page, systems, staves and
// bar lines, then signs and chords; a page readAnalysedPage has not read is read first). `step` (may be empty) hears the progress position between the
// steps; false from it stops after the current step. False when the page was not written.
bool writeAnalysedPage(model::ScoreModel& engine, PageAnalysis& analysis, RecognitionHooks& hooks, bool firstPage,
                       const std::function<bool(int)>& step = {}, const PagePassOptions& passes = {});

// "Recognition failed for this page" with the page's name and why it failed.
QString recognitionFailureQuestion(const RecognitionPageRecord& record, const PageReport& report);

// The text the dialog shows for a page: the file name, ", p.N" for pages of a many-page file.
std::string recognitionProgressText(const RecognitionPageRecord& record);

}  // namespace recognition::score
