// The chord pass of a recognised page into the score: a drawn stave with a beamed pair and a
// quarter becomes three notes of the right durations, the same page twice gives the same score,
// read apart from the writing too, and noise and hatching run through every stage and the
// writing without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "imaging/bilevel_page.h"
#include "model/score_model.h"
#include "recognition/corpus_today.h"
#include "recognition/notes/note_drawing.h"
#include "recognition/score/chord_pass.h"
#include "recognition/score/page_driver.h"
#include "recognition/score/page_score.h"
#include "recognition/score/recognition_batch.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/stream_steps.h"
#include "support/test_paths.h"

namespace recognition::score {
namespace {

using notes::test_notes::NotePage;

// A new one-staff score and its engine, freed with the working resolution put back.
struct ScratchScore {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    std::unique_ptr<model::ScoreModel> engine = std::make_unique<model::ScoreModel>(header, ctx);
    ScratchScore() = default;
    ScratchScore(const ScratchScore&) = delete;
    ScratchScore& operator=(const ScratchScore&) = delete;
    // The edit row at the first staff of the first system of the first page.
    bool selectFirstStaff() {
        return engine->SelectRowPart(store::kEditRow, 0) == store::kLevelScorePart &&
               engine->SelectRowPage(store::kEditRow, 0) == store::kLevelPage &&
               engine->SelectRowSystem(store::kEditRow, 0) == store::kLevelSystem &&
               engine->SelectRowStaff(store::kEditRow, 0) == store::kLevelStaff;
    }
    ~ScratchScore() {
    }
};

// The page drawn into a new one-staff score, the chord pass run on it.
struct PageInScore {
    ScratchScore scratch;
    std::unique_ptr<model::ScoreModel>& engine = scratch.engine;
    ChordPassReport report;

    // `readApart`: the chords are read on a thread of their own before the page is written, as
    // a recognition batch reads them.
    explicit PageInScore(NotePage& p, bool readApart = false) {
        PagePlacement placement;
        placement.widthPx = p.drawn.width(), placement.heightPx = p.drawn.height();
        SystemPlacement system;
        system.staves.push_back({NotePage::kTop, NotePage::kTop + 4 * NotePage::kSpacing, 50, 950, 0});
        placement.systems.push_back(system);
        built = buildScoreFromPage(*engine, placement) == 1;
        page::StaveSystemList staves;
        staves.staves.push_back(p.geometry);
        if (!readApart) {
            report = recognizePageChords(*engine, p.runs, staves);
            return;
        }
        signs::PageLocalizer localizer;
        PageChords read;
        std::thread([&] { read = readPageChords(localizer, p.runs, staves); }).join();
        report = writePageChords(*engine, localizer, staves, p.runs, read);
    }

