#include "recognition/score/recognition_batch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <exception>
#include <new>
#include <string>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/file_names.h"
#include "platform/memory_blocks.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "platform/text_encoding.h"
#include "recognition/score/chord_pass.h"
#include "recognition/score/key_alterations.h"
#include "recognition/score/measure_pass.h"
#include "recognition/score/page_score.h"
#include "recognition/score/recognition_options.h"
#include "recognition/signs/signatures/sign_pass.h"
#include "recognition/signs/spanners/slur_voices.h"
#include "recognition/signs/spanners/spanner_pass.h"
#include "store/midi_sync.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_versions.h"
#include "store/structure_copies.h"
#include "store/structure_edits.h"
#include "store/undo_history.h"
#include "store/voice_tables.h"

namespace recognition::score {

namespace {

// "Part: ", before the page list's first entry in a recognised part's name.
constexpr std::uint32_t kPartNamePrefixId = 24699;
constexpr std::uint8_t kRecognisedPartFlags = 8, kRecognisedPartSettings = 0x80, kRecognisedPartStems = 4;

// How long the UI thread waits for the worker before it lets the event loop run again.
constexpr auto kUiTick = std::chrono::milliseconds(15);
// Progress positions of a page: the worker's stages, then the score writing.
constexpr int kPosLoaded = 100, kPosAnalysed = 700, kPosWritten = 800, kPosSigns = 850, kPosDone = 1000;

// The switches a batch turns off, restored on every way out.
class BatchSwitches {
public:
    explicit BatchSwitches(store::ScoreHeader* header) : m_header(header) {
        m_midiWasOn = store::EnableMidiSync(0) != 0;
        if (m_header) {
            m_undoEnabled = m_header->undoEnabled;
            m_undoRecording = m_header->undoRecording;
            store::SetUndoRecording(m_header, 0);
            store::EnableUndoHistory(m_header, 0);
        }
    }
    ~BatchSwitches() {
        if (m_header) {
            store::EnableUndoHistory(m_header, m_undoEnabled);
            store::SetUndoRecording(m_header, m_undoRecording);
        }
        if (m_midiWasOn) store::EnableMidiSync(1);
    }
    BatchSwitches(const BatchSwitches&) = delete;
    BatchSwitches& operator=(const BatchSwitches&) = delete;

private:
    store::ScoreHeader* m_header;
    bool m_midiWasOn = false;
    int m_undoEnabled = 0;
    int m_undoRecording = 0;
};

// One page the worker has analysed.
struct AnalysedPage {
    RecognitionPageRecord record;
    PageAnalysis analysis;
};

// What the worker and the UI thread share; every field under the mutex but the atomics.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<AnalysedPage> ready;  // at most one page waits for the UI thread
    bool done = false;
    std::vector<std::string> texts;  // page texts not shown yet, in order
    std::atomic<bool> cancel{false};
    std::atomic<int> position{0};
    int deskewRetries = 0;
    std::string failure;  // why the worker ended before the source's last page
    // The page list's first entry, its title: the new score part is named after it.
    std::filesystem::path title;
    bool titleHasImage = false;
};

PageAnalysis failedAnalysis(std::string why) {
    PageAnalysis a;
    a.report.outcome = PageOutcome::Failed;
    a.report.detail = std::move(why);
    return a;
}

void worker(RecognitionPageSource& source, const RecognitionBatchSettings& settings, Shared& shared) {
    auto finish = [&] {
        std::lock_guard lock(shared.mutex);
        shared.done = true;
        shared.changed.notify_all();
    };
    try {
        RecognitionPageRecord record;
        source.GetFirstRecognitionPage(record);  // the title entry
        {
            std::lock_guard lock(shared.mutex);
            shared.title = record.path;
            shared.titleHasImage = record.hasImage;
        }
        bool deskew = false;
        int slope = 0;
        while (!shared.cancel) {
            const int r = deskew ? source.DeskewRecognitionPage(record, slope) : source.GetNextRecognitionPage(record);
            if (!deskew && r != kRecognitionPageReady) break;
            record.deskewAllowed = !deskew;
            record.barlineOption = settings.barlineOption;
            record.skewSlope = 0;
            deskew = false;
            shared.position = 0;
            {
                std::lock_guard lock(shared.mutex);
                shared.texts.push_back(recognitionProgressText(record));
            }
            if (shared.cancel) break;
            AnalysedPage page;
            if (record.hasImage) {
                shared.position = kPosLoaded;
                // A page that throws fails alone: its report says why and the batch asks whether
                // to go on, as for any page that fails.
                try {
                    if (settings.beforeAnalysis) settings.beforeAnalysis(record);
                    // The stages of pipeline.h up to recognizePageSigns, the deskew retry, then
                    // the rest of the worker's.
                    const bool retryDrifting = record.deskewAllowed && settings.deskewRetry;
                    page.analysis = analysePageImage(record.image, retryDrifting);
                    // A page whose staves drift is read again turned level; nothing of it is written.
                    const int skew = page.analysis.staves.skewSlope;
                    if (page.analysis.report.outcome == PageOutcome::Recognized && skew != 0 && retryDrifting) {
                        deskew = true;
                        slope = skew;
                        std::lock_guard lock(shared.mutex);
                        ++shared.deskewRetries;
                        continue;
                    }
                    // The passes read the runs: the page's bits go before they take their memory.
                    record.image = {};
                    readAnalysedPage(page.analysis, settings.passes);
                } catch (const std::bad_alloc&) {
                    page.analysis = failedAnalysis("not enough memory to recognise the page");
                } catch (const std::exception& e) {
                    page.analysis = failedAnalysis(std::string("recognition stopped: ") + e.what());
                } catch (...) {
                    page.analysis = failedAnalysis("recognition stopped by an unknown error");
                }
            } else {
                page.analysis.report.outcome = PageOutcome::Unreadable;
                page.analysis.report.detail = record.loadError;
            }
            record.skewSlope = page.analysis.staves.skewSlope;
            shared.position = kPosAnalysed;
            record.image = {};  // the analysis keeps what the passes read
            page.record = std::move(record);
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] { return !shared.ready || shared.cancel; });
            if (shared.cancel) break;
            shared.ready = std::move(page);
            shared.changed.notify_all();
        }
    } catch (const std::exception& e) {
        // The page source failed: the batch ends here, and says so.
        std::lock_guard lock(shared.mutex);
        shared.failure = std::string("the pages could not be read: ") + e.what();
    } catch (...) {
        std::lock_guard lock(shared.mutex);
        shared.failure = "the pages could not be read: unknown error";
    }
    finish();
}

