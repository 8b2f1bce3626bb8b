// Scores built from other sources: a MIDI document converted, scanned pages recognised, a NIFF
// file imported. Each
// builds in a document nobody sees yet; only a whole score opens, and cancel or failure leaves no
// document, no backup and no undo file behind, with a message naming the file and the reason.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QCoreApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app/niff_import_documents.h"
#include "app_fakes.h"
#include "app/score_midi_link.h"
#include "app/score_document_services.h"
#include "app/score_recognition.h"
#include "conversion/midi_link/midi_link_table.h"
#include "dialogs/unify/unify_dialogs.h"
#include "document/auto_save.h"
#include "document/enf/enf_files.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "framework/shell.h"
#include "imaging/ui/image_doc.h"
#include "midi/ui/midi_document.h"
#include "model/score_model.h"
#include "niff/niff_export.h"
#include "platform/app_settings.h"
#include "platform/progress.h"
#include "platform/temp_files.h"
#include "recognition/score/recog_file_list.h"
#include "recognition/score/recognition_options.h"
#include "recognition/score/ui/begin_recognition_dialog.h"
#include "model/unify_signatures.h"
#include "store/block_layouts.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/undo_history.h"
#include "store/record_view.h"
#include "store/signatures.h"
#include "store/sign_records.h"
#include "store/voice_tables.h"
#include "store/stream_steps.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"
#include "view/image_associations.h"
#include "view/palette_manager.h"
#include "view/score_view.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace rs = recognition::score;
namespace m2s = conversion::midi_to_score;

const fs::path kShared = QV_SHARED_DIR;

// The files a folder holds, recursively (backups, undo files).
std::vector<fs::path> filesUnder(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return found;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) found.push_back(e.path());
    return found;
}

struct Fixture {
    testing_support::FakeServices services;
    fs::path dir = testing_support::testTempDir();
    document::ScopedDocumentHooks documentHooks;
    platform::ProgramSettings saved = platform::programSettings();

    Fixture() {
        document::setAutoSaveDir(dir / "backups");
        platform::setPrivateTempDir(dir / "tmp");
        // A backup after every change, so that any write during the build would leave one.
        platform::EnfDocumentSettings& s = platform::programSettings().enfDocument;
        s.setU8(8, 1);
        s.setU16(2, 1);
    }
    ~Fixture() {
        document::installScoreDocumentHooks(nullptr);
        document::setAutoSaveDir({});
        platform::setPrivateTempDir({});
        platform::programSettings() = saved;
        framework::AppStateFlags() = 0;
    }
    // A new score document from `source` through the program's document services made of
    // `parts`; null when none opened.
    std::unique_ptr<document::CEMFDoc> open(const ScoreDocumentServices::Parts& parts, std::uint32_t source) {
        documentServices.emplace(parts);
        document::installScoreDocumentHooks(&*documentServices);
        framework::AppStateFlags() = source;
        auto doc = std::make_unique<document::CEMFDoc>();
        const bool opened = doc->onNewDocument();
        framework::AppStateFlags() = 0;
        EXPECT_EQ(opened, doc->scoreModel() != nullptr);
        if (opened) return doc;
        // Nothing the failed build wrote may stay behind.
        EXPECT_EQ(filesUnder(dir / "backups"), std::vector<fs::path>{});
        EXPECT_EQ(filesUnder(dir / "tmp"), std::vector<fs::path>{});
        return nullptr;
    }
    std::optional<ScoreDocumentServices> documentServices;
    std::vector<QString> messages() const {
        std::vector<QString> texts;
        for (const platform::MessageBoxRequest& r : services.boxes.shown) texts.push_back(r.text);
        return texts;
    }
};

// The staves of the first system.
// How far the first two systems of the first page stand right of the page margin, beside what
// their staff names need; -1 where a staff does not start with its system.
std::vector<std::pair<int, int>> nameRoom(document::CEMFDoc& doc) {
    model::ScoreModel& m = *doc.scoreModel();
    constexpr int row = store::kWalkRow;
    std::vector<std::pair<int, int>> out;
    m.ReleaseCursorToLevel(row, store::kLevelScore);
    for (int system = 0; system < 2; ++system) {
        if (!m.SelectRowPart(row, 0) || !m.SelectRowPage(row, 0) || !m.SelectRowSystem(row, system)) break;
        platform::Rect r;
        m.GetSystemRect(row, &r);
        int offset = r.left - m.GetRowPageFormat(row).leftMargin();
        for (int t = 0; m.SelectRowStaff(row, t); ++t) {
            platform::Rect staff;
            if (m.GetStaffRect(row, &staff) && staff.left != r.left) offset = -1;
        }
        m.ReleaseCursorToLevel(row, store::kLevelSystem);
        out.emplace_back(offset, m.MeasureStaffNameMargin(row, nullptr));
    }
    m.ReleaseCursorToLevel(row, store::kLevelScore);
    return out;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int stavesOf(document::CEMFDoc& doc) {
    model::ScoreModel& score = *doc.scoreModel();
    int staves = 0;
    if (score.SelectRowPart(store::kWalkRow, 0) && score.SelectRowPage(store::kWalkRow, 0) &&
        score.SelectRowSystem(store::kWalkRow, 0))
        while (score.SelectRowStaff(store::kWalkRow, staves) == store::kLevelStaff) ++staves;
    score.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
    return staves;
}

// ---- MIDI -------------------------------------------------------------------------------------

// Counts the conversion's steps and cancels at `cancelAt` (0: never).
struct StepProgress : m2s::ConversionProgress {
    StepProgress(int cancelAt, int& steps) : cancelAt(cancelAt), steps(steps) {}
    void beginStage(const std::string&, int) override {}
    bool step() override { return cancelAt == 0 || ++steps < cancelAt; }
    int cancelAt;
    int& steps;
};

class ScriptedMidiHooks : public ScoreMidiLink {
public:
    midi::MidiDocument* source = nullptr;
    bool accept = true;
    int cancelAt = 0;
    int steps = 0;
    int closedSources = 0;

protected:
    midi::MidiDocument* SourceDocument() override { return source; }
    bool AskOptions(m2s::OptionsDialogState&) override { return accept; }
    std::unique_ptr<m2s::ConversionProgress> MakeProgress() override {
        return std::make_unique<StepProgress>(cancelAt, steps);
    }
    void AfterConversion(midi::MidiDocument&) override { ++closedSources; }
};

std::vector<fs::path> midiCorpus() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kShared / "midi-corpus", ec))
        if (e.path().extension() == ".mid" || e.path().extension() == ".kar") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The messages a corpus file gives on its way to a score: none, or the refusals of the files