    // Every stem of the staff as "duration/beamed/steps...", left to right.
    std::vector<std::string> stems() {
        std::vector<std::string> out;
        store::ScoreContext& c = *engine->GetContext();
        if (engine->SelectRowPart(store::kEditRow, 0) != store::kLevelScorePart ||
            engine->SelectRowPage(store::kEditRow, 0) != store::kLevelPage ||
            engine->SelectRowSystem(store::kEditRow, 0) != store::kLevelSystem ||
            engine->SelectRowStaff(store::kEditRow, 0) != store::kLevelStaff)
            return out;
        const store::StaffBlockRef b = store::CurrentStaffBlock(c, store::kEditRow);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            std::uint8_t* r = b.record(off);
            if (store::loadTag(r) == store::tagWord("stem")) {
                const store::StemRec s(r);
                out.push_back(std::to_string(s.durationCode()) + (s.isBeamed() ? "b" : ""));
            } else if (store::loadTag(r) == store::tagWord("not~") && !out.empty()) {
                out.back() += " " + std::to_string(r[9]);
            }
        }
        return out;
    }
    // The articulation byte (21) of every stem, left to right.
    std::vector<int> articulations() {
        std::vector<int> out;
        if (stems().empty()) return out;
        const store::StaffBlockRef b = store::CurrentStaffBlock(*engine->GetContext(), store::kEditRow);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("stem")) out.push_back(store::StemRec(b.record(off)).articulations());
        return out;
    }
    // The dots of every stem, left to right.
    std::vector<int> dots() {
        std::vector<int> out;
        if (stems().empty()) return out;
        const store::StaffBlockRef b = store::CurrentStaffBlock(*engine->GetContext(), store::kEditRow);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("stem")) out.push_back(store::StemRec(b.record(off)).dots());
        return out;
    }
    // The group records of the staff in order: "beam" (with its stem count) or "bea~" (with its
    // index in the group).
    std::vector<std::string> beamGroups() {
        std::vector<std::string> out;
        if (stems().empty()) return out;  // stands row 0 on the staff
        const store::StaffBlockRef b = store::CurrentStaffBlock(*engine->GetContext(), store::kEditRow);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            std::uint8_t* r = b.record(off);
            if (store::loadTag(r) == store::tagWord("beam"))
                out.push_back("beam " + std::to_string(store::BeamRec(r).stemCount()));
            else if (store::loadTag(r) == store::tagWord("bea~"))
                out.push_back("bea~ " + std::to_string(store::BeamContRec(r).stemIndex()));
        }
        return out;
    }
    // The stems of every column ("vrte") as stems() writes them, joined by " + ", left to right.
    std::vector<std::string> columns() {
        std::vector<std::string> out;
        if (stems().empty()) return out;
        const store::StaffBlockRef b = store::CurrentStaffBlock(*engine->GetContext(), store::kEditRow);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            std::uint8_t* r = b.record(off);
            if (store::loadTag(r) == store::tagWord("vrte")) out.emplace_back();
            else if (out.empty()) continue;
            else if (store::loadTag(r) == store::tagWord("stem"))
                out.back() += (out.back().empty() ? "" : " + ") + std::to_string(store::StemRec(r).durationCode());
            else if (store::loadTag(r) == store::tagWord("not~")) out.back() += " " + std::to_string(r[9]);
        }
        return out;
    }
    bool built = false;
};

// Two eighths beamed at their stem tops, then a quarter, all with up stems.
void drawBeamedPairAndQuarter(NotePage& p) {
    const int top = int(p.stepY(131)) - 70;
    for (auto [x, step] : {std::pair{300, 131}, {420, 131}, {600, 133}}) {
        p.head(x - 11, step);
        p.stem(x, x == 600 ? int(p.stepY(step)) - 70 : top, int(p.stepY(step)) + 2);
    }
    p.drawn.sloped(300, 423, top, 0.0, 9);
}

TEST(ChordPass, ADrawnBeamedPairAndAQuarterBecomeTheirNotes) {
    NotePage p;
    drawBeamedPairAndQuarter(p);
    p.finish();
    PageInScore score(p);
    ASSERT_TRUE(score.built);
    EXPECT_TRUE(score.report.failure.empty()) << score.report.failure;
    EXPECT_EQ(score.report.beamedChords, 2) << dump(score.report);
    EXPECT_EQ(score.report.chords, 1) << dump(score.report);
    EXPECT_EQ(score.stems(), (std::vector<std::string>{"5b 131", "5b 131", "4 133"}));
}

TEST(ChordPass, MarksAroundTheChordsReachTheirStems) {
    NotePage p;
    // A down stem with an accent above the stave, then an up stem with a staccato dot below its head.
    const int y = int(p.stepY(131));
    p.head(314, 131);
    p.stem(300, y, y + 70);
    notes::test_notes::drawAccent(p.drawn, 328, 175);
    p.head(589, 131);
    p.stem(600, y - 70, y + 2);
    notes::test_notes::drawEllipse(p.drawn, 589, 268, 3, 3, true, 0);
    p.finish();
    PageInScore score(p);
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.stems(), (std::vector<std::string>{"4 131", "4 131"}));
    EXPECT_EQ(score.articulations(), (std::vector<int>{0x08, 0xC0}));  // accent above, staccato below
}