int pagesOfScore(model::ScoreEngine& engine) {
    if (engine.SelectRowPart(store::kEditRow, 0) <= 0) return 0;
    return std::max(0, engine.GetRowPageCount(store::kEditRow));
}

// Removes the pages from index `keep` on.
void removePagesFrom(model::ScoreEngine& engine, int keep) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) return;
    for (int p = pagesOfScore(engine) - 1; p >= keep; --p) {
        if (engine.SelectRowPart(store::kEditRow, 0) <= 0 || engine.SelectRowPage(store::kEditRow, p) <= 0) break;
        if (!store::DeletePage(*ctx)) break;
    }
    engine.SelectRowPart(store::kEditRow, 0);
}

// A part the batch made: named "Part: " and the page list's first entry (the short name that
// entry), its long name then left to the entry's own name; in the note entry's voice-limit mode
// with the full four stems a column, marked as just recognised (bit 7 of the settings byte, which
// the clean-up after recognition clears). The score's title and composer are emptied: the pages
// have not been read for them.
void markRecognisedPart(model::ScoreEngine& engine, const std::filesystem::path& title, bool titleHasImage) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || engine.SelectRowPart(store::kEditRow, 0) != store::kLevelScorePart) return;
    const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*ctx, store::kEditRow);
    if (!part) return;
    const std::string name = platform::qStringToCp1252(platform::fileNameFromBytes(title.string()));
    part.setLongName((platform::loadQString(kPartNamePrefixId).toStdString() + name).c_str());
    part.setShortName(name.c_str());
    part.setFlags(kRecognisedPartFlags);
    part.setSettings(kRecognisedPartSettings);
    part.setVoiceLimit(kRecognisedPartStems);
    part.setLongName("");
    std::memset(ctx->title, 0, sizeof ctx->title);
    std::memset(ctx->composer, 0, sizeof ctx->composer);
    if (!titleHasImage) part.setLongName(name.c_str());
}

}  // namespace