// beyond the program's limits (the question of a layout too long answered with Cancel).
std::vector<std::string> refusalsOf(const fs::path& file) {
    const std::string name = file.stem().string();
    if (name == "crimson--default")
        return {"The MIDI file " + file.string() +
                    " holds 380 tracks; this version takes at most 127, so the first 127 were opened and the others left out.",
                "This version takes only 32-track files"};
    if (name == "freewheeling--bcf2000-preset") return {"Nothing to convert. MIDI file is empty."};
    if (name == "planetblupi--music001") return {"This layout forces more than 64 pages. \nTry to change the density."};
    return {};
}

TEST(ScoreFromMidi, EveryCorpusFileOpensAsAScoreNamedAfterIt) {
    const std::vector<fs::path> files = midiCorpus();
    if (files.empty()) GTEST_SKIP() << "no MIDI corpus";
    bool named = false;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        Fixture f;
        const std::vector<std::string> refusals = refusalsOf(file);
        if (!refusals.empty()) f.services.boxes.answers = {platform::kIdCancel};
        midi::MidiDocument from;
        ASSERT_TRUE(from.onOpenDocument(QString::fromStdString(file.string())));
        from.setTitle(QString::fromStdString(file.filename().string()));
        ScriptedMidiHooks hooks;
        hooks.source = &from;
        platform::EnfDocumentSettings& settings = platform::programSettings().enfDocument;
        settings.setU16(6, 41);
        auto doc = f.open({.midiLink = &hooks}, framework::state::kSrcMidi);
        if (!refusals.empty()) {
            EXPECT_FALSE(doc);
            std::vector<std::string> told;
            for (const QString& m : f.messages()) told.push_back(m.toStdString());
            EXPECT_EQ(told, refusals);
            EXPECT_EQ(settings.u16(6), 41);
            conversion::RemoveAllLinkedMidiDocs();
            continue;
        }
        ASSERT_TRUE(doc);
        EXPECT_EQ(settings.u16(6), 42) << "the About box counts the scores made from MIDI files";
        EXPECT_EQ(doc->title(), QString::fromStdString(file.stem().string() + ".enf"));
        EXPECT_TRUE(doc->isModified()) << "a converted score is saved nowhere yet";
        EXPECT_GT(stavesOf(*doc), 0);
        // The staff names fit left of the systems: full names on the first, abbreviations after.
        for (const auto& [offset, needed] : nameRoom(*doc)) {
            EXPECT_EQ(offset, needed);
            named = named || needed > 0;
        }
        EXPECT_EQ(hooks.closedSources, 1);
        // Notes of one key struck together on a staff's channel are written once, and told.
        const std::vector<QString> told = f.messages();
        EXPECT_LE(told.size(), 1u);
        for (const QString& m : told)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]* notes of the MIDI file could not be placed in the score\\.$"))
                            .match(m)
                            .hasMatch())
                << m.toStdString();
        doc.reset();
        conversion::RemoveAllLinkedMidiDocs();
    }
    EXPECT_TRUE(named) << "some converted score names its staves";
}

