// Row and column run-length images: record layout, polarity and row order, growth of the buffer
// and the pages that are refused.
#include "recognition/page/run_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawn_page.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;

std::vector<int> wordsOf(RunRecord r) { return {r.words().begin(), r.words().end()}; }

// Header words for a record with `runWords` run words, the previous record's length and the count.
std::vector<int> record(int previous, int black, std::vector<int> pairs) {
    std::vector<int> w{8 + int(pairs.size()), previous, black, 0, 0, 0, 0, 0};
    w.insert(w.end(), pairs.begin(), pairs.end());
    return w;
}

// A 40 x 4 page: row 0 white, row 1 starts black, row 2 ends black, row 3 black and white runs.
DrawnPage smallPage() {
    DrawnPage page(40, 4, 300);
    page.fill(0, 1, 5, 2);
    page.fill(30, 2, 40, 3);
    page.fill(3, 3, 7, 4);
    page.fill(10, 3, 11, 4);
    page.fill(38, 3, 40, 4);
    return page;
}

TEST(RowRuns, RecordsFollowTheLayout) {
    const DrawnPage page = smallPage();
    RunImage rows;
    ASSERT_EQ(buildRowRuns(page.view(), rows), RunBuildStatus::Ok);
    ASSERT_EQ(rows.lineCount(), 4);
    EXPECT_EQ(rows.lineLength(), 40);
    // An all-white row is 10 words: the header and the empty pair at the line's end.
    EXPECT_EQ(wordsOf(rows.record(0)), record(0, 0, {40, 40}));
    // A row that starts black has a first pair at 0 and still closes with the empty pair.
    EXPECT_EQ(wordsOf(rows.record(1)), record(10, 5, {0, 5, 40, 40}));
    // A row that ends black has a last pair ending at the width and no empty pair after it.
    EXPECT_EQ(wordsOf(rows.record(2)), record(12, 10, {30, 40}));
    EXPECT_EQ(wordsOf(rows.record(3)), record(10, 7, {3, 7, 10, 11, 38, 40}));
    EXPECT_TRUE(rows.record(4).isNull());
    EXPECT_TRUE(rows.record(-1).isNull());
}

TEST(ColumnRuns, RecordsFollowTheLayout) {
    const DrawnPage page = smallPage();
    RunImage columns;
    ASSERT_EQ(buildColumnRuns(page.view(), columns), RunBuildStatus::Ok);
    ASSERT_EQ(columns.lineCount(), 40);
    EXPECT_EQ(columns.lineLength(), 4);
    EXPECT_EQ(wordsOf(columns.record(0)), record(0, 1, {1, 2, 4, 4}));
    EXPECT_EQ(wordsOf(columns.record(3)), record(12, 2, {1, 2, 3, 4}));
    EXPECT_EQ(wordsOf(columns.record(20)), record(10, 0, {4, 4}));
    EXPECT_EQ(wordsOf(columns.record(39)), record(10, 2, {2, 4}));
}

// Every record of `a` equals the record of the same line in `b`.
void expectSameRecords(const RunImage& a, const RunImage& b) {
    ASSERT_EQ(a.lineCount(), b.lineCount());
    for (int line = 0; line < a.lineCount(); ++line)
        ASSERT_EQ(wordsOf(a.record(line)), wordsOf(b.record(line))) << "line " << line;
}