// The flags value that puts a score part into the note entry's voice-limit mode.
constexpr std::uint8_t kVoiceLimitMode = 8;
constexpr std::uint8_t kVoicesDroppedMark = 0x80;

VoiceLimitScope::VoiceLimitScope(store::ScoreContext& ctx, int limit) {
    if (limit <= 0) return;
    m_part = store::CurrentScorePartBlock(ctx, store::kEditRow);
    if (!m_part) return;
    m_flags = m_part.flags();
    m_limit = m_part.voiceLimit();
    m_part.setFlags(kVoiceLimitMode);
    m_part.setVoiceLimit(std::uint8_t(std::min(limit, 0x7F)));
}

VoiceLimitScope::~VoiceLimitScope() {
    if (!m_part) return;
    m_part.setFlags(m_flags);
    m_part.setVoiceLimit(std::uint8_t(m_limit & ~kVoicesDroppedMark));
}

bool VoiceLimitScope::dropped() const { return m_part && (m_part.voiceLimit() & kVoicesDroppedMark) != 0; }

RecognitionBatchSettings recognitionBatchSettings(platform::EnfDocumentSettings& blob) {
    const RecognitionSettings options(blob);
    RecognitionBatchSettings settings;
    settings.barlineOption = options.option(kRecogEndings);
    settings.newPartsAtBottom = options.partLinking() != 0;
    settings.passes.chords.heavyBeams = options.heavyBeams();
    settings.passes.chords.hymnalFonts = options.option(kRecogHymnalFonts);
    settings.passes.chords.bowingMarks = options.option(kRecogBowingMarks);
    settings.passes.chords.pedals = options.option(kRecogPedals);
    settings.passes.chords.fretboardStrings = options.fretboardStrings();
    settings.passes.spanners.endings = options.option(kRecogEndings);
    settings.passes.spanners.triplets = options.option(kRecogTriplets);
    settings.passes.spanners.implied = options.option(kRecogImpliedTriplets);
    return settings;
}

void dropKeyChangesReadAsAccidentals(signs::SignPassResult& read, const signs::PageLocalizer& localizer) {
    for (std::size_t i = 0; i < read.staves.size(); ++i)
        std::erase_if(read.staves[i].keyChanges, [&](const signs::KeyChange& k) {
            const int count = k.key & 0xFF;
            if (count <= 0) return false;
            signs::Rect box = k.rects[0];
            for (int n = 1; n < count && n < common::kMaxKeyAccidentals; ++n) box = box.united(k.rects[std::size_t(n)]);
            return std::none_of(localizer.keySignatures.items().begin(), localizer.keySignatures.items().end(),
                                [&](const common::KeySignatureItem& it) { return it.stave == int(i) && it.rect == box; });
        });
}

void takeClefChangesFoundWithTheChords(signs::SignPassResult& read, const signs::PageLocalizer& localizer) {
    for (const common::ClefItem& c : localizer.clefs.items()) {
        if (c.stave < 0 || std::size_t(c.stave) >= read.staves.size() || !(c.code & signs::kClefChange)) continue;
        std::vector<signs::ClefMatch>& changes = read.staves[std::size_t(c.stave)].changes;
        if (std::any_of(changes.begin(), changes.end(), [&](const signs::ClefMatch& m) { return m.box == c.rect; })) continue;
        signs::ClefMatch m;
        m.code = c.code;
        m.box = c.rect;
        changes.push_back(m);
        std::sort(changes.begin(), changes.end(),
                  [](const signs::ClefMatch& x, const signs::ClefMatch& y) { return x.box.left < y.box.left; });
    }
}