// Cancel in the options or half-way through the stages, a file that is not MIDI at all or one
// with nothing to convert: no score, no backup, and the MIDI document stays open.
TEST(ScoreFromMidi, CancelOrFailureLeavesNoScore) {
    const fs::path file = kShared / "midi-corpus" / "pianobooster--04-FrereJacques.mid";
    if (!fs::exists(file)) GTEST_SKIP() << "no MIDI corpus";
    // The steps a whole conversion takes, to cancel at half of them.
    int allSteps = 0;
    {
        Fixture f;
        midi::MidiDocument from;
        ASSERT_TRUE(from.onOpenDocument(QString::fromStdString(file.string())));
        ScriptedMidiHooks hooks;
        hooks.source = &from;
        hooks.cancelAt = 1 << 30;
        ASSERT_TRUE(f.open({.midiLink = &hooks}, framework::state::kSrcMidi));
        allSteps = hooks.steps;
        conversion::RemoveAllLinkedMidiDocs();
    }
    ASSERT_GT(allSteps, 2);
    struct Case {
        const char* name;
        bool empty;  // a MIDI document without tracks
        bool accept;
        int cancelAt;
        bool told;
    };
    const Case cases[] = {
        {"options cancelled", false, false, 0, false},
        {"cancelled half-way", false, true, allSteps / 2, false},
        {"cancelled at the step before the last", false, true, allSteps - 1, false},
        {"nothing to convert", true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        midi::MidiDocument from;
        ASSERT_TRUE(c.empty ? from.onNewDocument() : from.onOpenDocument(QString::fromStdString(file.string())));
        ScriptedMidiHooks hooks;
        hooks.source = &from;
        hooks.accept = c.accept;
        hooks.cancelAt = c.cancelAt;
        platform::programSettings().enfDocument.setU16(6, 7);
        EXPECT_FALSE(f.open({.midiLink = &hooks}, framework::state::kSrcMidi));
        EXPECT_EQ(platform::programSettings().enfDocument.u16(6), 7);
        EXPECT_EQ(f.messages().size(), c.told ? 1u : 0u);
        EXPECT_EQ(hooks.closedSources, 0);
        conversion::RemoveAllLinkedMidiDocs();
    }
}

// A MIDI file cut short: the reader refuses what is no MIDI file, and opens a damaged one with
// what it could read after a warning naming the file; a score is made only when notes were read,
// and otherwise the conversion says there is nothing to convert.
TEST(ScoreFromMidi, TruncatedFilesAreToldAndMakeAScoreOnlyFromWhatWasRead) {
    const fs::path source = kShared / "midi-corpus" / "mma--frankie.mid";
    if (!fs::exists(source)) GTEST_SKIP() << "no MIDI corpus";
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::size_t keep;
        bool midiOpens;
        bool damaged;  // the reader warns, naming the file
        bool scoreOpens;
    };
    const Case cases[] = {
        {"inside the header chunk", 10, false, false, false},
        {"the header chunk only", 14, true, false, false},
        {"inside the first track", 40, true, true, false},
        {"half of the file", bytes.size() / 2, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const fs::path cut = f.dir / "cut.mid";
        std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(c.keep));
        midi::MidiDocument from;
        from.setTitle(QStringLiteral("cut.mid"));
        ASSERT_EQ(from.onOpenDocument(QString::fromStdString(cut.string())), c.midiOpens);
        if (c.damaged) {
            ASSERT_EQ(f.messages().size(), 1u);
            EXPECT_TRUE(f.messages().front().contains(QStringLiteral("cut.mid"))) << f.messages().front().toStdString();
        }
        ScriptedMidiHooks hooks;
        hooks.source = &from;
        std::unique_ptr<document::CEMFDoc> doc;
        if (c.midiOpens) doc = f.open({.midiLink = &hooks}, framework::state::kSrcMidi);
        EXPECT_EQ(doc != nullptr, c.scoreOpens);
        EXPECT_GE(f.messages().size(), 1u) << "a cut file is never taken in silence";
        doc.reset();
        conversion::RemoveAllLinkedMidiDocs();
    }
}

// ---- Recognition ------------------------------------------------------------------------------

// Cancels once the bar reaches `cancelFrom` (of 0-1000; 0: never).
struct PositionProgress : rs::RecognitionProgress {
    explicit PositionProgress(int cancelFrom) : cancelFrom(cancelFrom) {}
    bool setPosition(int position) override { return cancelFrom == 0 || position < cancelFrom; }
    int cancelFrom;
};

class ScriptedRecognitionHooks : public RecognitionScoreSource {
public:
    explicit ScriptedRecognitionHooks(std::vector<fs::path> files)
        : RecognitionScoreSource(m_pending), m_files(std::move(files)) {}
    int cancelFrom = 0;

protected:
    bool ChooseRecognitionImages(rs::CRecogFileList& list) override {
        list.Append(rs::RecognitionPage::Title(title));
        for (const fs::path& file : m_files) rs::AppendImageFilePages(list, file);
        return true;
    }
    std::unique_ptr<rs::RecognitionProgress> MakeProgress() override {
        return std::make_unique<PositionProgress>(cancelFrom);
    }
    // The questions after the score shows are answered here, each noted in `asked`.
    int AskUnifyAfterRecognition(bool rememberedYes) override {
        asked.push_back(rememberedYes ? "unify, yes remembered" : "unify, no remembered");
        return unifyAnswer;
    }
    rs::SystemReportChoice ShowSystemReport(const rs::SystemReportCounts&, bool&) override {
        asked.push_back("report");
        return rs::SystemReportChoice::Cancel;
    }
    // Each batch's voice limit and score are noted; with `dropVoices` a batch under a limit says
    // that it dropped a voice.
    rs::RecognitionBatchResult RecognizePages(model::ScoreModel& score, rs::RecognitionPageSource& pages,
                                              rs::RecognitionProgress* progress,
                                              const rs::RecognitionBatchSettings& settings) override {
        limits.push_back(settings.passes.voiceLimit);
        scores.push_back(&score);
        rs::RecognitionBatchResult r = RecognitionScoreSource::RecognizePages(score, pages, progress, settings);
        if (dropVoices && settings.passes.voiceLimit > 0 && !r.pages.empty()) r.pages.back().voicesDropped = true;
        if (afterPages && r.result > 0) afterPages(score);
        return r;
    }

public:
    // The page list's title entry, and the files of its pages.
    std::string title = "Scanned";
    void setFiles(std::vector<fs::path> files) { m_files = std::move(files); }
    int unifyAnswer = 0;
    std::vector<std::string> asked;
    bool dropVoices = false;
    std::vector<int> limits;
    std::vector<const model::ScoreModel*> scores;
    // Run on the score each batch recognised.
    std::function<void(model::ScoreModel&)> afterPages;

private:
    QString m_pending;
    std::vector<fs::path> m_files;
};

