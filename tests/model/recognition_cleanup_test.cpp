// The clean-up passes after a recognition on a staff built in the test: columns on the opening
// signs deleted, a unison's accidental moved to the first stem, a slur under a beam lifted, empty
// column boxes laid out again, offset voices joined into one column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "model/operations/recognition_cleanup.h"
#include "model/staff_metrics.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/staff_block_editing.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using testing::StaffBuilder;

class CleanupTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 1, 1), 1);
        testing::selectStaff(engine(), 0, 0, 0, 0);
        for (const char* tag : {"kysg", "tmsg", "barl"})
            for (std::vector<int> found = find(tag); !found.empty(); found = find(tag))
                ASSERT_GT(store::RemoveRecordAt(engine().GetRowStaffBlock(0), found[0]), 0);
    }
    ScoreModel& engine() { return *doc.model; }
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    std::vector<int> find(const char* tag) {
        std::vector<int> out;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (std::string(reinterpret_cast<const char*>(b.record(off)), 4) == tag) out.push_back(off);
        return out;
    }
    std::vector<int> columnXs() {
        std::vector<int> xs;
        for (int c : find("vrte")) xs.push_back(store::RecordView(rec(c)).box().left);
        return xs;
    }
    void box(int off, int left, int top, int right, int bottom) {
        store::RecordView(rec(off)).setBox({std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)});
    }
    testing::Document doc;
};

TEST_F(CleanupTest, ColumnsOnTheOpeningSignsAreDeleted) {
    std::vector<int> clefs = find("clef");
    const int clef = clefs.empty() ? StaffBuilder(engine(), 0).clef(10, 1) : clefs[0];
    box(clef, 10, -20, 60, 100);
    StaffBuilder b(engine(), 0);
    b.columnWithStem(40, 0x18);   // on the clef
    b.columnWithStem(400, 0x18);  // in the music
    ASSERT_EQ(find("vrte").size(), 2u);
    CSignatureOverlapPass(&engine(), 0).Walk();
    ASSERT_EQ(find("vrte").size(), 1u);
    EXPECT_GT(columnXs()[0], 300);
    EXPECT_EQ(find("send").size(), 1u);
}

TEST_F(CleanupTest, AUnisonsAccidentalGoesToTheFirstStem) {
    StaffBuilder b(engine(), 0);
    int column = 0;
    const int up = b.columnWithStem(300, 0x08 | 0x10, &column);
    const int upNote = b.note(up, 130);
    const int down = b.after(upNote, store::kTypeStem);
    rec(down)[18] = 0x04 | 0x10;
    box(down, 296, 0, 304, 100);
    const int downNote = b.note(down, 130);
    rec(column)[16] = std::uint8_t((rec(column)[16] & 0xF0) | 2);
    rec(downNote)[12] = 0x08 | 0x01;  // a sharp, and a flag bit of its own
    store::storeU16(rec(downNote) + 16, 77);
    CUnisonAccidentalPass(&engine(), 0).Walk();
    EXPECT_EQ(rec(upNote)[12] & 0xFC, 0x08);
    EXPECT_EQ(store::loadU16(rec(upNote) + 16), 77);
    EXPECT_EQ(rec(downNote)[12], 0x01);
    EXPECT_EQ(store::loadU16(rec(downNote) + 16), 0);
}

