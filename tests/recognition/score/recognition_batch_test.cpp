// A batch of pages into the score with the image work on a worker thread: store calls on the
// calling thread, progress and cancel, the failure question, the deskew retry and the switches
// restored on every way out. And the recognition options over the settings blob and their dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

#include "../drawn_page.h"
#include "imaging/bilevel_page.h"
#include "model/score_model.h"
#include "model/staff_tables.h"
#include "platform/memory_blocks.h"
#include "platform/settings.h"
#include "recognition/score/page_score.h"
#include "recognition/score/recognition_batch.h"
#include "recognition/score/recognition_options.h"
#include "recognition/score/ui/recog_options_dialog.h"
#include "resources/blobs.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/midi_sync.h"
#include "store/score_header.h"
#include "store/score_tree.h"
#include "store/stream_validator.h"
#include "store/undo_history.h"
#include "store/voice_tables.h"

namespace recognition::score {
namespace {

using page::test_pages::drawVertical;
using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;

struct NewScore {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    std::unique_ptr<model::ScoreModel> engine = std::make_unique<model::ScoreModel>(header, ctx);
    ~NewScore() {
        engine.reset();
        store::DestroyScoreHeader(header);
        store::SetWorkingResolution(300);
    }
    int pages() {
        int n = 0;
        store::forEachScorePart(*ctx, [&](store::ScorePartBlockRef part, int) { n += part.pageCount(); });
        return n;
    }
    // Every staff block of the score passes the stream validator.
    bool valid() {
        bool ok = true;
        store::forEachStaffBlock(*ctx, [&](const store::StaffPlace& place) {
            platform::BlockLock lock(place.handle);
            const auto* data = static_cast<const std::uint8_t*>(lock.data());
            const std::size_t size = std::size_t(data[34] | data[35] << 8);
            ok = ok && store::validateStaffBlock({data, size});
        });
        return ok;
    }
};

// A page of one system of two staves with bar lines, or a blank page; `slope` tilts the staves.
imaging::RasterImage pageImage(bool withStaves, double slope = 0) {
    DrawnPage page(2550, 1400, 300);
    if (withStaves) {
        for (const int top : {400, 640}) StaveDrawing{200, 2300, double(top), 20, 2, slope}.draw(page);
        if (slope == 0)
            for (const int x : {200, 900, 1600, 2297}) drawVertical(page, x, 400, 722, 3);
    }
    imaging::RasterImage image = imaging::NewBilevelImage(page.height(), page.width());
    imaging::SetBilevelPolarity(image, imaging::PagePolarity::BlackIsOne);
    const int bytes = std::min(image.GetStride(), page.stride());
    for (int y = 0; y < page.height(); ++y) {
        std::uint8_t* row = image.GetRow(y);
        std::fill(row, row + image.GetStride(), std::uint8_t(0));
        std::copy_n(page.bits().data() + std::size_t(y) * std::size_t(page.stride()), bytes, row);
    }
    image.SetXDpi(300);
    image.SetYDpi(300);
    return image;
}

// Pages given in memory: true for a page with staves, false for a blank one.
class ListSource : public RecognitionPageSource {
public:
    explicit ListSource(std::vector<bool> pages, double slope = 0) : m_pages(std::move(pages)), m_slope(slope) {}
    int GetFirstRecognitionPage(RecognitionPageRecord& r) override {
        r = {};
        r.path = "title";
        return 1;
    }
    int GetNextRecognitionPage(RecognitionPageRecord& r) override {
        if (++m_index >= int(m_pages.size())) return kRecognitionNoMorePages;
        return fill(r);
    }
    int DeskewRecognitionPage(RecognitionPageRecord& r, int slope) override {
        ++deskews;
        fill(r);
        turnPageLevel(r.image, slope);
        return kRecognitionPageReady;
    }
    void StoreRecognitionResult(const RecognitionPageRecord&) override { ++stored; }
    int deskews = 0, stored = 0;
    // The paper every page is on (class, width and height in inches); class 0 for none.
    int paperClass = 0;
    double paperWidth = 0, paperHeight = 0;

private:
    int fill(RecognitionPageRecord& r) {
        r = {};
        r.path = "page.tif";
        r.pageNumber = m_index + 1;
        r.image = pageImage(m_pages[std::size_t(m_index)], m_slope);
        r.hasImage = true;
        r.paperClass = paperClass;
        r.paperWidthInches = paperWidth;
        r.paperHeightInches = paperHeight;
        return kRecognitionPageReady;
    }
    std::vector<bool> m_pages;
    double m_slope;
    int m_index = -1;
};

// The UI side as a test sees it: the event loop runs at every position; a cancel after `cancelAt`
// positions; the failure question answered by `goOn`.
class ScriptedProgress : public RecognitionProgress {
public:
    void begin() override { ++begun; }
    void end() override { ++ended; }
    void setText(const std::string& t) override { texts.push_back(t); }
    bool setPosition(int) override {
        QCoreApplication::processEvents();
        ++positions;
        return cancelAt < 0 || positions < cancelAt;
    }
    bool goOnAfterFailure(const RecognitionPageRecord&, const PageReport&) override {
        ++questions;
        return goOn;
    }
    int begun = 0, ended = 0, positions = 0, questions = 0, cancelAt = -1;
    bool goOn = true;
    std::vector<std::string> texts;
};

// Records the thread of every score write the hooks see.
class ThreadHooks : public RecognitionHooks {
public:
    void RecognizeSigns(model::ScoreEngine&, const page::PageRuns&, const page::StaveSystemList&) override {
        threads.push_back(std::this_thread::get_id());
    }
    void InsertRestsInEmptyMeasures(model::ScoreEngine&) override { ++rests; }
    std::vector<std::thread::id> threads;
    int rests = 0;
};

struct Switches {
    bool midiSuppressed;
    int undoEnabled, undoRecording;
    friend bool operator==(const Switches&, const Switches&) = default;
};
Switches switchesOf(store::ScoreHeader* h) { return {store::IsMidiSyncSuppressed(), h->undoEnabled, h->undoRecording}; }

TEST(RecognitionBatch, PagesAreWrittenOnTheCallingThreadWhileTheEventLoopRuns) {
    NewScore score;
    store::EnableUndoHistory(score.header, 1);
    store::SetUndoRecording(score.header, 1);
    const Switches before = switchesOf(score.header);
    ListSource source({true, true, true});
    ScriptedProgress progress;
    ThreadHooks hooks;
    const RecognitionBatchResult r = recognizeImageFiles(*score.engine, source, hooks, &progress);
    EXPECT_EQ(r.result, 3);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(score.pages(), 3);
    EXPECT_EQ(source.stored, 3);
    ASSERT_EQ(hooks.threads.size(), 3u);
    for (const std::thread::id id : hooks.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(hooks.rests, 1);
    EXPECT_GE(r.storeSteps, 9);  // the page, the signs and the chords of each page
    EXPECT_GT(progress.positions, 0);
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"page.tif", "page.tif, p.2", "page.tif, p.3"}));
    EXPECT_EQ(progress.begun, 1);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_EQ(switchesOf(score.header), before);
    EXPECT_TRUE(score.valid());
}