const fs::path kPage = kShared / "omr-corpus/pages/in-arban-first-studies/page-300-g4.tif";

TEST(ScoreFromPages, ACorpusPageOpensAsAScoreAndCancelHalfWayLeavesNothing) {
    if (!fs::exists(kPage)) GTEST_SKIP() << "no corpus page";
    {
        Fixture f;
        ScriptedRecognitionHooks hooks({kPage});
        auto doc = f.open({.recognition = &hooks}, framework::state::kSrcRecognition);
        ASSERT_TRUE(doc);
        EXPECT_GT(stavesOf(*doc), 0);
        EXPECT_TRUE(doc->hasPageImages());
        EXPECT_EQ(f.messages(), std::vector<QString>{});
        // Its page remembers the image it was read from (Associate Image Files and the page image
        // beside the score find it).
        const std::vector<view::ImageAssocItem> images = view::CollectPageImages(*doc);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].imagePath.toStdString(), kPage.string());
        EXPECT_EQ(images[0].imagePage, 1);
        EXPECT_EQ(images[0].imagePageCount, 1);
        // Save As proposes the page image's name as a score, beside the image.
        EXPECT_EQ(doc->proposedPath().toStdString(), (kPage.parent_path() / "page-300-g4.enf").string());
        // Saved, opened again and saved again, it writes the same bytes (the score part's option
        // byte read back as the reader sets it differed).
        model::ScoreModel& m = *doc->scoreModel();
        document::enf::EnfSideTables side;
        side.textStyles = m.m_TextStyles;
        m.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
        ASSERT_TRUE(document::enf::saveEnfFile(f.dir / "first.enf", *m.GetContext(), side));
        document::enf::EnfLoad again = document::enf::loadEnfFile(f.dir / "first.enf", {});
        ASSERT_TRUE(again.result);
        ASSERT_TRUE(document::enf::saveEnfFile(f.dir / "second.enf", *again.ctx, again.result.tables));
        EXPECT_EQ(fileBytes(f.dir / "first.enf"), fileBytes(f.dir / "second.enf"));
    }
    // The bar stands at 100 once the page is read, 700 once analysed, 800 once its systems are in
    // the score and 850 once its signs are: a cancel at any of them leaves nothing.
    for (const int from : {100, 700, 800, 850, 1000}) {
        SCOPED_TRACE(from);
        Fixture f;
        ScriptedRecognitionHooks hooks({kPage});
        hooks.cancelFrom = from;
        EXPECT_FALSE(f.open({.recognition = &hooks}, framework::state::kSrcRecognition));
        EXPECT_EQ(f.messages(), std::vector<QString>{}) << "the user who cancelled is not told";
    }
}

// Makes the first time signature of the top staff `numerator`/`denominator`.
void setOpeningTime(model::ScoreModel& m, int numerator, int denominator) {
    store::ScoreContext& ctx = *m.GetContext();
    ASSERT_TRUE(m.SelectRowPart(store::kWalkRow, 0));
    ASSERT_EQ(m.SelectRowPage(store::kWalkRow, 0), store::kLevelPage);
    ASSERT_TRUE(m.SelectRowSystem(store::kWalkRow, 0));
    ASSERT_TRUE(m.SelectRowStaff(store::kWalkRow, 0));
    const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kWalkRow);
    for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off))
        if (store::streams::tagAt(b, off, store::tagWord("tmsg"))) {
            store::TimeSigRec time(b.record(off));
            time.setNumerator(std::uint8_t(numerator));
            time.setDenominator(std::uint8_t(denominator));
            m.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
            return;
        }
    FAIL() << "the page opens without a time signature";
}

// A recognised score starts at half the default tempo when it opens in 2/4, with a channel of its
// own for every voice that has notes (none for the others) and the palettes in their default
// places.
TEST(ScoreFromPages, TheRecognisedScoreStartsWithItsTempoChannelsAndPalettes) {
    if (!fs::exists(kPage)) GTEST_SKIP() << "no corpus page";
    view::PaletteManager& palettes = view::paletteManager();
    std::vector<std::uint32_t> kept;
    for (int n = 0; n < view::kPaletteBarCount; ++n) kept.push_back(palettes.BarPosition(n));
    struct Case {
        int numerator, denominator, tempo;
    };
    for (const Case c : {Case{2, 4, -60}, Case{2, 2, -120}, Case{3, 4, -120}}) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator);
        for (int n = 0; n < view::kPaletteBarCount; ++n) palettes.SetBarPosition(n, 0x123);
        Fixture f;
        ScriptedRecognitionHooks hooks({kPage});
        hooks.afterPages = [&](model::ScoreModel& m) { setOpeningTime(m, c.numerator, c.denominator); };
        auto doc = f.open({.recognition = &hooks}, framework::state::kSrcRecognition);
        ASSERT_TRUE(doc);
        store::ScoreContext& ctx = *doc->scoreModel()->GetContext();
        EXPECT_EQ(ctx.tempo, c.tempo);
        for (int n = 0; n < view::kPaletteBarCount; ++n)
            EXPECT_EQ(palettes.BarPosition(n), view::DefaultBarPosition(n)) << "bar " << n;
        store::UsedVoiceTable used{};
        ASSERT_TRUE(store::UsedVoicesOfScorePart(ctx, store::kWalkRow, 0, used));
        const store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, store::kWalkRow);
        std::set<std::pair<int, int>> pairs;
        int voices = 0;
        for (int staff = 0; staff < store::kMaxStaves; ++staff)
            for (int voice = 0; voice < 4; ++voice) {
                const store::VoiceSettingsRef v = part.voiceSettings(staff, voice);
                const bool assigned = v.port() != store::kUnassigned && v.channel() != store::kUnassigned;
                EXPECT_EQ(assigned, used[std::size_t(staff)][std::size_t(voice)] != 0) << staff << ":" << voice;
                if (!assigned) continue;
                ++voices;
                pairs.insert({v.port(), v.channel()});
            }
        EXPECT_GT(voices, 0);
        EXPECT_EQ(int(pairs.size()), voices) << "a channel of its own";
    }
    for (int n = 0; n < view::kPaletteBarCount; ++n) palettes.SetBarPosition(n, kept[std::size_t(n)]);
}

