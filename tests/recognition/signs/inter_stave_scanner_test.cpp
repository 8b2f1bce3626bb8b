// The inter-stave scan of a page and the stemless chord table: boxes merged as they are added,
// rests and whole notes of a drawn stave landing in the rest list and the stem table, the marks
// read over whole notes (no ledger line taken for a tenuto, bow signs by option), a page
// without staves left alone, turns on an engraved page taken for no whole notes, and noise and
// hatching pages run through without harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "imaging/bilevel_page.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/staff_lines.h"

#include "recognition/notes/mark_probes.h"
#include "recognition/notes/note_drawing.h"
#include "recognition/notes/rest_classifier.h"
#include "recognition/signs/localizer/inter_stave_scanner.h"
#include "recognition/signs/localizer/stave_chords.h"
#include "recognition/signs/localizer/stemless_chord_table.h"

namespace recognition::signs {
namespace {

using notes::test_notes::NotePage;

void drawWholeNote(NotePage& p, double cx, int step) {
    notes::test_notes::drawEllipse(p.drawn, cx, p.stepY(step), 18, 11, false, 0.5);
}

struct DrawnPage {
    NotePage p;
    page::StaveSystemList staves;
    void finish() {
        p.finish();
        staves.staves.push_back(p.geometry);
    }
    int lineY(int k) const { return int(p.stave.lineY(k, 50)); }
};

TEST(InterStaveScanner, APageWithoutStavesIsLeftAlone) {
    NotePage p;
    p.drawn.fill(100, 100, 140, 130);
    p.finish();
    const page::StaveSystemList none;
    PageLocalizer l;
    ResetGuard reset(l);
    InterStaveScanner scanner(l, none, p.runs, nullptr);
    scanner.scan();
    EXPECT_TRUE(scanner.boxes().empty());
    Rect box{100, 100, 140, 130};
    EXPECT_FALSE(scanner.classifyBox(box));
    scanner.addBox(box);
    scanner.classify();  // no stave to divide the mean spacing by
    const InterStaveResult r = localizeInterStaveSymbols(l, none, p.runs);
    EXPECT_EQ(r.rests + r.heads + r.strokes, 0);
    EXPECT_TRUE(l.rests.empty());

    StemlessChordTable table(l);
    EXPECT_EQ(table.staveCount(), 0);
    const Rect heads[] = {{10, 10, 30, 25}};
    const int steps[] = {130};
    EXPECT_FALSE(table.addFoundHeads(0, heads, steps));
    EXPECT_FALSE(table.completeChords());
}

TEST(InterStaveScanner, BoxesMergeWhenACornerLiesInsideTheOther) {
    NotePage p;
    p.finish();
    page::StaveSystemList staves;
    staves.staves.push_back(p.geometry);
    PageLocalizer l;
    ResetGuard reset(l);
    InterStaveScanner scanner(l, staves, p.runs, nullptr);
    scanner.addBox({10, 10, 20, 20});
    scanner.addBox({100, 10, 110, 40});
    scanner.addBox({90, 20, 130, 30});  // crosses the second box, no corner inside: kept apart
    EXPECT_EQ(scanner.boxes().size(), 3u);
    scanner.addBox({18, 18, 50, 22});  // a corner inside the first box: united with it
    ASSERT_EQ(scanner.boxes().size(), 3u);
    EXPECT_EQ(scanner.boxes().back().box, (Rect{10, 10, 50, 22}));
    // Meets the union and the crossing box; their union then holds a corner of the tall box.
    scanner.addBox({45, 21, 95, 25});
    ASSERT_EQ(scanner.boxes().size(), 1u);
    EXPECT_EQ(scanner.boxes().back().box, (Rect{10, 10, 130, 40}));
}

// The merge as a walk over every box from the last down: the first box met goes, the last box
// takes its place, and the walk starts again.
void addBoxByWalk(std::vector<Rect>& boxes, Rect r) {
    auto corner = [](const Rect& a, const Rect& b) {
        auto in = [&](int x, int y) { return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom; };
        return in(a.left, a.top) || in(a.right, a.top) || in(a.left, a.bottom) || in(a.right, a.bottom);
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = boxes.size(); i-- > 0;) {
            if (!corner(r, boxes[i]) && !corner(boxes[i], r)) continue;
            const Rect& b = boxes[i];
            r = {std::min(r.left, b.left), std::min(r.top, b.top), std::max(r.right, b.right), std::max(r.bottom, b.bottom)};
            boxes[i] = boxes.back();
            boxes.pop_back();
            merged = true;
            break;
        }
    }
    boxes.push_back(r);
}

TEST(InterStaveScanner, BoxesMergeInTheOrderOfAWalkFromTheLastBox) {
    NotePage p;
    p.finish();
    page::StaveSystemList staves;
    staves.staves.push_back(p.geometry);
    std::mt19937 random(7);
    // Crowded boxes grow into one union box by box; sparse ones keep hundreds apart, now and then
    // a union meeting several at once. Some lie partly off the page.
    for (const auto& [spread, most] : {std::pair{150, 40}, {1200, 15}, {1200, 25}}) {
        SCOPED_TRACE(spread);
        PageLocalizer l;
        ResetGuard reset(l);
        InterStaveScanner scanner(l, staves, p.runs, nullptr);
        std::vector<Rect> walked;
        std::uniform_int_distribution<int> at(-60, spread), size(0, most);
        for (int n = 0; n < 600; ++n) {
            const int x = at(random), y = at(random) / 2;
            const Rect box{x, y, x + size(random), y + size(random)};
            scanner.addBox(box);
            addBoxByWalk(walked, box);
        }
        ASSERT_EQ(scanner.boxes().size(), walked.size());
        for (std::size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(scanner.boxes()[i].box, walked[i]) << i;
    }
}

TEST(InterStaveScanner, RestsAndWholeNotesOfADrawnStave) {
    DrawnPage d;
    d.p.drawn.fill(300, d.lineY(1), 326, d.lineY(1) + 12);          // whole rest
    d.p.drawn.fill(500, d.lineY(2) + 2 - 12, 526, d.lineY(2) + 2);  // half rest
    drawWholeNote(d.p, 200, 131);
    drawWholeNote(d.p, 700, 134);
    drawWholeNote(d.p, 700, 130);
    d.finish();
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
    recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
    const InterStaveResult r = localizeInterStaveSymbols(l, d.staves, d.p.runs);

    std::vector<std::pair<int, int>> rests;  // (left, code)
    for (const common::RestItem& it : l.rests.items()) rests.push_back({it.rect.left, it.code});
    const std::vector<std::pair<int, int>> expectedRests = {{500, notes::kHalfRest}, {300, notes::kWholeRest}};
    EXPECT_EQ(rests, expectedRests) << dump(r);

    // The whole notes stand in the stem table from right to left: the chord of two, then the single.
    StaveParams& stave = *l.staveAt(0);
    std::vector<std::vector<int>> chords;
    for (int i = 0; i < stave.stemCount(); ++i) {
        const notes::StemRecord& s = stave.getStem(i);
        if (!s.valid || !s.wholeNote) continue;
        std::vector<int> steps;
        for (int k = 0; k < s.headCount; ++k) steps.push_back(s.heads[std::size_t(k)].step);
        std::sort(steps.begin(), steps.end());
        chords.push_back(steps);
        EXPECT_FALSE(s.filled);
    }
    const std::vector<std::vector<int>> expectedChords = {{130, 134}, {131}};
    EXPECT_EQ(chords, expectedChords) << dump(r) << dump(stave);
    EXPECT_EQ(countRests(r, 0, 1), 2);
    EXPECT_EQ(countStemlessHeads(r, 0, 1), 3);
}

// The marks of whole notes: the ledger line next to a head on a ledger line is as short as a tenuto
// dash and is no mark; a dash clear of the head is one; bow signs are read only with their option.
TEST(InterStaveScanner, MarksOfWholeNotes) {
    // Ledger lines a quarter space longer than the head each side, from the stave out to `step`.
    auto ledgers = [](DrawnPage& d, int step) {
        for (int l = 126; l >= step; l -= 2) d.p.drawn.fill(480, int(d.p.stepY(l)) - 1, 521, int(d.p.stepY(l)) + 1);
        for (int l = 138; l <= step; l += 2) d.p.drawn.fill(480, int(d.p.stepY(l)) - 1, 521, int(d.p.stepY(l)) + 1);
    };
    auto downBow = [](DrawnPage& d) {
        d.p.drawn.fill(488, 165, 513, 170);
        d.p.drawn.fill(488, 165, 491, 185);
        d.p.drawn.fill(510, 165, 513, 185);
    };
    struct Case {
        const char* name;
        int step;
        bool bowing;
        unsigned expected;
        std::function<void(DrawnPage&)> draw;
    };
    const Case cases[] = {
        {"on a ledger line below", 124, false, 0, [&](DrawnPage& d) { ledgers(d, 124); }},
        {"on a ledger line above", 142, false, 0, [&](DrawnPage& d) { ledgers(d, 142); }},
        {"tenuto clear of the head", 137, false, notes::kMarkTenutoAbove,
         [](DrawnPage& d) { d.p.drawn.fill(487, int(d.p.stepY(137)) - 24, 513, int(d.p.stepY(137)) - 21); }},
        {"down-bow", 131, true, notes::kMarkDownBow, downBow},
        {"down-bow without the option", 131, false, 0, downBow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnPage d;
        drawWholeNote(d.p, 500, c.step);
        c.draw(d);
        d.finish();
        PageLocalizer l;
        ResetGuard reset(l);
        common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
        recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
        localizeInterStaveSymbols(l, d.staves, d.p.runs, nullptr, {}, c.bowing);
        StaveParams& stave = *l.staveAt(0);
        const notes::StemRecord* whole = nullptr;
        for (int i = 0; i < stave.stemCount(); ++i)
            if (stave.getStem(i).valid && stave.getStem(i).wholeNote) whole = &stave.getStem(i);
        ASSERT_TRUE(whole) << dump(stave);
        EXPECT_EQ(whole->markFlags, c.expected) << notes::dump(*whole);
    }
}

// Digits and clef bowls before a stave's signature end pass the head tests; they are not offered.
TEST(InterStaveScanner, NothingIsReadBeforeTheSignatureEnd) {
    DrawnPage d;
    drawWholeNote(d.p, 200, 131);
    d.p.drawn.fill(240, d.lineY(1), 266, d.lineY(1) + 12);
    drawWholeNote(d.p, 700, 131);
    d.finish();
    for (const auto& [ends, expected] : {std::pair{std::vector<int>{}, 2}, {std::vector<int>{280}, 1}}) {
        PageLocalizer l;
        ResetGuard reset(l);
        common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
        recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
        const InterStaveResult r = localizeInterStaveSymbols(l, d.staves, d.p.runs, nullptr, ends);
        EXPECT_EQ(r.heads, expected) << dump(r);
        EXPECT_EQ(r.rests, expected - 1) << dump(r);
    }
}

// A hollow head on a stem the chord pass read (a half note) or one it already holds is no whole
// note; a head on the far side of a stem (a whole note left of a down-stemmed half) still is.
TEST(InterStaveScanner, HeadsOfReadChordsAreNoWholeNotes) {
    DrawnPage d;
    drawWholeNote(d.p, 300, 131);
    drawWholeNote(d.p, 500, 131);
    drawWholeNote(d.p, 700, 131);
    d.finish();
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
    recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
    StaveParams& stave = l.getStave(0);
    const int y = int(d.p.stepY(131));
    notes::StemRecord& stem = stave.newStem();  // a stem read beside the first head
    stem.valid = true;
    stem.stemBox = {316, y - 70, 318, y};
    notes::StemRecord& chord = stave.newStem();  // a chord holding the second head
    chord.valid = true;
    chord.stemBox = {530, y, 532, y + 70};
    chord.addHead(131, {482, y - 11, 518, y + 11});
    notes::StemRecord& down = stave.newStem();  // a down stem just right of the third head: not its
    down.valid = true;
    down.down = true;
    down.stemBox = {718, y, 720, y + 70};
    const InterStaveResult r = localizeInterStaveSymbols(l, d.staves, d.p.runs);
    ASSERT_EQ(r.heads, 1) << dump(r);
    EXPECT_GT(r.findings.back().box.left, 600) << dump(r);
}

// The two thick lines of a repeat sign both ways close every space of the stave between them, each
// space an outline of a whole note's size: no whole notes; the whole note after them still is one.
TEST(InterStaveScanner, TheSpacesBetweenTwoThickBarLinesAreNoWholeNotes) {
    DrawnPage d;
    d.p.drawn.fill(400, d.lineY(0), 413, d.lineY(4) + 2);
    d.p.drawn.fill(419, d.lineY(0), 432, d.lineY(4) + 2);
    drawWholeNote(d.p, 700, 131);
    d.finish();
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
    recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
    const InterStaveResult r = localizeInterStaveSymbols(l, d.staves, d.p.runs);
    ASSERT_EQ(r.heads, 1) << dump(r);
    EXPECT_GT(r.findings.back().box.left, 600) << dump(r);
}

// Turns above two chords of an engraved piano page: each is two loops joined by a heavy stroke,
// and the left loop is an outline of nearly a whole note's size. No whole notes.
TEST(InterStaveScanner, ATurnsLoopIsNoWholeNote) {
    const std::filesystem::path path =
        std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-haydn-hob16-28-1/page-300-g4.tif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(path, 0);
    const std::optional<page::PageView> view = page::pageViewOf(loaded.image);
    ASSERT_TRUE(loaded.result == 0 && view);
    const page::PageRunsResult built = page::buildPageRuns(*view);
    ASSERT_TRUE(built.runs);
    const page::StaffFinderResult found = page::findStaffLines(*built.runs);
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(view->width, view->height);
    recognizeStaveChords(l, found.staves, *built.runs, buffers, {});
    const InterStaveResult r = localizeInterStaveSymbols(l, found.staves, *built.runs);
    for (const ScanFinding& f : r.findings) {
        const bool turn8 = f.stave == 8 && f.box.left > 2280 && f.box.right < 2340;
        const bool turn10 = f.stave == 10 && f.box.left > 995 && f.box.right < 1055;
        EXPECT_FALSE(f.kind == ScanFinding::Kind::Heads && (turn8 || turn10)) << "stave " << f.stave << " x " << f.box.left;
    }
    EXPECT_GT(r.rests, 0) << "the page was scanned";
}

// Thirty-second rests of an engraved page whose lowest hook runs on into the stem below it (the
// seed of that hook takes in stem rows): every one of the page's four is read as a thirty-second
// rest, its sixteenth rests stay sixteenth rests.
TEST(InterStaveScanner, ThirtySecondRestsWhoseLowestHookRunsIntoTheStem) {
    const std::filesystem::path path = std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/vrv-beams/page-300-g4.tif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(path, 0);
    const std::optional<page::PageView> view = page::pageViewOf(loaded.image);
    ASSERT_TRUE(loaded.result == 0 && view);
    const page::PageRunsResult built = page::buildPageRuns(*view);
    ASSERT_TRUE(built.runs);
    const page::StaffFinderResult found = page::findStaffLines(*built.runs);
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(view->width, view->height);
    recognizeStaveChords(l, found.staves, *built.runs, buffers, {});
    const InterStaveResult r = localizeInterStaveSymbols(l, found.staves, *built.runs);
    int thirtySeconds = 0, sixteenths = 0;
    for (const ScanFinding& f : r.findings) {
        if (f.kind != ScanFinding::Kind::Rest) continue;
        thirtySeconds += f.code == notes::kThirtySecondRest;
        sixteenths += f.code == notes::kSixteenthRest;
    }
    EXPECT_EQ(thirtySeconds, 4) << dump(r);
    EXPECT_EQ(sixteenths, 4) << dump(r);
}

// A stave of an engraved piano page with hardly a stem (two strokes measured, of widths 1 and 8):
// its stroke width is the page's, 3 pixels as its other staves', not the first of a tie. With 1 the
// flag of an eighth chord whose stem ends in the stave lost its rows under a stave line, and the
// chord was read as a quarter.
TEST(StaveChords, AStaveTooBareToMeasureTakesThePagesStrokeWidth) {
    const std::filesystem::path path = std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-scarlatti-k11/page-300-g4.tif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(path, 0);
    const std::optional<page::PageView> view = page::pageViewOf(loaded.image);
    ASSERT_TRUE(loaded.result == 0 && view);
    const page::PageRunsResult built = page::buildPageRuns(*view);
    ASSERT_TRUE(built.runs);
    const page::StaffFinderResult found = page::findStaffLines(*built.runs);
    ASSERT_GT(found.staves.count(), 7);
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(view->width, view->height);
    recognizeStaveChords(l, found.staves, *built.runs, buffers, {});
    StaveParams& bare = l.getStave(7);
    EXPECT_EQ(bare.metrics.strokeWidth, 3);
    bool chord = false;
    for (int i = 0; i < bare.stemCount(); ++i) {
        const notes::StemRecord& st = bare.getStem(i);
        if (st.stemBox.left < 505 || st.stemBox.left > 530 || st.headCount != 2) continue;
        chord = true;
        EXPECT_EQ(st.flagCount, 1) << "the eighth chord after the clef change";
    }
    EXPECT_TRUE(chord);
}

TEST(StemlessChordTable, GroupsHeadsByXAndSettlesStackedHeads) {
    DrawnPage d;
    d.finish();
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
    recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
    StemlessChordTable table(l);
    ASSERT_EQ(table.staveCount(), 1);
    const Rect a[] = {{400, 230, 430, 250}};
    const int stepsA[] = {131};
    ASSERT_TRUE(table.addFoundHeads(0, a, stepsA));
    // Within two head widths of the chord: joins it; a step it holds is skipped.
    const Rect b[] = {{405, 220, 435, 240}, {402, 232, 432, 250}};
    const int stepsB[] = {132, 131};
    ASSERT_TRUE(table.addFoundHeads(0, b, stepsB));
    // Far off: a chord of its own.
    const Rect c[] = {{800, 230, 830, 250}};
    const int stepsC[] = {131};
    ASSERT_TRUE(table.addFoundHeads(0, c, stepsC));
    ASSERT_EQ(table.chordsOf(0).size(), 2u);
    notes::StemRecord chord = *table.chordsOf(0)[0];
    EXPECT_EQ(chord.headCount, 2);
    // 131 and 132 at nearly the same x: the head on the line goes.
    StemlessChordTable::dropStackedHeads(chord);
    ASSERT_EQ(chord.headCount, 1);
    EXPECT_EQ(chord.heads[0].step, 131);

    // Seventeen heads offered to one chord: it keeps sixteen and refuses the rest.
    std::vector<Rect> many;
    std::vector<int> steps;
    for (int k = 0; k < 20; ++k) {
        many.push_back({600, 100 + 10 * k, 630, 120 + 10 * k});
        steps.push_back(150 - k);
    }
    ASSERT_TRUE(table.addFoundHeads(0, many, steps));
    ASSERT_TRUE(table.addFoundHeads(0, many, steps));
    EXPECT_EQ(table.chordsOf(0).back()->headCount, notes::kMaxHeads);
}

// Pages of noise and of hatching (diagonal and crossing strokes) over a stave.
TEST(StemlessChordTable, AnInsertedChordKeepsThePageBeamsOnTheirStems) {
    PageLocalizer l;
    ResetGuard reset(l);
    StaveParams& s = l.getStave(0);
    // A beamed pair (stems right to left, as the table keeps them) and a stem to its left.
    for (int left : {500, 450, 200}) s.newStem().stemBox = {left, 100, left + 3, 160};
    notes::BeamLine line;
    line.valid = true;
    line.x0 = 450, line.y0 = 160, line.x1 = 503, line.y1 = 160, line.thickness = 8, line.beamCount = 1;
    l.beams.createBeam(line, 0, 0, 1);
    l.beams.beam(0).addStemRef(0, 1, 1);
    StemlessChordTable table(l);
    notes::StemRecord whole;
    whole.stemBox = {800, 120, 820, 135};  // right of the pair: first in the table
    table.insertIntoStave(0, whole);
    whole.stemBox = {300, 120, 320, 135};  // between the pair and the last stem
    table.insertIntoStave(0, whole);
    ASSERT_EQ(s.stemCount(), 5);
    const notes::BeamRecord& beam = l.beams.beam(0);
    ASSERT_EQ(beam.stemCount, 2);
    EXPECT_EQ(s.getStem(beam.stems[0].stem).stemBox.left, 500);
    EXPECT_EQ(s.getStem(beam.stems[1].stem).stemBox.left, 450);
}

TEST(InterStaveScanner, NoiseAndHatchingPagesRunThrough) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        DrawnPage d;
        std::mt19937 rng(17 + kind);
        for (int y = 0; y < d.p.drawn.height(); ++y)
            for (int x = 0; x < d.p.drawn.width(); ++x) {
                bool black = false;
                if (kind == 0) black = rng() % 100 < 12;
                if (kind == 1) black = (x + y) % 9 < 2 || (x - y + 1000) % 13 < 2;
                if (kind == 2) black = (x / 7 + y / 5) % 3 == 0 || rng() % 100 < 3;
                if (black) d.p.drawn.set(x, y);
            }
        d.finish();
        PageLocalizer l;
        ResetGuard reset(l);
        common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
        recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
        const InterStaveResult r = localizeInterStaveSymbols(l, d.staves, d.p.runs);
        for (const common::RestItem& it : l.rests.items()) EXPECT_TRUE(it.code >= 2 && it.code <= 7);
        EXPECT_GE(r.boxes, 0);
    }
}

}  // namespace
}  // namespace recognition::signs

