// The error check: measures whose voices do not add up to the time signature, found one after the
// other across the staves, and the Transpose dialog's stored options.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "model/operations/error_check.h"
#include "model/operations/transpose_options.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/staff_block_editing.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using testing::StaffBuilder;

constexpr int kWhole = 2, kHalf = 3, kQuarter = 4, kEighth = 5;

// One system of two staves, each emptied down to what a test puts there.
class ErrorCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 1, 2), 1);
        for (int staff = 0; staff < 2; ++staff) {
            testing::selectStaff(engine(), 0, 0, 0, staff);
            for (;;) {
                store::StaffBlockRef b = engine().GetRowStaffBlock(0);
                const int first = store::streams::nextRecord(b, 0);
                if (first < 0 || first == b.sendOffset()) break;
                ASSERT_GT(store::RemoveRecordAt(b, first), 0);
            }
        }
        onStaff(0);
    }
    ScoreModel& engine() { return *doc.model; }
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    void onStaff(int staff) { testing::selectStaff(engine(), 0, 0, 0, staff); }
    void time(int x, int numerator, int denominator) {
        const int off = StaffBuilder(engine(), 0).at(x, store::kTypeTimeSig);
        rec(off)[18] = std::uint8_t(numerator);
        rec(off)[19] = std::uint8_t(denominator);
    }
    // A note (or a rest) of the duration code in a voice (0-based) at x.
    int stem(int x, int duration, int voice = 0, bool rest = false, bool grace = false) {
        StaffBuilder b(engine(), 0);
        int column = 0;
        const int s = b.columnWithStem(x, rest ? 0x00 : 0x18, &column);
        if (grace) store::storeU32(rec(column), store::tagWord("grcn"));
        rec(s)[16] = std::uint8_t(duration);
        rec(s)[19] = std::uint8_t(voice);
        if (!rest) b.note(s, 130);
        return s;
    }
    void bar(int x, int number) { StaffBuilder(engine(), 0).barLine(x, number); }
    // Every finding from the start: "staff:measure voices message", then "end".
    std::string findings() {
        ErrorCheck check(engine());
        check.Reset();
        std::string out;
        ErrorFinding f;
        for (int guard = 0; guard < 20 && !check.RunCheck(&f); ++guard) {
            out += std::to_string(f.staff) + ":" + std::to_string(f.measure) + " " + f.voices + " " +
                   std::to_string(f.messageId) + "; ";
            check.SkipFinding();
        }
        return out + "end";
    }

    testing::Document doc;
};

TEST_F(ErrorCheckTest, MeasuresAgainstTheTimeSignature) {
    time(20, 3, 4);
    stem(100, kHalf);
    stem(200, kQuarter, 0, true);  // half + quarter rest: complete
    bar(300, 2);
    stem(400, kHalf);              // half alone: incomplete, voice 1
    bar(500, 3);
    stem(600, kHalf, 0);           // voices 1 and 3 over, 2 under
    stem(620, kHalf, 0);
    stem(640, kQuarter, 1);
    stem(660, kWhole, 2);
    bar(700, 4);
    stem(800, 0x80 | 3, 0, true);  // a multi-measure rest is never a finding
    bar(900, 5);
    stem(950, kEighth, 0, false, true);  // grace notes do not count
    stem(1000, kHalf);
    stem(1050, kQuarter);
    bar(1100, 6);
    stem(1150, kQuarter, 5);       // a voice byte beyond the four voice lines is left out
    EXPECT_EQ(findings(), "1:2 1 57353; 1:3 1, 3 57352; end");
}

TEST_F(ErrorCheckTest, SymbolTimeSignaturesAndTheNextStaff) {
    time(20, 0, 2);                // cut time: 2/2
    stem(100, kWhole);
    bar(300, 2);
    time(320, 0, 4);               // common time: 4/4
    stem(400, kHalf);
    stem(450, kHalf);
    bar(500, 3);
    stem(600, kHalf);
    onStaff(1);
    time(20, 0, 2);
    stem(100, kHalf);
    stem(150, kHalf);
    bar(300, 2);
    stem(400, kQuarter, 1);
    EXPECT_EQ(findings(), "1:3 1 57353; 2:2 2 57353; end");
}

TEST_F(ErrorCheckTest, AFindingIsCheckedAgainUntilIgnored) {
    time(20, 2, 4);
    stem(100, kHalf);
    bar(300, 2);
    const int s = stem(400, kQuarter);
    ErrorCheck check(engine());
    check.Reset();
    ErrorFinding f;
    ASSERT_FALSE(check.RunCheck(&f));
    EXPECT_EQ(f.measure, 2);
    EXPECT_EQ(engine().m_ErrorPos.show, 1);
    EXPECT_GT(engine().m_ErrorPos.rect.right, engine().m_ErrorPos.rect.left);
    // The user corrects the measure: the same position is checked again and passes.
    rec(s)[16] = kHalf;
    EXPECT_TRUE(check.RunCheck(&f));
}

TEST(TransposeOptionsTest, BlobRoundTripAndRepair) {
    TransposeOptions o;
    std::array<std::uint8_t, 8> never{0x00, 0x80};
    EXPECT_FALSE(o.LoadGlobals(never));
    EXPECT_EQ(o.mode, 1);
    EXPECT_EQ(o.direction, 2);
    EXPECT_EQ(o.transposeSymbols, 1);
    EXPECT_EQ(o.strategy, 1);
    std::array<std::uint8_t, 8> stored{};
    o.StoreGlobals(stored);
    EXPECT_EQ(stored[1] & 0x80, 0);

    o.mode = 0;
    o.direction = -1;
    o.halfSteps = -5;
    o.octaves = 2;
    o.adjustStems = 1;
    o.moveRests = 1;
    o.strategy = 0;
    o.StoreGlobals(stored);
    TransposeOptions back;
    ASSERT_TRUE(back.LoadGlobals(stored));
    EXPECT_EQ(back.mode, 0);
    EXPECT_EQ(back.direction, -1);
    EXPECT_EQ(back.halfSteps, -5);
    EXPECT_EQ(back.octaves, 2);
    EXPECT_EQ(back.adjustStems, 1);
    EXPECT_EQ(back.moveRests, 1);
    EXPECT_EQ(back.transposeSymbols, 1);
    EXPECT_EQ(back.strategy, 0);

    std::array<std::uint8_t, 8> wild{0x00, 0x00, 9, 7, 100, 0x80, 5, 0};
    ASSERT_TRUE(back.LoadGlobals(wild));
    EXPECT_EQ(back.mode, 1);
    EXPECT_EQ(back.direction, 2);
    EXPECT_EQ(back.halfSteps, 12);
    EXPECT_EQ(back.octaves, -2);
    EXPECT_EQ(back.strategy, 1);  // a strategy byte of 5 reads as 1
    const std::uint8_t shortBlob[5] = {0x1F, 0, 2, 1, 3};
    EXPECT_FALSE(back.LoadGlobals(shortBlob));
    EXPECT_EQ(back.mode, 1);
    EXPECT_EQ(back.adjustStems, 0);
}

}  // namespace
}  // namespace model