// Pages smaller than their paper grow to it around the music; a page as large as its paper (or
// without one) stays as read.
TEST(RecognitionBatch, APageSmallerThanItsPaperIsFittedToIt) {
    struct Fitted {
        std::vector<int> page, part;  // page format words 2-3 and 6-11, part words 2-3 and 6-7
        platform::Rect system, staff;
    };
    const auto recognise = [](int paperClass, double width, double height) {
        NewScore score;
        ListSource source({true, true});  // 2550 x 1400 dots at 300 dpi
        source.paperClass = paperClass, source.paperWidth = width, source.paperHeight = height;
        EXPECT_EQ(recognizeImageFiles(*score.engine, source).result, 2);
        Fitted f;
        store::ScoreContext& ctx = *score.ctx;
        score.engine->SelectRowPart(0, 0);
        const store::PageFormatRef part = store::LevelPageFormat(ctx, 0);
        for (int w : {2, 3, 6, 7}) f.part.push_back(part.word(w));
        score.engine->SelectRowPage(0, 1);
        const store::PageFormatRef page = store::LevelPageFormat(ctx, 0);
        for (int w : {2, 3, 6, 7, 8, 9, 10, 11}) f.page.push_back(page.word(w));
        score.engine->SelectRowSystem(0, 0);
        score.engine->GetSystemRect(0, &f.system);
        score.engine->SelectRowStaff(0, 1);
        score.engine->GetStaffRect(0, &f.staff);
        return f;
    };
    const auto moved = [](platform::Rect r, int dx, int dy) {
        r.offset(dx, dy);
        return r;
    };
    const Fitted asRead = recognise(0, 0, 0);
    const Fitted same = recognise(1, 8.5, 1400 / 300.0);
    EXPECT_EQ(same.page[2], 2550);
    EXPECT_EQ(same.page[3], 1400);
    EXPECT_EQ(std::vector<int>(same.page.begin() + 2, same.page.end()),
              std::vector<int>(asRead.page.begin() + 2, asRead.page.end()));
    EXPECT_EQ(same.staff, asRead.staff);

    // Letter: 1900 dots taller, split between the margins; the music moves down by half.
    const Fitted letter = recognise(1, 8.5, 11);
    EXPECT_EQ(letter.page, (std::vector<int>{1, 1, 2550, 3300, asRead.page[4] + 950, asRead.page[5] + 950,
                                             asRead.page[6], asRead.page[7]}));
    EXPECT_EQ(letter.part, (std::vector<int>{1, 1, 2550, 3300}));
    EXPECT_EQ(letter.system, moved(asRead.system, 0, 950));
    EXPECT_EQ(letter.staff, moved(asRead.staff, 0, 950));
    // Landscape A4 paper wider than the page: both ways, the odd dot of a growth to each margin.
    const Fitted wide = recognise(2, 11.69, 8.27);
    EXPECT_EQ(wide.page[0], 2);
    EXPECT_EQ(wide.page[2], 3507);
    EXPECT_EQ(wide.page[6], asRead.page[6] + 479);
    EXPECT_EQ(wide.page[7], asRead.page[7] + 479);
    EXPECT_EQ(wide.staff, moved(asRead.staff, 479, (2481 - 1400 + 1) / 2));
}

