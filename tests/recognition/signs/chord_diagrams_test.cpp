// Chord diagrams drawn in code above a stave (line spacing 20, string spacing 24): the grid's
// strings and fret lines, dots, rings over open strings and a barre read into the record's
// entries; grids that are no fretboard refused; the Fretboard Strings count; the regular spacing
// of grid lines; the diagram written as a 'guch' record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../drawn_page.h"
#include "model/score_model.h"
#include "recognition/page/staff_lines.h"
#include "recognition/score/page_score.h"
#include "recognition/signs/diagrams/chord_diagrams.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace recognition::signs {
namespace {

using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;

// The grid ends a spacing and a half above the stave (top line 520), within the two stave heights
// searched above it.
constexpr int kStringGap = 24, kFretGap = 24, kLeft = 400, kTop = 390;

struct Grid {
    int strings = 6, frets = 5;
    std::vector<int> gaps;          // string gaps when uneven
    int dotString = -1, dotSpace = 1;
    int ringString = -1;
    bool barre = false;
    int top = kTop;  // the top fret line
    int brokenString = -1;  // a string printed broken: two rows of every three missing
    int stemAfter = 0;      // a note's stem this far right of the last string (0: none)
};

void disc(DrawnPage& p, double cx, double cy, double r, double hole = 0) {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d <= r && d > hole) p.set(x, y);
        }
}

struct GridPage {
    DrawnPage page{1400, 900, 300};
    std::optional<page::PageRuns> runs;
    page::StaveSystemList staves;
    std::vector<int> stringX;

    explicit GridPage(const Grid& g) {
        int x = kLeft;
        for (int i = 0; i < g.strings; ++i) {
            stringX.push_back(x);
            x += i < int(g.gaps.size()) ? g.gaps[std::size_t(i)] : kStringGap;
        }
        const int bottom = g.top + (g.frets - 1) * kFretGap;
        for (int i = 0; i < g.strings; ++i) {
            const int sx = stringX[std::size_t(i)];
            for (int y = g.top; y < bottom + 2; ++y)
                if (i != g.brokenString || y % 3 == 0) page.fill(sx, y, sx + 2, y + 1);
        }
        for (int f = 0; f < g.frets; ++f) page.fill(stringX.front(), g.top + f * kFretGap, stringX.back() + 2, g.top + f * kFretGap + 2);
        if (g.dotString >= 0)
            disc(page, stringX[std::size_t(g.dotString)] + 1, g.top + (g.dotSpace - 0.5) * kFretGap + 1, 7);
        if (g.ringString >= 0) disc(page, stringX[std::size_t(g.ringString)] + 1, g.top - 12, 6, 3.5);
        if (g.barre) {
            page.fill(stringX.front(), g.top - 22, stringX.back() + 2, g.top - 19);
            page.fill(stringX.front(), g.top - 19, stringX.front() + 3, g.top - 12);
            page.fill(stringX.back() - 1, g.top - 19, stringX.back() + 2, g.top - 12);
        }
        if (g.stemAfter > 0) {
            // A note in the space above the stave, its stem up past the grid's lower fret lines.
            const int stem = stringX.back() + g.stemAfter;
            for (int y = 504; y <= 516; ++y)
                for (int x = stem - 13; x <= stem; ++x)
                    if (std::hypot((x - (stem - 6.5)) / 7.0, (y - 510) / 5.5) <= 1) page.set(x, y);
            page.fill(stem - 1, 440, stem + 1, 510);
        }
        const StaveDrawing stave{100, 1300, 520.0, 20, 2};
        stave.draw(page);
        page::PageRunsResult built = page::buildPageRuns(page.view());
        if (built.runs) runs = std::move(built.runs);
        if (runs) staves = page::findStaffLines(*runs).staves;
    }

    std::vector<ChordDiagram> read(int strings = 0) {
        PageLocalizer localizer;
        return searchChordDiagrams(localizer, staves, *runs, strings);
    }
};

