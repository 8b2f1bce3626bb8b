// Reset and Normalize Velocity over a whole score: the notes of every staff, the MIDI of the
// staves that changed made again, and the undo step the commands are bracketed in.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine_fixture.h"
#include "model/operations/velocity_commands.h"
#include "staff_builder.h"
#include "store/column_records.h"
#include "store/store_hooks.h"
#include "store/undo_history.h"
#include "support/scoped_hooks.h"

namespace model {
namespace {

// Records which staves had their MIDI made again, as (page, system, staff).
class StaffMidiWatch : public store::NullStoreHooks {
public:
    int CreateMidiOfStaff(store::ScoreContext&, int, int staff, int system, int page, int) override {
        rebuilt.push_back({page, system, staff});
        return 1;
    }
    std::vector<std::array<int, 3>> rebuilt;
};

// A score of two systems of two staves; notes on staff 0 of system 0 and staff 1 of system 1,
// each note with its working and played velocity.
class VelocityCommands : public ::testing::Test {
protected:
    struct Placed {
        int system, staff;
        std::uint8_t working, played;
    };
    void build(const std::vector<Placed>& notes) {
        places.clear();
        doc = std::make_unique<testing::Document>();
        testing::Document& d = *doc;
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2));
        int x = 300;
        for (const Placed& p : notes) {
            testing::selectStaff(*d.model, 0, 0, p.system, p.staff);
            testing::StaffBuilder staff(*d.model, 0);
            const int note = staff.note(staff.columnWithStem(x += 100, 0), 4);
            store::NoteRec rec(staff.record(note));
            rec.setWorkingVelocity(p.working);
            rec.setVelocity(p.played);
            places.push_back({p.system, p.staff, note});
        }
    }
    // "working/played" of every note, in the order built.
    std::vector<std::pair<int, int>> velocities() {
        testing::Document& d = *doc;
        std::vector<std::pair<int, int>> out;
        for (const auto& [system, staff, offset] : places) {
            testing::selectStaff(*d.model, 0, 0, system, staff);
            store::NoteRec rec(d.model->GetRowStaffBlock(0).record(offset));
            out.push_back({rec.workingVelocity(), rec.velocity()});
        }
        return out;
    }
    ScoreModel& model() { return *doc->model; }
    std::unique_ptr<testing::Document> doc;
    std::vector<std::array<int, 3>> places;
    StaffMidiWatch watch;
};

TEST_F(VelocityCommands, ResetSetsBothBytesAndRemakesOnlyChangedStaves) {
    build({{0, 0, 85, 85}, {1, 1, 85, 85}});
    {
        test::ScopedHooks watchGuard(store::installStoreHooks, &watch);
        EXPECT_EQ(ResetVelocity(model()), 0);  // all at 85 already
        EXPECT_TRUE(watch.rebuilt.empty());
    }

    build({{0, 0, 85, 85}, {1, 1, 40, 120}, {1, 1, 85, 10}});
    {
        test::ScopedHooks watchGuard(store::installStoreHooks, &watch);
        EXPECT_EQ(ResetVelocity(model()), 1);
    }
    EXPECT_EQ(velocities(), (std::vector<std::pair<int, int>>{{85, 85}, {85, 85}, {85, 85}}));
    EXPECT_EQ(watch.rebuilt, (std::vector<std::array<int, 3>>{{0, 1, 1}}));
}

TEST_F(VelocityCommands, NormalizePullsPlayedVelocitiesTowardsTheMiddle) {
    struct Case {
        double fraction;
        std::vector<int> before, after;
        int result;
    };
    // Middle of 40 and 120 is 80; rounding adds one half and truncates towards zero, so the
    // pull from above is one less than from below (120 - 15.5 -> 105).
    const Case cases[] = {
        {0.4, {40, 120}, {56, 105}, 1},
        {0.4, {40, 120, 80, 81}, {56, 105, 80, 81}, 1},
        {0.8, {0, 127}, {50, 77}, 1},  // middle 63: 0 + 50.9 and 127 - 50.7, both truncated
        {0.4, {70, 70}, {70, 70}, 0},  // nothing to pull
        {0.0, {40, 120}, {40, 120}, 0},
        {1.0, {40, 120}, {40, 120}, 0},
    };
    for (const Case& c : cases) {
        std::vector<Placed> notes;
        for (std::size_t i = 0; i < c.before.size(); ++i)
            notes.push_back({int(i % 2), int(i % 2), 33, std::uint8_t(c.before[i])});
        build(notes);
        EXPECT_EQ(NormalizeVelocity(model(), c.fraction), c.result) << c.fraction;
        std::vector<std::pair<int, int>> expected;
        for (int v : c.after) expected.push_back({33, v});  // the working byte is left alone
        EXPECT_EQ(velocities(), expected) << c.fraction;
    }
}

TEST_F(VelocityCommands, AnUndoneResetGivesTheVelocitiesBack) {
    build({{0, 0, 40, 120}, {1, 1, 85, 10}});
    ASSERT_EQ(store::PushUndoSnapshot(doc->header), 1);
    ASSERT_EQ(model().BeginUndoStep(store::kStepSnapshot), 1);
    ASSERT_EQ(ResetVelocity(model()), 1);
    ASSERT_EQ(model().EndUndoStep(1), 1);
    EXPECT_EQ(velocities(), (std::vector<std::pair<int, int>>{{85, 85}, {85, 85}}));
    store::ScoreContext* current = nullptr;
    ASSERT_EQ(store::UndoStep(doc->header, &current), store::kStepSnapshot);
    model().AttachScoreContext(current);
    EXPECT_EQ(velocities(), (std::vector<std::pair<int, int>>{{40, 120}, {85, 10}}));
}

}  // namespace
}  // namespace model