namespace {

// The stave openings' clefs, keys and times and the page's bar lines are ink the chord pass has
// explained: they go into the localizer's lists, so the page mask whites them too.
void fileOpeningSignsAndBarlines(const signs::SignPassResult& signsRead,
                                 const std::vector<std::pair<int, signs::Rect>>& barlines, signs::PageLocalizer& localizer) {
    localizer.clefs = signsRead.clefs;
    localizer.keySignatures = signsRead.keys;
    localizer.timeSignatures = signsRead.times;
    for (const auto& [stave, box] : barlines) localizer.barlines.addBarline(stave, box);
}

// A clef, key or time change is no stem, head or rest: the chord pass finds them in the
// localizer's lists.
void fileSignChanges(const signs::SignPassResult& signsRead, signs::PageLocalizer& localizer) {
    for (std::size_t i = 0; i < signsRead.staves.size(); ++i) {
        const signs::StaveSigns& read = signsRead.staves[i];
        for (const signs::ClefMatch& m : read.changes) localizer.clefs.addClef(int(i), m.box, m.code);
        for (const signs::KeyChange& k : read.keyChanges) {
            localizer.keySignatures.addKeySignature(int(i), (k.key & signs::kKeyFlats) != 0,
                                                    std::span<const signs::Rect>(k.rects.data(), std::size_t(k.key & 0xFF)));
            if (k.naturals.count)
                localizer.keySignatures.addKeySignature(
                    int(i), false, std::span<const signs::Rect>(k.naturals.rects.data(), std::size_t(k.naturals.count)));
        }
        for (const signs::TimeChange& t : read.timeChanges)
            if (t.accepted) localizer.timeSignatures.addTimeSignature(true, int(i), t.box, t.value >> 8, t.value & 0xFF);
    }
}

}  // namespace

// The worker's stages of pipeline.h after recognizePageSigns, fileSignChanges to readPageSpanners.
void readAnalysedPage(PageAnalysis& a, const PagePassOptions& passes) {
    if (a.report.outcome != PageOutcome::Recognized || !a.runs || a.chords) return;
    const common::SkipTally tally(a.report.skipped);
    if (!a.signs) a.signs = signs::recognizePageSigns(*a.runs, a.staves, &a.barlines);
    const signs::SignPassResult& signsRead = *a.signs;
    a.localizer = std::make_unique<signs::PageLocalizer>();
    signs::PageLocalizer& localizer = *a.localizer;
    fileOpeningSignsAndBarlines(signsRead, a.localizerBarlines, localizer);
    fileSignChanges(signsRead, localizer);
    signs::ChordPassOptions chordOptions = passes.chords;
    chordOptions.keyEnds = signs::keySignatureEnds(signsRead);
    a.chords = readPageChords(localizer, *a.runs, a.staves, signs::signatureEnds(signsRead), chordOptions);
    dropKeyChangesReadAsAccidentals(*a.signs, localizer);
    takeClefChangesFoundWithTheChords(*a.signs, localizer);
    // The spanners are traced against the beams as they will be written.
    if (a.chords->report.failure.empty()) localizer.beams.dropUnwritable();
    a.spanners = signs::spanners::readPageSpanners(*a.runs, a.staves, localizer, passes.spanners);
    a.spanners->found.signsBetweenStaves = signs::markBoxes(a.chords->marks);
}

