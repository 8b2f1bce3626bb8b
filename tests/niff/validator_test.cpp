// The structural validator: every file the writer makes passes, and damage of the kinds a reader
// must survive is reported as an error, never a crash.
#include <gtest/gtest.h>

#include <random>

#include "niff/niff_fixture.h"
#include "niff/niff_validator.h"
#include "platform/byte_cursor.h"
#include "support/golden.h"
#include "support/test_paths.h"

using namespace niff;
using niff_test::smallFile;

namespace {

// RandomTreesValidate indexes this array with round % 3, so a variant added here also needs that
// divisor changed, or the random test would pass it by.
const NiffVariant kVariants[] = {NiffVariant::Niff6a, NiffVariant::Niff6b, NiffVariant::Ffin};
const char* variantName(NiffVariant v) {
    return v == NiffVariant::Niff6a ? "6a" : v == NiffVariant::Niff6b ? "6b" : "ffin";
}

// Only findings flagged isError count, so a fragment that turns up in a milder finding does not
// satisfy a damage case.
bool hasError(const NiffValidation& v, const std::string& fragment) {
    for (const auto& f : v.findings)
        if (f.isError && f.message.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(NiffValidator, WriterOutputIsValidAndDumpsAsGolden) {
    for (NiffVariant variant : kVariants) {
        SCOPED_TRACE(variantName(variant));
        const auto file = smallFile(variant);
        const NiffValidation v = validateNiff(file, true);
        EXPECT_TRUE(v.valid()) << dump(v);
        EXPECT_EQ(dump(v), "");
        // The variant's name is part of the golden file's name, as in small_6b.golden.txt, so
        // changing the text in variantName also changes which file is compared.
        testing_support::expectMatchesGolden(
            v.tree, QV_TEST_DATA(std::string("small_") + variantName(variant) + ".golden.txt"));
    }
}

TEST(NiffValidator, EveryByteOfEverySizeFieldMatters) {
    for (NiffVariant variant : kVariants) {
        SCOPED_TRACE(variantName(variant));
        const auto file = smallFile(variant);
        for (std::size_t at : niff_test::sizeFieldOffsets(file)) {
            for (std::size_t i = 0; i < 4; ++i) {
                // XOR with a nonzero mask changes the byte whatever it held. The sizes are
                // big-endian, so 0x01 at i = 3 moves a size by one, while 0x80 at i = 0 moves it
                // by 2^31.
                for (std::uint8_t flip : {0x01, 0x02, 0x80, 0xFF}) {
                    auto damaged = file;
                    damaged[at + i] ^= flip;
                    EXPECT_FALSE(validateNiff(damaged, true).valid()) << "size field at " << at << " byte " << i;
                }
            }
        }
    }
}

TEST(NiffValidator, ReportsBrokenReferencesAndStrings) {
    const auto file = smallFile(NiffVariant::Niff6b);
    // Searches begin after the chunk-length table, which names every kind.
    const std::size_t afterClt = 24 + 8 + 328;
    // The result counts from the start of the file, not from afterClt. A missing pattern gives
    // file.size(), which the ASSERT_LT below catches because the cases only add to a found offset.
    auto find = [&](std::initializer_list<std::uint8_t> pattern) {
        const std::vector<std::uint8_t> p(pattern);
        return std::size_t(std::search(file.begin() + afterClt, file.end(), p.begin(), p.end()) - file.begin());
    };
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        const char* expected;
    };
    // The pattern is tag id, length and a big-endian word, so partTag + 3 is the word's low byte,
    // and writing 9 there turns part ID 1 into 9.
    const std::size_t partTag = find({32, 2, 0, 1});          // tag 32 of the second staff
    const std::size_t fontTag = find({13, 2, 0, 1});          // font ID 1 of a staff name
    // After the eight header bytes the offset occupies text + 8 to text + 11. A 0x40 at text + 9
    // makes it at least 0x400000, far beyond the small string table.
    const std::size_t text = find({'t', 'e', 'x', 't'});      // its 32-bit name offset
    const std::size_t nnfo = find({'n', 'n', 'f', 'o'});
    // Eight header bytes and one fixed data byte come first, so + 9 lands on the tag's id and
    // acdlTag + 1 is its length byte.
    const std::size_t acdlTag = find({'a', 'c', 'd', 'l'}) + 9;  // the placement tag's length
    // Entries are a four-byte name and a four-byte length, so + 7 is the low byte of entry 22, at
    // offset 215. Writing 10 there puts the 6a length into a 6b table, which should hold 14.
    const std::size_t clt = 24 + 8 + 22 * 8 + 7;  // "part" fixed length
    const Case cases[] = {
        {"part ID", partTag + 3, 9, "part ID 9"},
        {"font ID", fontTag + 3, 2, "font ID 2"},
        {"string mid-word", text + 11, 1, "not the start of a string"},
        {"string past table", text + 9, 0x40, "not the start of a string"},
        {"version", nnfo + 9, 'c', "neither 6a nor 6b"},
        {"units", nnfo + 8 + 10, 0x80, "absolute units"},
        {"tag overruns chunk", acdlTag + 1, 9, "runs past its chunk"},
        {"tag length", acdlTag + 1, 1, "tag 22 has length 1"},
        {"clt column", clt, 10, "does not match version"},
        {"form type", 8, 'X', "neither NIFF nor FFIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.at, file.size());
        auto damaged = file;
        damaged[c.at] = c.value;
        const NiffValidation v = validateNiff(damaged);
        EXPECT_TRUE(hasError(v, c.expected)) << dump(v);
    }
    // Losing two bytes leaves the sizes claiming more than is there. Keeping only 11 bytes cuts
    // inside the form type, which occupies bytes 8 to 11.
    EXPECT_FALSE(validateNiff(std::vector<std::uint8_t>(file.begin(), file.end() - 2)).valid());
    EXPECT_FALSE(validateNiff(std::vector<std::uint8_t>(file.begin(), file.begin() + 11)).valid());
}

TEST(NiffValidator, RandomTreesValidate) {
    // The fixed seed and plain remainders, rather than library distributions, give the same trees
    // on every platform, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const NiffVariant variant = kVariants[round % 3];
        auto form = createNiffForm(variant);
        CNiffStringTable* strings = writeNiffSetup(*form, niff_test::twoPartSpec(variant));
        ASSERT_NE(strings, nullptr);
        for (int p = 0, pages = 1 + int(rng() % 3); p < pages; ++p) {
            CNiffChunk* pghd = form->CreatePageHeader(form->OpenPage());
            form->AddWidthTag(pghd);
            for (int s = 0, systems = 1 + int(rng() % 3); s < systems; ++s) {
                form->CreateSystemHeader(form->OpenSystem(-1));
                for (int t = 0, staves = 1 + int(rng() % 3); t < staves; ++t) {
                    form->OpenStaff(-1, -1);
                    // The setup holds two parts, so the ID must stay 0 or 1. A larger one would be
                    // reported as a broken reference.
                    form->AddPartIdTag(form->CreateStaffHeader(nullptr))->SetDataWord0(std::int16_t(rng() % 2));
                    for (int c = 0, chunks = int(rng() % 20); c < chunks; ++c) {
                        const ChunkKind& k = kChunkKinds[rng() % kChunkKinds.size()];
                        // Ffin shares the 6a column. A negative length marks a kind that the
                        // variant lacks, and the test below skips it.
                        const int fixed = variant == NiffVariant::Niff6b ? k.fixed6b : k.fixed6a;
                        if (fixed < 0 || k.id == fourcc("nnfo") || k.id == fourcc("part") ||
                            k.id == fourcc("fntd") || k.id == fourcc("text") || k.id == fourcc("lyrc") ||
                            k.id == fourcc("tmpo") || k.id == fourcc("altg") || k.id == fourcc("octv"))
                            continue;  // string offsets and setup kinds have their own tests
                        CNiffChunk* chunk = form->createChunk(nullptr, k.id, std::uint32_t(fixed));
                        for (int g = 0, tags = int(rng() % 4); g < tags; ++g) {
                            // Pairs of tag id and data length. The lengths include zero and odd
                            // values, so tags with no data and tags needing a pad byte both occur.
                            // The % 6 below must match the number of pairs.
                            static const std::pair<int, int> kTags[] = {{1, 4}, {19, 0}, {22, 3}, {27, 1}, {45, 10}, {47, 2}};
                            const auto [id, len] = kTags[rng() % 6];
                            form->addTag(chunk, std::uint8_t(id), std::uint8_t(len));
                        }
                    }
                }
            }
        }
        const auto bytes = form->bytes();
        ASSERT_EQ(bytes.size(), form->size() + 8u);
        const NiffValidation v = validateNiff(bytes);
        EXPECT_TRUE(v.valid()) << dump(v);
    }
}
