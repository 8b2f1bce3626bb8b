/*
 * Checks the text style table of a score from single entries up to the table shared by the
 * process. An entry is a fixed 132-byte record whose setters write straight into the bytes that
 * files and the clipboard carry, so the tests compare raw offsets as well as getters. The table
 * tests then cover the defaults, a trip through Serialize and Deserialize, and lookups beyond the
 * end. The lyric default takes its colour from the program settings, which are shared state that
 * has to be set before a table is built.
 */
#include "model/text_styles.h"

#include <gtest/gtest.h>

#include "platform/app_settings.h"

namespace model {
namespace {

TEST(TextStyles, ANewTableHoldsTheFiveDefaultsInOrder) {
    // Must come before the table is constructed, since the lyric entry picks up this colour while
    // the other four stay at 0.
    platform::programSettings().enfView.setU32(64, 0x00336699);
    const CTextStyleTable table;
    struct Expected {
        const char* name;
        const char* face;
        int height;
        int weight;
        bool italic;
        std::uint32_t colour;
    };
    const Expected expected[] = {
        {" Default", "Times New Roman", -16, 0, false, 0},
        {" Lyric", "Times New Roman", -13, 0, false, 0x00336699},
        {" Title (header)", "Times New Roman", -29, 700, false, 0},
        {" Composer name (header)", "Arial", -21, 0, true, 0},
        {" Instrument name", "Times New Roman", -14, 700, true, 0},
    };
    ASSERT_EQ(table.GetSize(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TextStyle& s = table.GetAt(i);
        EXPECT_EQ(s.name(), expected[i].name);
        EXPECT_EQ(s.faceName(), expected[i].face);
        EXPECT_EQ(s.height(), expected[i].height);
        EXPECT_EQ(s.weight(), expected[i].weight);
        EXPECT_EQ(s.italic(), expected[i].italic);
        EXPECT_EQ(s.colour(), expected[i].colour);
        EXPECT_EQ(s.charSet(), 1);
        EXPECT_EQ(s.flags(), 0u);
    }
    // The settings outlive this test, so the colour goes back to 0 for whatever builds a table
    // next.
    platform::programSettings().enfView.setU32(64, 0);
}

// The entry is a format shared with files and the clipboard: every field at its offset.
TEST(TextStyles, TheEntryLayoutIsByteExact) {
    TextStyle s;
    s.setName("Verse");
    s.setHeight(-20);
    s.setWidth(7);
    s.setWeight(700);
    s.setItalic(true);
    s.setUnderline(true);
    s.setCharSet(1);
    s.setFaceName("Arial");
    s.setColour(0x00336699);
    s.setFlags(TextStyle::kUsedByCopy);
    const auto b = s.bytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 5), "Verse");
    EXPECT_EQ(b[5], 0);
    // Height is a signed 32-bit little-endian value: -20 is stored as 0x100000000 - 20 =
    // 0xFFFFFFEC.
    EXPECT_EQ(platform::loadU32le(&b[64]), 0xFFFFFFECu);
    EXPECT_EQ(platform::loadU32le(&b[68]), 7u);
    EXPECT_EQ(platform::loadU32le(&b[80]), 700u);
    EXPECT_EQ(b[84], 1);
    EXPECT_EQ(b[85], 1);
    EXPECT_EQ(b[87], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[92]), 5), "Arial");
    EXPECT_EQ(platform::loadU32le(&b[124]), 0x00336699u);
    EXPECT_EQ(platform::loadU32le(&b[128]), 1u);
}

TEST(TextStyles, NamesAndFacesKeepTheirTerminator) {
    TextStyle s;
    // The name occupies bytes 0 to 63 and the face name bytes 92 to 123. Longer text is cut to
    // leave a final zero, so 100 characters become 63 and 40 become 31.
    s.setName(std::string(100, 'n'));
    s.setFaceName(std::string(40, 'f'));
    EXPECT_EQ(s.name(), std::string(63, 'n'));
    EXPECT_EQ(s.faceName(), std::string(31, 'f'));
    EXPECT_EQ(s.bytes()[63], 0);
    EXPECT_EQ(s.bytes()[123], 0);
}

TEST(TextStyles, ClipboardFormRoundTripsAndRejectsShortData) {
    CTextStyleTable table;
    TextStyle extra = DefaultTextStyle(kLyricStyle);
    extra.setName("Chorus");
    table.Add(extra);
    platform::ByteWriter out;
    table.Serialize(out);
    // A two-byte count precedes the entries: five defaults plus the added one give 2 + 6 * 132 =
    // 794 bytes.
    ASSERT_EQ(out.size(), 2u + 6 * 132);

    CTextStyleTable back;
    // Emptied first, so that the defaults a new table starts with cannot account for the match.
    back.RemoveAll();
    platform::ByteCursor in(out.data(), "styles");
    back.Deserialize(in);
    EXPECT_EQ(back, table);

    // A count that promises more entries than there are bytes leaves the table as it was.
    std::vector<std::uint8_t> truncated(out.data().begin(), out.data().end() - 1);
    CTextStyleTable untouched;
    platform::ByteCursor shortIn(truncated, "styles");
    EXPECT_THROW(untouched.Deserialize(shortIn), platform::FormatError);
    EXPECT_EQ(untouched, CTextStyleTable());
}

// A score read from a file may hold fewer styles than the drawing code asks for.
TEST(TextStyles, MissingStylesFallBackToTheDefaults) {
    CTextStyleTable table;
    // Leaves only indices 0 and 1. Index 1 is still answered by the table itself, the title and
    // composer styles come from the defaults, and 42, which has no default either, gives the first
    // style.
    table.SetSize(2);
    EXPECT_EQ(table.StyleOrDefault(1).name(), " Lyric");
    EXPECT_EQ(table.StyleOrDefault(kTitleStyle).name(), " Title (header)");
    EXPECT_EQ(table.StyleOrDefault(kComposerStyle).faceName(), "Arial");
    EXPECT_EQ(table.StyleOrDefault(42).name(), " Default");
    EXPECT_THROW(table.GetAt(2), std::invalid_argument);
}

TEST(TextStyles, TheProcessTableIsThereEvenAfterItWasDeleted) {
    DeleteDefaultTextStyles();
    EXPECT_EQ(DefaultTextStyles().GetSize(), 5);
    CTextStyleTable* made = CreateDefaultTextStyles();
    // Compares addresses, not contents: the accessor must hand out the very table that the create
    // call returned.
    EXPECT_EQ(&DefaultTextStyles(), made);
}

}  // namespace
}  // namespace model