// The page's stages of pipeline.h on the calling thread, buildScoreFromPage to RecognizeSigns.
bool writeAnalysedPage(model::ScoreModel& engine, PageAnalysis& a, RecognitionHooks& hooks, bool firstPage,
                       const std::function<bool(int)>& step, const PagePassOptions& passes) {
    if (a.report.outcome != PageOutcome::Recognized) return false;
    const int written = firstPage ? buildScoreFromPage(engine, a.report.placement)
                                  : appendPageToScore(engine, a.report.placement);
    if (!written) {
        a.report.outcome = PageOutcome::Failed;
        a.report.detail = "the page could not be written into the score";
        return false;
    }
    auto go = [&](int position) { return !step || step(position); };
    if (!go(kPosWritten)) return true;
    readAnalysedPage(a, passes);
    const common::SkipTally tally(a.report.skipped);
    // Clefs, keys and times first: the chords were read against them.
    signs::writePageSigns(engine, a.staves, *a.signs);
    if (!go(kPosSigns)) return true;
    signs::PageLocalizer& localizer = *a.localizer;
    // The localizer outlives the chord pass: the spanners are traced against its lists.
    signs::ResetGuard resetAtEnd(localizer);
    // The staves' measures point at the page as this thread holds it; the reading's work buffers
    // are gone.
    for (int i = 0; i < signs::kMaxStaveSlots && localizer.staveAt(i); ++i) {
        localizer.staveAt(i)->metrics.page = &*a.runs;
        localizer.staveAt(i)->metrics.trBuf = nullptr;
    }
    {
        const VoiceLimitScope limit(*engine.GetContext(), passes.voiceLimit);
        writePageChords(engine, localizer, a.staves, *a.runs, *a.chords);
        a.report.voicesDropped = limit.dropped();
    }
    a.report.headWidth = localizer.meanHeadWidth();
    // Ties and slurs attach to the notes just written.
    std::vector<signs::spanners::SmallChord> smallChords;
    if (hooks.RecognizeSpanners()) {
        signs::spanners::SpannerPassReport written = signs::spanners::writePageSpanners(engine, *a.runs, a.staves, *a.spanners);
        a.report.spanners = dump(written);
        smallChords = std::move(written.found.smallChords);
    }
    // Once every reading that changes a measure's length is written: its tuplets and grace notes.
    const std::vector<std::pair<int, platform::Rect>> oneMoreBeam = localizer.beams.stemsWithInkForOneMoreBeam();
    a.report.measures = checkWrittenMeasures(engine, *a.runs, a.staves, smallChords, &oneMoreBeam);
    // After the ties: a tied note goes on in the pitch of its start and shows no accidental.
    applyKeyAlterations(engine, a.staves, *a.signs);
    hooks.RecognizeSigns(engine, *a.runs, a.staves);
    go(kPosDone);
    return true;
}

std::string recognitionProgressText(const RecognitionPageRecord& record) {
    std::string text = record.path.filename().string();
    if (record.pageNumber > 1) text += ", p." + std::to_string(record.pageNumber);
    return text;
}

void PlatformRecognitionProgress::begin() {
    m_open = platform::BeginProgress(258, true) != 0;
    platform::SetProgressRange(0, 1000);
}

void PlatformRecognitionProgress::setText(const std::string& text) {
    if (!m_open) return;
    platform::SetProgressText(platform::loadQString(24594) + QString::fromStdString(text) + platform::loadQString(24595));
}

bool PlatformRecognitionProgress::setPosition(int position) {
    return m_open && platform::SetProgressPos(position) != 0;
}

QString recognitionFailureQuestion(const RecognitionPageRecord& record, const PageReport& report) {
    QString text = platform::loadQString(24596);
    std::string page = recognitionProgressText(record);
    std::string why = report.detail;
    // A load failure names the file already.
    const std::string path = record.path.string();
    if (!path.empty() && why.starts_with(path + ": ")) why.erase(0, path.size() + 2);
    if (!why.empty()) page += page.empty() ? why : ": " + why;
    if (!page.empty()) text += QStringLiteral("\n") + QString::fromStdString(page);
    return text;
}

bool PlatformRecognitionProgress::goOnAfterFailure(const RecognitionPageRecord& record, const PageReport& report) {
    platform::MessageBoxRequest request;
    request.text = recognitionFailureQuestion(record, report);
    request.caption = platform::loadQString(24597);
    request.icon = platform::MessageIcon::Warning;
    request.buttons = platform::MessageButtons::OkCancel;
    return platform::messageBoxes().show(request) != platform::kIdCancel;
}

void PlatformRecognitionProgress::end() {
    if (m_open && platform::ProgressRunning()) platform::EndProgress();
    m_open = false;
}

