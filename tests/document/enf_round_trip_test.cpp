// Scores written as ENF 299 and read back: the second write gives the same bytes as the first,
// and what the reader rebuilds (voice counters, derived bytes) is right.
#include <gtest/gtest.h>

#include "document/enf/enf_score.h"
#include "enf_test_scores.h"
#include "platform/memory_blocks.h"
#include "store/record_types.h"
#include "store/score_tree.h"
#include "store/snapshot_files.h"
#include "store/stream_validator.h"

namespace document::enf {
namespace {

using namespace testing;
using namespace store;

TEST(EnfRoundTrip, RichScoresComeBackByteForByte) {
    for (int seed : {1, 2, 3}) {
        SCOPED_TRACE(seed);
        TestScore score;
        buildRichScore(*score.ctx, seed);
        const EnfSideTables side = richSideTables();
        const std::vector<std::uint8_t> first = writeToBytes(*score.ctx, side);
        EXPECT_EQ(first, writeToBytes(*score.ctx, side)) << "writing twice differs";

        TestScore back;
        const EnfReadResult read = readEnf(first, *back.ctx, plainOptions());
        ASSERT_TRUE(read) << read.detail;
        EXPECT_EQ(read.version, 299);
        EXPECT_EQ(read.tables.textStyles, side.textStyles);
        EXPECT_EQ(read.tables.drumSections, side.drumSections);
        EXPECT_EQ(writeToBytes(*back.ctx, read.tables), first);
    }
}

// What a file does not hold comes back derived: voice counters from the stems, a note's working
// velocity from its velocity, the words that mark tables and formats in use.
TEST(EnfRoundTrip, ReaderRebuildsWhatTheFileDoesNotHold) {
    TestScore score;
    buildRichScore(*score.ctx, 7);
    TestScore back;
    ASSERT_TRUE(readEnf(writeToBytes(*score.ctx, richSideTables()), *back.ctx, plainOptions()));

    EXPECT_EQ(back.ctx->scorePageFormat().word(0), 1);
    int staves = 0;
    forEachStaffBlock(*back.ctx, [&](const StaffPlace& place) {
        ++staves;
        platform::BlockLock lock(place.handle);
        StaffBlockRef b(lock.data());
        ASSERT_TRUE(validateStaffBlock({lock.data(), b.allocatedSize()}));
        int stems[4] = {};
        for (int off = 0; off < b.streamEnd(); off += b.record(off)[4]) {
            const std::uint8_t* r = b.record(off);
            if (loadTag(r) == tagWord("stem")) ++stems[r[19] & 3];
            if (loadTag(r) == tagWord("not~")) {
                EXPECT_EQ(r[13], r[14]);
            }
            if (loadTag(r) == tagWord("barl")) {
                EXPECT_EQ(loadU16(r + 16), 0);
                for (int i = 26; i < 32; ++i) {
                    EXPECT_EQ(r[i], 0) << i;
                }
            }
        }
        for (int v = 0; v < 4; ++v) EXPECT_EQ(b.stemsOfVoice(v), stems[v]);
    });
    EXPECT_EQ(staves, 13);
    forEachScorePart(*back.ctx, [](ScorePartBlockRef part, int) {
        EXPECT_EQ(part.voiceLimit(), 4);
        EXPECT_EQ(part.staffLayout().setMark(), 1);
        EXPECT_EQ(part.pageFormat().word(0), 1);
    });
}

// The undo history keeps versions of a loaded score in snapshot files; a snapshot taken after
// loading restores the staves exactly.
TEST(EnfRoundTrip, SnapshotOfALoadedScoreRestoresIt) {
    TestScore score;
    buildRichScore(*score.ctx, 11);
    const std::vector<std::uint8_t> file = writeToBytes(*score.ctx, richSideTables());
    TestScore back;
    const EnfReadResult read = readEnf(file, *back.ctx, plainOptions());
    ASSERT_TRUE(read);

    std::string path;
    ASSERT_TRUE(SaveContextSnapshot(*back.ctx, path));
    forEachStaffBlock(*back.ctx, [](const StaffPlace& place) {
        platform::BlockLock lock(place.handle);
        StaffBlockRef b(lock.data());
        b.record(b.sendOffset())[8] ^= 0x55;  // the 'send' box
    });
    EXPECT_NE(writeToBytes(*back.ctx, read.tables), file);
    ASSERT_EQ(LoadContextSnapshot(*back.ctx, path), 1);
    EXPECT_EQ(writeToBytes(*back.ctx, read.tables), file);
    DeleteFileIfExists(path);
}

}  // namespace
}  // namespace document::enf
