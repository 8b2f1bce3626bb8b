// A clef changed inside a staff whose ink the chord pass also reads as a note: the clean-up after
// recognition deletes a column standing on a clef, key or time signature, so the measure check
// does not time it, and the measure adds up as printed without its notes being read again.
#include <gtest/gtest.h>

#include "../music_font_test.h"
#include "model/layout/entry_points.h"
#include "recognition/measures/engraved_measure.h"
#include "recognition/signs/page_in_score.h"

namespace recognition::measures {
namespace {

using namespace test_engraving;
using signs::spanners::PageInScore;

using SignStrokes = test_fonts::MusicFontTest;

TEST_F(SignStrokes, AreNotTimedWithTheMeasure) {
    constexpr int kBass = 2, kClefX = 440;
    // A 2/4 measure of four beamed eighths and a small bass clef before the bar line, printed a
    // step low, whose ball the chord pass reads as a whole note; a measure of two quarters after it.
    NotePage p;
    const Note first{150, 132, 5, true, 0, false}, last{360, 135, 5, true, 0, false};
    for (const Note& n : {first, Note{220, 133, 5, true, 0, false}, Note{290, 134, 5, true, 0, false}, last}) note(p, n);
    beam(p, first, last, 1);
    glyph(p, "clefs.F_change", kClefX, p.stepY(132));
    page::test_pages::drawVertical(p.drawn, 520, NotePage::kTop, NotePage::kTop + 4 * NotePage::kSpacing + 2, 3);
    note(p, {580, 132, 4});
    note(p, {680, 132, 4});
    p.finish();
    PageInScore score(p, {521}, {}, {}, {2, 4});
    ASSERT_TRUE(score.built);
    ASSERT_EQ(score.values(), "5 5 5 5 2 4 4") << "the clef's ball read as a whole note";
    // The clef as the sign pass files it, laid out from its glyph; the measures checked again.
    ASSERT_TRUE(score.staff());
    const int clef = store::InsertClef(*score.ctx, {kClefX, NotePage::kTop + 2 * NotePage::kSpacing}, kBass);
    ASSERT_GE(clef, 0);
    model::PlaceClefForStore(score.ctx, clef, kClefX - score.staff().rect().get().left, store::kEditRow);
    const MeasureCheckReport r = score::checkWrittenMeasures(*score.engine, p.runs, score.staves);
    EXPECT_EQ(r.judged, 2) << dump(r);
    EXPECT_EQ(r.addingUp, 2) << dump(r);
    EXPECT_EQ(r.reread, 0) << dump(r);
    EXPECT_EQ(score.values(), "5 5 5 5 2 4 4");
}

}  // namespace
}  // namespace recognition::measures