namespace {

// The batch into a score without score parts: its pages make the score's one part.
RecognitionBatchResult recognizeIntoFirstPart(model::ScoreModel& engine, RecognitionPageSource& source,
                                              RecognitionHooks& hooks, RecognitionProgress* progress,
                                              const RecognitionBatchSettings& settings) {
    RecognitionProgress nullProgress;
    RecognitionProgress& ui = progress ? *progress : nullProgress;
    RecognitionBatchResult out;
    const BatchSwitches switches(engine.GetHeader());
    const int pagesBefore = pagesOfScore(engine);
    int recognised = 0;
    bool removeAll = false;
    // The paper of the batch: its largest page's.
    double largestPaperWidth = 0, largestPaperHeight = 0;
    ui.begin();
    // The progress closes on every way out, a page whose writing throws included.
    struct ProgressEnd {
        RecognitionProgress& ui;
        ~ProgressEnd() { ui.end(); }
    } progressEnd{ui};

    Shared shared;
    std::thread thread(worker, std::ref(source), std::cref(settings), std::ref(shared));
    // The worker is stopped and joined on every way out of this scope.
    struct Joiner {
        Shared& s;
        std::thread& t;
        ~Joiner() {
            s.cancel = true;
            s.changed.notify_all();
            if (t.joinable()) t.join();
        }
    } joiner{shared, thread};

    auto step = [&](int position) {
        ++out.storeSteps;
        if (!ui.setPosition(position)) {
            out.cancelled = true;
            shared.cancel = true;
        }
        return !out.cancelled;
    };

    while (!out.cancelled) {
        std::optional<AnalysedPage> page;
        std::vector<std::string> texts;
        bool done = false;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait_for(lock, kUiTick, [&] { return shared.ready.has_value() || shared.done; });
            if (shared.ready) {
                page = std::move(shared.ready);
                shared.ready.reset();
                shared.changed.notify_all();
            }
            done = shared.done && !page;
            texts = std::exchange(shared.texts, {});
        }
        for (const std::string& text : texts) ui.setText(text);
        if (!page) {
            if (done) {
                PageReport failed;
                {
                    std::lock_guard lock(shared.mutex);
                    failed.detail = shared.failure;
                }
                // The pages the source could not give are a failure like a page's: the user keeps
                // what was read, or cancels it all.
                if (!failed.detail.empty()) {
                    failed.outcome = PageOutcome::Failed;
                    out.pages.push_back(std::move(failed));
                    if (!ui.goOnAfterFailure(RecognitionPageRecord{}, out.pages.back())) {
                        out.cancelled = true;
                        removeAll = true;
                    }
                }
                break;
            }
            if (!ui.setPosition(shared.position)) {
                out.cancelled = true;
                shared.cancel = true;
            }
            continue;
        }

        // The page into the score, in short steps on this thread.
        PageAnalysis& a = page->analysis;
        const bool ok = writeAnalysedPage(engine, a, hooks, recognised == 0 && pagesBefore == 0, step, settings.passes);
        if (ok) {
            ++recognised;
            source.StoreRecognitionResult(page->record);
            notePageImage(engine, page->record);
            fitPageToPaper(engine, page->record);
            largestPaperWidth = std::max(largestPaperWidth, page->record.paperWidthInches);
            largestPaperHeight = std::max(largestPaperHeight, page->record.paperHeightInches);
        }
        out.pages.push_back(std::move(a.report));
        if (out.cancelled) break;
        if (!ok && !ui.goOnAfterFailure(page->record, out.pages.back())) {
            out.cancelled = true;
            removeAll = true;
            shared.cancel = true;
        }
    }
    shared.cancel = true;
    shared.changed.notify_all();
    if (thread.joinable()) thread.join();
    out.deskewRetries = shared.deskewRetries;

    if (removeAll) {
        removePagesFrom(engine, pagesBefore);
        recognised = 0;
    }
    // The batch's last stages of pipeline.h, once after its last page. The slurs of the pages kept
    // follow the voice of the stems they span.
    if (recognised > 0) signs::spanners::assignSlurVoices(engine, 0);
    if (recognised > 0 && pagesBefore == 0) {
        std::lock_guard lock(shared.mutex);
        markRecognisedPart(engine, shared.title, shared.titleHasImage);
    }
    if (recognised > 0 && !out.cancelled) {
        // Every page of the batch on the paper of its largest page, so the pages print alike.
        if (largestPaperWidth > 0 && largestPaperHeight > 0) {
            RecognitionPageRecord paper;
            setRecordPaper(paper, largestPaperWidth, largestPaperHeight);
            for (int p = pagesBefore; p < pagesOfScore(engine); ++p) fitPageToPaper(engine, paper, p);
        }
        mapSystemLayouts(engine, settings.newPartsAtBottom);
        nameScorePartStaves(engine);
        hooks.InsertRestsInEmptyMeasures(engine);
    }
    out.result = out.cancelled || recognised == 0 ? -1 : recognised;
    if (!out.cancelled && recognised > 0) out.result = recognised;
    return out;
}