// The stems of staff `staff` of the score's system `system` (the first by default) as
// "duration/beamed/steps...", left to right; a rest is its duration alone.
std::vector<std::string> staffStems(model::ScoreModel& engine, int staff, int system = 0) {
    std::vector<std::string> out;
    if (engine.SelectRowPart(store::kEditRow, 0) != store::kLevelScorePart ||
        engine.SelectRowPage(store::kEditRow, 0) != store::kLevelPage ||
        engine.SelectRowSystem(store::kEditRow, system) != store::kLevelSystem ||
        engine.SelectRowStaff(store::kEditRow, staff) != store::kLevelStaff)
        return out;
    const store::StaffBlockRef b = store::CurrentStaffBlock(*engine.GetContext(), store::kEditRow);
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        if (store::loadTag(r) == store::tagWord("stem")) {
            const store::StemRec s(r);
            out.push_back(std::to_string(s.durationCode()) + (s.isBeamed() ? "b" : ""));
        } else if (store::loadTag(r) == store::tagWord("not~") && !out.empty()) {
            out.back() += " " + std::to_string(r[9]);
        }
    }
    return out;
}

// Ink the chords already read is not read again between the staves: the partial beam of a dotted
// rhythm, sitting on its beam over the top line, is no block rest. The drawn pair, and a measure
// of an engraved page (data/partial-beam.tif) whose sixteenths' partial beams a block rest fits.
TEST(ChordPass, APartialBeamIsNotReadAgainAsARest) {
    NotePage p;
    const int top = int(p.stepY(131)) - 70;
    for (int x : {300, 420}) {
        p.head(x - 11, 131);
        p.stem(x, top, int(p.stepY(131)) + 2);
    }
    p.drawn.sloped(300, 423, top, 0.0, 9);
    p.drawn.sloped(380, 423, top + 13, 0.0, 9);  // the sixteenth's partial beam
    p.finish();
    PageInScore score(p);
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.report.rests, 0) << dump(score.report);
    EXPECT_EQ(score.stems(), (std::vector<std::string>{"5b 131", "6b 131"}));

    ScratchScore scratch;
    std::unique_ptr<model::ScoreModel>& engine = scratch.engine;
    const BatchReport batch = recognizePages(*engine, {QV_TEST_DATA("data/partial-beam.tif")});
    ASSERT_TRUE(batch.allRecognized()) << dump(batch);
    // The upper staff's measure: a half, an eighth and a sixteenth rest, then the dotted pairs.
    std::vector<std::string> rests;
    for (const std::string& s : staffStems(*engine, 0))
        if (s.find(' ') == std::string::npos) rests.push_back(s);
    EXPECT_EQ(rests, (std::vector<std::string>{"3", "5", "6"}));
}

// A group of one full beam whose thirty-seconds add their second and third beams as stubs
// (data/thirty-second-stubs.tif, down stems beamed below the stave): the last stub stands two
// beams beyond the full beam, as deep as its stem counts strokes, and is no half rest.
TEST(ChordPass, AThirtySecondsStubTwoBeamsIntoTheStackIsNoRest) {
    ScratchScore scratch;
    std::unique_ptr<model::ScoreModel>& engine = scratch.engine;
    const BatchReport batch = recognizePages(*engine, {QV_TEST_DATA("data/thirty-second-stubs.tif")});
    ASSERT_TRUE(batch.allRecognized()) << dump(batch);
    std::vector<std::string> rests;
    for (const std::string& s : staffStems(*engine, 0))
        if (s.find(' ') == std::string::npos) rests.push_back(s);
    EXPECT_EQ(std::count(rests.begin(), rests.end(), "3"), 0);
}