TEST(ChordDiagrams, AGridIsReadWithItsDotsRingsAndBarre) {
    Grid g;
    g.dotString = 2, g.dotSpace = 1, g.ringString = 0;
    GridPage p(g);
    ASSERT_TRUE(p.runs);
    ASSERT_EQ(p.staves.count(), 1);
    const std::vector<ChordDiagram> found = p.read();
    ASSERT_EQ(found.size(), 1u);
    const ChordDiagram& d = found[0];
    EXPECT_EQ(d.countByte(), 0x65);
    EXPECT_EQ(d.entries, (std::vector<std::int16_t>{0x10, 0, 0x11, 0, 0, 0}));
    EXPECT_FALSE(d.barre);
    EXPECT_LE(d.box.top, kTop - 12 - 6) << "the ring above the grid is part of the diagram";

    Grid third = g;
    third.dotString = 4, third.dotSpace = 3, third.ringString = -1;
    const std::vector<ChordDiagram> dotted = GridPage(third).read();
    ASSERT_EQ(dotted.size(), 1u);
    EXPECT_EQ(dotted[0].entries[4], 0x13);

    Grid barre;
    barre.barre = true;
    const std::vector<ChordDiagram> barred = GridPage(barre).read();
    ASSERT_EQ(barred.size(), 1u);
    EXPECT_TRUE(barred[0].barre);
    EXPECT_EQ(std::uint16_t(barred[0].entries[0]), 0x80 | (5 << 12));
}

TEST(ChordDiagrams, GridsThatAreNoFretboardAreRefused) {
    struct Case {
        const char* name;
        Grid grid;
    };
    const Case cases[] = {
        {"three strings", {3, 5, {}, -1, 1, -1, false}},
        {"three fret lines", {6, 3, {}, -1, 1, -1, false}},
        {"four strings, the middle gap wider by half a spacing", {4, 5, {24, 36, 24}, -1, 1, -1, false}},
    };
    for (const Case& c : cases) {
        GridPage p(c.grid);
        ASSERT_TRUE(p.runs);
        EXPECT_TRUE(p.read().empty()) << c.name;
    }
    // An even four-string grid is read.
    EXPECT_EQ(GridPage(Grid{4, 5, {}, -1, 1, -1, false}).read().size(), 1u);
    // The reader itself refuses the uneven grid handed to it whole, and reads the even one.
    for (const auto& [gaps, read] : {std::pair{std::vector<int>{24, 36, 24}, false}, {std::vector<int>{24, 24, 24}, true}}) {
        GridPage p(Grid{4, 5, gaps, -1, 1, -1, false});
        ASSERT_TRUE(p.runs);
        const DiagramContext c{p.staves, *p.runs, 0, 4, 0};
        const Rect grid{p.stringX.front(), kTop, p.stringX.back() + 2, kTop + 4 * kFretGap + 2};
        ChordDiagram d;
        EXPECT_EQ(readChordDiagram(c, grid, kStringGap, d), read) << gaps[1];
    }
}

// Grids of four, five and six strings read with the Fretboard Strings setting at 0 (any number),
// at their own count and at another. A stem rising from a note above the stave one string spacing
// right of a six-string grid is no seventh string: no fret line crosses the gap to it. A string
// printed too broken to count as a stroke is read where its neighbours leave its place.
TEST(ChordDiagrams, GridsAreReadByTheirStringCount) {
    struct Case {
        const char* name;
        Grid grid;
        int setting;
        int read;  // strings of the diagram read; 0: none
    };
    auto grid = [](int strings) {
        Grid g;
        g.strings = strings;
        return g;
    };
    auto withStem = [](int strings) {
        Grid g;
        g.strings = strings, g.stemAfter = kStringGap;
        return g;
    };
    auto broken = [](int strings, int string) {
        Grid g;
        g.strings = strings, g.brokenString = string;
        return g;
    };
    const Case cases[] = {
        {"four strings, any number", grid(4), 0, 4},
        {"four strings, four asked", grid(4), 4, 4},
        {"four strings, six asked", grid(4), 6, 0},
        {"five strings, any number", grid(5), 0, 5},
        {"five strings, five asked", grid(5), 5, 5},
        {"five strings, six asked", grid(5), 6, 0},
        {"six strings, any number", grid(6), 0, 6},
        {"six strings, six asked", grid(6), 6, 6},
        {"six strings and a stem, any number", withStem(6), 0, 6},
        {"six strings and a stem, six asked", withStem(6), 6, 6},
        {"six strings, the fourth broken, any number", broken(6, 3), 0, 6},
        {"six strings, the fourth broken, six asked", broken(6, 3), 6, 6},
        {"five strings, the fourth broken, five asked", broken(5, 3), 5, 5},
    };
    for (const Case& c : cases) {
        GridPage p(c.grid);
        ASSERT_TRUE(p.runs) << c.name;
        ASSERT_EQ(p.staves.count(), 1) << c.name;
        const std::vector<ChordDiagram> found = p.read(c.setting);
        if (c.read == 0) {
            EXPECT_TRUE(found.empty()) << c.name;
            continue;
        }
        if (found.size() != 1u) {
            ADD_FAILURE() << c.name << ": " << found.size() << " diagrams";
            continue;
        }
        EXPECT_EQ(found[0].strings, c.read) << c.name;
        EXPECT_EQ(found[0].box.left, p.stringX.front()) << c.name;
        EXPECT_EQ(found[0].box.right, p.stringX.back() + 2) << c.name;
    }
}