// A score apart from the one being edited, for a batch to read its pages into: the store's
// current score and the working resolution are the edited score's again once it is gone.
struct SeparateScore {
    store::ScoreHeader* const previousHeader = store::GetCurrentScoreHeader();
    const int previousDpi = store::PageDpi();
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = header ? store::InitNewScore(header) : nullptr;
    std::unique_ptr<model::ScoreModel> model = ctx ? std::make_unique<model::ScoreModel>(header, ctx) : nullptr;

    SeparateScore() = default;
    SeparateScore(const SeparateScore&) = delete;
    SeparateScore& operator=(const SeparateScore&) = delete;
    ~SeparateScore() {
        model.reset();
        if (header) store::DestroyScoreHeader(header);
        store::SetCurrentScoreHeader(previousHeader);
        store::SetWorkingResolution(previousDpi);
    }
};

// The sizes and instruments of a layout whose tables were merged into another score's.
void remapLayout(store::StaffLayoutRef layout, const std::array<int, 16>& sizes, const std::array<int, 256>* parts) {
    if (!layout) return;
    for (int i = 0; i < std::min<int>(layout.count(), store::StaffLayoutRef::kMaxEntries); ++i) {
        const store::StaffLayoutEntryRef e = layout.entry(i);
        const int size = e.sizeIndex() < sizes.size() ? sizes[e.sizeIndex()] : -1;
        e.setSizeIndex(std::uint8_t(std::max(0, size)));
        if (parts)
            for (int v = 0; v < 4; ++v) e.setVoicePart(v, std::uint8_t(std::max(0, (*parts)[e.voicePart(v)])));
    }
}

// Puts the only score part of `from` into `target` after its row 0's current score part (first
// when none is current), with everything below it: the part's block is taken over, its pages,
// systems and staves move, and its staff sizes and instruments join the target's tables. `from`
// is left without score parts. Row 0 of the target ends on the new part.
bool moveScorePart(model::ScoreModel& target, model::ScoreModel& from) {
    store::ScoreContext* ctx = target.GetContext();
    store::ScoreContext* source = from.GetContext();
    if (!ctx || !source || store::ScorePartCount(*source, store::kEditRow) != 1) return false;
    const int current = store::CursorLevel(*ctx, store::kEditRow) >= store::kLevelScorePart
                            ? store::CurrentScorePartIndex(*ctx, store::kEditRow)
                            : -1;
    target.ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
    if (current >= 0 && target.SelectRowPart(store::kEditRow, current) != store::kLevelScorePart) return false;
    if (!store::InsertScorePart(*ctx, current >= 0 ? 1 : 0, "", "")) return false;
    std::array<int, 16> sizes{};
    std::array<int, 256> parts{};
    target.MergeStaffSizes(source->staffSizes(), sizes, nullptr);
    target.MergePartEntries(source->partTable(), parts, nullptr);
    for (int row = 0; row < store::kRowCount; ++row) store::ResetRowToScore(*source, row);
    {
        platform::BlockLock moved(source->scorePartHandles[0]);
        if (!moved.data()) return false;
        const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*ctx, store::kEditRow);
        std::memcpy(part.data(), moved.data(), store::ScorePartBlockRef::kSize);
        // The pages are the target's now.
        store::ScorePartBlockRef(moved.data()).setPageCount(0);
        remapLayout(part.staffLayout(), sizes, &parts);
        for (int s = 0; s < store::kMaxStaves; ++s) {
            const store::StaffNameEntryRef name = part.staffName(s);
            if (name.partEntry() >= 0 && name.partEntry() < int(parts.size()))
                name.setPartEntry(std::int16_t(std::max(0, parts[std::size_t(name.partEntry())])));
        }
    }
    // Each system's own layout: the instruments are the part's, only the sizes are its own.
    for (int p = 0; target.SelectRowPage(store::kEditRow, p) == store::kLevelPage; ++p) {
        for (int s = 0; target.SelectRowSystem(store::kEditRow, s) == store::kLevelSystem; ++s) {
            remapLayout(store::SystemBlockRef(ctx->rows[store::kEditRow].system).staffLayout(), sizes, nullptr);
            target.ReleaseCursorToLevel(store::kEditRow, store::kLevelPage);
        }
        target.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    }
    store::ResetScorePartVoices(*ctx, store::kEditRow);
    target.m_wNextLineId = std::max(target.m_wNextLineId, from.m_wNextLineId);
    return true;
}