// Pages of several sizes all end on the paper of the largest, the first one too.
TEST(RecognitionBatch, EveryPageEndsOnThePaperOfTheLargest) {
    // The second page's paper is Letter; the first is on paper of its own size.
    class TwoPapers : public ListSource {
    public:
        TwoPapers() : ListSource({true, true}) {}
        int GetNextRecognitionPage(RecognitionPageRecord& r) override {
            const int result = ListSource::GetNextRecognitionPage(r);
            if (result == kRecognitionPageReady) setRecordPaper(r, 8.5, ++m_pages == 1 ? 1400 / 300.0 : 11.0);
            return result;
        }

    private:
        int m_pages = 0;
    };
    NewScore score;
    TwoPapers source;
    ASSERT_EQ(recognizeImageFiles(*score.engine, source).result, 2);
    for (int p : {0, 1}) {
        score.engine->SelectRowPart(0, 0);
        score.engine->SelectRowPage(0, p);
        const store::PageFormatRef page = store::LevelPageFormat(*score.ctx, 0);
        EXPECT_EQ(page.pageHeight(), 3300) << p;
        // Both the margin, on the highest stave, and the music moved down by half the growth.
        platform::Rect system;
        ASSERT_EQ(score.engine->SelectRowSystem(0, 0), store::kLevelSystem);
        ASSERT_TRUE(score.engine->GetSystemRect(0, &system));
        EXPECT_EQ(page.topMargin(), system.top) << p;
        EXPECT_GT(page.topMargin(), 950) << p;
        EXPECT_EQ(page.word(1), 1) << p;  // Letter
    }
}

