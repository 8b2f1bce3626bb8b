// Grace notes as engravers print them: small heads on short stems before their principal note,
// slashed or not, alone with a flag or beamed in pairs and runs. Each measure is read through the
// page's stages, measure check and all; a grace note must be written as one and take no time, and
// a note of full value that is merely drawn a little small must keep its time.
#include <gtest/gtest.h>

#include <functional>

#include "../music_font_test.h"
#include "recognition/measures/engraved_measure.h"
#include "recognition/signs/page_in_score.h"

namespace recognition::measures {
namespace {

using namespace test_engraving;
using signs::spanners::PageInScore;

using EngravedGraces = test_fonts::MusicFontTest;

// Each stem's duration code, "g" before the stems of grace columns, left to right.
std::string graceValues(PageInScore& score) {
    std::string s;
    bool grace = false;
    const store::StaffBlockRef b = score.staff();
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == store::tagWord("vrte") || tag == store::tagWord("grcn")) grace = tag == store::tagWord("grcn");
        if (tag != store::tagWord("stem")) continue;
        const store::StemRec st(b.record(off));
        s += (s.empty() ? "" : " ") + std::string(grace ? "g" : "") + std::to_string(st.durationCode()) +
             std::string(std::size_t(st.dots()), '.');
    }
    return s;
}

TEST_F(EngravedGraces, TakeNoTimeFromTheirMeasure) {
    struct Case {
        const char* name;
        std::function<void(NotePage&)> draw;  // one measure of 3/4
        const char* values;
    };
    const Case cases[] = {
        {"a slashed eighth before a quarter",
         [](NotePage& p) {
             graceNote(p, {200, 134, 5}, true);
             note(p, {250, 132});
             note(p, {400, 131});
             note(p, {530, 130});
         },
         "g5 4 4 4"},
        {"an eighth without slash before a quarter",
         [](NotePage& p) {
             graceNote(p, {200, 134, 5});
             note(p, {250, 132});
             note(p, {400, 131});
             note(p, {530, 130});
         },
         "g5 4 4 4"},
        {"a beamed pair of sixteenths before a quarter",
         [](NotePage& p) {
             const Note a{190, 133, 6, true, 0, false}, b{222, 134, 6, true, 0, false};
             graceNote(p, a), graceNote(p, b), graceBeam(p, a, b, 2);
             note(p, {270, 132});
             note(p, {400, 131});
             note(p, {530, 130});
         },
         "g6 g6 4 4 4"},
        {"a run of four thirty-seconds before a quarter",
         [](NotePage& p) {
             const Note a{170, 130, 7, true, 0, false}, d{272, 133, 7, true, 0, false};
             graceNote(p, a), graceNote(p, {204, 131, 7, true, 0, false}), graceNote(p, {238, 132, 7, true, 0, false});
             graceNote(p, d), graceBeam(p, a, d, 3);
             note(p, {320, 134});
             note(p, {430, 131});
             note(p, {550, 130});
         },
         "g7 g7 g7 g7 4 4 4"},
        {"a slashed eighth before a chord",
         [](NotePage& p) {
             graceNote(p, {200, 136, 5}, true);
             note(p, {250, 134});
             note(p, {250, 130});
             note(p, {400, 131});
             note(p, {530, 130});
         },
         "g5 4 4 4"},
        {"quarters drawn a little small without any grace note",
         [](NotePage& p) {
             for (double x : {220.0, 380.0, 540.0}) graceNote(p, {x, 131, 4, true, 0, true, 35}, false, 0.9);
         },
         "4 4 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        drawFigureMeasure(p, c.draw, 3);
        PageInScore score(p, {701}, {}, {}, {3, 4});
        ASSERT_TRUE(score.built);
        EXPECT_EQ(graceValues(score), std::string(c.values) + " 3.") << measures::dump(score.checked);
    }
}

}  // namespace
}  // namespace recognition::measures
