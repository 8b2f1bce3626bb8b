// Beam groups, chords and columns laid out on staves built in code, compared as staff dumps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "support/golden.h"
#include "model/column_cursor.h"
#include "model/layout/beam_geometry.h"
#include "model/line_objects.h"
#include "model/staff_metrics.h"
#include "platform/app_settings.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/score_dump.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "support/test_paths.h"

namespace model {
namespace {

using testing::Document;
using testing::StaffBuilder;

// One stem of a group to build. The high nibble of byte 18 holds the number of notes, so steps may
// have at most 15 entries. In the flags, 0x08 points the stem up and 0x04 points it down.
struct StemSpec {
    int x;
    std::uint8_t flags;  // byte 18 without the note count
    std::vector<int> steps;
    std::uint8_t levels = 0;  // byte 20; 0: one level on each inner side
};

// Each test builds a staff with beamGroup, runs the engine through layout, then checks single
// bytes and boxes before comparing the whole staff dump with a golden file. Records are passed
// around as stream offsets, which rec turns into pointers when needed.
class StemBeamLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(engine(), 0, 0, 0, 0);
        // Computed once per test. Tests that swap in another document go on using these metrics,
        // so that document must be built with the same settings.
        m = ComputeStaffMetrics(engine(), 0, nullptr);
    }
    // Looks up the model at each call, so the helpers follow a document that a test has swapped
    // in.
    ScoreModel& engine() { return *doc.model; }
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    store::ShortRect box(int off) { return store::loadShortRect(rec(off) + 8); }

    // A beam group of n levels over the stems (each in its own column, grace columns when
    // asked); the stems' offsets in stream order, the columns' in `columns`.
    std::vector<int> beamGroup(const std::vector<StemSpec>& specs, int levels, bool grace = false,
                               std::vector<int>* columns = nullptr) {
        StaffBuilder b(engine(), 0);
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const StemSpec& s = specs[i];
            const int col = b.at(s.x, grace ? store::kTypeGraceColumn : store::kTypeColumn);
            const int stem = b.after(col, store::kTypeStem);
            // Taken only after the column and stem are inserted, and last used before groupRecord
            // inserts again, because an insertion can move the bytes a pointer refers to.
            std::uint8_t* r = rec(stem);
            store::storeShortRect(r + 8, {std::int16_t(s.x - 4), 0, std::int16_t(s.x + 4), 100});
            r[16] = 5;
            // A stem pointing down with one note gets 0x04 | 0x02 | 0x10 = 0x16.
            r[18] = std::uint8_t(s.flags | 0x02 | (s.steps.size() << 4));
            // By default the high nibble joins a stem to its left neighbour and the low nibble to
            // its right one. Three stems get 0x01, 0x11 and 0x10, so the outer sides of the group
            // stay free.
            r[20] = s.levels ? s.levels : std::uint8_t((i > 0 ? 0x10 : 0) | (i + 1 < specs.size() ? 0x01 : 0));
            rec(col)[16] = 1;
            const int g = b.groupRecord(stem, false, 11, int(specs.size()), int(i));
            // Only the first member's group record is given the level count.
            if (i == 0) rec(g)[19] = std::uint8_t(levels);
            int after = g;
            // Each note goes in after the one before it, so the notes follow the group record in
            // the order of steps.
            for (int step : s.steps) after = b.note(after, step, (s.flags & 0x08) ? 0x40 : 0);
        }
        // The offsets are read back from the finished stream, so no later insertion can make them
        // stale.
        return offsets(grace, columns);
    }
    // Appends to columns without clearing it, so the caller passes an empty vector. The grace flag
    // decides which kind of column is collected; the stems are collected either way.
    std::vector<int> offsets(bool grace, std::vector<int>* columns) {
        std::vector<int> stems;
        store::StaffBlockRef blk = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(blk, off)) {
            const store::TagWord t = store::loadTag(blk.record(off));
            if (t == store::tagWord("stem")) stems.push_back(off);
            if (columns && t == store::tagWord(grace ? "grcn" : "vrte")) columns->push_back(off);
        }
        return stems;
    }
    int layout(int stem, int mode) {
        std::vector<int> cols;
        offsets(false, &cols);
        store::StaffBlockRef blk = engine().GetRowStaffBlock(0);
        int column = -1;
        // The last column of either kind before the stem is the one that owns it. With no column
        // in front, -1 goes to the cursor.
        for (int off = 0; off >= 0 && off < stem; off = store::streams::nextRecord(blk, off)) {
            const store::TagWord t = store::loadTag(blk.record(off));
            if (t == store::tagWord("vrte") || t == store::tagWord("grcn")) column = off;
        }
        store::SetCursorToNote(*engine().GetContext(), 0, column, stem, 0);
        return engine().LayoutColumnStemsAndBeams(stem, mode, 0);
    }
    // Returns the first beam in the stream, or -1 if there is none. Tests that need a particular
    // beam must therefore keep a single group on the staff.
    int beamRecord() {
        store::StaffBlockRef blk = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(blk, off))
            if (store::loadTag(blk.record(off)) == store::tagWord("beam")) return off;
        return -1;
    }
    std::string dump() { return store::dumpStaff(engine().GetRowStaffBlock(0)); }
    void expectGolden(const std::string& name) {
        testing_support::expectMatchesGolden(dump(), QV_TEST_DATA(std::string("data/layout/") + name + ".golden.txt"));
    }

    Document doc;
    StaffMetrics m;
};