// The largest page of the batch decides the paper class and orientation of every page and of the
// score part, whichever page comes first.
TEST(RecognitionBatch, TheLargestPageDecidesPaperClassAndOrientation) {
    class Papers : public ListSource {
    public:
        explicit Papers(std::vector<std::pair<double, double>> sizes)
            : ListSource(std::vector<bool>(sizes.size(), true)), m_sizes(std::move(sizes)) {}
        int GetNextRecognitionPage(RecognitionPageRecord& r) override {
            const int result = ListSource::GetNextRecognitionPage(r);
            if (result == kRecognitionPageReady && m_next < m_sizes.size()) {
                setRecordPaper(r, m_sizes[m_next].first, m_sizes[m_next].second);
                ++m_next;
            }
            return result;
        }

    private:
        std::vector<std::pair<double, double>> m_sizes;
        std::size_t m_next = 0;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> sizes;
        int paperClass, orientation;
    } cases[] = {
        {"Letter, then Legal", {{8.5, 11}, {8.5, 14}}, 3, 1},
        {"Legal, then Letter", {{8.5, 14}, {8.5, 11}}, 3, 1},
        {"Legal on its side", {{11, 8.5}, {14, 8.5}}, 3, 2},
        {"Letter, then A4", {{8.5, 11}, {8.27, 11.69}}, 2, 1},
        {"larger than Legal", {{8.5, 11}, {11, 17}}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewScore score;
        Papers source(c.sizes);
        ASSERT_EQ(recognizeImageFiles(*score.engine, source).result, 2);
        for (int p : {0, 1}) {
            score.engine->SelectRowPart(0, 0);
            score.engine->SelectRowPage(0, p);
            const store::PageFormatRef page = store::LevelPageFormat(*score.ctx, 0);
            // Word 1 the paper class, word 2 the orientation, as Page Setup reads them.
            EXPECT_EQ(page.word(1), c.paperClass) << "page " << p;
            EXPECT_EQ(page.word(2), c.orientation) << "page " << p;
        }
        score.engine->SelectRowPart(0, 0);
        const store::PageFormatRef part = store::LevelPageFormat(*score.ctx, 0);
        EXPECT_EQ(part.word(1), c.paperClass);
        EXPECT_EQ(part.word(2), c.orientation);
    }
}

// Under a voice limit the note entry refuses a stem past it and the scope reports the drop; the
// part gets its flags and limit back without the mark. Without a limit nothing is refused.
TEST(RecognitionBatch, AVoiceLimitDropsStemsPastItAndSaysSo) {
    constexpr int kUp = store::StemRec::kUp, kDown = store::StemRec::kDown;
    struct Case {
        const char* name;
        int limit;
        int stemsThere;
        bool dropped;
    } cases[] = {
        {"a third voice past a limit of two", 2, 2, true},
        {"a second voice within it", 2, 1, false},
        {"a third voice without a limit", 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::testing::ScoreFixture f;
        f.build(1, 1, 1, 1);
        f.selectStaff(store::kEditRow, 0, 0, 0, 0);
        store::ScorePartBlockRef part = store::CurrentScorePartBlock(*f.ctx, store::kEditRow);
        part.setFlags(0x03);
        part.setVoiceLimit(4);
        const store::ShortRect box{596, 40, 604, 60};
        std::initializer_list<store::testing::TestStem> two = {{kUp, box, {134}}, {kDown, box, {128}}};
        std::initializer_list<store::testing::TestStem> one = {{kUp, box, {134}}};
        f.addColumn(store::kEditRow, 600, c.stemsThere == 2 ? two : one);
        const platform::Point at{store::testing::kStaffLeft + 600,
                                 store::testing::kSystemTop + store::testing::kStaffHeight - (132 - 128) * 25 / 2};
        {
            const VoiceLimitScope limit(*f.ctx, c.limit);
            const int column = store::InsertNoteAtPoint(*f.ctx, at, 4, 0, kUp, 1, 0, -1, 0);
            EXPECT_EQ(column < 0, c.dropped);
            EXPECT_EQ(limit.dropped(), c.dropped);
        }
        EXPECT_EQ(part.flags(), 0x03);
        EXPECT_EQ(part.voiceLimit(), 4);
    }
}

TEST(RecognitionBatch, CancelInTheDialogEndsTheBatchWithAValidScore) {
    for (const int cancelAt : {1, 5, 9}) {  // each page takes at least three positions
        SCOPED_TRACE(cancelAt);
        NewScore score;
        const Switches before = switchesOf(score.header);
        ListSource source({true, true, true, true});
        ScriptedProgress progress;
        progress.cancelAt = cancelAt;
        const RecognitionBatchResult r = recognizeImageFiles(*score.engine, source, nullRecognitionHooks(), &progress);
        EXPECT_EQ(r.result, -1);
        EXPECT_TRUE(r.cancelled);
        EXPECT_LT(score.pages(), 4);  // the pages written so far stay
        EXPECT_EQ(progress.ended, 1);
        EXPECT_EQ(switchesOf(score.header), before);
        EXPECT_TRUE(score.valid());
    }
}

// A page whose writing throws ends the batch with the exception, the progress closed and the
// switches back as they were.
TEST(RecognitionBatch, AThrowingPageClosesTheProgressAndRestoresTheSwitches) {
    struct ThrowingHooks : RecognitionHooks {
        void RecognizeSigns(model::ScoreEngine&, const page::PageRuns&, const page::StaveSystemList&) override {
            throw std::runtime_error("no more");
        }
    } hooks;
    NewScore score;
    const Switches before = switchesOf(score.header);
    ListSource source({true, true});
    ScriptedProgress progress;
    EXPECT_THROW(recognizeImageFiles(*score.engine, source, hooks, &progress), std::runtime_error);
    EXPECT_EQ(progress.begun, 1);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_EQ(switchesOf(score.header), before);
    EXPECT_TRUE(score.valid());
}

TEST(RecognitionBatch, TheFailureQuestionGoesOnOrRemovesWhatTheBatchWrote) {
    for (const bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        NewScore score;
        ListSource source({true, true, false, true});
        ScriptedProgress progress;
        progress.goOn = goOn;
        const RecognitionBatchResult r = recognizeImageFiles(*score.engine, source, nullRecognitionHooks(), &progress);
        EXPECT_EQ(progress.questions, 1);
        EXPECT_EQ(r.result, goOn ? 3 : -1);
        EXPECT_EQ(r.cancelled, !goOn);
        EXPECT_EQ(score.pages(), goOn ? 3 : 0);
        ASSERT_GE(r.pages.size(), 3u);
        EXPECT_EQ(r.pages[2].outcome, PageOutcome::NoStaves);
        EXPECT_TRUE(score.valid());
    }
}

// A page whose analysis throws fails alone: its report says why, the failure question is asked
// with the reason, and the pages after it are read. A page source that throws ends the batch with
// the pages read so far and a failed entry that says why.
TEST(RecognitionBatch, AFailureOfThePageWorkIsKeptInThePageReport) {
    NewScore score;
    ListSource source({true, true, true});
    ScriptedProgress progress;
    RecognitionBatchSettings settings;
    settings.beforeAnalysis = [](const RecognitionPageRecord& r) {
        if (r.pageNumber == 2) throw std::runtime_error("a broken table");
    };
    const RecognitionBatchResult r = recognizeImageFiles(*score.engine, source, nullRecognitionHooks(), &progress, settings);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(progress.questions, 1);
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_EQ(r.pages[0].outcome, PageOutcome::Recognized);
    EXPECT_EQ(r.pages[1].outcome, PageOutcome::Failed);
    EXPECT_EQ(r.pages[1].detail, "recognition stopped: a broken table");
    EXPECT_EQ(r.pages[2].outcome, PageOutcome::Recognized);
    EXPECT_EQ(score.pages(), 2);
    EXPECT_TRUE(score.valid());

    RecognitionPageRecord page;
    page.path = "/scans/page.tif";
    page.pageNumber = 2;
    EXPECT_EQ(recognitionFailureQuestion(page, r.pages[1]).toStdString(),
              "Recognition failed for this page\npage.tif, p.2: recognition stopped: a broken table");
    PageReport unreadable;
    unreadable.detail = "/scans/page.tif: not a TIFF file";
    EXPECT_EQ(recognitionFailureQuestion(page, unreadable).toStdString(),
              "Recognition failed for this page\npage.tif, p.2: not a TIFF file");

    class BrokenSource : public ListSource {
    public:
        BrokenSource() : ListSource({true, true}) {}
        int GetNextRecognitionPage(RecognitionPageRecord& r) override {
            if (++m_calls == 2) throw std::runtime_error("the file went away");
            return ListSource::GetNextRecognitionPage(r);
        }

    private:
        int m_calls = 0;
    };
    NewScore cut;
    BrokenSource broken;
    const RecognitionBatchResult c = recognizeImageFiles(*cut.engine, broken);
    EXPECT_EQ(c.result, 1);
    ASSERT_EQ(c.pages.size(), 2u);
    EXPECT_EQ(c.pages[0].outcome, PageOutcome::Recognized);
    EXPECT_EQ(c.pages[1].outcome, PageOutcome::Failed);
    EXPECT_EQ(c.pages[1].detail, "the pages could not be read: the file went away");
}

TEST(RecognitionBatch, ADriftingPageIsReadAgainTurnedWithoutAQuestionWhenAsked) {
    NewScore score;
    ListSource source({true}, 1.0 / 60);
    ScriptedProgress progress;
    RecognitionBatchSettings turning;
    turning.deskewRetry = true;
    const RecognitionBatchResult r =
        recognizeImageFiles(*score.engine, source, nullRecognitionHooks(), &progress, turning);
    EXPECT_EQ(source.deskews, 1);
    EXPECT_EQ(r.deskewRetries, 1);
    EXPECT_EQ(progress.questions, 0);
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].outcome, PageOutcome::Recognized);

    // The retry is on by default; without it the page is read as it is.
    NewScore byDefault;
    ListSource first({true}, 1.0 / 60);
    EXPECT_EQ(recognizeImageFiles(*byDefault.engine, first, nullRecognitionHooks(), nullptr).result, 1);
    EXPECT_EQ(first.deskews, 1);
    NewScore plain;
    ListSource again({true}, 1.0 / 60);
    RecognitionBatchSettings asItIs;
    asItIs.deskewRetry = false;
    EXPECT_EQ(recognizeImageFiles(*plain.engine, again, nullRecognitionHooks(), nullptr, asItIs).result, 1);
    EXPECT_EQ(again.deskews, 0);
}

