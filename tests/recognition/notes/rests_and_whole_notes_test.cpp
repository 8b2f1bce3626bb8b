// Rests and whole notes on drawn staves: the rest classifier's block and flagged tests and its
// refusals, the note-head finder's heads on every step of the stave and its ledger-line rule.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "recognition/notes/note_drawing.h"
#include "recognition/notes/note_head_finder.h"
#include "recognition/notes/rest_classifier.h"

namespace recognition::notes {
namespace {

using test_notes::NotePage;
constexpr int kSp = NotePage::kSpacing;

struct DrawnStave {
    NotePage p;
    page::StaveSystemList staves;
    void finish() {
        p.finish();
        staves.staves.push_back(p.geometry);
    }
    int lineY(int k) const { return int(p.stave.lineY(k, 50)); }
    // A ledger line through the centre of `step`, as wide as a head and a half.
    void ledger(double cx, int step) {
        const int y = int(p.stepY(step));
        p.drawn.fill(int(cx - 26), y, int(cx + 26), y + 2);
    }
};

// A whole note: a wide ring with its hole tilted against the head.
void drawWholeNote(NotePage& p, double cx, int step) { test_notes::drawEllipse(p.drawn, cx, p.stepY(step), 18, 11, false, 0.5); }

// An eighth rest: a round blob at the top left, its arm curving right and the stem slanting down
// to the left from the arm's end.
Rect drawEighthRest(NotePage& p, int x, int top) {
    test_notes::drawEllipse(p.drawn, x + 6, top + 6, 6, 6, true, 0);
    for (int i = 0; i < 8; ++i) p.drawn.fill(x + 8 + i, top + 8 + i / 3, x + 10 + i, top + 12 + i / 3);
    for (int y = top + 9; y < top + 34; ++y) {
        const int cx = x + 17 - (y - top - 9) * 8 / 25;
        p.drawn.fill(cx - 2, y, cx + 2, y + 1);
    }
    return {x, top, x + 20, top + 34};
}

TEST(RestClassifier, BlockRestsHangFromTheSecondLineOrSitOnTheMiddleOne) {
    struct Case {
        const char* name;
        bool hanging;
        int code;
    };
    const Case cases[] = {{"hanging under the second line", true, kWholeRest}, {"sitting on the middle line", false, kHalfRest}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave d;
        // 1.3 x 0.6 spacings.
        const int w = 26, h = 12;
        const int top = c.hanging ? d.lineY(1) : d.lineY(2) + 2 - h;
        d.p.drawn.fill(300, top, 300 + w, top + h);
        d.finish();
        RestClassifier rc(d.staves, d.p.runs);
        Rect box{300, top, 300 + w, top + h};
        const Rect given = box;
        int code = -1, score = -1;
        EXPECT_EQ(rc.classify(box, 0, code, score), 1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(score, 0);
        EXPECT_EQ(box, given);
    }
}

// A half rest thickened by a scan (0.9 x 1.75 spacings) fits every interval of the block test but
// scores under its line: refused alone, it is a rest once the page shows it again at its size; a
// clean half rest of another height confirms nothing.
TEST(RestClassifier, ThickenedHalfRestsAreConfirmedByThePage) {
    const int w = 35, h = 18;
    auto run = [&](const std::vector<std::pair<int, int>>& blocks) {  // (x, height) per block
        DrawnStave d;
        for (const auto& [x, bh] : blocks) d.p.drawn.fill(x, d.lineY(2) + 2 - bh, x + w, d.lineY(2) + 2);
        d.finish();
        RestClassifier rc(d.staves, d.p.runs);
        std::vector<int> codes;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto [x, bh] = blocks[i];
            Rect box{x, d.lineY(2) + 2 - bh, x + w, d.lineY(2) + 2};
            int code = 0, score = 0;
            rc.setTag(int(i));
            rc.classify(box, 0, code, score);
            codes.push_back(code);
        }
        std::vector<int> confirmed;
        for (const RestCandidate& c : rc.confirmedRestVariants()) {
            EXPECT_EQ(c.code, kHalfRest);
            confirmed.push_back(c.tag);
        }
        return std::make_pair(codes, confirmed);
    };
    const auto lone = run({{300, h}});
    EXPECT_EQ(lone.first, std::vector<int>{0});
    EXPECT_TRUE(lone.second.empty());
    const auto three = run({{200, h}, {400, h}, {600, h}});
    EXPECT_EQ(three.first, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(three.second, (std::vector<int>{0, 1, 2}));
    // Beside a clean half rest (0.6 spacings high) of the same width: sizes match within a fifth of
    // a spacing only.
    const auto mixed = run({{200, 12}, {400, h}});
    EXPECT_EQ(mixed.first, (std::vector<int>{kHalfRest, 0}));
    EXPECT_TRUE(mixed.second.empty());
}

// On a turned page the line a whole rest hangs from steps a row over part of the rest, and a
// speck of the scan may touch its foot: the box cut around it gains a ragged row on either side.
// A beam sloping across the same line has ragged rows too, but inside as well: no rest.
TEST(RestClassifier, ABlockRestKeepsItsShapeUnderALinesStepAndASpeck) {
    struct Case {
        const char* name;
        bool step, speck, beam;
        int code;
    };
    const Case cases[] = {
        {"the line's step above", true, false, false, kWholeRest},
        {"a speck at its foot", false, true, false, kWholeRest},
        {"both", true, true, false, kWholeRest},
        {"a beam sloping onto the line", false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave d;
        const int w = 26, top = d.lineY(1);
        Rect box{300, top - 1, 300 + w, top + 13};
        if (c.beam) {
            // Half a spacing thick, falling a row every thirteen columns onto the middle line.
            const int line = d.lineY(2);
            for (int x = 280; x < 350; ++x) d.p.drawn.fill(x, line - 12 + (x - 296) / 13, x + 1, line - 2 + (x - 296) / 13);
            box = Rect{300, line - 12, 300 + w, line + 2};
        } else {
            d.p.drawn.fill(300, top, 300 + w, top + 12);
            if (c.step) d.p.drawn.fill(300, top - 1, 300 + w / 3, top);
            if (c.speck) d.p.drawn.fill(300 + w - 4, top + 12, 300 + w - 2, top + 13);
        }
        d.finish();
        RestClassifier rc(d.staves, d.p.runs);
        int code = -1, score = -1;
        rc.classify(box, 0, code, score);
        EXPECT_EQ(code, c.code);
        if (c.code == kWholeRest) {
            EXPECT_EQ(box, (Rect{300, top, 300 + w, top + 12}));
        }
    }
}

TEST(RestClassifier, RefusesWhatCannotBeARest) {
    DrawnStave d;
    d.p.drawn.fill(300, d.lineY(1), 326, d.lineY(1) + 12);         // a whole rest
    d.p.drawn.fill(500, d.lineY(4) + 5 * kSp, 526, d.lineY(4) + 5 * kSp + 40);  // far below the stave
    d.p.drawn.fill(700, d.lineY(1), 760, d.lineY(1) + 12);         // a block three spacings wide
    d.finish();
    RestClassifier rc(d.staves, d.p.runs);
    int code = -1, score = -1;
    Rect box{300, d.lineY(1), 326, d.lineY(1) + 12};
    EXPECT_EQ(rc.classify(box, 36, code, score), 0) << "stave 36 is past the staves a classifier serves";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rc.classify(box, 1, code, score), 0) << "a stave the page does not have";
    Rect far{500, d.lineY(4) + 5 * kSp, 526, d.lineY(4) + 5 * kSp + 40};
    EXPECT_EQ(rc.classify(far, 0, code, score), 0);
    Rect wide{700, d.lineY(1), 760, d.lineY(1) + 12};
    EXPECT_EQ(rc.classify(wide, 0, code, score), 0);
    Rect blank{400, d.lineY(0) - 3 * kSp, 420, d.lineY(0) - kSp};
    EXPECT_EQ(rc.classify(blank, 0, code, score), 0);
}

// A block rest of a voice moved out of the stave hangs from or sits on a ledger line that the
// scanner cuts with it: the line sticks out on both sides and is not part of the block.
TEST(RestClassifier, BlockRestsOnALedgerLineOutsideTheStave) {
    struct Case {
        const char* name;
        bool above;
        int code;
    };
    const Case cases[] = {{"whole rest hanging from the ledger line above", true, kWholeRest},
                          {"half rest sitting on the ledger line below", false, kHalfRest}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave d;
        const int ledger = c.above ? d.lineY(0) - kSp : d.lineY(4) + kSp;
        const Rect block = c.above ? Rect{300, ledger + 2, 326, ledger + 14} : Rect{300, ledger - 12, 326, ledger};
        d.p.drawn.fill(288, ledger, 338, ledger + 2);
        d.p.drawn.fill(block.left, block.top, block.right, block.bottom);
        d.finish();
        RestClassifier rc(d.staves, d.p.runs);
        Rect box{288, std::min(ledger, block.top), 338, std::max(ledger + 2, block.bottom)};
        int code = -1, score = -1;
        ASSERT_EQ(rc.classify(box, 0, code, score), 1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(box, block);
    }
}

// Rests lie in or next to their stave; further out (a digit of a title or a tempo mark above the
// first stave) only where the notes around stand on ledger lines.
TEST(RestClassifier, ARestFarOutsideTheStaveNeedsLedgerLinesNearIt) {
    struct Case {
        const char* name;
        int gap;          // pixels between the rest and the top line
        int ledgerX;      // left of a note's ledger line one spacing above the stave; 0: none
        int code;
    };
    const Case cases[] = {
        {"next to the stave", kSp / 2, 0, kEighthRest},
        {"three spacings above, alone", 3 * kSp, 0, kNoRest},
        {"three spacings above beside a note on ledger lines", 3 * kSp, 460, kEighthRest},
        {"three spacings above, the ledger line far away", 3 * kSp, 700, kNoRest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave d;
        const Rect drawn = drawEighthRest(d.p, 400, d.lineY(0) - c.gap - 34);
        if (c.ledgerX > 0) d.p.drawn.fill(c.ledgerX, d.lineY(0) - kSp, c.ledgerX + 36, d.lineY(0) - kSp + 2);
        d.finish();
        RestClassifier rc(d.staves, d.p.runs);
        Rect box = drawn;
        int code = -1, score = -1;
        EXPECT_EQ(rc.classify(box, 0, code, score), c.code != kNoRest ? 1 : 0);
        EXPECT_EQ(code, c.code);
    }
}

TEST(RestClassifier, AnEighthRestIsNotTakenForAQuarterRest) {
    DrawnStave d;
    const Rect drawn = drawEighthRest(d.p, 400, d.lineY(1) + 4);
    d.finish();
    RestClassifier rc(d.staves, d.p.runs);
    Rect box = drawn;
    int code = -1, score = -1;
    ASSERT_EQ(rc.classify(box, 0, code, score), 1);
    EXPECT_EQ(code, kEighthRest);
    EXPECT_GE(score, 87);
    EXPECT_FALSE(box.intersected(drawn).isEmpty());
}

// A sixteenth or thirty-second rest as the engravers draw it: a ball with an arm to the stem one
// spacing under the other, the first in the space under the top line, and the stem slanting down to
// the left `tail` spacings past the lowest ball. One engraver's stem runs on half a spacing further
// than another's, and its sixteenth rest is that much taller.
Rect drawHookedRest(NotePage& p, int x, int top, int hooks, double tail) {
    const double s = kSp, slope = 0.25;  // the stem moves a pixel left every four rows
    const int bottom = top + int((hooks - 1 + 0.75 + tail) * s);
    const int stemTop = top + int(0.1 * s);
    auto stemX = [&](int y) { return x + int(1.5 * s) - int((y - stemTop) * slope); };
    for (int y = stemTop; y < bottom; ++y) p.drawn.fill(stemX(y) - 1, y, stemX(y) + 2, y + 1);
    for (int k = 0; k < hooks; ++k) {
        const int cy = top + k * int(s) + int(0.4 * s), ballX = stemX(cy) - int(0.95 * s);
        test_notes::drawEllipse(p.drawn, ballX, cy, 0.36 * s, 0.33 * s, true, 0);
        for (int ax = ballX; ax < stemX(cy); ++ax) {
            const int ay = cy + int(0.2 * s) - (ax - ballX) * int(0.1 * s) / std::max(1, stemX(cy) - ballX);
            p.drawn.fill(ax, ay - int(0.12 * s), ax + 1, ay + int(0.12 * s));
        }
    }
    return {x, top, x + int(2 * s), bottom};
}

TEST(RestClassifier, HookedRestsAreReadWhateverTheLengthOfTheirStem) {
    struct Case {
        int hooks;
        double tail;  // spacings of stem past the lowest ball
        int code;
    };
    const Case cases[] = {
        {2, 0.9, kSixteenthRest},     {2, 1.5, kSixteenthRest},
        {3, 0.9, kThirtySecondRest},  {3, 1.4, kThirtySecondRest},
    };
    for (const Case& c : cases) {
        DrawnStave d;
        const int top = d.lineY(0) + 2;
        const Rect drawn = drawHookedRest(d.p, 400, c.hooks == 3 ? top - kSp : top, c.hooks, c.tail);
        d.finish();
        RestClassifier rc(d.staves, d.p.runs);
        Rect box = drawn;
        int code = -1, score = -1;
        EXPECT_EQ(rc.classify(box, 0, code, score), 1) << c.hooks << " hooks, tail " << c.tail;
        EXPECT_EQ(code, c.code) << c.hooks << " hooks, tail " << c.tail << " score " << score;
    }
}

TEST(NoteHeadFinder, FindsAWholeNoteOnEveryStepOfTheStave) {
    DrawnStave d;
    for (int step = 127; step <= 137; ++step) drawWholeNote(d.p, 100 + 60 * (step - 127), step);
    d.finish();
    NoteHeadFinder finder(d.staves, d.p.runs);
    for (int step = 127; step <= 137; ++step) {
        SCOPED_TRACE(step);
        const int cx = 100 + 60 * (step - 127), cy = int(d.p.stepY(step));
        ASSERT_TRUE(finder.findHeads({cx - 22, cy - 14, cx + 22, cy + 14}, 0, d.p.metrics));
        EXPECT_EQ(finder.headCount(), 1);
        EXPECT_EQ(finder.headStep(0), step);
        const Rect& b = finder.headBox(0);
        EXPECT_LT(std::abs((b.left + b.right) / 2 - cx), 4);
    }
    EXPECT_GT(finder.meanCount(), 0);
    // A stave index past the page's staves finds nothing.
    EXPECT_FALSE(finder.findHeads({100 - 22, 200, 100 + 22, 260}, 36, d.p.metrics));
}

// Some fonts draw the whole note two spacings wide, its round hole half as wide as the head: in a
// space, where no line halves it, the hole measures more than 0.91 spacing.
TEST(NoteHeadFinder, FindsAWideWholeNoteWithAWideHole) {
    auto drawWide = [](NotePage& p, double cx, int step) {
        const double cy = p.stepY(step), c = std::cos(0.3), sn = std::sin(0.3);
        for (int y = int(cy - 14); y <= int(cy + 14); ++y)
            for (int x = int(cx - 24); x <= int(cx + 24); ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double u = dx * c - dy * sn, v = dx * sn + dy * c;
                const bool outer = (dx / 20) * (dx / 20) + (dy / 10.5) * (dy / 10.5) <= 1;
                const bool hole = (u / 10) * (u / 10) + (v / 8) * (v / 8) <= 1;
                if (outer && !hole) p.drawn.set(x, y);
            }
    };
    for (const int step : {127, 129, 131, 133, 135, 137}) {
        SCOPED_TRACE(step);
        DrawnStave d;
        drawWide(d.p, 400, step);
        d.finish();
        NoteHeadFinder finder(d.staves, d.p.runs);
        const int cy = int(d.p.stepY(step));
        ASSERT_TRUE(finder.findHeads({374, cy - 14, 426, cy + 14}, 0, d.p.metrics)) << "gate " << finder.lastCell().gate << " hole " << finder.lastCell().holeWidth;
        EXPECT_EQ(finder.headStep(0), step);
        EXPECT_GT(finder.lastCell().holeWidth, 0.91 * kSp);
    }
}

TEST(NoteHeadFinder, HeadsOutsideTheStaveNeedTheirLedgerLines) {
    struct Case {
        const char* name;
        int step;
        std::vector<int> ledgers;
        bool found;
    };
    const Case cases[] = {
        {"step 137 needs none", 137, {}, true},
        {"step 138 on its ledger line", 138, {138}, true},
        {"step 139 above its ledger line", 139, {138}, true},
        {"step 126 on its ledger line", 126, {126}, true},
        {"step 124 with the ledger at 126 missing", 124, {124}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave d;
        drawWholeNote(d.p, 400, c.step);
        for (int l : c.ledgers) d.ledger(400, l);
        d.finish();
        NoteHeadFinder finder(d.staves, d.p.runs);
        const int cy = int(d.p.stepY(c.step));
        const bool found = finder.findHeads({378, cy - 14, 422, cy + 14}, 0, d.p.metrics);
        EXPECT_EQ(found, c.found);
        if (found && c.found) {
            EXPECT_EQ(finder.headStep(0), c.step);
        }
        if (!c.found) {
            EXPECT_EQ(finder.lastCell().ledgerExpected, (128 - c.step) / 2);
        }
    }
    // The probe itself: one ledger line between a head at 138 and the stave, none inside.
    DrawnStave d;
    d.ledger(400, 138);
    d.finish();
    const int cy = int(d.p.stepY(138));
    EXPECT_EQ(NoteHeadFinder::countLedgerLines(138, {382, cy - 10, 418, cy + 11}, d.p.geometry, d.p.metrics), 1);
    EXPECT_EQ(NoteHeadFinder::countLedgerLines(132, {382, cy - 10, 418, cy + 11}, d.p.geometry, d.p.metrics), 0);
    // A bar that stops short of the head's sides (the crossbar of a letter) is no ledger line.
    DrawnStave bar;
    bar.p.drawn.fill(380, cy, 420, cy + 2);
    bar.finish();
    EXPECT_EQ(NoteHeadFinder::countLedgerLines(139, {376, cy - 18, 424, cy + 2}, bar.p.geometry, bar.p.metrics), 0);
    EXPECT_EQ(NoteHeadFinder::countLedgerLines(139, {376, cy - 18, 424, cy + 2}, d.p.geometry, d.p.metrics), 1);
}

TEST(NoteHeadFinder, KeepsAtMostTenHeadsOfABox) {
    DrawnStave d;
    // Whole notes a third apart from step 117 to 145, with their ledger lines: fifteen heads.
    for (int step = 117; step <= 145; step += 2) drawWholeNote(d.p, 400, step);
    for (int l = 118; l <= 126; l += 2) d.ledger(400, l);
    for (int l = 138; l <= 144; l += 2) d.ledger(400, l);
    d.finish();
    NoteHeadFinder finder(d.staves, d.p.runs);
    const int top = int(d.p.stepY(145)) - 14, bottom = int(d.p.stepY(117)) + 14;
    finder.findHeads({374, std::max(0, top), 426, bottom}, 0, d.p.metrics);
    EXPECT_LE(finder.headCount(), kMaxFoundHeads);
    std::vector<int> steps;
    for (int k = 0; k < finder.headCount(); ++k) steps.push_back(finder.headStep(k));
    std::sort(steps.begin(), steps.end());
    EXPECT_EQ(std::adjacent_find(steps.begin(), steps.end()), steps.end()) << "one head per step";
}

// Heads with a tall slot of a hole and heavy rims left and right measure longer on a line than a
// lone head is allowed, as long as a chord's later heads may: stacked a third apart on lines, with
// the box tight to their ink, none of them is a first head.
TEST(NoteHeadFinder, AChordOfWholeNotesAllOnLinesIsRead) {
    auto drawSlotted = [](NotePage& p, double cx, int step) {
        const double cy = p.stepY(step), c = std::cos(0.3), sn = std::sin(0.3);
        for (int y = int(cy - 13); y <= int(cy + 13); ++y)
            for (int x = int(cx - 23); x <= int(cx + 23); ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double u = dx * c - dy * sn, v = dx * sn + dy * c;
                const bool outer = (dx / 21) * (dx / 21) + (dy / 11) * (dy / 11) <= 1;
                const bool hole = (u / 8) * (u / 8) + (v / 9.5) * (v / 9.5) <= 1;
                if (outer && !hole) p.drawn.set(x, y);
            }
    };
    struct Case {
        const char* name;
        std::vector<int> steps;
        int found;
    };
    const Case cases[] = {
        {"a lone head keeps the lone head's bound", {134}, 0},
        {"a third apart on two lines, neither first", {134, 136}, 2},
        {"three on lines", {130, 132, 134}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnStave d;
        for (int step : c.steps) drawSlotted(d.p, 400, step);
        d.finish();
        NoteHeadFinder finder(d.staves, d.p.runs);
        const int top = int(d.p.stepY(c.steps.back())) - 11, bottom = int(d.p.stepY(c.steps.front())) + 12;
        EXPECT_EQ(finder.findHeads({375, top, 425, bottom}, 0, d.p.metrics), c.found > 0);
        ASSERT_EQ(finder.headCount(), c.found) << "gate " << finder.lastCell().gate << " e " << finder.lastCell().elongation;
        std::vector<int> steps;
        for (int k = 0; k < finder.headCount(); ++k) steps.push_back(finder.headStep(k));
        std::sort(steps.begin(), steps.end());
        if (c.found > 0) {
            EXPECT_EQ(steps, c.steps);
        }
    }
}

}  // namespace
}  // namespace recognition::notes
