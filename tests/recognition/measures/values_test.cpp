// Note and rest values beside other signs: flags on short stems, a hairpin across a flag, a fermata
// over a rest. Each measure is read through the page's stages, measure check and all, and its values
// compared.
#include <gtest/gtest.h>

#include <functional>

#include "../music_font_test.h"
#include "recognition/measures/engraved_measure.h"
#include "recognition/signs/page_in_score.h"

namespace recognition::measures {
namespace {

using namespace test_engraving;
using signs::spanners::PageInScore;

using EngravedValues = test_fonts::MusicFontTest;

// A crescendo hairpin from x0 to x1, a spacing open at x1, its lower line reaching row `y` there.
void hairpin(NotePage& p, int x0, int x1, int y) {
    const double open = kSpace, slope = open / 2 / (x1 - x0);
    p.drawn.sloped(x0, x1, y - open / 2, -slope, 2);
    p.drawn.sloped(x0, x1, y - open / 2, slope, 2);
}

TEST_F(EngravedValues, AreReadBesideOtherSigns) {
    struct Case {
        const char* name;
        std::function<void(NotePage&)> draw;  // one measure of 2/4
        const char* values;                   // duration codes, as the staff holds them
    };
    const Case cases[] = {
        {"single sixteenths and an eighth on short up stems",
         [](NotePage& p) {
             note(p, {200, 131, 4});
             note(p, {330, 133, 6, true, 0, true, 25});
             note(p, {430, 132, 5, true, 0, true, 25});
             note(p, {560, 131, 6, true, 0, true, 25});
         },
         "4 6 5 6"},
        {"an eighth whose flag a hairpin crosses",
         [](NotePage& p) {
             note(p, {200, 131, 4});
             const Note eighth{330, 134, 5};
             note(p, eighth);
             hairpin(p, 300, 620, stemEndY(p, eighth) + 10);
             note(p, {470, 132, 5});
         },
         "4 5 5"},
        // The fermata's dot stands over the rest's ball with the top line and white between: it is
        // no hook cut off the rest by the line.
        {"an eighth rest high in the stave under a fermata",
         [](NotePage& p) {
             note(p, {200, 131, 4});
             rest(p, 340, 5, 134);
             glyph(p, "scripts.ufermata", 348, NotePage::kTop - 0.5 * kSpace);
             note(p, {460, 130, 5});
         },
         "4 5 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        drawFigureMeasure(p, c.draw, 2);
        PageInScore score(p, {701}, {}, {}, {2, 4});
        ASSERT_TRUE(score.built);
        EXPECT_EQ(score.values(), std::string(c.values) + " 3") << measures::dump(score.checked);
    }
}

// Partial beams: the shorter value of a beamed figure carries its extra beam as a stroke a head
// wide beside its stem. Each stem's value comes from its own strokes, partial ones counted.
TEST_F(EngravedValues, PartialBeamsAreCountedOnTheirStems) {
    struct Case {
        const char* name;
        std::function<void(NotePage&)> draw;  // the second beat of a measure of 2/4
        const char* values;
    };
    // A sixteenth, an eighth and a sixteenth under one beam, the sixteenths' beams partial.
    const auto sixteenthEighthSixteenth = [](NotePage& p, bool up) {
        const Note a{330, up ? 131 : 135, 6, up, 0, false}, b{420, 132, 5, up, 0, false}, c{510, up ? 133 : 131, 6, up, 0, false};
        for (const Note& n : {a, b, c}) note(p, n);
        beam(p, a, c, 1);
        partialBeam(p, a, c, a, 1, true);
        partialBeam(p, a, c, c, 1, false);
    };
    const Case cases[] = {
        {"sixteenth, eighth, sixteenth on up stems", [&](NotePage& p) { sixteenthEighthSixteenth(p, true); }, "6 5 6"},
        {"sixteenth, eighth, sixteenth on down stems", [&](NotePage& p) { sixteenthEighthSixteenth(p, false); }, "6 5 6"},
        {"the same printed heavy",
         [&](NotePage& p) {
             sixteenthEighthSixteenth(p, true);
             thicken(p);
         },
         "6 5 6"},
        {"a dotted eighth and a sixteenth, its beam partial on the left",
         [](NotePage& p) {
             const Note a{330, 131, 5, true, 1, false}, c{500, 132, 6, true, 0, false};
             note(p, a);
             note(p, c);
             beam(p, a, c, 1);
             partialBeam(p, a, c, c, 1, false);
         },
         "5. 6"},
        {"a sixteenth and a dotted eighth, its beam partial on the right",
         [](NotePage& p) {
             const Note a{330, 131, 6, true, 0, false}, c{420, 132, 5, true, 1, false};
             note(p, a);
             note(p, c);
             beam(p, a, c, 1);
             partialBeam(p, a, c, a, 1, true);
         },
         "6 5."},
        {"an eighth and two sixteenths, the second beam whole under the sixteenths",
         [](NotePage& p) {
             const Note a{330, 131, 5, true, 0, false}, b{420, 132, 6, true, 0, false}, c{510, 133, 6, true, 0, false};
             for (const Note& n : {a, b, c}) note(p, n);
             beam(p, a, c, 1);
             const int thick = int(0.48 * kSpace), gap = int(0.75 * kSpace);
             const double slope = double(stemEndY(p, c) - stemEndY(p, a)) / (stemX(c) + kStem - stemX(a));
             p.drawn.sloped(stemX(b), stemX(c) + kStem, stemEndY(p, a) + gap + slope * (stemX(b) - stemX(a)), slope, thick);
         },
         "5 6 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        drawFigureMeasure(
            p,
            [&](NotePage& page) {
                note(page, {200, 131, 4});
                c.draw(page);
            },
            2);
        PageInScore score(p, {701}, {}, {}, {2, 4});
        ASSERT_TRUE(score.built);
        EXPECT_EQ(score.values(), "4 " + std::string(c.values) + " 3") << measures::dump(score.checked);
    }
}

// A measure a quarter too long where the quarter read as an eighth or the beamed pair read as
// sixteenths would both make it fit: the pair prints one plain beam and no second stroke beside
// any of its stems, so the flag count of the lone stem is the likelier misreading.
TEST_F(EngravedValues, ABeamTheInkDoesNotShowIsTheLastReading) {
    NotePage p;
    drawFigureMeasure(
        p,
        [&](NotePage& page) {
            note(page, {180, 131, 4});
            const Note a{300, 132, 5, true, 0, false}, b{390, 133, 5, true, 0, false};
            note(page, a);
            note(page, b);
            beam(page, a, b, 1);
            note(page, {500, 131, 5});
        },
        2);
    PageInScore score(p, {701}, {}, {}, {2, 4});
    ASSERT_TRUE(score.built);
    EXPECT_EQ(score.values(), "5 5 5 5 3") << measures::dump(score.checked);
}

// A partial beam the stroke count missed is still ink beside its stem: a stem cut back to its
// group's one full beam shows one beam more, the eighth between the partial beams does not.
TEST_F(EngravedValues, InkOfAMissedPartialBeamIsSeen) {
    for (const bool heavy : {false, true}) {
        SCOPED_TRACE(heavy ? "heavy print" : "clean print");
        NotePage p;
        drawFigureMeasure(
            p,
            [&](NotePage& page) {
                const Note a{330, 131, 6, true, 0, false}, b{420, 132, 5, true, 0, false}, c{510, 133, 6, true, 0, false};
                for (const Note& n : {a, b, c}) note(page, n);
                beam(page, a, c, 1);
                partialBeam(page, a, c, a, 1, true);
                partialBeam(page, a, c, c, 1, false);
                if (heavy) thicken(page);
            },
            2);
        std::string seen;
        PageInScore score(p, {701}, {}, [&](page::StaveSystemList&, signs::PageLocalizer& l) {
            for (int j = 0; j < l.stemCount(0); ++j) {
                notes::StemRecord& stem = l.stem(0, j);
                notes::StemEnd& top = stem.ends[0];
                if (!top.hasStrokes()) continue;
                // As the count leaves a stack it stopped at after the full beam.
                top.leftCount = std::min(top.leftCount, 1);
                top.rightCount = std::min(top.rightCount, 1);
                top.lastYLeft = top.lastYRight = top.firstY + top.stride;
                seen += stem.hasInkForOneMoreBeam(0, l.metrics(0)) ? "+" : "-";
            }
        });
        EXPECT_EQ(seen, "+-+");
    }
}

}  // namespace
}  // namespace recognition::measures