TEST_F(CleanupTest, ASlurUnderABeamIsLiftedWithItsContinuation) {
    StaffBuilder b(engine(), 0);
    const int stem = b.columnWithStem(300, 0x18);
    const int beam = b.groupRecord(stem, false, 5, 2, 0);
    box(beam, 290, 10, 420, 16);
    // A slur arching up through the beam: every point over the beam comes up to its top (the
    // lowest, the ends, by 20).
    const int slur = b.at(320, store::kTypeSlur);
    store::CurveRec s(rec(slur));
    s.setLinkId(9);
    s.setPoint(0, 300, 30), s.setPoint(1, 330, 12), s.setPoint(2, 380, 16), s.setPoint(3, 410, 30);
    box(slur, 300, 12, 410, 30);
    const int cont = b.at(600, store::kTypeSlurCont);
    store::CurveRec c(rec(cont));
    c.setLinkId(9);
    c.setPoint(0, 600, 30), c.setPoint(3, 650, 30);
    CSlurBeamPass(&engine(), 0).Walk();
    const int moved = find("slur")[0];
    const store::CurveRec after(rec(moved));
    EXPECT_EQ(after.pointY(0), 10);
    EXPECT_EQ(after.pointY(2), 16 - 20);
    EXPECT_EQ(after.box().top, 12 - 20);
    EXPECT_EQ(store::CurveRec(rec(find("slu-")[0])).pointY(3), 30 - 20);
    // A slur curving down under the beam is left where it is.
    store::CurveRec(rec(moved)).setPoint(1, 330, 40);
    store::CurveRec(rec(moved)).setPoint(2, 380, 44);
    CSlurBeamPass(&engine(), 0).Walk();
    EXPECT_EQ(store::CurveRec(rec(find("slur")[0])).pointY(0), 10);
}

// Two pages of three one-staff systems, each staff holding only what the test puts there.
class PageTurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 3, 1), 2);
        for (int page = 0; page < 2; ++page)
            for (int system = 0; system < 3; ++system) {
                at(page, system);
                for (const char* tag : {"kysg", "tmsg", "barl"})
                    for (std::vector<int> found = find(tag); !found.empty(); found = find(tag))
                        ASSERT_GT(store::RemoveRecordAt(engine().GetRowStaffBlock(0), found[0]), 0);
            }
    }
    ScoreModel& engine() { return *doc.model; }
    void at(int page, int system) { testing::selectStaff(engine(), 0, page, system, 0); }
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    std::vector<int> find(const char* tag) {
        std::vector<int> out;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (std::string(reinterpret_cast<const char*>(b.record(off)), 4) == tag) out.push_back(off);
        return out;
    }
    // A slur arched above from x0 to x1 at the height of staff position `step`, its begin and its
    // continuation placed by x.
    void slur(int x0, int x1, int step, std::uint16_t link) {
        StaffBuilder b(engine(), 0);
        const int y = ComputeStaffMetrics(engine(), 0, nullptr).PositionToY(step, 0);
        const auto shape = [&](int off) {
            store::CurveRec c(rec(off));
            c.setLinkId(link);
            c.setPoint(0, std::int16_t(x0), std::int16_t(y)), c.setPoint(1, std::int16_t(x0 + 20), std::int16_t(y - 20));
            c.setPoint(2, std::int16_t(x1 - 20), std::int16_t(y - 20)), c.setPoint(3, std::int16_t(x1), std::int16_t(y));
            c.setBox({std::int16_t(x0), std::int16_t(y - 20), std::int16_t(x1), std::int16_t(y)});
        };
        shape(b.at(x0, store::kTypeSlur));
        shape(b.at(x1, store::kTypeSlurCont));
    }
    // A column at x whose stem holds notes at the steps, in order; answers the notes' offsets.
    std::vector<int> chord(int x, std::vector<int> steps) {
        StaffBuilder b(engine(), 0);
        int after = b.columnWithStem(x, std::uint8_t(0x08 | steps.size() << 4));
        std::vector<int> notes;
        for (int step : steps) notes.push_back(after = b.note(after, step));
        return notes;
    }
    std::string tieBits() {
        std::string out;
        for (int n : find("not~")) out += std::to_string(rec(n)[9]) + ":" + std::to_string(rec(n)[11] >> 4) + "/" + std::to_string(rec(n)[11] & 15) + " ";
        return out;
    }
    testing::Document doc;
};