// A scanned page turned level keeps its strokes whole: a stem one or two pixels wide, tilted as
// far as the staves drift, stands upright within a column more than its width along its whole
// length, the stave lines lie level, and every black pixel is kept: a resampled turn loses and
// doubles pixels, which thins and breaks hairlines and thick strokes alike.
TEST(RecognitionBatch, APageTurnedLevelKeepsItsStemsWholeAndItsLinesLevel) {
    struct Case {
        int skewSlope;  // the staves drift one pixel down every this many pixels
        int stemWidth;
    };
    for (const Case c : {Case{30, 1}, Case{-45, 1}, Case{57, 2}, Case{-80, 2}, Case{120, 1}}) {
        SCOPED_TRACE(testing::Message() << "slope 1/" << c.skewSlope << ", stems " << c.stemWidth << " px");
        const double slope = 1.0 / c.skewSlope;
        DrawnPage page(2400, 1800, 300);
        const StaveDrawing stave{300, 2100, 700, 20, 2, slope};
        stave.draw(page);
        // Stems seven spaces long above the stave, leaning as a turned page leans them: the top to
        // the right when the lines drift down.
        const int stemTop = 300, stemLength = 140;
        std::vector<int> stems;
        for (int x = 400; x < 2000; x += 150) {
            stems.push_back(x);
            const int top = stemTop + int(std::floor(slope * (x - 300)));
            for (int y = top; y < top + stemLength; ++y) {
                const int at = x - int(std::lround((y - top) * slope));
                page.fill(at, y, at + c.stemWidth, y + 1);
            }
        }
        // A beam: a solid band half a space thick along the stave's drift.
        for (int x = 600; x < 1600; ++x) {
            const int top = 1000 + int(std::floor(slope * (x - 300)));
            page.fill(x, top, x + 1, top + 10);
        }
        imaging::RasterImage image = imaging::NewBilevelImage(page.height(), page.width());
        imaging::SetBilevelPolarity(image, imaging::PagePolarity::BlackIsOne);
        const int bytes = std::min(image.GetStride(), page.stride());
        for (int y = 0; y < page.height(); ++y)
            std::copy_n(page.bits().data() + std::size_t(y) * std::size_t(page.stride()), bytes, image.GetRow(y));
        auto inkOfPage = [&] {
            int n = 0;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x) n += (image.GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1;
            return n;
        };
        const int ink = inkOfPage();
        ASSERT_TRUE(turnPageLevel(image, c.skewSlope));
        // Every black pixel is moved, none lost or doubled: no stroke thins, breaks or thickens.
        EXPECT_EQ(inkOfPage(), ink);
        auto black = [&](int x, int y) { return ((image.GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1) != 0; };
        // Every stem: the band of columns one wider than the stem that holds the most of its ink,
        // near where it stood, holds all of it and has ink on every row of the stem's length.
        const int reach = 70, band = c.stemWidth + 1;
        for (const int x0 : stems) {
            auto inkOf = [&](int from, int to) {
                int n = 0;
                for (int x = from; x < to; ++x)
                    for (int y = 150; y < 600; ++y) n += black(x, y);
                return n;
            };
            int best = x0 - reach;
            for (int x = x0 - reach; x + band <= x0 + reach; ++x)
                if (inkOf(x, x + band) > inkOf(best, best + band)) best = x;
            int rows = 0;
            for (int y = 150; y < 600; ++y) {
                bool any = false;
                for (int x = best; x < best + band; ++x) any = any || black(x, y);
                rows += any;
            }
            EXPECT_EQ(inkOf(best, best + band), inkOf(x0 - reach, x0 + reach)) << "stem at " << x0;
            EXPECT_GE(rows, stemLength - 1) << "stem at " << x0;
        }
        // Every stave line: the top row of its ink at both ends of the stave, a row apart at most.
        auto lineTops = [&](int x) {
            std::vector<int> tops;
            for (int y = 600; y < 1200; ++y)
                if (black(x, y) && !black(x, y - 1)) tops.push_back(y);
            return tops;
        };
        const std::vector<int> left = lineTops(350), right = lineTops(2050);
        ASSERT_EQ(left.size(), 5u);
        ASSERT_EQ(right.size(), 5u);
        for (int k = 0; k < 5; ++k) EXPECT_LE(std::abs(left[std::size_t(k)] - right[std::size_t(k)]), 1) << "line " << k;
    }
}

// The two shears defined pixel by pixel: each row moves right by its offset from the middle row
// over the slope, then each column moves up by its offset from the middle column over the slope;
// what comes in from past an edge is white, and so is every bit past the right edge.
std::vector<std::vector<int>> shearedByPixel(const imaging::RasterImage& page, int skewSlope, int white) {
    const int w = page.GetWidth(), h = page.GetHeight();
    const double t = 1.0 / double(skewSlope);
    std::vector<std::vector<int>> px(std::size_t(h), std::vector<int>(std::size_t(w), 0));
    for (int y = 0; y < h; ++y) {
        const int dx = int(std::lround((y - h / 2) * t));
        for (int x = 0; x < w; ++x)
            px[std::size_t(y)][std::size_t(x)] =
                x - dx >= 0 && x - dx < w ? (page.GetRow(y)[(x - dx) >> 3] >> (7 - ((x - dx) & 7))) & 1 : white;
    }
    std::vector<std::vector<int>> out(std::size_t(h), std::vector<int>(std::size_t(w), 0));
    for (int x = 0; x < w; ++x) {
        const int dy = -int(std::lround((x - w / 2) * t));
        for (int y = 0; y < h; ++y)
            out[std::size_t(y)][std::size_t(x)] = y - dy >= 0 && y - dy < h ? px[std::size_t(y - dy)][std::size_t(x)] : white;
    }
    return out;
}

// The packed shears move whole bytes and bands of columns at a time: on noise pages of odd widths,
// at slopes steep enough that bands end inside bytes and rows move more than a byte's bits, both
// polarities and garbage in the bits past the right edge, every pixel lands where the pixel-by-pixel
// shears put it and the bits past the edge come out white.
TEST(RecognitionBatch, APageTurnedLevelMovesEveryPixelAsThePixelByPixelShearsDo) {
    struct Case {
        int width, height, skewSlope;
    };
    std::mt19937 random(7);
    for (const Case c : {Case{61, 47, 5}, Case{64, 40, -3}, Case{130, 97, 17}, Case{99, 120, -40}, Case{9, 33, 2},
                         Case{200, 13, -1}, Case{8, 40, 1}, Case{77, 80, 1000}}) {
        for (const imaging::PagePolarity polarity : {imaging::PagePolarity::BlackIsOne, imaging::PagePolarity::BlackIsZero}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", slope 1/" << c.skewSlope << ", polarity "
                                            << int(polarity));
            imaging::RasterImage page = imaging::NewBilevelImage(c.height, c.width);
            imaging::SetBilevelPolarity(page, polarity);
            for (int y = 0; y < c.height; ++y)
                for (int b = 0; b < page.GetStride(); ++b) page.GetRow(y)[b] = std::uint8_t(random());
            const int white = polarity == imaging::PagePolarity::BlackIsOne ? 0 : 1;
            const std::vector<std::vector<int>> expected = shearedByPixel(page, c.skewSlope, white);
            ASSERT_TRUE(turnPageLevel(page, c.skewSlope));
            int wrong = 0, dirtyTail = 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x)
                    wrong += ((page.GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1) != expected[std::size_t(y)][std::size_t(x)];
                for (int x = c.width; x < (c.width + 7) / 8 * 8; ++x)
                    dirtyTail += ((page.GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1) != white;
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(dirtyTail, 0);
        }
    }
}

TEST(RecognitionBatch, FileListWalksEveryPageAndReportsAnUnreadableFile) {
    NewScore score;
    FileListPageSource source({"/nonexistent/page.tif"});
    const RecognitionBatchResult r = recognizeImageFiles(*score.engine, source);
    EXPECT_EQ(r.result, -1);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].outcome, PageOutcome::Unreadable);
    EXPECT_EQ(score.pages(), 0);
}

