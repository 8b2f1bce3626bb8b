// Beam joining at note entry: a new beamed stem joins its neighbour's beam or starts its own.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/layout/beam_joining.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using testing::Document;
using testing::StaffBuilder;

// Builds a short staff record by record, lets the joining functions work on one newly placed stem,
// and reads the changed bytes back. Stems of one beam are tied together by group records that
// share a link number and a count: "beam" for the first stem, "bea~" for the later ones.
// JoinFollowingBeam looks to the right for a partner and AttachBeamSegment to the left, and
// without one the stem ends up with a beam of count 1. The row's cursor has to stand on the new
// stem before either is called.
class BeamJoiningTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(engine(), 0, 0, 0, 0);
    }
    ScoreModel& engine() { return *doc.model; }
    store::ScoreContext& ctx() { return *engine().GetContext(); }
    // Looks the block up on each call. Use the pointer at once, since an insertion can move the
    // records.
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    std::vector<int> find(const char (&tag)[5]) {
        std::vector<int> out;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        // Offset 0 is the staff's first record, and a negative offset from nextRecord ends the
        // walk.
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) out.push_back(off);
        return out;
    }
    // A beamed eighth stem down in voice 1 at x; its group record (index 0: "beam").
    int beamedStem(int x, int link, int count, int index, std::uint8_t levels) {
        StaffBuilder b(engine(), 0);
        const int stem = b.columnWithStem(x, 0x06);
        rec(stem)[19] = 1;
        // The low half holds the beam levels leaving to the right, the high half those arriving
        // from the left: 0x01 on a first stem, 0x10 on a last one, 0x11 in between.
        rec(stem)[20] = levels;
        const int g = b.groupRecord(stem, false, link, count, index);
        b.note(g, 130);
        return g;
    }
    // The new stem's column made row 0's current column.
    void atColumnOf(int stem) {
        int column = -1;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        // The last "vrte" passed before the stem is the column that owns it.
        for (int off = 0; off < stem; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord("vrte")) column = off;
        store::SetCursorToNote(ctx(), 0, column, stem, 0);
    }
    std::string tags() { return StaffBuilder(engine(), 0).tags(); }

    Document doc;
};

TEST_F(BeamJoiningTest, NewStemBeforeAGroupLeadsIt) {
    beamedStem(500, 7, 2, 0, 0x01);
    beamedStem(600, 7, 2, 1, 0x10);
    beamedStem(400, 0, 1, 0, 0x01);  // the new one, with a beam of its own
    // Offsets are read only after everything is built, because the stem at 400 was inserted in
    // front of the other two and shifted them.
    const int newStem = find("stem")[0];
    const int beam = find("beam")[0];
    atColumnOf(newStem);
    EXPECT_EQ(JoinFollowingBeam(&ctx(), 0, beam, newStem, false), beam);
    EXPECT_EQ(tags(), "sbeg vrte stem beam not~ vrte stem bea~ not~ vrte stem bea~ not~ send");
    // The group of two grows to three and keeps its link 7, now led by the new stem. The old
    // "beam" becomes a "bea~" with index 1, and the old index 1 becomes 2.
    EXPECT_EQ(rec(beam)[18], 3);
    EXPECT_EQ(store::loadU16(rec(beam) + 16), 7);
    const std::vector<int> conts = find("bea~");
    EXPECT_EQ(rec(conts[0])[11], 1);
    EXPECT_EQ(rec(conts[1])[11], 2);
    EXPECT_EQ(rec(conts[1])[10], 3);
    EXPECT_EQ(store::loadI16(rec(beam) + 12), store::loadI16(rec(find("stem")[2]) + 12));  // box right
    // The row stands where it stood, on the new stem.
    EXPECT_EQ(store::CurrentColumnOffset(ctx(), 0), find("vrte")[0]);
}

TEST_F(BeamJoiningTest, BarLineStopsTheSearchAndTheStemGetsItsOwnBeam) {
    beamedStem(400, 0, 1, 0, 0x01);
    StaffBuilder(engine(), 0).barLine(450, 1);
    beamedStem(500, 7, 2, 0, 0x01);
    beamedStem(600, 7, 2, 1, 0x10);
    const int newStem = find("stem")[0];
    const int beam = find("beam")[0];
    atColumnOf(newStem);
    JoinFollowingBeam(&ctx(), 0, beam, newStem, true);
    EXPECT_EQ(rec(beam)[18], 1);
    EXPECT_EQ(rec(beam)[19], 2);
    // Taking link 7 would tie the stem to the group on the far side of the bar line.
    EXPECT_NE(store::loadU16(rec(beam) + 16), 7);
    // A quarter of the stem at its end, reaching 10 further right.
    const store::ShortRect s = store::loadShortRect(rec(newStem) + 8);
    const store::ShortRect r = store::loadShortRect(rec(beam) + 8);
    EXPECT_EQ(r.right, s.right + 10);
    // For a stem from 0 to 100 the beam's box starts at 75.
    EXPECT_EQ(r.top, s.bottom - (s.bottom - s.top) / 4);
}