TEST_F(PageTurnTest, AnOpeningFragmentGoesOnlyAtAPagesEdge) {
    // The same fragment over the opening column of a page's first system and of a middle system.
    for (int system : {0, 1}) {
        at(1 - system, system);  // page 1 system 0; page 0 system 1 (a middle one)
        chord(300, {130});
        chord(500, {128});
        slur(250, 350, 130, 7);
    }
    CSlurPageTiePass(&engine(), 0).Walk();
    at(1, 0);
    EXPECT_TRUE(find("slur").empty() && find("slu-").empty()) << "the end of a tie from the page before";
    EXPECT_EQ(find("not~").size(), 2u);
    at(0, 1);
    EXPECT_EQ(find("slur").size(), 1u) << "inside a page a slur stays";
    EXPECT_EQ(find("slu-").size(), 1u);
}

TEST_F(PageTurnTest, AClosingFragmentBecomesTiesOfTheWholeChord) {
    // The last system of page 0: a chord G, C; then a G; a slur from the chord's G to the staff's
    // end. The next system (page 1) opens with a C.
    at(0, 2);
    chord(300, {130, 126});
    chord(600, {130});
    slur(310, 700, 130, 9);
    at(1, 0);
    chord(300, {126});
    // As after a recognition, with row 0 left above the score parts.
    engine().ReleaseCursorToLevel(0, store::kLevelScore);
    RunRecognitionCleanup(engine(), 0, 0);

    at(0, 2);
    EXPECT_TRUE(find("slur").empty() && find("slu-").empty());
    // The G is tied to the next G above (side of the slur), the C below into the next system.
    EXPECT_EQ(find("tieb").size(), 2u);
    EXPECT_EQ(find("tie-").size(), 1u);
    EXPECT_EQ(tieBits(), "130:8/0 126:9/0 130:0/8 ");
    at(1, 0);
    EXPECT_EQ(find("tie-").size(), 1u);
    EXPECT_EQ(tieBits(), "126:0/9 ");
}

TEST_F(CleanupTest, EmptyBoxesAreLaidOutAndTheStaffEndLeavesTheStaff) {
    StaffBuilder b(engine(), 0);
    int column = 0;
    const int stem = b.columnWithStem(300, 0x08 | 0x10, &column);
    b.note(stem, 130);
    box(column, 300, 0, 300, 0);
    const int end = find("send")[0];
    box(end, 100, 0, 101, 10);
    CStemRectRepairPass(&engine(), 0).Walk();
    const store::ShortRect laid = store::RecordView(rec(find("vrte")[0])).box();
    EXPECT_GT(laid.right, laid.left);
    EXPECT_GT(laid.bottom, laid.top);
    const store::ShortRect moved = store::RecordView(rec(find("send")[0])).box();
    EXPECT_GT(moved.left, 300) << "past the staff's width";
    EXPECT_EQ(moved.right, moved.left + 1);
}

TEST_F(CleanupTest, OffsetVoicesAreJoinedIntoOneColumn) {
    StaffBuilder b(engine(), 0);
    // An up stem and a down stem whose boxes meet only at the heads.
    const int first = b.columnWithStem(300, 0x08 | 0x10);
    b.note(first, 130);
    box(first, 296, 0, 304, 60);
    const int second = b.columnWithStem(310, 0x04 | 0x10);
    b.note(second, 120);
    box(second, 306, 50, 314, 110);
    const int far = b.columnWithStem(600, 0x08 | 0x10);
    b.note(far, 126);
    ASSERT_EQ(find("vrte").size(), 3u);
    EXPECT_GE(JoinVoices(engine(), 4, 0), 1);
    EXPECT_EQ(find("vrte").size(), 2u);
    EXPECT_EQ(find("stem").size(), 3u);
    for (int s : find("stem")) EXPECT_EQ(rec(s)[5] & 1, 0) << "the marks are cleared";
}

TEST(CleanupOptions, JoinDistanceOfTheOption) {
    const struct {
        int option, unit, distance;
    } cases[] = {{0, 32, -1}, {1, 32, 4}, {2, 32, 8}, {3, 32, 16}, {4, 32, 24}, {4, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(OffsetVoiceDistance(c.option, c.unit), c.distance) << c.option;
}

}  // namespace
}  // namespace model