// File > Recognize offers the images the user has open, each page as its window holds it.
TEST(ScoreFromPages, TheBeginRecognitionDialogOffersTheOpenImages) {
    if (!fs::exists(kPage)) GTEST_SKIP() << "no corpus page";
    testing_support::FakeServices services;
    imaging::ui::CImageDoc image;
    ASSERT_TRUE(image.onOpenDocument(QString::fromStdString(kPage.string())));
    image.setPathName(QString::fromStdString(kPage.string()), false);
    document::CEMFDoc score;  // not an image: not offered
    platform::EnfDocumentSettings blob;
    rs::CRecogFileList list;
    rs::CBeginRecognitionDlg dialog(list, blob);
    OfferOpenImages(dialog, {&score, &image});
    EXPECT_EQ(dialog.model().rowTexts(), QStringList{"page-300-g4.tif"});
    EXPECT_TRUE(dialog.model().rowEntry(0).GetImage().HasImage());  // the open page, not read again
}

// Writes a time signature after a bar line past the first measure of the top staff, so that the
// recognised score has signatures to unify (the question is asked only then).
void giveATimeChange(document::CEMFDoc& doc) {
    model::ScoreModel& m = *doc.scoreModel();
    store::ScoreContext& ctx = *m.GetContext();
    ASSERT_TRUE(m.SelectRowPart(store::kEditRow, 0));
    ASSERT_EQ(m.SelectRowPage(store::kEditRow, 0), store::kLevelPage);
    ASSERT_TRUE(m.SelectRowSystem(store::kEditRow, 0));
    ASSERT_TRUE(m.SelectRowStaff(store::kEditRow, 0));
    const store::ShortRect staff = store::CurrentStaffRect(ctx, store::kEditRow).get();
    std::vector<int> barsRight;
    const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kEditRow);
    for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off))
        if (store::streams::tagAt(b, off, store::tagWord("barl")))
            barsRight.push_back(store::RecordView(b.record(off)).box().right);
    bool written = false;
    for (std::size_t i = 1; i < barsRight.size() && !written; ++i)
        for (const int numerator : {2, 5}) {
            if (written || !m.SelectRowStaff(store::kEditRow, 0)) break;
            const platform::Point at{staff.left + barsRight[i] + staff.height() / 2, (staff.top + staff.bottom) / 2};
            written = store::InsertTimeSignatureAllStaves(ctx, at, numerator, 4, 0) >= 0;
        }
    ASSERT_TRUE(written);
    ASSERT_TRUE(model::NeedsSignatureUnification(m));
}

