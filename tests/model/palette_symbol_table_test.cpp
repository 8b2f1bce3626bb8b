// The palette tables: the first match wins, so duplicated commands and tags find the entry their
// position gives them; rehearsal letters are reached only by subtype.
#include <gtest/gtest.h>

#include "model/palette_symbol_table.h"

namespace model {
namespace {

using store::tagWord;

// The tables share command and tag values, so these checks pin the order of the entries as well as
// their contents; moving an entry can change which one a lookup finds.
TEST(PaletteSymbolTable, LookupsFindTheFirstMatch) {
    const CPaletteSymbolTable& marks = SingleMarkTable();
    EXPECT_EQ(marks.Count(), 25);
    EXPECT_EQ(marks.FindByCommand(16536), 5) << "the number entry, never the letter";
    EXPECT_EQ(marks.FindByCommand(16536 + 65536), 5) << "16 bits compared";
    EXPECT_EQ(marks.Entry(marks.FindByTag(tagWord("fing"), 13)).glyph, 131) << "Rehearsal 3 as a letter";
    // A subtype of -1 accepts whatever subtype comes first, while 0 and 1 pick out the two pedal
    // entries. As a result, -1 means that nothing matched.
    EXPECT_EQ(marks.FindByTag(tagWord("bowg"), -1), 0);
    EXPECT_EQ(marks.FindByTag(tagWord("pedl"), 0), 4);
    EXPECT_EQ(marks.FindByTag(tagWord("pedl"), 1), 3);
    EXPECT_EQ(marks.FindByTag(tagWord("dyns"), -1), -1);

    // Command 16506 stands in both tables under different tags, so a caller must know which table
    // it is searching.
    EXPECT_EQ(LineSymbolTable().Entry(LineSymbolTable().FindByCommand(16506)).tag, tagWord("cres"));
    EXPECT_EQ(DynamicsTable().Entry(DynamicsTable().FindByCommand(16506)).tag, tagWord("dyns"));
    EXPECT_EQ(LineSymbolTable().Entry(LineSymbolTable().FindByCommand(16547)).subtype, 0x2000);
    EXPECT_EQ(LineSymbolTable().FindByTagStem(tagWord("cre^")), 5) << "an end record finds its line";
    EXPECT_EQ(RepeatMarkTable().Entry(RepeatMarkTable().FindByCommand(16467)).glyph, 67);
}

// The tag alone is not enough: without the 0x8000 flag even the editable tags are refused.
TEST(PaletteSymbolTable, ShapeEditableOnlyInEditShape) {
    constexpr std::uint32_t kEditShape = 0x8000;
    struct Case {
        const char* tag;
        bool editable;
    };
    const Case cases[] = {{"all8", true}, {"fing", true}, {"clef", true}, {"tie-", true}, {"vrte", false}, {"not~", false}};
    for (const Case& c : cases) {
        // A tag is read as four bytes, so each string in the cases must have at least four
        // characters.
        const store::TagWord tag = store::loadTag(reinterpret_cast<const std::uint8_t*>(c.tag));
        EXPECT_EQ(IsShapeEditableTag(tag, kEditShape), c.editable) << c.tag;
        EXPECT_FALSE(IsShapeEditableTag(tag, 0x10)) << c.tag;
    }
}

}  // namespace
}  // namespace model