// Runs of columns of the search box (column counts, spacing 20: a run is at least 45 full; a step
// is sharp above 13 over two columns) split and trimmed to strings. Two strings whose columns
// between stay full (a chord name over them) are two pieces; a string with dots' ink beside it is
// trimmed to its fullest columns and the one on each side; a run with no sharp step is no string.
TEST(ChordDiagrams, ColumnRunsAreSplitAndTrimmedToStrings) {
    struct Case {
        const char* name;
        std::vector<int> profile;
        std::vector<std::pair<int, int>> pieces;  // columns [first, last] that each piece must hold
        std::vector<int> outside;                 // columns that no piece may hold
    };
    const Case cases[] = {
        {"two strings joined", {10, 10, 10, 60, 100, 100, 60, 50, 50, 50, 60, 100, 100, 60, 10, 10, 10}, {{4, 5}, {11, 12}}, {8}},
        {"a string with ink beside it",
         {10, 10, 50, 52, 54, 56, 58, 60, 62, 64, 110, 112, 64, 62, 60, 10, 10},
         {{10, 11}},
         {2, 3, 4, 5, 6, 7, 8, 13, 14}},
        {"no sharp step", {30, 35, 40, 45, 50, 55, 60, 60, 55, 50, 45, 40, 35, 30}, {}, {}},
    };
    constexpr int kBoxLeft = 100;
    for (const Case& c : cases) {
        std::vector<GapStroke> strokes;
        for (int i = 0; i < int(c.profile.size());) {
            if (c.profile[std::size_t(i)] < 45) {
                ++i;
                continue;
            }
            const int start = i;
            while (i < int(c.profile.size()) && c.profile[std::size_t(i)] >= 45) ++i;
            strokes.push_back({kBoxLeft + start, i - start, 0, 0});
        }
        findChordStrings(20, 4, kBoxLeft, c.profile, strokes);
        std::string found;
        for (const GapStroke& s : strokes) found += " " + std::to_string(s.left - kBoxLeft) + "+" + std::to_string(s.width);
        ASSERT_EQ(strokes.size(), c.pieces.size()) << c.name << ":" << found;
        for (std::size_t k = 0; k < strokes.size(); ++k) {
            EXPECT_LE(strokes[k].left, kBoxLeft + c.pieces[k].first) << c.name << ":" << found;
            EXPECT_GT(strokes[k].right(), kBoxLeft + c.pieces[k].second) << c.name << ":" << found;
            for (int x : c.outside)
                EXPECT_FALSE(strokes[k].left <= kBoxLeft + x && kBoxLeft + x < strokes[k].right()) << c.name << ": column " << x << found;
        }
    }
}

TEST(ChordDiagrams, GridLinesAreMadeRegular) {
    auto lines = [](std::vector<int> starts) {
        std::vector<GridLine> l;
        for (int s : starts) l.push_back({s, s + 1});
        return l;
    };
    std::vector<GridLine> frets = lines({0, 20, 40, 42, 60, 80});
    regularizeGridLines(frets, 20, 4);
    std::vector<int> starts;
    for (const GridLine& l : frets) starts.push_back(l.start);
    EXPECT_EQ(starts, (std::vector<int>{0, 20, 40, 60, 80}));
    // A line missing between two is put back.
    std::vector<GridLine> gap = lines({0, 20, 40, 80, 100, 120});
    regularizeGridLines(gap, 20, 4);
    starts.clear();
    for (const GridLine& l : gap) starts.push_back(l.start);
    EXPECT_EQ(starts, (std::vector<int>{0, 20, 40, 60, 80, 100, 120}));
}

