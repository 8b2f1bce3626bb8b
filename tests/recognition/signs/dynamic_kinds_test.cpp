// Dynamic marks: the size gates of the kinds, the nearer of the two "ff" prototypes, and the "f"
// shape test on strokes drawn below a stave (line spacing 20).
#include <gtest/gtest.h>

#include "recognition/notes/note_drawing.h"
#include "recognition/signs/dynamics/dynamic_kinds.h"

namespace recognition::signs {
namespace {

using notes::test_notes::NotePage;

TEST(DynamicKinds, SizeGates) {
    struct Case {
        int id, w, h, f6;
        bool passes;
    };
    const Case cases[] = {
        {16510, 20, 28, 7, true},  {16510, 56, 28, 7, false},  // p narrower than 2.8 spacings
        {16510, 40, 28, 0, false},                             // p needs a sixth feature
        {16511, 52, 30, 0, true},  {16511, 77, 30, 0, false},  // mp up to 3.8 spacings wide
        {16513, 20, 40, 0, true},  {16513, 20, 39, 0, false}, {16513, 60, 40, 0, false},  // f: w < 1.5 h
        {16514, 40, 42, 0, true},  {16514, 40, 41, 0, false},  // ff at least 2.1 spacings high
        {16517, 56, 56, 0, true},  {16517, 55, 56, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dynamicGates(*findDynamicKind(c.id), c.w, c.h, 20, c.f6), c.passes) << c.id << " " << c.w << "x" << c.h;
}

struct Drawn {
    NotePage page;
    page::StaveSystemList staves;
    explicit Drawn(void (*draw)(page::test_pages::DrawnPage&)) {
        draw(page.drawn);
        page.finish();
        staves.staves.push_back(page.geometry);
    }
    int distance(int id, const Rect& box, std::array<int, 6> features) {
        MarkFeatures m = measureMark(box, page.runs);
        m.f = features;
        return dynamicDistance(*findDynamicKind(id), box, 0, m, staves, page.runs);
    }
};

// A slanted stem five pixels thick across 50 rows with a crossbar: an f in the box (400, 300, 430, 350).
void slantedF(page::test_pages::DrawnPage& d) {
    for (int i = 0; i < 50; ++i) d.fill(424 - i / 2, 300 + i, 429 - i / 2, 301 + i);
    d.fill(400, 315, 430, 318);
}

void uprightF(page::test_pages::DrawnPage& d) {
    d.fill(410, 300, 415, 350);
    d.fill(400, 315, 430, 318);
}

TEST(DynamicKinds, AnFHasNoUprightStrokeAndACrossbar) {
    const Rect box{400, 300, 430, 350};
    const std::array<int, 6> f = findDynamicKind(16513)->prototypes[0];
    EXPECT_EQ(Drawn(slantedF).distance(16513, box, f), 0);
    EXPECT_EQ(Drawn(uprightF).distance(16513, box, f), -1);
}

void ff(page::test_pages::DrawnPage& d) {
    for (int x : {400, 420})
        for (int i = 0; i < 44; ++i) d.fill(x + 14 - i / 4, 300 + i, x + 19 - i / 4, 301 + i);
    d.fill(400, 312, 440, 316);
}

TEST(DynamicKinds, FortissimoTakesTheNearerOfItsTwoPrototypes) {
    Drawn page(ff);
    const Rect box{400, 300, 440, 344};
    const std::array<int, 6> second = findDynamicKind(16514)->prototypes[1];
    auto shifted = [&](int by) {
        std::array<int, 6> f = second;
        f[0] += by;
        return page.distance(16514, box, f);
    };
    EXPECT_EQ(shifted(0), 0);
    EXPECT_EQ(shifted(-25), 25);
    EXPECT_EQ(shifted(-26), -1);
    // 26 the other way lies 14 from the first prototype.
    EXPECT_EQ(shifted(26), 14);
}

}  // namespace
}  // namespace recognition::signs
