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

}  // namespace
}  // namespace recognition::measures