TEST_F(BeamJoiningTest, ContinuationAcrossABarLineMarksBothStems) {
    beamedStem(400, 7, 2, 0, 0x01);
    beamedStem(500, 7, 2, 1, 0x10);
    StaffBuilder(engine(), 0).barLine(550, 1);
    StaffBuilder b(engine(), 0);
    const int stem = b.columnWithStem(600, 0x06);
    // Same voice as the two stems before the bar line, so the search to the left can accept them.
    rec(stem)[19] = 1;
    rec(stem)[20] = 0x10;
    const int cont = b.groupRecord(stem, false, 0, 1, 1);
    b.note(cont, 130);
    atColumnOf(stem);
    EXPECT_EQ(AttachBeamSegment(&ctx(), 0, cont, stem, false), cont);
    const std::vector<int> stems = find("stem");
    EXPECT_EQ(rec(find("beam")[0])[18], 3);
    // A "bea~" keeps its link at byte 8, its count at 10 and its index at 11, whereas a "beam" has
    // link and count at 16 and 18.
    EXPECT_EQ(store::loadU16(rec(cont) + 8), 7);
    EXPECT_EQ(rec(cont)[11], 2);
    // The marked half is the side facing the bar line: low for the stem before it, high for the
    // stem after it. The first stem does not border on the bar line and stays 0.
    EXPECT_EQ(rec(stems[1])[31], 0x0F);
    EXPECT_EQ(rec(stems[2])[31], 0xF0);
    EXPECT_EQ(rec(stems[0])[31], 0x00);
    // The middle stem's levels are made symmetric.
    EXPECT_EQ(rec(stems[1])[20], 0x11);
}

TEST_F(BeamJoiningTest, NoPartnerBeforeTurnsTheContinuationIntoABeam) {
    StaffBuilder b(engine(), 0);
    const int stem = b.columnWithStem(600, 0x06);
    rec(stem)[20] = 0x10;
    // Index 1 makes this a "bea~" with nothing in front of it to continue.
    const int cont = b.groupRecord(stem, false, 0, 1, 1);
    b.note(cont, 130);
    atColumnOf(stem);
    EXPECT_EQ(AttachBeamSegment(&ctx(), 0, cont, stem, true), cont);
    EXPECT_EQ(tags(), "sbeg vrte stem beam not~ send");
    // The high half is marked although no partner was found, since this beam points to the left.
    EXPECT_EQ(rec(stem)[31], 0xF0);
    EXPECT_EQ(rec(cont)[18], 1);
    // The mirror image of a beam that leads to the right: it reaches 10 beyond the stem's left
    // edge.
    EXPECT_EQ(store::loadShortRect(rec(cont) + 8).left, store::loadShortRect(rec(stem) + 8).left - 10);
}

TEST_F(BeamJoiningTest, StemsOfAVoiceAlreadyBeamedInTheColumnAreNoPartners) {
    beamedStem(500, 7, 1, 0, 0x01);
    StaffBuilder b(engine(), 0);
    // The new stem shares column 400 with another voice-1 stem that already leaves a beam.
    const int other = b.columnWithStem(400, 0x06);
    rec(other)[19] = 1;
    rec(other)[20] = 0x01;
    const int newStem = b.after(other, store::kTypeStem);
    // The new stem is in voice 2. The stem at 500 is in voice 1, which is already beamed onward
    // from this column by the other stem.
    rec(newStem)[18] = 0x06;
    rec(newStem)[19] = 2;
    store::storeShortRect(rec(newStem) + 8, {396, 0, 404, 100});
    const int beam = b.after(newStem, store::kTypeBeam);
    atColumnOf(newStem);
    store::SetCursorToNote(ctx(), 0, find("vrte")[0], newStem, 0);
    JoinFollowingBeam(&ctx(), 0, beam, newStem, false);
    EXPECT_EQ(rec(beam)[18], 1);  // voice 1 was skipped: a beam of its own
}

}  // namespace
}  // namespace model
