// The setup section's variant rules, the 16-bit string limit and the part file names.
#include <gtest/gtest.h>

#include "niff/niff_fixture.h"
#include "niff/niff_setup.h"
#include "niff/niff_validator.h"

using namespace niff;

TEST(NiffSetup, FfinOfSeveralScorePartsCountsThemAndDropsNames) {
    NiffSetupSpec spec = niff_test::twoPartSpec(NiffVariant::Ffin);
    // The spec still lists two parts; the count of 3 is a separate value and shows up in tag 160
    // of nnfo as 00 03.
    spec.scoreParts = 3;
    auto form = createNiffForm(NiffVariant::Ffin);
    ASSERT_NE(writeNiffSetup(*form, spec), nullptr);
    const NiffValidation v = validateNiff(form->bytes(), true);
    EXPECT_TRUE(v.valid()) << dump(v);
    EXPECT_NE(v.tree.find("nnfo size 18 [31 2E 30 00 00 00 00 00 02 01 01 2C FF FF] 160(00 03)"), std::string::npos)
        << v.tree;
    // The spec names this part "Piano" and "Pno.", so the two empty strings show that the names
    // were dropped.
    EXPECT_NE(v.tree.find("part size 10 id 1 str \"\" str \"\" [00 01 00 00 00 00 01 FF FF F4]\n"), std::string::npos);
    EXPECT_NE(v.tree.find("ICOP size 54 \"FFIN conversion: "), std::string::npos);
}

TEST(NiffSetup, SixteenBitOffsetsStopAt65534) {
    for (NiffVariant variant : {NiffVariant::Niff6a, NiffVariant::Ffin, NiffVariant::Niff6b}) {
        auto form = createNiffForm(variant);
        CNiffStringTable* strings = form->CreateStringTable();
        std::int32_t at = -1;
        // 65533 characters and the terminating zero fill offsets 0 to 65533, so the next string
        // starts at 65534.
        ASSERT_TRUE(addNiffString(*strings, variant, std::string(65533, 'x'), &at));  // 0..65533
        ASSERT_TRUE(addNiffString(*strings, variant, "last", &at));
        EXPECT_EQ(at, 65534);
        // "last" takes 5 bytes with its zero, so this string would start at 65539. That is more
        // than 16 bits can hold, and only 6b, with its 32-bit offsets, accepts it.
        EXPECT_EQ(addNiffString(*strings, variant, "beyond", &at), variant == NiffVariant::Niff6b);
    }
}

TEST(NiffSetup, PartFileNames) {
    struct Case {
        const char* path;
        int index;
        const char* expected;
    };
    // The index counts from 0 and the number in the name from 1. A dot in a folder name, as in
    // dir.v2, does not count as the start of an extension.
    const Case cases[] = {
        {"dir/x.nif", 0, "dir/x_part1.nif"},
        {"dir/x.nif", 2, "dir/x_part3.nif"},
        {"score.NIFF", 1, "score_part2.NIFF"},
        {"dir.v2/score", 0, "dir.v2/score_part1"},
        {"a", 0, "a_part1"},
    };
    for (const Case& c : cases) EXPECT_EQ(makePartFileName(c.path, c.index).string(), c.expected) << c.path;
}
