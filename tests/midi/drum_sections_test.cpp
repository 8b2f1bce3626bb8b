// The drum track's section list: inserts cut and merge, silence fills the gaps, "X" lets the
// previous style run on, swaps, the dialog's limits and the list texts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "midi/objects/drum_sections.h"

namespace midi {
namespace {

using Span = std::tuple<std::string, std::uint32_t, std::uint32_t>;
constexpr std::uint32_t kEnd = DrumStyle::kToTheEnd;

std::vector<Span> spans(const DrumSectionList& list) {
    std::vector<Span> out;
    for (const DrumStyle& s : list.sections()) out.emplace_back(s.name, s.first, s.last);
    return out;
}

class DrumSectionsTest : public ::testing::Test {
protected:
    void SetUp() override { SetStyleFolders({std::filesystem::path(dir.path().toStdString())}); }
    void TearDown() override { SetStyleFolders({}); }
    QTemporaryDir dir;
    DrumSectionList list;
};

TEST_F(DrumSectionsTest, InsertsCutMergeAndFillWithSilence) {
    list.addSectionFrom("A", 0);
    EXPECT_EQ(spans(list), (std::vector<Span>{{"A", 0, kEnd}}));
    list.addSectionFrom("A", 4);
    EXPECT_EQ(spans(list), (std::vector<Span>{{"A", 0, kEnd}}));
    list.addSectionFrom("B", 4);
    EXPECT_EQ(spans(list), (std::vector<Span>{{"A", 0, 3}, {"B", 4, kEnd}}));
    list.addSectionFrom("", 8);
    EXPECT_EQ(spans(list), (std::vector<Span>{{"A", 0, 3}, {"B", 4, 7}, {"", 8, kEnd}}));
    EXPECT_EQ(list.countStyled(), 2);
    EXPECT_EQ(list.findSection(5)->name, "B");
    EXPECT_EQ(list.findSection(100000)->name, "");

    // "X" on the trailing silence lets B run to the end.
    list.setCurrent(2);
    list.clearCurrent();
    EXPECT_EQ(spans(list), (std::vector<Span>{{"A", 0, 3}, {"B", 4, kEnd}}));
    // A style starting later leaves silence before it.
    list.clear();
    EXPECT_EQ(spans(list), (std::vector<Span>{{"", 0, kEnd}}));
    list.addSection("C", 2, 5);
    EXPECT_EQ(spans(list), (std::vector<Span>{{"", 0, 1}, {"C", 2, 5}, {"", 6, kEnd}}));
}

TEST_F(DrumSectionsTest, SwapsLimitsAndTexts) {
    list.addSectionFrom("A", 0);
    list.addSectionFrom("B", 4);
    list.addSectionFrom("C", 9);
    list.setCurrent(1);
    EXPECT_EQ(list.minBegin(), 1u);
    EXPECT_EQ(list.maxEnd(), DrumSectionList::kLastOfferedMeasure);
    list.setCurrent(0);
    EXPECT_EQ(list.minBegin(), 0u);
    EXPECT_EQ(list.maxEnd(), 7u);  // up to one before B's end
    EXPECT_FALSE(list.swapWithPrev());
    list.setCurrent(1);
    EXPECT_TRUE(list.swapWithPrev());
    EXPECT_EQ(spans(list), (std::vector<Span>{{"B", 0, 3}, {"A", 4, 8}, {"C", 9, kEnd}}));
    list.setCurrent(99);
    EXPECT_EQ(list.currentIndex(), 2);
    EXPECT_TRUE(list.isCurrentLast());
    EXPECT_FALSE(list.swapWithNext());

    // The dialog's End field grows A into C's measures; Begin moves B later.
    list.setCurrent(1);
    list.setCurrentEnd(10);
    EXPECT_EQ(spans(list), (std::vector<Span>{{"B", 0, 3}, {"A", 4, 10}, {"C", 11, kEnd}}));
    list.setCurrent(0);
    list.setCurrentBegin(2);
    EXPECT_EQ(spans(list), (std::vector<Span>{{"", 0, 1}, {"B", 2, 3}, {"A", 4, 10}, {"C", 11, kEnd}}));

    EXPECT_EQ(DrumSectionList::formatSection(list.sections().back()), " 12 - ...\tC");
    EXPECT_EQ(DrumSectionList::formatSection(*list.findSection(5)), "  5 - 11 \tA");
    // No style file holds hits: no drum track would be made.
    EXPECT_FALSE(list.loadAllStyles());
}

}  // namespace
}  // namespace midi