// Staccato eighths, the second a third below the first (data/staccato-beside-head.tif): the
// second's staccato stands level with the first head and right of it, where a dot of that head
// would, and was read as one; the measure before the repeat is not judged, so nothing mended it.
TEST(ChordPass, AStaccatoOverTheNextHeadIsNoDotOfTheHeadBefore) {
    ScratchScore scratch;
    std::unique_ptr<model::ScoreModel>& engine = scratch.engine;
    const BatchReport batch = recognizePages(*engine, {QV_TEST_DATA("data/staccato-beside-head.tif")});
    ASSERT_TRUE(batch.allRecognized()) << dump(batch);
    ASSERT_TRUE(scratch.selectFirstStaff());
    const store::StaffBlockRef b = store::CurrentStaffBlock(*engine->GetContext(), store::kEditRow);
    int stems = 0, dotted = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        if (store::loadTag(r) != store::tagWord("stem")) continue;
        ++stems;
        if (store::StemRec(r).dots() > 0) ++dotted;
    }
    EXPECT_GE(stems, 12);
    EXPECT_EQ(dotted, 0);
}

// Beams between two voices, from the foot of a down stem to the top of an up stem, meeting stave
// lines at shallow angles (the second system of the corpus page gt-sor-op35-18): where a line merges
// with a beam's edge the traced edge runs flat along it, the lines fitted from the two stems no
// longer agreed, both ends were dropped and the eighths read as quarters.
TEST(Corpus, KneedBeamsMeetingStaveLinesAreRead) {
    const std::filesystem::path page = corpus::corpusDir() / "pages" / "gt-sor-op35-18" / "page-300-g4.tif";
    if (!std::filesystem::exists(page)) GTEST_SKIP() << "no corpus page " << page;
    ScratchScore scratch;
    std::unique_ptr<model::ScoreModel>& engine = scratch.engine;
    const BatchReport batch = recognizePages(*engine, {page});
    ASSERT_TRUE(batch.allRecognized()) << dump(batch);
    // The second system's measures are kneed pairs, each a head at the top of the stave and a
    // chord below it: at least nine pairs are read as beamed eighths.
    const std::vector<std::string> stems = staffStems(*engine, 0, 1);
    const auto beamed = std::count_if(stems.begin(), stems.end(), [](const std::string& s) { return s.rfind("5b", 0) == 0; });
    EXPECT_GE(beamed, 18) << ::testing::PrintToString(stems);
}

// A natural before a chord, with the stem of the eighth before it passing close by through the
// whole height the sign is looked for in (data/natural-after-stem.tif): the stem took the peak of
// the column profile and the natural was not read, so the chord's A kept the key's flat.
TEST(ChordPass, ANaturalBesideTheStemOfTheNoteBeforeIsRead) {
    ScratchScore scratch;
    std::unique_ptr<model::ScoreModel>& engine = scratch.engine;
    const BatchReport batch = recognizePages(*engine, {QV_TEST_DATA("data/natural-after-stem.tif")});
    ASSERT_TRUE(batch.allRecognized()) << dump(batch);
    ASSERT_TRUE(scratch.selectFirstStaff());
    const store::StaffBlockRef b = store::CurrentStaffBlock(*engine->GetContext(), store::kEditRow);
    int naturals = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        if (store::loadTag(r) != store::tagWord("not~")) continue;
        const store::NoteRec n(r);
        if (n.step() == 131 && n.accidental() == store::NoteRec::kNatural) ++naturals;
    }
    EXPECT_EQ(naturals, 1);
}

// A dotted sixteenth and a thirty-second beamed on short stems (data/short-thirty-second.tif):
// the thirty-second's head stands close below the stub of its third beam, under a stave line, and
// the line and the head were counted as a fourth beam, so that no head was left below the stack
// and the pair read as one dotted quarter.
TEST(ChordPass, AThirtySecondsHeadCloseBelowItsBeamsIsNoBeam) {
    ScratchScore scratch;
    std::unique_ptr<model::ScoreModel>& engine = scratch.engine;
    const BatchReport batch = recognizePages(*engine, {QV_TEST_DATA("data/short-thirty-second.tif")});
    ASSERT_TRUE(batch.allRecognized()) << dump(batch);
    const std::vector<std::string> stems = staffStems(*engine, 0);
    ASSERT_GE(stems.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(stems.begin(), stems.begin() + 2),
              (std::vector<std::string>{"6b 129", "7b 131"}));
}