TEST(RunImages, PolarityAndRowOrderGiveTheSameRecords) {
    DrawnPage page(77, 23, 300);  // width not a multiple of 8 or 32
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 77; ++x)
            if ((x * 7 + y * 3) % 11 < 4 || x == 76) page.set(x, y);
    const PageView plain = page.view();
    RunImage rows, columns;
    ASSERT_EQ(buildRowRuns(plain, rows), RunBuildStatus::Ok);
    ASSERT_EQ(buildColumnRuns(plain, columns), RunBuildStatus::Ok);

    // The same page with every bit inverted and a 0 bit black. Padding bits are set: they are not
    // part of the page.
    std::vector<std::uint8_t> inverted = page.bits();
    for (auto& b : inverted) b = std::uint8_t(~b);
    PageView zeroBlack = plain;
    zeroBlack.bits = inverted.data();
    zeroBlack.polarity = Polarity::ZeroIsBlack;
    // The same page stored bottom-up.
    std::vector<std::uint8_t> flipped(page.bits().size());
    for (int y = 0; y < 23; ++y)
        std::copy_n(page.bits().begin() + y * page.stride(), page.stride(),
                    flipped.begin() + (22 - y) * page.stride());
    PageView bottomUp = plain;
    bottomUp.bits = flipped.data();
    bottomUp.rowOrder = RowOrder::BottomUp;

    for (const PageView& other : {zeroBlack, bottomUp}) {
        RunImage otherRows, otherColumns;
        ASSERT_EQ(buildRowRuns(other, otherRows), RunBuildStatus::Ok);
        ASSERT_EQ(buildColumnRuns(other, otherColumns), RunBuildStatus::Ok);
        expectSameRecords(rows, otherRows);
        expectSameRecords(columns, otherColumns);
    }
}

// A page of alternating pixels: the worst case of both images.
DrawnPage ditheredPage(int width, int height) {
    DrawnPage page(width, height, 300);
    for (int y = 0; y < height; ++y)
        for (int x = (y & 1); x < width; x += 2) page.set(x, y);
    return page;
}

TEST(RunImages, ATinyBufferGrowsToTheSameRecords) {
    const DrawnPage page = ditheredPage(150, 300);
    const PageRunsResult reference = buildPageRuns(page.view());
    ASSERT_TRUE(reference.runs);
    RunImage rows(16), columns(16);
    ASSERT_EQ(buildRowRuns(page.view(), rows), RunBuildStatus::Ok);
    ASSERT_EQ(buildColumnRuns(page.view(), columns), RunBuildStatus::Ok);
    expectSameRecords(rows, reference.runs->rows);
    expectSameRecords(columns, reference.runs->columns);
    EXPECT_GE(rows.capacityBytes(), kRowGrowthBytes);
    // The columns grow once, to the words the page needs (the count may run a word over in a
    // column whose runs close at the page's foot).
    EXPECT_GE(columns.capacityBytes(), columns.wordsUsed() * sizeof(std::uint16_t));
    EXPECT_LE(columns.capacityBytes(), (columns.wordsUsed() + 150) * sizeof(std::uint16_t));
}

TEST(RunImages, ATallDitheredPageFitsItsBuffers) {
    // Every column changes colour on every row: each column record needs height + 10 words, more
    // than any fixed reserve per group of columns.
    const DrawnPage page = ditheredPage(640, 12000);
    const PageRunsResult built = buildPageRuns(page.view());
    ASSERT_TRUE(built.runs);
    const PageRuns& runs = *built.runs;
    for (const int x : {0, 1, 63, 64, 639}) {
        const RunRecord c = runs.columns.record(x);
        EXPECT_EQ(c.blackCount(), 6000);
        EXPECT_EQ(c.pairCount(), 6000 + (x % 2 == 0 ? 1 : 0)) << "column " << x;
    }
    EXPECT_EQ(runs.rows.record(11999).pairCount(), 320);
    EXPECT_LE(runs.columns.wordsUsed() * 2, runs.columns.capacityBytes());
}

