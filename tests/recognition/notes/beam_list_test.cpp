// The beam list: references and their stave rules, renumbering when stems come and go, beams of a
// drawn quaver pair, the thickness test of joining, and the quadrilateral fill of a beam.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/notes/beam_list.h"
#include "recognition/notes/fill_quad.h"
#include "recognition/notes/note_drawing.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace recognition::notes {
namespace {

using common::CLocExc;
using test_notes::NotePage;

// Staves of plain stems for the list's bookkeeping; slot s of a system of `perSystem` staves.
class FakeStaves : public BeamStaves {
public:
    FakeStaves(int staves, int stemsPerStave, int perSystem = 2)
        : m_stems(std::size_t(staves), std::vector<StemRecord>(std::size_t(stemsPerStave))), m_perSystem(perSystem),
          m_metrics(std::size_t(staves)) {}
    int slotCount() override { return int(m_stems.size()); }
    int stemCount(int s) override { return int(m_stems.at(std::size_t(s)).size()); }
    StemRecord& stem(int s, int j) override {
        if (s < 0 || s >= slotCount() || j < 0 || j >= stemCount(s)) throw CLocExc(common::LocExcKind::BadNumStem, j);
        return m_stems[std::size_t(s)][std::size_t(j)];
    }
    StaveMetrics& metrics(int s) override { return m_metrics.at(std::size_t(s)); }
    bool hasStaveBelow(int s) override { return s % m_perSystem != m_perSystem - 1; }
    bool hasStaveAbove(int s) override { return s % m_perSystem != 0; }

private:
    std::vector<std::vector<StemRecord>> m_stems;
    int m_perSystem;
    std::vector<StaveMetrics> m_metrics;
};

BeamLine level(int x0, int x1, int y, int t) {
    BeamLine l;
    l.valid = true, l.x0 = x0, l.x1 = x1, l.y0 = l.y1 = y, l.thickness = t, l.beamCount = 1;
    return l;
}

std::vector<StemRef> refsOf(const BeamRecord& r) { return {r.stems.begin(), r.stems.begin() + r.stemCount}; }

TEST(BeamRecord, ReferencesKeepToTheStavesTheSystemAllows) {
    BeamRecord full;
    for (int j = 0; j < kMaxBeamStems; ++j) EXPECT_TRUE(full.addStemRef(0, j, 0));
    EXPECT_FALSE(full.addStemRef(0, 99, 0)) << "a 33rd reference";
    EXPECT_EQ(full.stemCount, kMaxBeamStems);
    EXPECT_THROW(full.getStemRef(kMaxBeamStems), CLocExc);

    // Started on the last stave of a system: its own stave only.
    BeamRecord last;
    last.hasStaveBelow = 0;
    ASSERT_TRUE(last.addStemRef(3, 0, 0));
    EXPECT_TRUE(last.addStemRef(3, 1, 0));
    EXPECT_FALSE(last.addStemRef(2, 4, 1));
    EXPECT_FALSE(last.addStemRef(4, 4, 1));
    // On an inner stave: any stave.
    BeamRecord inner;
    ASSERT_TRUE(inner.addStemRef(1, 0, 0));
    EXPECT_TRUE(inner.addStemRef(0, 0, 1));
    EXPECT_TRUE(inner.addStemRef(2, 0, 1));
}

TEST(BeamRecord, MajorityStaveIsTheFirstOfTheMostFrequentAndBottomWinsTies) {
    BeamRecord r;
    for (auto [stave, side] : {std::pair{3, 0}, {4, 0}, {4, 1}, {3, 1}}) r.addStemRef(stave, r.stemCount, side);
    int stave = -1, side = -1;
    r.majorityStaveAndSide(stave, side);
    EXPECT_EQ(stave, 3);
    EXPECT_EQ(side, 1);
    BeamRecord empty;
    EXPECT_THROW(empty.majorityStaveAndSide(stave, side), CLocExc);
}

TEST(BeamList, ReferencesFollowStemsRemovedAndInserted) {
    FakeStaves staves(3, 10);
    CBeamList list(staves);
    list.createBeam(level(100, 200, 50, 8), 2, 5, 0);
    list.beam(0).addStemRef(2, 7, 0);
    list.createBeam(level(300, 400, 50, 8), 1, 5, 0);
    list.removeStemRef(2, 5);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(refsOf(list.beam(0)), (std::vector<StemRef>{{2, 6, 0}}));
    EXPECT_EQ(refsOf(list.beam(1)), (std::vector<StemRef>{{1, 5, 0}})) << "another stave is untouched";
    list.removeStemRef(2, 6);
    EXPECT_EQ(list.count(), 1) << "a record left without stems disappears";

    CBeamList shifted(staves);
    shifted.createBeam(level(100, 200, 50, 8), 2, 5, 1);
    shifted.beam(0).addStemRef(2, 5, 0);
    shifted.beam(0).addStemRef(2, 8, 0);
    shifted.beam(0).addStemRef(2, 4, 0);
    shifted.shiftStemIndices(2, 5, true);
    EXPECT_EQ(refsOf(shifted.beam(0)), (std::vector<StemRef>{{2, 6, 1}, {2, 5, 0}, {2, 9, 0}, {2, 4, 0}}));
    shifted.shiftStemIndices(2, 5, false);
    EXPECT_EQ(refsOf(shifted.beam(0)), (std::vector<StemRef>{{2, 7, 1}, {2, 6, 0}, {2, 10, 0}, {2, 4, 0}}));
}

// A reference to a stem the stave no longer holds costs that reference only, and the page's
// tally says where and why; without a tally nothing is counted.
TEST(BeamList, AStaleStemReferenceIsSkippedAndCounted) {
    FakeStaves staves(1, 3);
    CBeamList list(staves);
    list.createBeam(level(100, 300, 50, 8), 0, 0, 0);
    for (int stem : {7, 1, 9}) list.beam(0).addStemRef(0, stem, 0);
    common::SkippedItems skipped;
    {
        const common::SkipTally tally(skipped);
        list.recountStemBeams();
    }
    EXPECT_EQ(skipped.counts, (std::map<std::string, int>{{"beam_list:recountStemBeams CLocExc_BadNumStem", 2}}));
    EXPECT_EQ(skipped.dump(), "  beam_list:recountStemBeams CLocExc_BadNumStem 2\n");
    list.recountStemBeams();
    EXPECT_EQ(skipped.total(), 2);
}

TEST(BeamList, RecordsStayInOrderOfTheirStart) {
    FakeStaves staves(1, 4);
    CBeamList list(staves);
    for (int x : {300, 100, 200, 100}) list.createBeam(level(x, x + 50, 40, 8), 0, x / 100, 0);
    std::vector<int> starts;
    for (const BeamRecord& r : list.beams()) starts.push_back(r.line.x0);
    EXPECT_EQ(starts, (std::vector<int>{100, 100, 200, 300}));
    EXPECT_EQ(list.beam(0).stems[0].stem, 1) << "equal starts keep their order";
    Point p;
    EXPECT_EQ(list.getBeamEnd(3, p), 0);
    EXPECT_EQ(p.x, 350);
    EXPECT_EQ(list.getBeamStart(4, p), -1);
    EXPECT_EQ(list.getStemCount(-1), -1);
}

TEST(BeamRecord, JoiningNeedsSimilarThickness) {
    StaveMetrics m;
    struct Case { int other; bool joins; };
    for (const Case c : {Case{10, false}, Case{9, true}, Case{4, true}}) {
        BeamRecord r;
        r.line = level(100, 200, 50, 4);
        EXPECT_EQ(r.tryExtend(level(150, 260, 50, c.other), 20, m), c.joins) << c.other;
        if (c.joins) {
            EXPECT_EQ(r.line.x1, 260);
            EXPECT_EQ(r.line.thickness, (4 + c.other + 1) / 2);
        } else {
            EXPECT_EQ(r.line.x1, 200) << "a refused line leaves the beam as it was";
        }
    }
}

// Two notes with up stems joined by one, two or three stacked beams at their tops, on a drawn
// stave: one beam of two stems whose ends count the beams.
TEST(BeamList, ABeamedPairBecomesOneBeamOfTwoStems) {
    for (int beams : {1, 2, 3}) {
        NotePage p;
        const int xa = 300, xb = 420, step = 129;
        const int top = int(p.stepY(step)) - 75;
        for (int x : {xa, xb}) {
            p.head(x - 11, step);
            p.stem(x, top, int(p.stepY(step)) + 2);
        }
        // Beams 9 rows thick, 7 rows apart, as engravers stack them.
        for (int k = 0; k < beams; ++k) p.drawn.sloped(xa, xb + 3, top + 16 * k, 0.0, 9);
        p.finish();
        page::StaveSystemList staves;
        staves.staves.push_back(p.geometry);
        signs::PageLocalizer l;
        signs::ResetGuard reset(l);
        common::TrBuf buffers(p.drawn.width(), p.drawn.height());
        const signs::ChordPassResult r = signs::recognizeStaveChords(l, staves, p.runs, buffers, {});
        ASSERT_EQ(r.heads, 2) << beams << " beams: " << signs::dump(r);
        ASSERT_EQ(l.beams.count(), 1) << beams << " beams: " << dump(l.beams);
        const BeamRecord& beam = l.beams.beam(0);
        ASSERT_EQ(beam.stemCount, 2) << dump(l.beams);
        EXPECT_NEAR(beam.line.y0, top, 3);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(beam.stems[std::size_t(k)].side, 0);
            const StemRecord& s = l.stem(0, beam.stems[std::size_t(k)].stem);
            EXPECT_EQ(std::max(s.ends[0].leftCount, s.ends[0].rightCount), beams) << beams << " beams, stem " << k;
        }
    }
}