TEST_F(StemBeamLayoutTest, EqualNotesGiveALevelBeamWithStandardStems) {
    const std::vector<int> stems = beamGroup({{400, 0x04, {132}}, {600, 0x04, {132}}}, 2);
    ASSERT_EQ(layout(stems[0], 1), stems[0]);
    const int C = StandardStemLength(m.height, false);
    const int head = m.PositionToY(132, 0);
    EXPECT_EQ(box(stems[0]).bottom, head + C);
    EXPECT_EQ(box(stems[1]).bottom, head + C);
    const int beam = beamRecord();
    // The high nibble of byte 19 is zero for a level beam; the slope test expects it to be
    // nonzero.
    EXPECT_EQ(rec(beam)[19] & 0xF0, 0);
    platform::Rect line;
    engine().ComputeBeamGeometry(0, beam, &line, &m, 0, 0);
    EXPECT_EQ(line.top, head + C);
    EXPECT_EQ(line.bottom, head + C);
    expectGolden("beam_level_down");
    // Laid out again, the staff stays byte for byte the same.
    const std::string first = dump();
    layout(stems[0], 1);
    EXPECT_EQ(dump(), first);
}

struct SlopeCase {
    const char* name;
    std::uint8_t flags;
    int step1, step2;
};

TEST_F(StemBeamLayoutTest, SlopeIsLimitedToOneHalf) {
    const SlopeCase cases[] = {
        {"beam_slope_limit_down", 0x04, 128, 140},  // the higher (right) end comes down
        {"beam_slope_limit_up", 0x08, 140, 128},    // the lower (right) end goes up
    };
    for (const SlopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty staff, or beamRecord would find the beam of the previous case.
        // Model, header and context are swapped together so that they still belong to one score;
        // the old set goes away with d at the end of the pass.
        Document d;
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(*d.model, 0, 0, 0, 0);
        doc.model.swap(d.model);
        std::swap(doc.header, d.header);
        std::swap(doc.ctx, d.ctx);
        const std::vector<int> stems = beamGroup({{400, c.flags, {c.step1}}, {500, c.flags, {c.step2}}}, 2);
        ASSERT_EQ(layout(stems[0], 1), stems[0]);
        platform::Rect line;
        engine().ComputeBeamGeometry(0, beamRecord(), &line, &m, 0, 0);
        const int dx = line.right - line.left;
        // The extra 1 leaves room for rounding: over a width of 100 the ends may differ by at most
        // 51.
        EXPECT_LE(std::abs(line.bottom - line.top), dx / 2 + 1);
        EXPECT_NE(rec(beamRecord())[19] & 0xF0, 0);
        expectGolden(c.name);
    }
}

TEST_F(StemBeamLayoutTest, GraceGroupsUseTheirOwnPercentages) {
    std::vector<int> cols;
    const std::vector<int> stems = beamGroup({{400, 0x08, {132}}, {460, 0x08, {132}}}, 2, true, &cols);
    ASSERT_EQ(layout(stems[0], 1), stems[0]);
    const int C = StandardStemLength(m.height, true);
    // 45 percent of the staff height, rounded to nearest: a height of 64 gives 2930 / 100 = 29.
    EXPECT_EQ(C, (45 * m.height + 50) / 100);
    EXPECT_EQ(box(stems[0]).top, m.PositionToY(132, 0) - C);
    const store::ShortRect b = box(beamRecord());
    // Two levels have one gap between them, so the gap counted after the last level is taken off
    // again. A thickness of 4 and a gap of 3 would give 11.
    EXPECT_EQ(b.bottom - b.top, 2 * (BeamThickness(m.height, true) + BeamGap(m.height, true)) - BeamGap(m.height, true));
    expectGolden("beam_grace_up");
}

