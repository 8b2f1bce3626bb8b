// Two voices on one staff, engraved as one: a head shared by both, stems turned over while the
// other voice holds its note, one voice set aside so that heads a second apart clear each other,
// a voice entering mid-measure with no rest before it. Each measure is read through the page's
// stages, measure check and all, and its values compared.
#include <gtest/gtest.h>

#include <functional>

#include "../music_font_test.h"
#include "recognition/measures/engraved_measure.h"
#include "recognition/signs/page_in_score.h"

namespace recognition::measures {
namespace {

using namespace test_engraving;
using signs::spanners::PageInScore;

using TwoVoices = test_fonts::MusicFontTest;

// Four sixteenths beamed from x, 60 px apart, the first at `first` (drawn with the head it is given).
void sixteenths(NotePage& p, const Note& first, std::initializer_list<int> steps) {
    Note last = first;
    int i = 1;
    for (int step : steps) {
        last = {first.x + 60 * i++, step, 6, first.up, 0, false};
        note(p, last);
    }
    note(p, first);
    beam(p, first, last, 2);
}

TEST_F(TwoVoices, AreTimedEachByItsOwnStems) {
    struct Case {
        const char* name;
        std::function<void(NotePage&)> draw;  // one measure of 2/4
        const char* values;                   // duration codes of the stems, as the staff holds them
    };
    const Case cases[] = {
        {"a held bass note on the first head of a beamed figure",
         [](NotePage& p) {
             // The half note's hollow head carries the figure's first stem too.
             note(p, {200, 126, 3, false});
             sixteenths(p, {200, 126, 3, true, 0, false}, {130, 132, 134});
             note(p, {470, 133, 4});
         },
         "6 3 6 6 6 4"},
        {"a figure's stems turned over while the bass still sounds",
         [](NotePage& p) {
             note(p, {200, 128, 3, false});
             sixteenths(p, {200, 132, 6, true, 0, false}, {134, 133, 131});
             sixteenths(p, {440, 136, 6, false, 0, false}, {134, 136, 138});
         },
         "6 3 6 6 6 6 6 6 6"},
        {"two beamed voices a second apart, the lower set aside by a head",
         [](NotePage& p) {
             const int shift = headWidth();
             const Note upper[] = {{200, 133, 5, true, 0, false}, {320, 132, 5, true, 0, false},
                                   {440, 133, 5, true, 0, false}, {560, 134, 5, true, 0, false}};
             for (const Note& n : upper) note(p, n);
             beam(p, upper[0], upper[3], 1);
             Note lower[4];
             for (int k = 0; k < 4; ++k) {
                 lower[k] = {upper[k].x + shift, upper[k].step - 1, 5, false, 0, false};
                 note(p, lower[k]);
             }
             beam(p, lower[0], lower[3], 1);
         },
         "5 5 5 5 5 5 5 5"},
        {"a voice entering mid-measure with no rest before it, beamed, while the bass holds",
         [](NotePage& p) {
             note(p, {200, 122, 3, false});
             const Note upper[] = {{200, 134, 5, true, 0, false}, {320, 136, 5, true, 0, false},
                                   {440, 135, 5, true, 0, false}, {560, 136, 5, true, 0, false}};
             for (const Note& n : upper) note(p, n);
             beam(p, upper[0], upper[1], 1);
             beam(p, upper[2], upper[3], 1);
             const Note middle[] = {{440, 130, 5, false, 0, false}, {560, 129, 5, false, 0, false}};
             for (const Note& n : middle) note(p, n);
             beam(p, middle[0], middle[1], 1);
         },
         "5 3 5 5 5 5 5"},
        {"a voice entering mid-measure with no rest before it, its notes flagged",
         [](NotePage& p) {
             note(p, {200, 122, 3, false});
             note(p, {200, 134, 4});
             const Note upper[] = {{440, 135, 5, true, 0, false}, {560, 136, 5, true, 0, false}};
             for (const Note& n : upper) note(p, n);
             beam(p, upper[0], upper[1], 1);
             note(p, {440, 130, 5, false});
             note(p, {560, 129, 5, false});
         },
         "4 3 5 5 5 5"},
        {"an up-stem quarter and a down-stem eighth on one vertical",
         [](NotePage& p) {
             note(p, {200, 134, 4});
             note(p, {200, 128, 5, false});
             note(p, {320, 129, 5, false});
             note(p, {450, 133, 4});
             note(p, {450, 127, 4, false});
         },
         "4 5 5 4 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        drawFigureMeasure(p, c.draw, 2);
        PageInScore score(p, {701}, {}, {}, {2, 4});
        ASSERT_TRUE(score.built);
        EXPECT_EQ(score.values(), std::string(c.values) + " 3") << measures::dump(score.checked);
        // Each voice lasts the measure as the playback times it.
        EXPECT_EQ(score.checked.addingUp, score.checked.judged) << measures::dump(score.checked);
    }
}

}  // namespace
}  // namespace recognition::measures