// A page of one system of `staves` staves.
imaging::RasterImage systemOf(int staves) {
    DrawnPage page(2550, 3300, 300);
    const int bottom = 400 + (staves - 1) * 240 + 82;
    for (int t = 0; t < staves; ++t) StaveDrawing{200, 2300, double(400 + 240 * t), 20, 2}.draw(page);
    for (const int x : {200, 900, 1600, 2297}) drawVertical(page, x, 400, bottom, 3);
    imaging::RasterImage image = imaging::NewBilevelImage(page.height(), page.width());
    imaging::SetBilevelPolarity(image, imaging::PagePolarity::BlackIsOne);
    for (int y = 0; y < page.height(); ++y) {
        std::uint8_t* row = image.GetRow(y);
        std::fill(row, row + image.GetStride(), std::uint8_t(0));
        std::copy_n(page.bits().data() + std::size_t(y) * std::size_t(page.stride()),
                    std::min(image.GetStride(), page.stride()), row);
    }
    image.SetXDpi(300);
    image.SetYDpi(300);
    return image;
}

class OnePageSource : public RecognitionPageSource {
public:
    explicit OnePageSource(int staves) : m_staves(staves) {}
    int GetFirstRecognitionPage(RecognitionPageRecord& r) override { return r = {}, 1; }
    int GetNextRecognitionPage(RecognitionPageRecord& r) override {
        if (m_given) return kRecognitionNoMorePages;
        m_given = true;
        r = {};
        r.image = systemOf(m_staves);
        r.hasImage = true;
        return kRecognitionPageReady;
    }
    int DeskewRecognitionPage(RecognitionPageRecord&, int) override { return kRecognitionNoMorePages; }

private:
    int m_staves;
    bool m_given = false;
};

