// Pedal marks: the size gates of the two kinds, and the release star's shape tests and distance
// limit on a star drawn below a stave (line spacing 20).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/score_model.h"
#include "recognition/notes/note_drawing.h"
#include "recognition/score/page_score.h"
#include "recognition/signs/dynamics/mark_emission.h"
#include "store/score_tree.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"
#include "recognition/signs/dynamics/pedal_kinds.h"

namespace recognition::signs {
namespace {

using notes::test_notes::NotePage;

TEST(PedalKinds, SizeGates) {
    struct Case {
        const PedalKind* kind;
        int w, h;
        bool passes;
    };
    const Case cases[] = {
        {&kPedalDown, 76, 40, true},   // exactly 3.8 spacings wide
        {&kPedalDown, 77, 40, false},  // one pixel more
        {&kPedalDown, 58, 40, true},   {&kPedalDown, 57, 40, false},
        {&kPedalDown, 70, 33, true},   {&kPedalDown, 70, 32, false},
        {&kPedalDown, 70, 46, true},   {&kPedalDown, 70, 47, false},
        {&kPedalUp, 14, 14, true},     {&kPedalUp, 13, 30, false},
        {&kPedalUp, 30, 13, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pedalGates(*c.kind, c.w, c.h, 20), c.passes) << c.kind->paletteId << " " << c.w << "x" << c.h;
}

// A release mark 20 x 20 with its top at `top`: a vertical stroke and a full-width bar `barRow`
// rows below the top.
struct Star {
    NotePage page;
    Rect box;
    Star(int top, int barRow) : box{400, top, 420, top + 20} {
        page.drawn.fill(406, top, 414, top + 20);
        page.drawn.fill(400, top + barRow, 420, top + barRow + 3);
        page.finish();
    }
    int distance(int offset = 0) {
        page::StaveSystemList staves;
        staves.staves.push_back(page.geometry);
        MarkFeatures m = measureMark(box, page.runs);
        m.f = kPedalUp.prototype;
        m.f[0] += offset;
        return pedalDistance(kPedalUp, box, 0, m, staves, page.runs);
    }
};

TEST(PedalKinds, TheReleaseStarsBarLiesThroughItsMiddle) {
    EXPECT_EQ(Star(320, 9).distance(), 0);
    // The full-width rows 9 to 11 lie within 0.2 spacings of the middle; rows 3 to 5 do not.
    EXPECT_EQ(Star(320, 3).distance(), -1);
    // Above the page's first stave no pedal is read.
    EXPECT_EQ(Star(100, 9).distance(), -1);
}

TEST(PedalKinds, TheDistanceLimitHolds) {
    Star star(320, 9);
    EXPECT_EQ(star.distance(35), 35);
    EXPECT_EQ(star.distance(36), -1);
}

// A "Ped." sign 70 x 40 below the stave: a full-height stem, a bowl at the top and the letters'
// baseline along the bottom; its tallest column must stand in the left third.
TEST(PedalKinds, ThePedalSignStandsTallestAtItsLeft) {
    for (auto [stemLeft, accepted] : {std::pair{400, true}, {463, false}}) {
        NotePage p;
        p.drawn.fill(stemLeft, 300, stemLeft + 7, 340);
        p.drawn.fill(400, 300, 426, 305);
        p.drawn.fill(400, 336, 470, 340);
        p.finish();
        page::StaveSystemList staves;
        staves.staves.push_back(p.geometry);
        const Rect box{400, 300, 470, 340};
        MarkFeatures m = measureMark(box, p.runs);
        m.f = kPedalDown.prototype;
        EXPECT_EQ(pedalDistance(kPedalDown, box, 0, m, staves, p.runs), accepted ? 0 : -1) << stemLeft;
    }
}

TEST(PedalKinds, MarksAreWrittenIntoTheStaffOfTheirStave) {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    auto model = std::make_unique<model::ScoreModel>(header, ctx);
    score::PagePlacement placement;
    placement.widthPx = 1000, placement.heightPx = 600;
    score::SystemPlacement system;
    system.staves.push_back({200, 280, 50, 950, 0});
    placement.systems.push_back(system);
    ASSERT_EQ(score::buildScoreFromPage(*model, placement), 1);
    EXPECT_EQ(emitPedalMarks(*model, store::kEditRow, kPedalDown, {{0, {300, 300, 360, 335}}, {0, {600, 300, 660, 335}}}), 2);
    // A stave the page does not have gets nothing.
    EXPECT_EQ(emitPedalMarks(*model, store::kEditRow, kPedalUp, {{0, {450, 305, 470, 325}}, {3, {450, 305, 470, 325}}}), 1);
    std::vector<int> values;
    ASSERT_EQ(model->SelectRowPart(store::kEditRow, 0), store::kLevelScorePart);
    model->SelectRowPage(store::kEditRow, 0);
    model->SelectRowSystem(store::kEditRow, 0);
    model->SelectRowStaff(store::kEditRow, 0);
    const store::StaffBlockRef b = model->GetRowStaffBlock(store::kEditRow);
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
        if (store::streams::tagAt(b, off, store::tagWord("pedl"))) values.push_back(b.record(off)[16]);
    EXPECT_EQ(values, (std::vector<int>{1, 0, 1}));
    // A forte: the dynamic code 8 and its velocity.
    EXPECT_EQ(emitDynamicMarks(*model, store::kEditRow, *findDynamicKind(16513), {{0, {700, 300, 720, 340}}}), 1);
    model->SelectRowPage(store::kEditRow, 0);
    model->SelectRowSystem(store::kEditRow, 0);
    model->SelectRowStaff(store::kEditRow, 0);
    const store::StaffBlockRef c = model->GetRowStaffBlock(store::kEditRow);
    int dyns = 0;
    for (int off = 0; c && off >= 0; off = store::streams::nextRecord(c, off))
        if (store::streams::tagAt(c, off, store::tagWord("dyns"))) {
            ++dyns;
            EXPECT_EQ(c.record(off)[16], 8);
            EXPECT_EQ(c.record(off)[17], store::DynamicVelocity(8));
        }
    EXPECT_EQ(dyns, 1);
    model.reset();
    store::DestroyScoreHeader(header);
    store::SetWorkingResolution(300);
}

}  // namespace
}  // namespace recognition::signs
