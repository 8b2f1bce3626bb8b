// The chord pass over the staves of a drawn page: heads on their steps, a failing stave costing
// only itself, noise, and the same result twice.
#include <gtest/gtest.h>

#include <random>

#include "recognition/notes/note_drawing.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace recognition::signs {
namespace {

using notes::test_notes::NotePage;

// One synthetic page shared by the tests: the constructor draws heads and stems, calls finish(),
// and only then copies the page's geometry into the stave list, while `heads` keeps the truth to
// compare with.
struct DrawnChords {
    NotePage p;
    page::StaveSystemList staves;
    // x is the stem's, not the head's: the first note's head is drawn at 239 and recorded under
    // its stem at 250.
    std::vector<std::pair<int, int>> heads;  // (x, step)

    DrawnChords() {
        // Quarter notes with up stems on spaces and lines, one down stem, one two-note chord.
        const std::pair<int, int> notes[] = {{250, 129}, {350, 131}, {450, 133}, {550, 130}, {750, 127}};
        for (auto [x, step] : notes) {
            p.head(x - 11, step);
            // y grows downwards, so the stem rises 70 pixels above the head's step and reaches 2
            // below it.
            p.stem(x, int(p.stepY(step)) - 70, int(p.stepY(step)) + 2);
            heads.push_back({x, step});
        }
        p.head(664, 135);
        // Down stem: it stands left of its head (650 against 664) and runs 72 pixels below the
        // step.
        p.stem(650, int(p.stepY(135)), int(p.stepY(135)) + 72);
        heads.push_back({650, 135});
        p.finish();
        staves.staves.push_back(p.geometry);
    }
};

// Steps of all heads on stave 0, sorted because stems are walked in the localizer's order, not by
// step. Duplicates stay, so a head found twice breaks the comparison; a null stave gives an empty
// list.
std::vector<int> stepsFound(PageLocalizer& l) {
    std::vector<int> steps;
    StaveParams* s = l.staveAt(0);
    for (int i = 0; s && i < s->stemCount(); ++i)
        for (int k = 0; k < s->getStem(i).headCount; ++k) steps.push_back(s->getStem(i).heads[std::size_t(k)].step);
    std::sort(steps.begin(), steps.end());
    return steps;
}

TEST(StaveChords, HeadsOfADrawnStaveSitOnTheirSteps) {
    DrawnChords d;
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
    const ChordPassResult r = recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
    EXPECT_TRUE(r.failures.empty());
    std::vector<int> expected;
    for (auto [x, step] : d.heads) expected.push_back(step);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stepsFound(l), expected) << dump(*l.staveAt(0));
    EXPECT_EQ(r.heads, int(expected.size()));
    // A second run on the same page gives the same chords.
    const std::string first = dump(*l.staveAt(0));
    // Only the localizer is cleared; `buffers` goes into the second run as the first one left it,
    // so leftovers there must not change the chords.
    l.reset();
    recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
    EXPECT_EQ(dump(*l.staveAt(0)), first);
}

TEST(StaveChords, ABrokenStaveCostsOnlyItself) {
    DrawnChords d;
    page::StaveSystemList staves;
    page::StaveGeometry broken = d.p.geometry;
    broken.pointCount = 1;  // too few sample points for the stave's measures
    // The broken stave comes first, so the pass has to carry on past a failure to reach the good
    // one at index 1.
    staves.staves = {broken, d.p.geometry};
    PageLocalizer l;
    ResetGuard reset(l);
    common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
    const ChordPassResult r = recognizeStaveChords(l, staves, d.p.runs, buffers, {});
    // ASSERT, since the next line indexes failures[0].
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0], "stave 0: CLocExc_BadStaveParamsCut");
    EXPECT_EQ(r.staves, 1);
    EXPECT_GT(countHeads(l, 1, 1), 0);
}

TEST(StaveChords, NoiseDoesNotBreakThePass) {
    // Fixed seeds, named in the failure messages, so a bad page can be drawn again.
    for (unsigned seed : {1u, 2u, 3u}) {
        DrawnChords d;
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> x(0, d.p.drawn.width() - 1), y(0, d.p.drawn.height() - 1), len(1, 60);
        for (int i = 0; i < 20000; ++i) d.p.drawn.set(x(random), y(random));
        for (int i = 0; i < 300; ++i) {
            const int x0 = x(random), y0 = y(random);
            // Odd turns draw vertical strokes, even ones filled boxes; a length of up to 60 could
            // overrun the page, hence the caps at 499 and 999.
            if (i % 2) page::test_pages::drawVertical(d.p.drawn, x0, y0, std::min(y0 + len(random), 499), 1 + i % 4);
            else d.p.drawn.fill(x0, y0, std::min(x0 + len(random), 999), y0 + 1 + i % 9);
        }
        // The constructor finished the clean drawing; the noise came later, so finish() must run
        // again before the runs are read.
        d.p.finish();
        d.staves.staves = {d.p.geometry};
        PageLocalizer l;
        ResetGuard reset(l);
        common::TrBuf buffers(d.p.drawn.width(), d.p.drawn.height());
        const ChordPassResult r = recognizeStaveChords(l, d.staves, d.p.runs, buffers, {});
        EXPECT_TRUE(r.failures.empty()) << seed;
        // Noise may add or hide heads, so only the range of steps is checked, not their number.
        for (int step : stepsFound(l)) {
            EXPECT_GE(step, 110) << seed;
            EXPECT_LE(step, 154) << seed;
        }
    }
}

}  // namespace
}  // namespace recognition::signs
