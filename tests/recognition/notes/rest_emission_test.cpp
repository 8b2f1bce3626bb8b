// Writing recognised rests: block rests snapped to their staff line, dots counted, the staff
// selected once per stave and rests of a stave without a staff skipped.
#include <gtest/gtest.h>

#include "recognition/notes/note_drawing.h"
#include "recognition/notes/rest_classifier.h"
#include "recognition/notes/rest_emission.h"

namespace recognition::notes {
namespace {

TEST(RestEmission, BlockRestsSnapToTheirStaffLine) {
    struct Case {
        const char* name;
        Rect box;
        int code;
        Rect expected;
    };
    // Staff height 40: m = 10.
    const Case cases[] = {
        {"whole rest 3 px under the second line moves up", {50, 13, 70, 19}, kWholeRest, {40, 10, 80, 16}},
        {"half rest 4 px above the middle line moves down", {50, 10, 70, 16}, kHalfRest, {40, 14, 80, 20}},
        {"equally far from two lines: the upper one", {50, 15, 70, 21}, kWholeRest, {40, 10, 80, 16}},
        {"a quarter rest stays", {50, 13, 70, 40}, kQuarterRest, {50, 13, 70, 40}},
        {"a block far above the staff stays", {50, -20, 70, -14}, kWholeRest, {50, -20, 70, -14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapBlockRestBox(c.box, c.code, 40), c.expected);
    }
}

class RecordingWriter : public RestWriter {
public:
    std::string log;
    bool selectStave(int stave, StaffFrame& frame) override {
        log += "select " + std::to_string(stave) + "\n";
        if (stave != 0) return false;
        frame = {50, 1000, 1080};  // the score staff lies 800 px lower than the page stave
        return true;
    }
    int writeRest(const RestToWrite& rest) override {
        log += dump(rest);
        return 1;
    }
};

TEST(RestEmission, RestsAreWrittenStaveByStaveWithTheirDots) {
    test_notes::NotePage p;
    const int y1 = int(p.stave.lineY(1, 50)), y2 = int(p.stave.lineY(2, 50));
    p.drawn.fill(300, y1, 326, y1 + 12);           // whole rest
    p.drawn.fill(500, y2 + 2 - 12, 526, y2 + 2);   // half rest with a dot
    p.drawn.fill(534, y2 - 14, 541, y2 - 7);
    p.finish();
    page::StaveSystemList staves;
    staves.staves = {p.geometry, p.geometry};
    common::RestList rests;
    rests.addRest(0, {300, y1, 326, y1 + 12}, kWholeRest);
    rests.addRest(1, {300, y1, 326, y1 + 12}, kWholeRest);
    rests.addRest(0, {500, y2 - 10, 526, y2 + 2}, kHalfRest);
    RecordingWriter w;
    EXPECT_EQ(emitRests(rests, staves, p.runs, w), 2);
    // Right to left within a stave, the staff selected once; staff height 80 (m = 20): the whole
    // rest's top on line 1 (y 20), the half rest's bottom on the middle line (y 40).
    EXPECT_EQ(w.log,
              "select 0\n"
              "stave 0 half rest at 513,236 dots 1 box 430,28-496,40 extras 484,26-490,33\n"
              "stave 0 whole rest at 313,226 dots 0 box 230,20-296,32\n"
              "select 1\n");
}

// Dots of one column stand in one column: beside a wider note of another voice the rest's dot lies
// about a spacing further out, and is still the rest's; a dot beyond that is not.
TEST(RestEmission, ARestsDotMayStandOutInItsColumn) {
    struct Case {
        const char* name;
        int gap;  // pixels from the rest to its dot
        int dots;
    };
    const Case cases[] = {{"close", 8, 1}, {"a spacing out", 20, 1}, {"two and a half spacings out", 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_notes::NotePage p;
        const int y1 = int(p.stave.lineY(1, 50));
        p.drawn.fill(300, y1, 326, y1 + 12);  // whole rest
        p.drawn.fill(326 + c.gap, y1 + 4, 326 + c.gap + 8, y1 + 12);
        p.finish();
        common::RestItem item;
        item.stave = 0;
        item.rect = {300, y1, 326, y1 + 12};
        item.code = kWholeRest;
        EXPECT_EQ(placeRest(item, p.geometry, {50, 1000, 1080}, p.runs).dots, c.dots);
    }
}

// A rest just before a repeat bar line has the sign's two dots to its right, one in each space
// beside the middle line: they are no dot of the rest, while a dot standing alone is, also with
// the sign's pair after it.
TEST(RestEmission, ARepeatSignsDotsAreNoDotOfTheRestBeforeIt) {
    struct Case {
        const char* name;
        int own;     // pixels from the rest to its own dot in the space above the middle line; 0: none
        int repeat;  // pixels from the rest to the repeat sign's pair; 0: none
        int dots;
    };
    const Case cases[] = {
        {"a dot alone", 8, 0, 1},
        {"the repeat sign's pair", 0, 8, 0},
        {"its own dot, the pair after it", 8, 26, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_notes::NotePage p;
        const int y2 = int(p.stave.lineY(2, 50));
        p.drawn.fill(300, y2 - 30, 316, y2 + 28);  // quarter rest
        auto dot = [&](int gap, int cy) { p.drawn.fill(316 + gap, cy - 4, 316 + gap + 8, cy + 4); };
        if (c.own) dot(c.own, y2 - 10);
        if (c.repeat) dot(c.repeat, y2 - 10), dot(c.repeat, y2 + 10);
        p.finish();
        common::RestItem item;
        item.stave = 0;
        item.rect = {300, y2 - 30, 316, y2 + 28};
        item.code = kQuarterRest;
        EXPECT_EQ(placeRest(item, p.geometry, {50, 1000, 1080}, p.runs).dots, c.dots);
    }
}

// A fermata over or under a rest is looked for as over a chord, with the line spacing as the
// probes' unit; it is written on the rest's stem and its box joins the rest's extras.
TEST(RestEmission, AFermataOverARestIsFound) {
    struct Case {
        const char* name;
        int fermataY;  // the arc's base; 0: none drawn
        bool above;
        bool measures;  // the stave's measures are at hand
        int fermata;
    };
    const Case cases[] = {
        {"above the stave", 190, true, true, 2},
        {"below the stave", 292, false, true, 3},
        {"none drawn", 0, true, true, 0},
        {"without the stave's measures", 190, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_notes::NotePage p;
        const int y1 = int(p.stave.lineY(1, 50));
        p.drawn.fill(300, y1, 326, y1 + 12);  // whole rest
        if (c.fermataY) test_notes::drawFermata(p.drawn, 313, c.fermataY, c.above);
        p.finish();
        common::RestItem item;
        item.stave = 0;
        item.rect = {300, y1, 326, y1 + 12};
        item.code = kWholeRest;
        const RestToWrite r = placeRest(item, p.geometry, {50, 1000, 1080}, p.runs, c.measures ? &p.metrics : nullptr);
        EXPECT_EQ(r.fermata, c.fermata);
        // The extras reach the arc, in staff coordinates (from the top line, page y 200).
        if (c.fermata == 2) {
            EXPECT_LE(r.extrasBox.top, c.fermataY - 15 - 200);
        } else if (c.fermata == 3) {
            EXPECT_GE(r.extrasBox.bottom, c.fermataY + 15 - 200);
        } else {
            EXPECT_TRUE(r.extrasBox.isEmpty());
        }
    }
}

}  // namespace
}  // namespace recognition::notes