TEST(RecognitionBatch, StavesAreNamedByTheirCount) {
    EXPECT_EQ(recognisedStaffPartEntries(1), std::vector<int>{9});
    EXPECT_EQ(recognisedStaffPartEntries(2), (std::vector<int>{0, 1}));
    EXPECT_EQ(recognisedStaffPartEntries(3), (std::vector<int>{21, 0, 1}));
    for (const int staves : {1, 2, 3, 4}) {
        SCOPED_TRACE(staves);
        NewScore score;
        score.ctx->tempo = 120;  // as a new document's score has it
        OnePageSource source(staves);
        ASSERT_EQ(recognizeImageFiles(*score.engine, source).result, 1);
        // No tempo is read from the page: the score keeps one to play at, its mark hidden.
        EXPECT_EQ(score.ctx->tempo, -120);
        ASSERT_GT(score.engine->SelectRowPart(0, 0), 0);
        const std::vector<int> entries = recognisedStaffPartEntries(staves);
        const int tableSize = score.ctx->partTable().count();
        for (int i = 0; i < staves; ++i) {
            const char* name = nullptr;
            const char* abbreviation = nullptr;
            store::GetStaffNames(*score.ctx, 0, i, &name, &abbreviation);
            ASSERT_TRUE(name && abbreviation);
            const int entry = entries[std::size_t(i)];
            if (entry >= 0 && entry < tableSize) {
                EXPECT_EQ(std::string(name), score.ctx->partTable().entry(entry).longName()) << i;
            } else {
                EXPECT_EQ(std::string(name), "Part " + std::to_string(i + 1));
                EXPECT_EQ(std::string(abbreviation), "Prt" + std::to_string(i + 1));
            }
        }
    }
}

platform::EnfDocumentSettings defaultBlob() {
    platform::EnfDocumentSettings blob;
    const auto bytes = resources::findBlob(3);
    std::copy(bytes.begin(), bytes.end(), blob.bytes().begin());
    return blob;
}

TEST(RecognitionOptions, TheDefaultBlobOpensAsDocumentedAndAStoreMarksItChosen) {
    platform::EnfDocumentSettings blob = defaultBlob();
    RecognitionSettings s(blob);
    EXPECT_EQ(s.options(), 0x04A4);
    EXPECT_EQ(s.state(), 3);
    const RecognitionOptionControls c = loadRecognitionOptions(blob);
    EXPECT_TRUE(c.triplets && c.pedals);
    EXPECT_FALSE(c.text || c.hymnalFonts || c.endings || c.bowings || c.implied || c.heavyBeams);
    EXPECT_EQ(c.joinOffsetVoices, 2);
    EXPECT_EQ(c.partLinking, 0);
    EXPECT_EQ(c.language, 1);
    EXPECT_FALSE(c.fretboardShown);
    storeRecognitionOptions(c, blob);
    EXPECT_EQ(s.options(), 0x04A0);  // the unread bit cleared, the others kept
    EXPECT_EQ(s.state(), 0);

    // Text and hymnal fonts act only for the run about to start.
    s.setOptions(std::uint16_t(s.options() | kRecogText | kRecogHymnalFonts));
    EXPECT_FALSE(loadRecognitionOptions(blob).text);
    EXPECT_FALSE(loadRecognitionOptions(blob).hymnalFonts);

    // The fretboard choice is offered once the blob names a count.
    s.setFretboardStrings(6);
    RecognitionOptionControls f = loadRecognitionOptions(blob);
    ASSERT_TRUE(f.fretboardShown);
    EXPECT_EQ(kFretboardChoices[std::size_t(f.fretboard)], "6");
    f.fretboard = 0;
    storeRecognitionOptions(f, blob);
    EXPECT_EQ(s.fretboardStrings(), 10);

    // A list without a selection keeps the stored choice.
    f.joinOffsetVoices = f.language = f.partLinking = -1;
    storeRecognitionOptions(f, blob);
    EXPECT_EQ(s.joinOffsetVoices(), 2);
    EXPECT_EQ(s.textLanguage(), 1);
    EXPECT_EQ(s.partLinking(), 0);
}