TEST(FillQuad, ALevelBeamFillsItsRectangleAndNothingOutside) {
    page::test_pages::DrawnPage d(60, 40, 300);
    d.fill(0, 0, 60, 40);
    const page::StaveSystemList none;
    common::PageMask mask;
    mask.init(d.view(), none, 3);
    fillQuad(mask, 10, 5, 12, 30, 5, 12);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            EXPECT_EQ(mask.view().isBlack(x, y), !(x >= 10 && x <= 30 && y >= 5 && y < 12)) << x << "," << y;
    // Rows above and below the page are skipped by the row fill.
    fillQuad(mask, 40, -20, 3, 55, 30, 60);
    EXPECT_TRUE(mask.view().isBlack(39, 0));
    EXPECT_FALSE(mask.view().isBlack(55, 39));
}

TEST(FillQuad, ASlopedBeamRowSpansFollowItsEdges) {
    // A beam rising to the right by 10 over 40 columns, 6 rows thick: the upper edge runs from
    // (0, 20) to (40, 10), the lower one from (0, 26) to (40, 16).
    struct Row { int y, start, end; };
    for (const Row r : {Row{10, 40, 40}, Row{18, 8, 32}, Row{25, 0, 4}, Row{21, 0, 20}}) {
        int start = -1, end = -1;
        quadRowSpan(r.y, 20, 26, 10, 16, 40, start, end);
        EXPECT_EQ(start, r.start) << "row " << r.y;
        EXPECT_EQ(end, r.end) << "row " << r.y;
    }
}

}  // namespace
}  // namespace recognition::notes
