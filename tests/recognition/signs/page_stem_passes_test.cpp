// The page-wide stem passes on stems built by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recognition/common/loc_exc.h"
#include "recognition/drawn_page.h"
#include "recognition/notes/note_drawing.h"
#include "recognition/signs/localizer/page_stem_passes.h"

namespace recognition::signs {
namespace {

page::StaveGeometry staveAt(int top) {
    page::StaveGeometry g;
    g.spacing = 20, g.leftX = 0, g.rightX = 1000, g.pointCount = 2;
    for (int p = 0; p < 2; ++p) {
        g.points[std::size_t(p)].x = p * 1000;
        for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = top + 20 * k;
    }
    return g;
}

notes::StemRecord stemWithHead(Rect stem, Rect head, int step, bool left) {
    notes::StemRecord s;
    s.stemBox = s.chordBox = stem;
    s.heads[0].start(step, head);
    s.heads[0].leftOfStem = left;
    s.headCount = 1;
    s.sortHeadsBySide();
    s.updateChordBox(true);
    s.valid = true;
    return s;
}

struct TwoStaves {
    page::StaveGeometry upper = staveAt(100), lower = staveAt(300);
    page::PageRuns blank = *page::buildPageRuns(page::test_pages::DrawnPage(1000, 500, 300).view()).runs;
    PageLocalizer l;
    TwoStaves() {
        for (int i = 0; i < 2; ++i) {
            common::StaveMetrics& m = l.getStave(i).metrics;
            m.page = &blank;
            m.geometry = i ? &lower : &upper;
            m.staveHeight = 80;
            m.initialised = true;
        }
    }
};

TEST(PageStemPasses, SystemLinksStopBeforeTheLastSlot) {
    PageLocalizer l;
    const page::SystemSpan systems[] = {{0, 2}, {2, 1}, {3, 61}, {64, 2}};
    linkStavesOfSystems(l, systems);
    EXPECT_EQ(l.getStaveLink(0).linkedAbove, 0);
    EXPECT_EQ(l.getStaveLink(0).linkedBelow, 1);
    EXPECT_EQ(l.getStaveLink(1).linkedBelow, 0);
    EXPECT_EQ(l.getStaveLink(2).linkedAbove, 0);
    EXPECT_EQ(l.getStaveLink(2).linkedBelow, 0);
    EXPECT_EQ(l.getStaveLink(3).linkedAbove, 1);  // 3 + 61 reaches slot 64: no flags from here on
    EXPECT_THROW(getStemOfStave(l, 5, 0), common::CLocExc);
}

TEST(PageStemPasses, AStemOfTheGapIsSharedAndSettledOnOneStave) {
    TwoStaves t;
    t.l.getStaveLink(0).linkedAbove = 0;
    t.l.getStaveLink(1).linkedBelow = 0;
    // A down stem from the upper stave's bottom line into the gap (bottom line 180, next top 300).
    notes::StemRecord s = stemWithHead({500, 170, 503, 260}, {503, 171, 525, 189}, 128, false);
    s.down = true;
    t.l.getStave(0).insertStemAt(0, s);
    shareStemsWithNeighbours(t.l);
    ASSERT_EQ(t.l.getStave(1).stemCount(), 1);
    EXPECT_TRUE(t.l.getStave(0).getStem(0).shared);
    EXPECT_TRUE(t.l.getStave(1).getStem(0).shared);
    mergeCrossStaveChords(t.l);
    EXPECT_EQ(t.l.getStave(0).stemCount(), 1);
    EXPECT_EQ(t.l.getStave(1).stemCount(), 0);  // its heads lie above the upper stave's bottom line
}

// A head in the wide gap of a grand staff belongs to the stave whose ledger lines reach it, even
// where its height alone would give it to the other. Each stave's analysis of its copy of the stem
// counts the ledger lines between it and the head; where both found some, the lines on the page
// decide: three ledger lines up from the lower stave (top line 300) to a head at 240, four down
// from the upper stave (bottom line 180) to a head at 260.
TEST(PageStemPasses, AHeadInTheGapGoesToTheStaveWhoseLedgerLinesReachIt) {
    struct {
        const char* name;
        std::vector<int> ledgers;  // drawn on the page
        Rect head;
        int upperLines, lowerLines;  // ledger lines the analysis of each copy found
        int stave;                   // the stave that keeps the stem
    } cases[] = {
        {"lines found from the lower stave", {}, {478, 231, 500, 249}, 0, 3, 1},
        {"lines found from the upper stave", {}, {478, 251, 500, 269}, 4, 0, 0},
        {"both found lines, the page's are the lower stave's", {280, 260, 240}, {478, 231, 500, 249}, 1, 1, 1},
        {"both found lines, the page's are the upper stave's", {200, 220, 240, 260}, {478, 251, 500, 269}, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoStaves t;
        t.l.getStaveLink(0).linkedAbove = 0;
        t.l.getStaveLink(1).linkedBelow = 0;
        page::test_pages::DrawnPage d(1000, 500, 300);
        for (int y : c.ledgers) d.fill(470, y - 1, 508, y + 1);
        const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
        for (int i = 0; i < 2; ++i) t.l.getStave(i).metrics.page = &runs;
        t.l.getStave(0).insertStemAt(0, stemWithHead({500, 190, 503, c.head.bottom}, c.head, 130, true));
        shareStemsWithNeighbours(t.l);
        ASSERT_EQ(t.l.getStave(1).stemCount(), 1);
        const int lines[] = {c.upperLines, c.lowerLines};
        for (int i = 0; i < 2; ++i) {
            notes::StemRecord& copy = t.l.getStave(i).getStem(0);
            copy.lineCount = lines[i];
            if (lines[i] > 0) copy.linesBox = i ? Rect{470, c.head.top, 508, 300} : Rect{470, 180, 508, c.head.bottom};
        }
        mergeCrossStaveChords(t.l);
        EXPECT_EQ(t.l.getStave(c.stave).stemCount(), 1);
        EXPECT_EQ(t.l.getStave(1 - c.stave).stemCount(), 0);
    }
}

// A tenuto dash read under one chord where a neighbouring chord's ledger lines run is one of those
// lines and goes; a dash that no ledger line reaches stays. The right-hand chord stands on the
// bottom line (180) of a stave of height 80, the left-hand one a step under it on a ledger line.
TEST(PageStemPasses, ATenutoOnTheLedgerLinesOfTheNextChordGoes) {
    struct {
        const char* name;
        bool leftHasDash;  // which chord the dash was read under
        Rect dash;
        int lines;      // ledger lines found beside the other chord
        Rect linesBox;
        bool kept;
    } cases[] = {
        {"under the right chord, on the left chord's ledger line", false, {470, 201, 500, 204}, 1, {427, 199, 480, 202}, false},
        {"under the left chord, on the right chord's ledger line", true, {433, 221, 455, 224}, 1, {450, 219, 505, 222}, false},
        {"the other chord has no ledger lines", false, {470, 201, 500, 204}, 0, {427, 199, 480, 202}, true},
        {"clear of the ledger lines", false, {470, 215, 500, 218}, 1, {427, 199, 480, 202}, true},
    };
    constexpr unsigned kTenutoBelow = 0x200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoStaves t;
        notes::StemRecord right = stemWithHead({500, 120, 503, 190}, {478, 171, 500, 189}, 128, true);
        notes::StemRecord left = stemWithHead({455, 120, 458, 210}, {433, 191, 455, 209}, 126, true);
        notes::StemRecord& dashed = c.leftHasDash ? left : right;
        notes::StemRecord& other = c.leftHasDash ? right : left;
        dashed.markFlags = kTenutoBelow;
        dashed.markRects[9] = c.dash;
        other.lineCount = c.lines;
        other.linesBox = c.linesBox;
        t.l.getStave(0).insertStemAt(0, right);
        t.l.getStave(0).insertStemAt(1, left);
        mergeOverlappingChords(t.l);
        ASSERT_EQ(t.l.getStave(0).stemCount(), 2);
        EXPECT_EQ((t.l.getStave(0).getStem(c.leftHasDash ? 1 : 0).markFlags & kTenutoBelow) != 0, c.kept);
    }
}

TEST(PageStemPasses, TwoVoicesOnOneStemBecomeTwoStems) {
    TwoStaves t;
    notes::StemRecord s;
    s.stemBox = s.chordBox = {500, 60, 503, 260};
    s.heads[0].start(133, {478, 151, 500, 169});
    s.heads[0].leftOfStem = true;
    s.heads[1].start(129, {503, 191, 525, 209});
    s.headCount = 2;
    s.sortHeadsBySide();
    s.updateChordBox(true);
    s.valid = true;
    t.l.getStave(0).insertStemAt(0, s);
    splitTwoVoiceStems(t.l);
    ASSERT_EQ(t.l.getStave(0).stemCount(), 2);
    EXPECT_FALSE(t.l.getStave(0).getStem(0).down);
    EXPECT_TRUE(t.l.getStave(0).getStem(1).down);
    EXPECT_EQ(t.l.getStave(0).getStem(1).heads[0].step, 129);
}

// An upper voice's dotted head a third over a lower voice's chord, the heads touching: the up
// stem was read down to the head under its own, the down stem up to the upper voice's head. The
// heads are shared out by height, the dot going with its head; voices that do not cross keep theirs.
TEST(PageStemPasses, CrossedHeadsOfAnUpAndADownStemGoBackToTheirVoices) {
    for (bool crossed : {true, false}) {
        SCOPED_TRACE(crossed ? "crossed" : "in order");
        TwoStaves t;
        notes::StemRecord up = crossed ? stemWithHead({520, 0, 523, 99}, {500, 81, 520, 99}, 137, true)
                                       : stemWithHead({520, 0, 523, 79}, {500, 61, 520, 79}, 139, true);
        notes::StemRecord down;
        down.stemBox = down.chordBox = crossed ? Rect{500, 62, 503, 200} : Rect{500, 82, 503, 200};
        down.down = true;
        down.heads[0].start(crossed ? 139 : 137, crossed ? Rect{503, 61, 523, 79} : Rect{503, 81, 523, 99});
        down.heads[1].start(134, {503, 111, 523, 129});
        down.heads[0].dotCount = crossed ? 1 : 0;
        up.heads[0].dotCount = crossed ? 0 : 1;
        down.headCount = 2;
        down.sortHeadsBySide();
        down.updateChordBox(true);
        down.chooseDotCount();
        up.chooseDotCount();
        down.valid = true;
        t.l.getStave(0).insertStemAt(0, up);
        t.l.getStave(0).insertStemAt(1, down);
        separateCrossedVoices(t.l);
        const notes::StemRecord& u = t.l.getStave(0).getStem(0);
        const notes::StemRecord& d = t.l.getStave(0).getStem(1);
        ASSERT_EQ(u.headCount, 1);
        ASSERT_EQ(d.headCount, 2);
        EXPECT_EQ(u.heads[0].step, 139);
        EXPECT_EQ(u.dotCount, 1);
        EXPECT_EQ(d.dotCount, 0);
        EXPECT_EQ(std::min(d.heads[0].step, d.heads[1].step), 134);
        EXPECT_EQ(std::max(d.heads[0].step, d.heads[1].step), 137);
        EXPECT_EQ(u.stemBox.bottom, 79);
        EXPECT_EQ(d.stemBox.top, crossed ? 81 : 82);
    }
}

// A column of touching heads with an up stem on its right and a down stem on its left, each stem
// read through every head (the heads' edges fill the other stem's column): each voice keeps the
// heads its own stroke on the page reaches, the upper voice's stroke ending in its lowest head and
// the lower voice's in its highest, whichever of the two holds more heads.
TEST(PageStemPasses, OpposedStemsThroughOneColumnOfHeadsKeepTheHeadsTheirStrokesReach) {
    for (int upperHeads : {1, 2}) {
        SCOPED_TRACE(upperHeads);
        page::test_pages::DrawnPage d(1000, 500, 300);
        const int steps[] = {134, 132, 130};
        auto centreY = [](int step) { return 180 - (step - 128) * 10; };
        for (int step : steps) notes::test_notes::drawEllipse(d, 511, centreY(step), 13, 10, true);
        page::test_pages::drawVertical(d, 523, 50, centreY(steps[upperHeads - 1]), 3);
        page::test_pages::drawVertical(d, 497, centreY(steps[upperHeads]), 230, 3);
        const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
        TwoStaves t;
        t.l.getStave(0).metrics.page = &runs;
        notes::StemRecord up, down;
        up.stemBox = {523, 50, 526, 170};
        down.stemBox = {497, 110, 500, 230};
        down.down = true;
        for (notes::StemRecord* s : {&up, &down}) {
            for (int step : steps) {
                notes::NoteHeadRecord& h = s->heads[std::size_t(s->headCount++)];
                h.start(step, {498, centreY(step) - 10, 524, centreY(step) + 10});
                h.leftOfStem = s == &up;
            }
            s->chordBox = s->stemBox;
            s->sortHeadsBySide();
            s->updateChordBox(true);
            s->valid = true;
        }
        t.l.getStave(0).insertStemAt(0, up);
        t.l.getStave(0).insertStemAt(1, down);
        mergeOverlappingChords(t.l);
        ASSERT_EQ(t.l.getStave(0).stemCount(), 2);
        std::vector<int> upSteps, downSteps;
        for (int k = 0; k < 2; ++k) {
            const notes::StemRecord& s = t.l.getStave(0).getStem(k);
            for (int h = 0; h < s.headCount; ++h) (s.down ? downSteps : upSteps).push_back(s.heads[std::size_t(h)].step);
        }
        std::sort(upSteps.rbegin(), upSteps.rend());
        std::sort(downSteps.rbegin(), downSteps.rend());
        EXPECT_EQ(upSteps, std::vector<int>(steps, steps + upperHeads));
        EXPECT_EQ(downSteps, std::vector<int>(steps + upperHeads, steps + 3));
    }
}

// A down-stemmed note whose flag curls down beside the head on the right: the curl read as an up
// stem with the head on its left, the flag's loop as a hollow head of the down stem. The curl's
// stroke breaks off at the head and never rises above it, so it is no stem of that head: the
// head stays with its down stem and the curl goes.
TEST(PageStemPasses, AFlagsCurlBesideTheHeadIsNoUpStemOfIt) {
    page::test_pages::DrawnPage d(1000, 500, 300);
    for (int y : {100, 120, 140, 160, 180}) d.fill(0, y - 1, 1000, y + 1);
    notes::test_notes::drawEllipse(d, 511, 120, 13, 10, true);  // step 134
    page::test_pages::drawVertical(d, 497, 120, 230, 3);
    page::test_pages::drawVertical(d, 523, 125, 200, 3);
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    TwoStaves t;
    t.l.getStave(0).metrics.page = &runs;
    notes::StemRecord curl, down;
    curl.stemBox = {523, 110, 526, 200};
    curl.heads[0].start(134, {498, 110, 524, 130});
    curl.heads[0].leftOfStem = true;
    curl.headCount = 1;
    down.stemBox = {497, 110, 500, 230};
    down.down = true;
    down.flagCount = 2;
    down.flagBox = {500, 140, 530, 200};
    down.heads[0].start(134, {498, 110, 524, 130});
    down.heads[1].start(130, {498, 150, 524, 170});
    down.heads[1].filled = false;
    down.headCount = 2;
    for (notes::StemRecord* s : {&curl, &down}) {
        s->chordBox = s->stemBox;
        s->sortHeadsBySide();
        s->updateChordBox(true);
        s->valid = true;
    }
    t.l.getStave(0).insertStemAt(0, curl);
    t.l.getStave(0).insertStemAt(1, down);
    mergeOverlappingChords(t.l);
    ASSERT_EQ(t.l.getStave(0).stemCount(), 1);
    const notes::StemRecord& kept = t.l.getStave(0).getStem(0);
    EXPECT_TRUE(kept.down);
    EXPECT_EQ(kept.heads[std::size_t(kept.headOrder[0])].step, 134) << notes::dump(kept);
}

// Two short beams with white between them read as hollow heads beside a stem: far wider than the
// stave's filled heads, they go (and the stem with them); a half note's head of about their width
// stays, and so does every head of a stave with too few filled heads to compare with.
TEST(PageStemPasses, HollowHeadsFarWiderThanTheFilledOnesGo) {
    for (int filled : {8, 7}) {
        SCOPED_TRACE(filled);
        TwoStaves t;
        StaveParams& s = t.l.getStave(0);
        for (int i = 0; i < filled; ++i) {
            const int x = 100 + 50 * i;
            notes::StemRecord q = stemWithHead({x, 80, x + 3, 160}, {x - 20, 151, x, 169}, 130, true);
            q.heads[0].filled = true;
            s.insertStemAt(i, q);
        }
        notes::StemRecord half = stemWithHead({600, 80, 603, 160}, {578, 151, 600, 169}, 130, true);
        notes::StemRecord beams = stemWithHead({700, 100, 703, 180}, {703, 100, 733, 116}, 139, false);
        beams.heads[1].start(138, {670, 106, 700, 122});
        beams.heads[1].leftOfStem = true;
        beams.headCount = 2;
        beams.down = true;
        for (notes::StemRecord* r : {&half, &beams}) {
            r->filled = false;
            for (int h = 0; h < r->headCount; ++h) r->heads[std::size_t(h)].filled = false;
            r->sortHeadsBySide();
            r->updateChordBox(true);
        }
        s.insertStemAt(filled, half);
        s.insertStemAt(filled + 1, beams);
        dropOversizedHollowHeads(t.l);
        removeStemsWithoutHeads(t.l);
        ASSERT_EQ(s.stemCount(), filled + (filled == 8 ? 1 : 2));
        EXPECT_EQ(s.getStem(filled).headCount, 1);
    }
}

TEST(PageStemPasses, StemsWithoutHeadsAndFailingStemsGo) {
    TwoStaves t;
    StaveParams& s = t.l.getStave(0);
    notes::StemRecord empty;
    empty.stemBox = {700, 100, 703, 200};
    s.insertStemAt(0, empty);
    s.insertStemAt(1, stemWithHead({500, 120, 503, 200}, {478, 191, 500, 209}, 129, true));
    s.insertStemAt(2, stemWithHead({300, 180, 303, 200}, {278, 191, 300, 209}, 129, true));  // 20 long
    removeStemsWithoutHeads(t.l);
    EXPECT_EQ(s.stemCount(), 2);
    removeFailingStems(t.l);
    ASSERT_EQ(s.stemCount(), 1);
    EXPECT_EQ(s.getStem(0).stemBox.left, 500);
}

// Several headless stems among kept ones: the kept records close up in order, the slots left
// behind are cleared, and the beams' references follow their stems (a beam of removed stems only
// goes, the other stave's beam stays as it was).
TEST(PageStemPasses, RemovingHeadlessStemsKeepsOrderAndBeamReferences) {
    TwoStaves t;
    StaveParams& s = t.l.getStave(0);
    const bool headed[] = {false, true, false, false, true, false};
    for (int i = 0; i < 6; ++i) {
        const int x = 100 + 100 * i;
        notes::StemRecord r = headed[i] ? stemWithHead({x, 120, x + 3, 200}, {x - 22, 191, x, 209}, 129, true)
                                        : notes::StemRecord{};
        r.stemBox = {x, 120, x + 3, 200};
        s.insertStemAt(i, r);
    }
    t.l.getStave(1).insertStemAt(0, stemWithHead({400, 320, 403, 400}, {378, 391, 400, 409}, 129, true));
    t.l.beams.createBeam({}, 0, 1, 0);
    t.l.beams.beam(0).addStemRef(0, 4, 1);
    t.l.beams.createBeam({}, 0, 2, 0);
    t.l.beams.beam(1).addStemRef(0, 3, 0);
    t.l.beams.createBeam({}, 1, 0, 1);
    removeStemsWithoutHeads(t.l);
    ASSERT_EQ(s.stemCount(), 2);
    EXPECT_EQ(s.getStem(0).stemBox.left, 200);
    EXPECT_EQ(s.getStem(1).stemBox.left, 500);
    for (int i = 2; i < 6; ++i) EXPECT_TRUE(s.getStem(i).stemBox.isEmpty()) << i;
    ASSERT_EQ(t.l.beams.count(), 2);
    std::vector<std::vector<int>> refs;
    for (const notes::BeamRecord& b : t.l.beams.beams()) {
        refs.emplace_back();
        for (int k = 0; k < b.stemCount; ++k) refs.back().push_back(b.stems[std::size_t(k)].stave * 100 + b.stems[std::size_t(k)].stem);
    }
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<std::vector<int>>{{0, 1}, {100}}));
    EXPECT_EQ(t.l.getStave(1).stemCount(), 1);
}

}  // namespace
}  // namespace recognition::signs
namespace recognition::signs {
namespace {
TEST(Scratch, FlagCurl) {
  for (int upBottom : {170, 200}) for (int loop : {0, 1}) {
    page::test_pages::DrawnPage d(1000, 500, 300);
    for (int y : {100, 120, 140, 160, 180}) d.fill(0, y - 1, 1000, y + 1);
    auto centreY = [](int step) { return 180 - (step - 128) * 10; };
    notes::test_notes::drawEllipse(d, 511, centreY(134), 13, 10, true);
    page::test_pages::drawVertical(d, 497, centreY(134), 230, 3);
    page::test_pages::drawVertical(d, 523, 125, upBottom, 3);
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    TwoStaves t;
    t.l.getStave(0).metrics.page = &runs;
    notes::StemRecord up, down;
    up.stemBox = {523, 110, 526, upBottom};
    down.stemBox = {497, 110, 500, 230};
    down.down = true;
    down.flagCount = 2;
    down.flagBox = {500, 140, 530, 200};
    auto add = [&](notes::StemRecord& s, int step, bool left, int y0, int y1, bool filled) {
        notes::NoteHeadRecord& h = s.heads[std::size_t(s.headCount++)];
        h.start(step, {498, y0, 524, y1});
        h.leftOfStem = left;
        h.filled = filled;
    };
    add(up, 134, true, 110, 130, true);
    add(down, 134, false, 110, 130, true);
    if (loop) add(down, 130, false, 150, 170, false);
    else add(up, 130, true, 150, 170, false);
    for (notes::StemRecord* s : {&up, &down}) {
        s->chordBox = s->stemBox;
        s->sortHeadsBySide();
        s->updateChordBox(true);
        s->valid = true;
    }
    t.l.getStave(0).insertStemAt(0, up);
    t.l.getStave(0).insertStemAt(1, down);
    mergeOverlappingChords(t.l);
    printf("upBottom %d loop %d: stems %d", upBottom, loop, t.l.getStave(0).stemCount());
    for (int k = 0; k < t.l.getStave(0).stemCount(); ++k) {
        const notes::StemRecord& s = t.l.getStave(0).getStem(k);
        printf(" [%s %d-%d:", s.down ? "down" : "up", s.stemBox.top, s.stemBox.bottom);
        for (int h = 0; h < s.headCount; ++h) printf(" %d", s.heads[h].step);
        printf("]");
    }
    printf("\n");
  }
}
}
}