TEST_F(StemBeamLayoutTest, MixedGroupsFlipAStemInModesTwoAndThree) {
    // Up on a high note, down on a low one: the line would have to lie above the first and below
    // the second.
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        Document d;
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(*d.model, 0, 0, 0, 0);
        doc.model.swap(d.model);
        std::swap(doc.header, d.header);
        std::swap(doc.ctx, d.ctx);
        const std::vector<int> stems =
            beamGroup({{400, 0x08, {144}}, {500, 0x08, {142}}, {600, 0x04, {120}}}, 2);
        ASSERT_EQ(layout(stems[0], mode), stems[0]);
        // Mode 2 flips a stem pointing up, mode 3 the one pointing down.
        int ups = 0, downs = 0;
        // A stem counts as up whenever 0x04 is clear. The group starts with two up and one down.
        for (int s : stems) (rec(s)[18] & 0x04 ? downs : ups)++;
        if (mode == 2) {
            // One stem pointing up turns: the one clear of the tightest stem pointing down.
            EXPECT_EQ(ups, 1);
            EXPECT_TRUE(rec(stems[1])[18] & 0x04);
            // The flipped stem also carries 0x08 in byte 29, besides its changed direction bit.
            EXPECT_EQ(rec(stems[1])[29] & 0x08, 0x08);
        } else {
            EXPECT_EQ(downs, 0);
        }
        expectGolden(mode == 2 ? "beam_mixed_mode2" : "beam_mixed_mode3");
    }
}

TEST_F(StemBeamLayoutTest, PlainModeCentresAMixedGroupWithoutFlipping) {
    const std::vector<int> stems = beamGroup({{400, 0x08, {126}}, {500, 0x04, {138}}}, 2);
    ASSERT_EQ(layout(stems[0], 1), stems[0]);
    // Both direction bits must still be as beamGroup wrote them.
    EXPECT_TRUE(rec(stems[0])[18] & 0x08);
    EXPECT_TRUE(rec(stems[1])[18] & 0x04);
    expectGolden("beam_mixed_mode1");
}

TEST_F(StemBeamLayoutTest, KeepLineModeFollowsTheStoredHeights) {
    const std::vector<int> stems = beamGroup({{400, 0x04, {132}}, {600, 0x04, {130}}}, 2);
    layout(stems[0], 1);
    const int beam = beamRecord();
    // Written after the mode 1 layout, because that mode resets both heights to zero. The beam's
    // offset is used again after each later layout, so the test also relies on the record staying
    // in place.
    store::storeI16(rec(beam) + 20, 150);
    store::storeI16(rec(beam) + 22, 190);
    ASSERT_EQ(layout(stems[0], 4), stems[0]);
    EXPECT_EQ(store::loadI16(rec(beam) + 20), 150);  // kept
    EXPECT_EQ(store::loadI16(rec(beam) + 22), 190);
    EXPECT_EQ(box(stems[0]).bottom, 150);
    EXPECT_EQ(box(stems[1]).bottom, 190);
    expectGolden("beam_keep_line");
    // Any other mode derives the line again and forgets the stored heights.
    layout(stems[0], 1);
    EXPECT_EQ(store::loadI16(rec(beam) + 20), 0);
    EXPECT_EQ(store::loadI16(rec(beam) + 22), 0);
}

TEST_F(StemBeamLayoutTest, LevelCountOfOneOrLessIsLeftAlone) {
    const std::vector<int> stems = beamGroup({{400, 0x04, {132}}, {600, 0x04, {120}}}, 1);
    const std::string before = dump();
    EXPECT_EQ(layout(stems[0], 1), -1);
    EXPECT_EQ(dump(), before);
    // Called directly, without the helper's cursor step, to show that a negative stem offset is
    // refused as well.
    EXPECT_EQ(engine().LayoutColumnStemsAndBeams(-1, 1, 0), -1);
}

TEST_F(StemBeamLayoutTest, ColumnRelayoutSizesStemsAndHeadsWithoutBeamsInModeFive) {
    std::vector<int> cols;
    const std::vector<int> stems = beamGroup({{400, 0x04, {132, 128}}, {600, 0x04, {130}}}, 2, false, &cols);
    const store::ShortRect stemBefore = box(stems[0]);
    ASSERT_EQ(engine().RelayoutNoteColumn(cols[0], 5, 0, 0), cols[0]);
    // Mode 5: stem ends are not extended, the column box covers the heads.
    EXPECT_EQ(box(stems[0]).bottom, std::max<int>(stemBefore.bottom, box(stems[0]).bottom));
    const store::ShortRect c = box(cols[0]);
    // A higher step has a smaller y, so step 132 bounds the top of the box and step 128 the
    // bottom.
    EXPECT_LE(c.top, m.PositionToY(132, 0));
    EXPECT_GE(c.bottom, m.PositionToY(128, 0));
    EXPECT_EQ(engine().RelayoutNoteColumn(stems[0], 1, 0, 0), -1);  // not a column
    EXPECT_EQ(engine().RelayoutNoteColumn(-5, 1, 0, 0), -1);
    // Mode 1 lays out the whole group from the column.
    ASSERT_EQ(engine().RelayoutNoteColumn(cols[0], 1, 0, 0), cols[0]);
    expectGolden("column_relayout_mode1");
}

}  // namespace
}  // namespace model