// Puts the part `from` holds into the score as a new version of it, kept for Undo: a copy of the
// current version with the part inserted after row 0's current score part. False, with the
// score as it was, when the version cannot be made.
bool insertPartAsNewVersion(model::ScoreModel& target, model::ScoreModel& from) {
    store::ScoreHeader* header = target.GetHeader();
    store::ScoreContext* old = target.GetContext();
    if (!header || !old || store::CurrentScoreContext(header) != old) return false;
    store::CursorPosition row0;
    store::GetCursorPosition(*old, store::kEditRow, row0);
    const int current = store::CursorLevel(*old, store::kEditRow) >= store::kLevelScorePart
                            ? store::CurrentScorePartIndex(*old, store::kEditRow)
                            : -1;
    target.ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
    store::ScoreContext* next = store::PushContextSlot(header);
    if (!next) {
        store::SetCursorPosition(*old, store::kEditRow, row0);
        return false;
    }
    // The staves are shared with the version before, as a structure edit shares them.
    store::CopyContextHeader(*next, *old);
    bool ok = true;
    for (int i = 0; ok && i < store::ScorePartCount(*old, store::kWalkRow); ++i)
        ok = store::SelectScorePart(*old, store::kWalkRow, i) && store::CopyScorePartTree(*next, i ? 1 : 0, *old);
    store::ResetRowToScore(*old, store::kWalkRow);
    target.AttachScoreContext(next);
    target.ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
    if (ok && current >= 0) ok = target.SelectRowPart(store::kEditRow, current) == store::kLevelScorePart;
    if (ok && moveScorePart(target, from)) return true;
    store::ScoreContext* back = next;
    store::UndoStep(header, &back);
    store::DropNewestStep(header);
    target.AttachScoreContext(store::CurrentScoreContext(header));
    store::SetCursorPosition(*target.GetContext(), store::kEditRow, row0);
    return false;
}

}  // namespace

RecognitionBatchResult recognizeImageFiles(model::ScoreModel& engine, RecognitionPageSource& source,
                                           RecognitionHooks& hooks, RecognitionProgress* progress,
                                           const RecognitionBatchSettings& settings) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) {
        RecognitionBatchResult out;
        out.result = 0;
        return out;
    }
    if (store::ScorePartCount(*ctx, store::kEditRow) == 0)
        return recognizeIntoFirstPart(engine, source, hooks, progress, settings);
    // A score with parts gets a new one after its current part: the pages are read into a score of
    // their own, whose part then joins this one, so nothing of the score changes until the batch
    // has a part to give it.
    SeparateScore apart;
    if (!apart.model) return {};
    apart.model->m_wNextLineId = engine.m_wNextLineId;
    RecognitionBatchResult out = recognizeIntoFirstPart(*apart.model, source, hooks, progress, settings);
    if (out.result <= 0 || out.cancelled) return out;
    store::SetCurrentScoreHeader(engine.GetHeader());
    const int midiWasOn = store::EnableMidiSync(0);
    store::ScoreHeader* header = engine.GetHeader();
    const bool kept = header && header->undoEnabled ? insertPartAsNewVersion(engine, *apart.model)
                                                    : moveScorePart(engine, *apart.model);
    if (midiWasOn) store::EnableMidiSync(1);
    if (!kept) {
        out.result = -1;
        PageReport failed;
        failed.outcome = PageOutcome::Failed;
        failed.detail = "the recognised part could not be added to the score";
        out.pages.push_back(std::move(failed));
    }
    return out;
}

}  // namespace recognition::score