TEST(RecognitionOptions, ThePagePassesLookForWhatTheOptionsAsk) {
    platform::EnfDocumentSettings blob = defaultBlob();
    const RecognitionBatchSettings byDefault = recognitionBatchSettings(blob);
    EXPECT_EQ(byDefault.barlineOption, 0);
    EXPECT_FALSE(byDefault.passes.spanners.endings);
    EXPECT_TRUE(byDefault.passes.spanners.triplets);
    EXPECT_FALSE(byDefault.passes.chords.heavyBeams);
    EXPECT_FALSE(byDefault.newPartsAtBottom);  // "Add new parts to top": systems map from the bottom

    RecognitionOptionControls c = loadRecognitionOptions(blob);
    c.endings = c.heavyBeams = c.implied = true;
    c.triplets = false;
    c.partLinking = 1;
    storeRecognitionOptions(c, blob);
    const RecognitionBatchSettings chosen = recognitionBatchSettings(blob);
    EXPECT_TRUE(chosen.newPartsAtBottom);
    EXPECT_EQ(chosen.barlineOption, 1);
    EXPECT_TRUE(chosen.passes.spanners.endings);
    EXPECT_TRUE(chosen.passes.chords.heavyBeams);
    EXPECT_FALSE(chosen.passes.spanners.triplets);
}

TEST(RecognitionOptions, DialogGreysDependentChoicesAndStoresOnCancelToo) {
    platform::EnfDocumentSettings blob = defaultBlob();
    CRecogOptionsDlg dialog(blob);
    auto box = [&](const QString& caption) {
        for (QCheckBox* b : dialog.findChildren<QCheckBox*>())
            if (b->text() == caption) return b;
        return static_cast<QCheckBox*>(nullptr);
    };
    QCheckBox* text = box("&Text");
    QCheckBox* triplets = box("Tri&plets");
    QCheckBox* implied = box("Implied");
    QCheckBox* lyrics = box("Lyrics Under Last Staff of Systems");
    ASSERT_TRUE(text && triplets && implied && lyrics);
    EXPECT_TRUE(triplets->isChecked());
    EXPECT_TRUE(implied->isEnabled());
    EXPECT_FALSE(lyrics->isEnabled());
    triplets->setChecked(false);
    EXPECT_FALSE(implied->isEnabled());
    text->setChecked(true);
    EXPECT_TRUE(lyrics->isEnabled());
    dialog.reject();
    const RecognitionSettings s(blob);
    EXPECT_EQ(s.state(), 0);
    EXPECT_FALSE(s.option(kRecogTriplets));
    EXPECT_TRUE(s.option(kRecogText));
    EXPECT_FALSE(s.option(kRecogUnreadBit));
}

// The heights of the staff sizes the layout of score part `part` uses.
std::vector<int> layoutHeights(NewScore& score, int part) {
    std::vector<int> heights;
    if (score.engine->SelectRowPart(0, part) != store::kLevelScorePart) return heights;
    const store::StaffLayoutRef layout = store::LevelStaffLayout(*score.ctx, 0);
    const model::StaffSizeTable sizes(score.ctx->staffSizes());
    for (int i = 0; i < layout.count(); ++i) heights.push_back(sizes.height(layout.entry(i).sizeIndex()));
    return heights;
}

// A batch into a score that has parts adds one after row 0's current part, named after the page
// list's title, its staves on the sizes they were read at although the score had none of them;
// a batch that reads nothing leaves the score as it was.
TEST(RecognitionBatch, AScoreWithPartsGetsANewPartAfterItsCurrentOne) {
    NewScore alone;
    ListSource page({true});
    ASSERT_EQ(recognizeImageFiles(*alone.engine, page).result, 1);
    const std::vector<int> readHeights = layoutHeights(alone, 0);
    ASSERT_EQ(readHeights.size(), 2u);

    NewScore score;
    model::NewScoreSettings settings;
    settings.systemType = 4;  // every staff size 120 high: none the pages show
    settings.customStaffHeight = 120;
    settings.partName = "Flute";
    ASSERT_TRUE(score.engine->BuildNewScore(settings));
    const auto parts = [&] {
        std::vector<std::pair<std::string, int>> seen;
        store::forEachScorePart(*score.ctx, [&](store::ScorePartBlockRef p, int) {
            seen.emplace_back(p.longName(), p.pageCount());
        });
        return seen;
    };
    for (const int pages : {1, 2}) {
        score.engine->ReleaseCursorToLevel(0, store::kLevelScore);
        ASSERT_EQ(score.engine->SelectRowPart(0, 0), store::kLevelScorePart);
        ListSource source(std::vector<bool>(std::size_t(pages), true));
        ASSERT_EQ(recognizeImageFiles(*score.engine, source).result, pages);
    }
    using Parts = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(parts(), (Parts{{"Flute", 1}, {"title", 2}, {"title", 1}}));
    EXPECT_EQ(layoutHeights(score, 1), readHeights);
    EXPECT_EQ(layoutHeights(score, 2), readHeights);

    ListSource blank({false});
    EXPECT_EQ(recognizeImageFiles(*score.engine, blank).result, -1);
    EXPECT_EQ(parts(), (Parts{{"Flute", 1}, {"title", 2}, {"title", 1}}));
    EXPECT_TRUE(score.valid());
}

}  // namespace
}  // namespace recognition::score
