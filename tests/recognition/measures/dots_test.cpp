// Augmentation dots on engraved figures: a dot stands free right of its head or rest; the ball of
// a rest beside it is no dot. Each measure is read through the page's stages, measure check and
// all, and its values compared.
#include <gtest/gtest.h>

#include <functional>

#include "../music_font_test.h"
#include "recognition/measures/engraved_measure.h"
#include "recognition/signs/page_in_score.h"

namespace recognition::measures {
namespace {

using namespace test_engraving;
using signs::spanners::PageInScore;

using EngravedDots = test_fonts::MusicFontTest;

TEST_F(EngravedDots, AreReadWhereTheyStandFree) {
    struct Case {
        const char* name;
        std::function<void(NotePage&)> draw;  // one measure of 3/4
        const char* values;                   // duration codes, a "." per dot
    };
    const Case cases[] = {
        {"a dotted quarter and an eighth",
         [](NotePage& p) {
             note(p, {200, 131, 4, true, 1});
             note(p, {330, 132, 5});
             note(p, {450, 130, 4});
         },
         "4. 5 4"},
        {"a dotted half on a line", [](NotePage& p) { note(p, {200, 130, 3, true, 1}); }, "3."},
        {"a dotted quarter rest and an eighth",
         [](NotePage& p) {
             note(p, {200, 131, 4});
             rest(p, 320, 4, 132, 1);
             note(p, {470, 132, 5});
         },
         "4 4. 5"},
        {"two eighth rests side by side",
         [](NotePage& p) {
             note(p, {200, 131, 5});
             rest(p, 300, 5);
             rest(p, 338, 5);
             note(p, {420, 132, 5});
             note(p, {520, 130, 4});
         },
         "5 5 5 5 4"},
        {"two eighth rests side by side high in the stave",
         [](NotePage& p) {
             note(p, {200, 131, 5, false});
             rest(p, 300, 5, 135);
             rest(p, 338, 5, 135);
             note(p, {420, 132, 5, false});
             note(p, {520, 130, 4});
         },
         "5 5 5 5 4"},
        {"two sixteenth rests side by side",
         [](NotePage& p) {
             note(p, {200, 131, 4});
             rest(p, 320, 6, 133);
             rest(p, 354, 6, 133);
             note(p, {430, 132, 5});
             note(p, {530, 130, 4});
         },
         "4 6 6 5 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        drawFigureMeasure(p, c.draw, 3);
        PageInScore score(p, {701}, {}, {}, {3, 4});
        ASSERT_TRUE(score.built);
        EXPECT_EQ(score.values(), std::string(c.values) + " 3.") << measures::dump(score.checked);
    }
}

}  // namespace
}  // namespace recognition::measures