// Each beam of the page becomes one group of the store (a "beam" and a "bea~" per further stem),
// so it is drawn whole; two beams side by side stay two groups.
TEST(ChordPass, EachBeamBecomesOneGroup) {
    NotePage p;
    const int top = int(p.stepY(131)) - 70;
    for (int x : {300, 400, 540, 640}) {
        p.head(x - 11, 131);
        p.stem(x, top, int(p.stepY(131)) + 2);
    }
    p.drawn.sloped(300, 403, top, 0.0, 9);
    p.drawn.sloped(540, 643, top, 0.0, 9);
    p.finish();
    PageInScore score(p);
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.stems(), (std::vector<std::string>{"5b 131", "5b 131", "5b 131", "5b 131"}));
    EXPECT_EQ(score.beamGroups(), (std::vector<std::string>{"beam 2", "bea~ 1", "beam 2", "bea~ 1"}));
}

TEST(ChordPass, TheSamePageTwiceGivesTheSameScore) {
    NotePage p;
    drawBeamedPairAndQuarter(p);
    p.finish();
    PageInScore first(p), second(p);
    EXPECT_EQ(first.stems(), second.stems());
    EXPECT_EQ(dump(first.report), dump(second.report));
}

TEST(ChordPass, ReadingApartFromTheWritingGivesTheSameScore) {
    NotePage p;
    drawBeamedPairAndQuarter(p);
    p.finish();
    PageInScore together(p), apart(p, true);
    ASSERT_FALSE(together.stems().empty());
    EXPECT_EQ(apart.stems(), together.stems());
    EXPECT_EQ(apart.beamGroups(), together.beamGroups());
    EXPECT_EQ(dump(apart.report), dump(together.report));
}

// The written columns are laid out as the score lays out a recognised column (boxes over heads and
// dots, anchors reset) before the rests are placed by them: laying the page out once more changes
// no byte.
TEST(ChordPass, TheWrittenColumnsAreLaidOut) {
    NotePage p;
    drawBeamedPairAndQuarter(p);
    const int y = int(p.stepY(135));
    p.head(709, 135);
    p.stem(720, y - 70, y + 2);
    notes::test_notes::drawEllipse(p.drawn, 740, y - 6, 3, 3, true, 0);  // a dot after the head
    p.finish();
    PageInScore score(p);
    ASSERT_EQ(score.stems().size(), 4u) << dump(score.report);
    const store::StaffBlockRef b = store::CurrentStaffBlock(*score.engine->GetContext(), store::kEditRow);
    const std::vector<std::uint8_t> written(b.records(), b.records() + b.streamEnd());
    score.engine->ReleaseCursorToLevel(store::kEditRow, store::kLevelPage);
    EXPECT_EQ(relayoutColumnsOfPage(*score.engine, store::kEditRow), 4);
    ASSERT_FALSE(score.stems().empty());
    const store::StaffBlockRef again = store::CurrentStaffBlock(*score.engine->GetContext(), store::kEditRow);
    EXPECT_EQ(std::vector<std::uint8_t>(again.records(), again.records() + again.streamEnd()), written);
}