// Once the recognised score shows, its view turns to 25 % and the unify question comes before the
// System Report while the option says so, its answer kept for the next time; a score closed
// before then asks nothing.
TEST(ScoreFromPages, TheUnifyQuestionComesBeforeTheReport) {
    if (!fs::exists(kPage)) GTEST_SKIP() << "no corpus page";
    const auto unifyRemembered = [] {
        return (platform::programSettings().enfDocument.u16(dialogs::kRecognitionOptionsOffset) &
                dialogs::kUnifyAfterRecognitionBit) != 0;
    };
    struct Case {
        const char* name;
        bool showQuestion;
        int answer;
        std::vector<std::string> asked;
        bool yesAfter, showAfter;
    };
    const Case cases[] = {
        {"yes, asked again", true, document::kUnifyAnswerYes | document::kUnifyShowQuestion,
         {"unify, no remembered", "report"}, true, true},
        {"no, not to be asked again", true, 0, {"unify, no remembered", "report"}, false, false},
        {"the question is off", false, document::kUnifyAnswerYes, {"report"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        platform::ApplicationSettings& app = platform::programSettings().application;
        app.setOption(kSystemReportsOption, true);
        app.setOption(dialogs::kShowUnifyQuestionOption, c.showQuestion);
        platform::EnfDocumentSettings& blob = platform::programSettings().enfDocument;
        blob.setU16(dialogs::kRecognitionOptionsOffset,
                    blob.u16(dialogs::kRecognitionOptionsOffset) & ~dialogs::kUnifyAfterRecognitionBit);
        ScriptedRecognitionHooks hooks({kPage});
        hooks.unifyAnswer = c.answer;
        auto doc = f.open({.recognition = &hooks}, framework::state::kSrcRecognition);
        ASSERT_TRUE(doc);
        EXPECT_EQ(hooks.asked, std::vector<std::string>{}) << "nothing is asked before the score shows";
        giveATimeChange(*doc);
        // Its window opens at the zoom last chosen; once it shows, at 25 %.
        platform::programSettings().imageView.setU8(1, 9);
        auto* window = new view::CEMFView;
        doc->addView(window);
        window->onInitialUpdate();
        ASSERT_EQ(window->ZoomIndex(), 9);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->ZoomIndex(), 6) << "25 %";
        doc->removeView(window);
        delete window;
        EXPECT_EQ(hooks.asked, c.asked);
        EXPECT_EQ(unifyRemembered(), c.yesAfter);
        EXPECT_EQ(app.option(dialogs::kShowUnifyQuestionOption) != 0, c.showAfter);
    }
    {
        Fixture f;
        platform::programSettings().application.setOption(dialogs::kShowUnifyQuestionOption, true);
        ScriptedRecognitionHooks hooks({kPage});
        f.open({.recognition = &hooks}, framework::state::kSrcRecognition).reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(hooks.asked, std::vector<std::string>{});
    }
}

// A batch under the voice limit that dropped a voice asks whether to recognise again without it
// (unless told not to, when the kept answer decides); Re-Recognize reads the pages once more into
// a fresh score, marks the options as recognised again, and that run asks nothing.
TEST(ScoreFromPages, DroppedVoicesOfferOneRecognitionWithoutLimits) {
    if (!fs::exists(kPage)) GTEST_SKIP() << "no corpus page";
    constexpr int kAgain = rs::RecognitionSettings::kStateRecognisedAgain;
    struct Case {
        const char* name;
        int state;         // of the recognition options
        bool dropped;      // the limited run dropped a voice
        bool ask;          // the question is on
        bool keep;         // the kept answer is Continue
        int answer;        // kIdYes Continue, kIdNo Re-Recognize
        bool tick;         // "Do not display this dialog box in the future"
        std::vector<int> limits;
        bool asked, askAfter, keepAfter;
        int stateAfter;
    };
    const Case cases[] = {
        {"Re-Recognize", 3, true, true, true, platform::kIdNo, false, {2, 0}, true, true, false, kAgain},
        {"Continue, not to be asked again", 3, true, true, false, platform::kIdYes, true, {2}, true, false, true, 3},
        {"not asked, Continue kept", 3, true, false, true, 0, false, {2}, false, false, true, 3},
        {"not asked, Re-Recognize kept", 3, true, false, false, 0, false, {2, 0}, false, false, false, kAgain},
        {"nothing dropped", 3, false, true, false, 0, false, {2}, false, true, false, 3},
        {"recognised again already", kAgain, true, true, false, platform::kIdNo, false, {0}, false, true, false, kAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        app_testing::ScriptedCheckBoxes boxes;
        boxes.answer = c.answer;
        boxes.tick = c.tick;
        platform::ScopedCheckMessageBoxes scoped(boxes);
        rs::RecognitionSettings options(platform::programSettings().enfDocument);
        options.setState(c.state);
        platform::ApplicationSettings& app = platform::programSettings().application;
        app.setOption(kAskReRecognizeOption, c.ask);
        app.setOption(kKeepDroppedVoicesOption, c.keep);
        ScriptedRecognitionHooks hooks({kPage});
        hooks.dropVoices = c.dropped;
        auto doc = f.open({.recognition = &hooks}, framework::state::kSrcRecognition);
        ASSERT_TRUE(doc);
        EXPECT_EQ(hooks.limits, c.limits);
        ASSERT_EQ(boxes.seen.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const platform::CheckMessageBoxRequest& q = boxes.seen.front();
            EXPECT_TRUE(q.text.startsWith("Notes belonging to a 3rd or 4th voice")) << q.text.toStdString();
            EXPECT_EQ(q.captions[0], "&Continue");
            EXPECT_EQ(q.captions[1], "&Re-Recognize");
        }
        EXPECT_EQ(app.option(kAskReRecognizeOption), c.askAfter);
        EXPECT_EQ(app.option(kKeepDroppedVoicesOption), c.keepAfter);
        EXPECT_EQ(options.state(), c.stateAfter);
        // The score shown is the last run's, whole.
        EXPECT_EQ(hooks.scores.back(), doc->scoreModel());
        EXPECT_GT(stavesOf(*doc), 0);
        EXPECT_EQ(f.messages(), std::vector<QString>{});
    }
}

// Pages that cannot be read give one message naming each file and why; a readable page among
// them still makes a score.
TEST(ScoreFromPages, UnreadableImagesAreNamedAndLeaveNoDocument) {
    // Each test fixture starts with an empty folder: the files are written into it per case.
    const auto write = [](const fs::path& dir, const char* name, const std::string& bytes) {
        const fs::path file = dir / name;
        if (std::strcmp(name, "missing.tif") != 0) std::ofstream(file, std::ios::binary) << bytes;
        return file;
    };
    struct Case {
        const char* name;
        std::vector<const char*> files;
    };
    const Case cases[] = {
        {"bytes that are no image", {"garbage.tif"}},
        {"an empty file", {"empty.bmp"}},
        {"a file gone", {"missing.tif"}},
        {"two bad pages", {"garbage.tif", "missing.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<fs::path> files;
        for (const char* name : c.files)
            files.push_back(write(f.dir, name, std::strcmp(name, "garbage.tif") == 0 ? "II*\x00 this is no image" : ""));
        ScriptedRecognitionHooks hooks(files);
        EXPECT_FALSE(f.open({.recognition = &hooks}, framework::state::kSrcRecognition));
        ASSERT_EQ(f.messages().size(), 1u);
        const std::string text = f.messages().front().toStdString();
        EXPECT_NE(text.find("Recognition failed"), std::string::npos) << text;
        for (const char* name : c.files)
            EXPECT_NE(text.find(std::string(name) + ": not a readable page image"), std::string::npos) << text;
    }
    if (fs::exists(kPage)) {
        Fixture f;
        ScriptedRecognitionHooks hooks({write(f.dir, "garbage.tif", "no image"), kPage});
        auto doc = f.open({.recognition = &hooks}, framework::state::kSrcRecognition);
        ASSERT_TRUE(doc);
        EXPECT_GT(stavesOf(*doc), 0);
    }
}

// What a score part is called and marked as, and how many pages it holds.
struct PartSeen {
    std::string longName, shortName;
    int flags, settings, option, pages;
    bool operator==(const PartSeen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const PartSeen& p) {
    return os << "{" << p.longName << ", " << p.shortName << ", " << p.flags << ", " << p.settings << ", " << p.option
              << ", " << p.pages << "}";
}
std::vector<PartSeen> partsOf(document::CEMFDoc& doc) {
    std::vector<PartSeen> parts;
    store::forEachScorePart(*doc.scoreModel()->GetContext(), [&](store::ScorePartBlockRef p, int) {
        parts.push_back({p.longName(), p.shortName(), p.flags(), p.settings(), p.voiceLimit(), p.pageCount()});
    });
    return parts;
}

// The ENF bytes of the score as it stands.
std::string enfBytesOf(Fixture& f, document::CEMFDoc& doc, const char* name) {
    model::ScoreModel& m = *doc.scoreModel();
    document::enf::EnfSideTables side;
    side.textStyles = m.m_TextStyles;
    store::CursorPosition row;
    store::GetCursorPosition(*m.GetContext(), store::kWalkRow, row);
    m.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
    EXPECT_TRUE(document::enf::saveEnfFile(f.dir / name, *m.GetContext(), side));
    store::SetCursorPosition(*m.GetContext(), store::kWalkRow, row);
    return fileBytes(f.dir / name);
}

// A recognised part is named after its page list ("Part: " and the list's title, its long name
// then the title alone) and left in the note entry's voice-limit mode with four stems a column.
TEST(ScoreFromPages, PagesRecognisedIntoAnOpenScoreBecomeAPartAfterTheCurrentOneThatUndoTakesBack) {
    if (!fs::exists(kPage)) GTEST_SKIP() << "no corpus page";
    Fixture f;
    const int counted = RecognitionCount();
    ScriptedRecognitionHooks hooks({kPage});
    auto doc = f.open({.recognition = &hooks}, framework::state::kSrcRecognition);
    ASSERT_TRUE(doc);
    const auto part = [](const char* title) { return PartSeen{title, title, 8, 0, 4, 1}; };
    // A new score holds the one part the pages made.
    EXPECT_EQ(partsOf(*doc), std::vector<PartSeen>{part("Scanned")});
    EXPECT_EQ(RecognitionCount(), counted + 1);
    doc->setModifiedFlag(false);

    // Each recognition into the score puts its part after the current one.
    for (const char* title : {"Second", "Third"}) {
        hooks.title = title;
        doc->scoreModel()->ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
        ASSERT_EQ(doc->scoreModel()->SelectRowPart(store::kEditRow, 0), store::kLevelScorePart);
        ASSERT_EQ(doc->RecognizeIntoDocument(), 1);
    }
    EXPECT_EQ(partsOf(*doc), (std::vector<PartSeen>{part("Scanned"), part("Third"), part("Second")}));
    EXPECT_EQ(RecognitionCount(), counted + 3);
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(f.messages(), std::vector<QString>{});

    doc->OnEditUndo();
    EXPECT_EQ(partsOf(*doc), (std::vector<PartSeen>{part("Scanned"), part("Second")}));
    doc->OnEditUndo();
    EXPECT_EQ(partsOf(*doc), std::vector<PartSeen>{part("Scanned")});
    EXPECT_GT(stavesOf(*doc), 0);
}

// Pages that give no part, or a recognition cancelled half-way, leave the open score byte for
// byte as it was, with nothing to undo and nothing counted; a failure is told.
TEST(ScoreFromPages, ARecognitionIntoAnOpenScoreThatGivesNothingLeavesItAsItWas) {
    if (!fs::exists(kPage)) GTEST_SKIP() << "no corpus page";
    struct Case {
        const char* name;
        bool pageGone;
        int cancelFrom;
    };
    for (const Case& c : {Case{"a file gone", true, 0}, Case{"cancelled once its systems are in", false, 800}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ScriptedRecognitionHooks hooks({kPage});
        auto doc = f.open({.recognition = &hooks}, framework::state::kSrcRecognition);
        ASSERT_TRUE(doc);
        const std::string before = enfBytesOf(f, *doc, "before.enf");
        const int counted = RecognitionCount();
        const bool couldUndo = store::CanUndo(doc->scoreHeader());
        doc->setModifiedFlag(false);
        if (c.pageGone) hooks.setFiles({f.dir / "missing.tif"});
        hooks.cancelFrom = c.cancelFrom;
        EXPECT_EQ(doc->RecognizeIntoDocument(), 0);
        EXPECT_EQ(enfBytesOf(f, *doc, "after.enf"), before);
        EXPECT_EQ(partsOf(*doc).size(), 1u);
        EXPECT_EQ(RecognitionCount(), counted);
        EXPECT_EQ(store::CanUndo(doc->scoreHeader()), couldUndo);
        EXPECT_FALSE(doc->isModified());
        ASSERT_EQ(f.messages().size(), 1u);
        EXPECT_TRUE(f.messages().front().startsWith(QStringLiteral("Recognition failed or canceled")))
            << f.messages().front().toStdString();
    }
}

// ---- NIFF -------------------------------------------------------------------------------------

// A score made from a corpus MIDI file and written as NIFF: the file the tests import.
fs::path writeNiffOf(Fixture& f, const fs::path& midiFile, int& staves) {
    midi::MidiDocument from;
    EXPECT_TRUE(from.onOpenDocument(QString::fromStdString(midiFile.string())));
    ScriptedMidiHooks hooks;
    hooks.source = &from;
    auto doc = f.open({.midiLink = &hooks}, framework::state::kSrcMidi);
    if (!doc) return {};
    staves = stavesOf(*doc);
    const fs::path niff = f.dir / "frere.nif";
    std::string error;
    EXPECT_EQ(niff::ExportNiff(*doc->scoreModel(), niff, {}, nullptr, &error), 0) << error;
    doc.reset();
    conversion::RemoveAllLinkedMidiDocs();
    f.services.boxes.shown.clear();
    return niff;
}

TEST(ScoreFromNiff, AWrittenFileImportsAndABadOneLeavesNoDocument) {
    const fs::path midiFile = kShared / "midi-corpus" / "pianobooster--04-FrereJacques.mid";
    if (!fs::exists(midiFile)) GTEST_SKIP() << "no MIDI corpus";
    {
        Fixture f;
        int staves = 0;
        const fs::path niff = writeNiffOf(f, midiFile, staves);
        ASSERT_FALSE(niff.empty());
        QString pending = QString::fromStdString(niff.string());
        NiffImportScoreSource hooks(pending);
        auto doc = f.open({.niffImport = &hooks}, framework::state::kSrcNiff);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(pending.isEmpty()) << "the pending file is taken once";
        EXPECT_EQ(doc->title(), QStringLiteral("frere"));
        EXPECT_TRUE(doc->isModified()) << "an imported score is saved nowhere yet";
        EXPECT_EQ(stavesOf(*doc), staves);
        EXPECT_EQ(f.messages(), std::vector<QString>{});
    }
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> bytesOf;  // from the good file's bytes
    };
    const Case cases[] = {
        {"bytes that are no NIFF", [](const std::string&) { return std::string("RIFF\x10\0\0\0NIFFjunkjunk", 20); }},
        {"cut in half", [](const std::string& b) { return b.substr(0, b.size() / 2); }},
        {"cut after the form header", [](const std::string& b) { return b.substr(0, 12); }},
        {"an empty file", [](const std::string&) { return std::string(); }},
        {"one chunk length broken", [](const std::string& b) {
             std::string out = b;
             if (out.size() > 20) out[17] = char(0x7f);
             return out;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int staves = 0;
        const fs::path niff = writeNiffOf(f, midiFile, staves);
        ASSERT_FALSE(niff.empty());
        std::ifstream in(niff, std::ios::binary);
        const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fs::path bad = f.dir / "bad.nif";
        const std::string bytes = c.bytesOf(good);
        std::ofstream(bad, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        QString pending = QString::fromStdString(bad.string());
        NiffImportScoreSource hooks(pending);
        EXPECT_FALSE(f.open({.niffImport = &hooks}, framework::state::kSrcNiff));
        ASSERT_EQ(f.messages().size(), 1u);
        EXPECT_TRUE(f.messages().front().contains(QStringLiteral("bad.nif"))) << f.messages().front().toStdString();
    }
}

// The progress dialog's user: counts the pumps and presses Cancel at one of them (0: never).
class CancellingWindow : public platform::ProgressWindow {
public:
    CancellingWindow(int cancelAt, int& pumps) : m_cancelAt(cancelAt), m_pumps(pumps) {}
    void showText(const std::string&) override {}
    void showBar(int, int, int) override {}
    void pump() override {
        if (++m_pumps == m_cancelAt) platform::CancelProgress();
    }
    bool isOpen() const override { return true; }

private:
    int m_cancelAt;
    int& m_pumps;
};

// Cancel anywhere in the import leaves no document, no backup, no undo file and no message; a
// progress dialog left alone lets the whole score open.
TEST(ScoreFromNiff, CancelHalfWayLeavesNothing) {
    const fs::path midiFile = kShared / "midi-corpus" / "pianobooster--04-FrereJacques.mid";
    if (!fs::exists(midiFile)) GTEST_SKIP() << "no MIDI corpus";
    const auto importWith = [&](int cancelAt, int& pumps) {
        Fixture f;
        int staves = 0;
        const fs::path niff = writeNiffOf(f, midiFile, staves);
        EXPECT_FALSE(niff.empty());
        QString pending = QString::fromStdString(niff.string());
        NiffImportScoreSource hooks(pending);
        bool opened = false;
        {
            test::ScopedInstall progressGuard(platform::installProgressWindowFactory, [cancelAt, &pumps](bool) {
                return std::make_unique<CancellingWindow>(cancelAt, pumps);
            });
            opened = f.open({.niffImport = &hooks}, framework::state::kSrcNiff) != nullptr;
        }
        EXPECT_EQ(f.messages(), std::vector<QString>{}) << "the user who cancelled is not told";
        return opened;
    };
    int all = 0;
    ASSERT_TRUE(importWith(0, all));
    ASSERT_GE(all, 3) << "the import steps its dialog system by system";
    for (const int at : {1, all / 2, all}) {
        SCOPED_TRACE(at);
        int pumps = 0;
        EXPECT_FALSE(importWith(at, pumps));
        EXPECT_EQ(pumps, at) << "the import stops at the cancel";
    }
}

}  // namespace
}  // namespace app