TEST(RunImages, RebuildKeepsTheBufferAndReadsTheNewBits) {
    // The second page has as many runs as the first, moved: its images fit the first's buffers.
    DrawnPage page(200, 100, 300), moved(200, 100, 300);
    for (DrawnPage* p : {&page, &moved}) p->fill(0, 10, 200, 12);
    page.fill(100, 50, 110, 51);
    moved.fill(50, 50, 60, 51);
    PageRunsResult built = buildPageRuns(page.view());
    ASSERT_TRUE(built.runs);
    PageRuns& runs = *built.runs;
    const std::size_t rowCapacity = runs.rows.capacityBytes(), columnCapacity = runs.columns.capacityBytes();
    ASSERT_EQ(rebuildRunImages(runs, moved.view()), RunBuildStatus::Ok);
    EXPECT_EQ(runs.rows.capacityBytes(), rowCapacity);
    EXPECT_EQ(runs.columns.capacityBytes(), columnCapacity);
    EXPECT_EQ(wordsOf(runs.rows.record(50)), record(10, 10, {50, 60, 200, 200}));
    EXPECT_EQ(runs.columns.record(55).blackCount(), 3);
    EXPECT_EQ(runs.columns.record(105).blackCount(), 2);
    // A page with more runs grows the column buffer to its words.
    moved.fill(150, 70, 160, 71);
    ASSERT_EQ(rebuildRunImages(runs, moved.view()), RunBuildStatus::Ok);
    EXPECT_GT(runs.columns.capacityBytes(), columnCapacity);
    EXPECT_EQ(runs.rows.record(70).blackCount(), 10);
    EXPECT_EQ(runs.columns.record(155).blackCount(), 3);

    DrawnPage other(201, 100, 300);
    EXPECT_NE(rebuildRunImages(runs, other.view()), RunBuildStatus::Ok);
}

// The page painted back from its row runs is the page: the mask paints on it where only the runs
// are kept. A run reaching the last column and one of a single pixel are the edge cases.
TEST(RunImages, RowRunsPaintTheirPageBack) {
    DrawnPage page(203, 40, 300);
    page.fill(0, 0, 203, 1);
    page.fill(190, 5, 203, 9);
    page.set(7, 20);
    page.fill(30, 25, 95, 39);
    for (int x = 0; x < 203; x += 3) page.set(x, 12);
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    std::vector<std::uint8_t> bits;
    const PageView painted = paintRowRuns(runs, bits);
    ASSERT_EQ(painted.width, 203);
    ASSERT_EQ(painted.height, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 203; ++x) ASSERT_EQ(painted.isBlack(x, y), page.get(x, y)) << x << ',' << y;
}

struct RefusedCase {
    const char* name;
    int width;
    int height;
    int strideBytes;
    RunBuildStatus status;
};

const RefusedCase kRefusedCases[] = {
    {"widest_page", 32767, 1, 4096, RunBuildStatus::Ok},
    {"tallest_page", 1, 32767, 1, RunBuildStatus::Ok},
    {"too_wide", 32768, 1, 4096, RunBuildStatus::PageTooLarge},
    {"too_tall", 8, 32768, 1, RunBuildStatus::PageTooLarge},
    {"empty", 0, 10, 4, RunBuildStatus::PageUnreadable},
    {"short_stride", 100, 10, 12, RunBuildStatus::PageUnreadable},
};

class RefusedPages : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPages, OnlyPagesBelow32768PixelsPerSideAreRead) {
    const RefusedCase& c = GetParam();
    std::vector<std::uint8_t> bits(std::size_t(c.strideBytes) * std::size_t(std::max(c.height, 1)) + 8, 0);
    const PageView view{bits.data(), c.width, c.height, c.strideBytes, 300, Polarity::OneIsBlack, RowOrder::TopDown};
    const PageRunsResult built = buildPageRuns(view);
    EXPECT_EQ(built.status, c.status);
    EXPECT_EQ(built.runs.has_value(), c.status == RunBuildStatus::Ok);
    if (c.status != RunBuildStatus::Ok) {
        EXPECT_NE(messageFor(c.status).textId, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RefusedPages, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(PageUnits, FollowTheResolution) {
    struct {
        int dpi, small, large;
    } cases[] = {{0, 4, 50}, {300, 4, 50}, {600, 9, 100}, {200, 3, 33}, {350, 5, 58}};
    for (const auto& c : cases) {
        const PageUnits u = pageUnitsForDpi(c.dpi);
        EXPECT_EQ(u.unitSmall, c.small) << c.dpi;
        EXPECT_EQ(u.unitLarge, c.large) << c.dpi;
    }
}

}  // namespace
}  // namespace recognition::page