// Of two voices a second apart the engraver moves one head aside, touching the other: a whole note
// beside a quarter sounds with it and joins its column, whichever side it stands on. A whole note
// a little further off is a note of its own.
TEST(ChordPass, AWholeNoteMovedAsideJoinsTheOtherVoicesColumn) {
    struct {
        const char* name;
        int wholeX;  // centre of the whole note at step 131; the quarter's head is centred at 489
        bool down;   // the quarter's stem
        std::size_t columns;
    } cases[] = {
        {"left of an up-stemmed quarter, touching", 457, false, 1},
        {"right of a down-stemmed quarter, touching", 521, true, 1},
        {"left of the quarter, a head width off", 432, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int y = int(p.stepY(130));
        p.head(489, 130);
        if (c.down) p.stem(475, y, y + 70);
        else p.stem(500, y - 70, y + 2);
        notes::test_notes::drawEllipse(p.drawn, c.wholeX, p.stepY(131), 18, 11, false, 0.5);
        p.finish();
        PageInScore score(p);
        ASSERT_TRUE(score.built);
        const std::vector<std::string> columns = score.columns();
        EXPECT_EQ(columns.size(), c.columns) << dump(score.report);
        std::string all;
        for (const std::string& col : columns) all += "|" + col;
        EXPECT_NE(all.find("2 131"), std::string::npos) << all;
        EXPECT_NE(all.find("4 130"), std::string::npos) << all;
    }
}

// Two voices a second apart, or in unison with heads set apart (a hollow and a black head), with
// stems: the engraver sets one head aside, touching the other, either the upper voice's (stem up)
// left and the lower voice's (stem down) right with the two stems together between them, or the
// other way round with the stems on the outer sides; both sound at once and share a column. Heads
// a head width apart are notes one after the other.
TEST(ChordPass, AnUpStemAndADownStemASecondApartWithTheirHeadsTouchingShareAColumn) {
    struct {
        const char* name;
        int upHead, downHead;  // head centres: the up stem's at step 132, the down stem's at downStep
        int downStep;
        std::size_t columns;
    } cases[] = {
        {"the lower head right beside the upper", 480, 506, 131, 1},
        {"the lower head right, a head width off", 480, 540, 131, 2},
        {"the lower head left beside the upper", 506, 480, 131, 1},
        {"the lower head left, a head width off", 540, 480, 131, 2},
        {"a unison, the down stem's head right beside the up stem's", 480, 506, 132, 1},
        {"a unison, the down stem's head left beside the up stem's", 506, 480, 132, 1},
        {"a unison, the down stem's head left, a head width off", 540, 480, 132, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int yu = int(p.stepY(132)), yd = int(p.stepY(c.downStep));
        p.head(c.upHead, 132);
        p.stem(c.upHead + 11, yu - 70, yu + 2);
        p.head(c.downHead, c.downStep);
        p.stem(c.downHead - 13, yd - 2, yd + 70);
        p.finish();
        PageInScore score(p);
        ASSERT_TRUE(score.built);
        const std::vector<std::string> columns = score.columns();
        std::string all;
        for (const std::string& col : columns) all += "|" + col;
        EXPECT_EQ(columns.size(), c.columns) << all << "\n" << dump(score.report);
        EXPECT_NE(all.find("4 132"), std::string::npos) << all;
        EXPECT_NE(all.find("4 " + std::to_string(c.downStep)), std::string::npos) << all;
    }
}

// Two voices a second apart with their stems side by side: the upper voice's dotted quarter (stem
// up) left, the lower voice's quarter (stem down) right, the dot right of the upper head, above
// the lower one. A stem never holds a second whose upper head stands left: each keeps its own
// head, and the dot is the upper voice's. Undotted, the two read alike.
TEST(ChordPass, TwoVoicesASecondApartWithTheirStemsTogetherKeepTheirOwnHeads) {
    for (const bool dotted : {true, false}) {
        SCOPED_TRACE(dotted);
        NotePage p;
        const int yu = int(p.stepY(130)), yd = int(p.stepY(129));
        p.head(480, 130);
        p.stem(490, yu - 70, yu + 2);
        p.head(506, 129);
        p.stem(493, yd - 2, yd + 70);
        if (dotted) notes::test_notes::drawEllipse(p.drawn, 504, p.stepY(131), 4, 4, true, 0);
        p.finish();
        PageInScore score(p);
        ASSERT_TRUE(score.built);
        std::vector<std::string> stems = score.stems();
        std::vector<int> dots = score.dots();
        ASSERT_EQ(stems.size(), 2u) << dump(score.report);
        // The column's stems in either order: the upper voice's first.
        if (stems[0] < stems[1]) {
            std::swap(stems[0], stems[1]);
            std::swap(dots[0], dots[1]);
        }
        EXPECT_EQ(stems, (std::vector<std::string>{"4 130", "4 129"})) << dump(score.report);
        EXPECT_EQ(dots, (std::vector<int>{dotted ? 1 : 0, 0}));
    }
}

// A bass voice shifted a head's width left of the upper voice's note on the same beat (as a guitar
// part with a third voice prints it): the heads, a ninth apart, touch side by side, and both start
// together. Heads with white between them are notes one after the other.
TEST(ChordPass, AVoiceShiftedBesideAnotherVoicesNoteSharesItsColumn) {
    struct {
        const char* name;
        int upperHead;  // centre of the upper voice's head at step 137; the bass's is at 480, step 128
        std::size_t columns;
    } cases[] = {
        {"touching the bass head", 506, 1},
        {"half a head clear of it", 519, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int yu = int(p.stepY(137)), yb = int(p.stepY(128));
        p.head(480, 128);
        p.stem(480 - 13, yb - 2, yb + 70);
        p.head(c.upperHead, 137);
        p.stem(c.upperHead + 11, yu - 70, yu + 2);
        p.finish();
        PageInScore score(p);
        ASSERT_TRUE(score.built);
        const std::vector<std::string> columns = score.columns();
        std::string all;
        for (const std::string& col : columns) all += "|" + col;
        EXPECT_EQ(columns.size(), c.columns) << all << "\n" << dump(score.report);
        EXPECT_NE(all.find("4 137"), std::string::npos) << all;
        EXPECT_NE(all.find("4 128"), std::string::npos) << all;
    }
}

// Two voices both with stems up, the lower one's chord set a little aside so that the heads still
// overlap: they start together and share a column, whichever is written first. Heads clear of each
// other are notes one after the other.
TEST(ChordPass, StemsWhoseHeadsOverlapShareAColumn) {
    struct {
        const char* name;
        int upperHead, lowerHead;  // head centres: the upper voice's at step 137, the lower's at 129
        std::size_t columns;
    } cases[] = {
        {"the lower chord half a head right", 480, 494, 1},
        {"the lower chord half a head left", 494, 480, 1},
        {"the lower chord a head and a half right", 480, 520, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int yu = int(p.stepY(137)), yl = int(p.stepY(129));
        p.head(c.upperHead, 137);
        p.stem(c.upperHead + 11, yu - 70, yu + 2);
        p.head(c.lowerHead, 129);
        p.stem(c.lowerHead + 11, yl - 60, yl + 2);
        p.finish();
        PageInScore score(p);
        ASSERT_TRUE(score.built);
        const std::vector<std::string> columns = score.columns();
        std::string all;
        for (const std::string& col : columns) all += "|" + col;
        EXPECT_EQ(columns.size(), c.columns) << all << "\n" << dump(score.report);
        EXPECT_NE(all.find("4 137"), std::string::npos) << all;
        EXPECT_NE(all.find("4 129"), std::string::npos) << all;
    }
}

// One stroke, an upper voice's stem up from a head on its left and a lower voice's stem down from
// a head on its right, the lower stem beamed on to two more: split in two, the beam goes with the
// lower stem, and the upper stays a quarter.
TEST(ChordPass, TheBeamAtTheFootOfASplitStemGoesWithItsLowerPart) {
    NotePage p;
    const int x = 400, yu = int(p.stepY(132)), yd = int(p.stepY(131));
    p.head(x - 11, 132);
    p.head(x + 14, 131);
    p.stem(x, yu - 70, yd + 58);
    for (int n : {460, 520}) {
        p.head(n + 13, 130);
        p.stem(n, int(p.stepY(130)) - 2, yd + 58);
    }
    p.drawn.fill(x, yd + 48, 523, yd + 58);
    p.finish();
    PageInScore score(p);
    ASSERT_TRUE(score.built);
    const std::vector<std::string> stems = score.stems();
    std::string all;
    for (const std::string& s : stems) all += "|" + s;
    EXPECT_NE(all.find("|4 132"), std::string::npos) << all << "\n" << dump(score.report);
    EXPECT_NE(all.find("|5b 131"), std::string::npos) << all;
    EXPECT_EQ(score.beamGroups(), (std::vector<std::string>{"beam 3", "bea~ 1", "bea~ 2"})) << all;
}

// An upper voice over the stave printed without its ledger lines: a head a third or a fourth over
// the lower voice's chord in its column is a note of the stave all the same, and so is a head
// beamed to a note of the stave; a head standing alone above the stave, or a fifth over the
// chord, still needs its ledger lines.
TEST(ChordPass, HeadsOverTheStaveWithoutLedgerLinesAreReadOverAChordOrBeamed) {
    struct {
        const char* name;
        int upper;     // step of the upper voice's head (no ledger line drawn)
        int lowerTop;  // the top head of the lower voice's chord under it, 0: no chord
        int beamedTo;  // step of a second head, standing alone, beamed to the first; 0: none; -1: the
                       // upper head tops the lower chord on its down stem
        std::vector<std::string> read;
    } cases[] = {
        {"a third over the chord", 138, 136, 0, {"4 138", "4 136 134"}},
        {"a fourth over the chord", 140, 137, 0, {"4 140", "4 137 135"}},
        {"beamed on to a head over no chord", 138, 136, 138, {"5b 138", "4 136 134", "5b 138"}},
        {"beamed to a note in the stave", 138, 0, 133, {"5b 138", "5b 133"}},
        {"alone above the stave", 138, 0, 0, {}},
        {"a fifth over the chord", 140, 136, 0, {"4 136 134"}},
        {"the top of its own chord, a fourth up", 140, 137, -1, {"4 140 137 135"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int x = 400, y = int(p.stepY(c.upper)), top = y - 70;
        p.head(x, c.upper);
        if (c.beamedTo < 0) {
            p.head(x, c.lowerTop);
            p.head(x, c.lowerTop - 2);
            p.stem(x - 13, y - 2, int(p.stepY(c.lowerTop - 2)) + 70);
        } else {
            p.stem(x + 11, top, y + 2);
        }
        if (c.beamedTo > 0) {
            p.head(x + 140, c.beamedTo);
            p.stem(x + 151, top, int(p.stepY(c.beamedTo)) + 2);
            p.drawn.sloped(x + 11, x + 154, top, 0.0, 9);
        }
        if (c.lowerTop && c.beamedTo >= 0) {
            const int yl = int(p.stepY(c.lowerTop));
            p.head(x, c.lowerTop);
            p.head(x, c.lowerTop - 2);
            p.stem(x - 13, yl - 2, yl + 90);
        }
        p.finish();
        PageInScore score(p);
        ASSERT_TRUE(score.built);
        EXPECT_EQ(score.stems(), c.read) << dump(score.report);
    }
}

TEST(ChordPass, NoiseAndHatchingRunThroughEveryStage) {
    for (unsigned seed : {7u, 8u}) {
        NotePage p;
        drawBeamedPairAndQuarter(p);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> x(0, p.drawn.width() - 1), y(0, p.drawn.height() - 1), len(1, 80);
        for (int i = 0; i < 15000; ++i) p.drawn.set(x(random), y(random));
        // Hatching: parallel slanted strokes over part of the stave, and short thick bars.
        for (int k = 0; k < 40; ++k) p.drawn.sloped(500 + 8 * k, 560 + 8 * k, 150 + k % 5, 1.5, 2);
        for (int i = 0; i < 200; ++i) {
            const int x0 = x(random), y0 = y(random);
            p.drawn.fill(x0, y0, std::min(x0 + len(random), p.drawn.width()), std::min(y0 + 1 + i % 12, p.drawn.height()));
        }
        p.finish();
        PageInScore score(p);
        ASSERT_TRUE(score.built);
        EXPECT_TRUE(score.report.failure.empty()) << seed << ": " << score.report.failure;
        int notes = 0;
        for (const std::string& s : score.stems()) notes += int(std::count(s.begin(), s.end(), ' '));
        EXPECT_LE(notes, score.report.found.heads + score.report.stemlessHeads)
            << seed << ": every note comes from a head found";
    }
}

}  // namespace
}  // namespace recognition::score