// Fret lines from a grid's row profile (122 columns wide: the line threshold is 77 and flank rows
// count 58 to 77; a quarter staff height of 8). Five fret lines two rows thick 24 rows apart, and
// a two-row full band in the second fret space with rows of 75, 68 and 60 columns beside it: with
// such rows on both sides (a bar across the strings with its rounded edges) the band is no fret
// line; with them on one side only, or fading slowly, it is.
TEST(ChordDiagrams, AFullRowWithNearlyFullRowsOnBothSidesIsNoFretLine) {
    struct Case {
        const char* name;
        std::vector<int> above, below;  // widths of the rows beside the band, outwards
        std::size_t lines;
    };
    const Case cases[] = {
        {"flanks on both sides", {75, 68, 60}, {75, 68, 60}, 5},
        {"flanks above only", {75, 68, 60}, {}, 6},
        {"flanks below only", {}, {75, 68, 60}, 6},
        {"flanks below fading slowly", {75, 68, 60}, {75, 75, 75}, 6},
    };
    constexpr int kWidth = 122, kBand = 35;
    for (const Case& c : cases) {
        DrawnPage page{1400, 900, 300};
        for (int f = 0; f < 5; ++f) page.fill(kLeft, kTop + f * kFretGap, kLeft + kWidth, kTop + f * kFretGap + 2);
        page.fill(kLeft, kTop + kBand, kLeft + kWidth, kTop + kBand + 2);
        for (std::size_t k = 0; k < c.above.size(); ++k) {
            const int y = kTop + kBand - 1 - int(k);
            page.fill(kLeft, y, kLeft + c.above[k], y + 1);
        }
        for (std::size_t k = 0; k < c.below.size(); ++k) {
            const int y = kTop + kBand + 2 + int(k);
            page.fill(kLeft, y, kLeft + c.below[k], y + 1);
        }
        const page::PageRunsResult built = page::buildPageRuns(page.view());
        ASSERT_TRUE(built.runs) << c.name;
        const Rect grid{kLeft, kTop, kLeft + kWidth, kTop + 4 * kFretGap + 2};
        const std::vector<GridLine> lines = findFretLines(grid, 8, 4, *built.runs);
        std::string rows;
        for (const GridLine& l : lines) rows += " " + std::to_string(l.start - kTop);
        EXPECT_EQ(lines.size(), c.lines) << c.name << ":" << rows;
    }
}

TEST(ChordDiagrams, ADiagramIsWrittenAsAChordRecordOfItsStaff) {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    auto model = std::make_unique<model::ScoreModel>(header, ctx);
    score::PagePlacement placement;
    placement.widthPx = 1400, placement.heightPx = 900;
    score::SystemPlacement system;
    system.staves.push_back({520, 600, 100, 1300, 0});
    placement.systems.push_back(system);
    ASSERT_EQ(score::buildScoreFromPage(*model, placement), 1);
    ChordDiagram d;
    d.stave = 0, d.box = {400, 280, 522, 398}, d.strings = 6, d.frets = 5, d.entries = {0x10, 0, 0x11, 0, 0, 0};
    ChordDiagram elsewhere = d;
    elsewhere.stave = 3;  // a stave the page does not have
    EXPECT_EQ(writeChordDiagrams(*model, store::kEditRow, {d, elsewhere}), 1);
    ASSERT_EQ(model->SelectRowPart(store::kEditRow, 0), store::kLevelScorePart);
    model->SelectRowPage(store::kEditRow, 0);
    model->SelectRowSystem(store::kEditRow, 0);
    model->SelectRowStaff(store::kEditRow, 0);
    const store::StaffBlockRef b = model->GetRowStaffBlock(store::kEditRow);
    int chords = 0;
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
        if (store::streams::tagAt(b, off, store::tagWord("guch"))) {
            ++chords;
            const store::GuitarChordRec rec(b.record(off));
            EXPECT_EQ(rec.valueCountByte(), 0x65);
            EXPECT_EQ(rec.value(0), 0x10);
            EXPECT_EQ(rec.value(2), 0x11);
            EXPECT_EQ(rec.value(5), 0);
        }
    EXPECT_EQ(chords, 1);
    model.reset();
    store::DestroyScoreHeader(header);
    store::SetWorkingResolution(300);
}

TEST(ChordDiagrams, AReadDiagramIsAGapStrokeOnce) {
    GridPage p(Grid{});
    PageLocalizer localizer;
    ASSERT_EQ(searchChordDiagrams(localizer, p.staves, *p.runs, 0).size(), 1u);
    EXPECT_EQ(localizer.gapStrokes.count(), 1);
    // The same box found again (within 5 pixels) is not added twice.
    const Rect box = localizer.gapStrokes.items()[0].rect;
    localizer.gapStrokes.addGapStroke(-1, Rect{box.left + 2, box.top - 2, box.right - 3, box.bottom + 1});
    EXPECT_EQ(localizer.gapStrokes.count(), 1);
}

// Only the two stave heights above the stave are searched: a grid whose strings end farther up is
// the previous system's business.
TEST(ChordDiagrams, AGridFarAboveTheStaveIsNotSearched) {
    for (const int top : {kTop, kTop - 100}) {
        Grid g;
        g.top = top;
        GridPage p(g);
        EXPECT_EQ(p.read(6).size(), top == kTop ? 1u : 0u) << top;
    }
}

}  // namespace
}  // namespace recognition::signs
