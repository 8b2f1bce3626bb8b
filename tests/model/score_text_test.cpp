// Score texts and lyric strings: their line structure over the stored bytes.
#include <gtest/gtest.h>

#include "model/score_text.h"

namespace model {
namespace {

// Taking ints lets control codes such as 4 and 13 stand beside letters in one list; each value is
// narrowed to a single byte.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
}

TEST(ScoreText, OldSeparatorsAreConvertedOnlyAtTheStart) {
    // Code 1 becomes the pair 4, 13 and code 2 the pair 4, 14. The 2 stands mid-string and is
    // still converted, because the string opens with an old separator.
    EXPECT_EQ(CScoreText(bytes({1, 'l', 'a', 2, 'l', 'a'})).Bytes(), bytes({4, 13, 'l', 'a', 4, 14, 'l', 'a'}));
    EXPECT_EQ(CScoreText(bytes({'a', 1, 'b'})).Bytes(), bytes({'a', 1, 'b'}));
    // The cast picks the pointer constructor; null gives one empty line of style 13.
    EXPECT_EQ(CScoreText(static_cast<const char*>(nullptr)).Bytes(), bytes({4, 13}));
}

TEST(ScoreText, LinesAndTheirCount) {
    struct Case {
        std::string text;
        int lines;
    };
    // A lone 4, 13 counts as no line, yet a lone 4, 14 counts as one.
    const Case cases[] = {
        {"", 0}, {bytes({4}), 0}, {bytes({4, 13}), 0}, {bytes({4, 14}), 1},
        {bytes({4, 13, 'a'}), 1}, {bytes({4, 14, 'H', 'a', 'l', 4, 13, 'l', 'e'}), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(CScoreText(c.text).GetLineCount(), c.lines) << c.text.size();
    const CScoreText t(bytes({4, 14, 'H', 'a', 'l', 4, 13, 'l', 'e'}));
    EXPECT_EQ(t.GetLine(0), "Hal");
    EXPECT_EQ(t.GetLine(1), "le");
    EXPECT_EQ(t.GetLine(2), "");
    EXPECT_EQ(t.GetLineStart(1), 5);
    EXPECT_EQ(t.GetLineLength(0), 5);
    EXPECT_EQ(t.GetLineLength(5), 2);
    EXPECT_EQ(t.GetLineStyle(0), 14);
    // The byte after each line depends on that line's style: 25 after style 14, a space after
    // style 13.
    EXPECT_EQ(t.GetPlainText(), bytes({'H', 'a', 'l', 25, 'l', 'e', ' '}));
    int style = 0, position = 1;
    // The search starts at byte 1, past the first code, and finds the one at 5; position comes
    // back as 7, the first byte of that line's text.
    EXPECT_EQ(t.FindLineCode(&style, &position), 5);
    EXPECT_EQ(style, 13);
    EXPECT_EQ(position, 7);
}

TEST(ScoreText, SettingAppendingInsertingAndDeletingLines) {
    CScoreText t(bytes({4, 13, 'a'}));
    const int def = CScoreText::DefaultStyle();
    t.SetLine(3, "x", &def);
    EXPECT_EQ(t.Bytes(), bytes({4, 13, 'a', 4, 13, 4, 13, 4, 13, 'x'}));
    // Eight lines are the limit, so index 7 is the last one accepted.
    EXPECT_EQ(t.SetLine(8, "y", &def), 0);
    const int hyphen = 14;
    t.SetLine(1, "b", &hyphen);
    EXPECT_EQ(t.GetLine(1), "b");
    EXPECT_EQ(t.GetLineStyle(1), 14);

    CScoreText full;
    full.SetText(nullptr);
    full.SetLine(0, "0", &def);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(full.AppendLine(std::to_string(i).c_str(), 13), i);
    const std::string eight = full.Bytes();
    EXPECT_EQ(full.AppendLine("more", 13), -1);
    EXPECT_EQ(full.Bytes(), eight);
    EXPECT_EQ(full.InsertLine(2, false, 13), 0);
    EXPECT_EQ(full.InsertLine(2, true, 15), 1);
    EXPECT_EQ(full.GetLineCount(), 8);
    EXPECT_EQ(full.GetLine(3), "2");
    EXPECT_EQ(full.GetLineStyle(2), 15);

    CScoreText one(bytes({4, 13, 'w'}));
    EXPECT_EQ(one.DeleteLine(0), 1);
    EXPECT_EQ(one.Bytes(), bytes({4, 13})) << "one empty default line is left";
    EXPECT_EQ(one.DeleteLine(0), 0);
    // Trailing empty word-end lines go; the first line always stays.
    CScoreText trailing(bytes({4, 13, 'a', 4, 13, 4, 13}));
    trailing.TrimEmptyLines();
    EXPECT_EQ(trailing.Bytes(), bytes({4, 13, 'a'}));
}

}  // namespace
}  // namespace model
