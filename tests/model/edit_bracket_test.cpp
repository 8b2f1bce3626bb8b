#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "engine_fixture.h"
#include "model/model_hooks.h"
#include "model/view_services.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/staff_records.h"
#include "store/undo_history.h"
#include "support/scoped_hooks.h"

namespace model {
namespace {

using testing::Document;

// A view with a drag in progress.
class DraggingView : public NullRecordViewServices {
public:
    // The odd value 7 lets the test recognise this answer when BeginUndoStep and EndUndoStep hand
    // it back.
    int IsDragInProgress(ScoreModel&) override { return 7; }
};

class EditBracket : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2));
        // The snapshot goes in before the first step. It does not count as undoable itself, since
        // CanUndo is still expected to be 0 after the abandoned steps.
        ASSERT_EQ(store::PushUndoSnapshot(d.header), 1);
        testing::selectStaff(*d.model, 0, 0, 0, 0);
    }
    // A clef put into row 0's staff.
    void edit() {
        ASSERT_NE(store::InsertRecordAtX(*d.model->GetContext(), 0, 300, 18, store::kTypeClef), nullptr);
    }
    std::string dump() { return store::dump(*d.model->GetContext()); }
    Document d;
};

TEST_F(EditBracket, AnAbandonedStepLeavesNoStepAndACommittedOneUndoes) {
    const std::string start = dump();
    // Each scope is opened and abandoned on the same untouched score, so a step left behind by one
    // level would show in CanUndo before the next begins.
    for (int level : {store::kStepStaff, store::kStepSystem, store::kStepTwoSystems, store::kStepSnapshot}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(d.model->BeginUndoStep(level), 1);
        EXPECT_EQ(d.model->OpenUndoLevel(), level);
        EXPECT_EQ(d.model->EndUndoStep(0), 1);
        EXPECT_EQ(d.model->OpenUndoLevel(), 0);
        EXPECT_EQ(store::CanUndo(d.header), 0);
    }
    // The argument of EndUndoStep decides the outcome: 0 above abandoned the step, 1 here commits
    // it. UndoStep then answers the level the step was opened with.
    ASSERT_EQ(d.model->BeginUndoStep(store::kStepStaff), 1);
    edit();
    EXPECT_EQ(d.model->EndUndoStep(1), 1);
    EXPECT_NE(dump(), start);
    EXPECT_EQ(d.model->EndUndoStep(1), 0);  // nothing open any more
    store::ScoreContext* current = nullptr;
    EXPECT_EQ(store::UndoStep(d.header, &current), store::kStepStaff);
    EXPECT_EQ(dump(), start);
}

TEST_F(EditBracket, NothingOpensOrClosesWhileDragging) {
    ASSERT_EQ(d.model->BeginUndoStep(store::kStepStaff), 1);
    DraggingView dragging;
    {
        // The guard's block ends the drag: the calls after it run with the earlier view services
        // again.
        test::ScopedHooks viewGuard(installRecordViewServices, &dragging);
        EXPECT_EQ(d.model->EndUndoStep(1), 7);
        EXPECT_EQ(d.model->BeginUndoStep(store::kStepSnapshot), 7);
    }
    // The refused calls neither closed the staff step nor replaced it with a snapshot step, so it
    // can still be abandoned now.
    EXPECT_EQ(d.model->OpenUndoLevel(), store::kStepStaff);
    EXPECT_EQ(d.model->EndUndoStep(0), 1);
    // 64 is no accepted level here: the answer is 0 and no step is open afterwards.
    EXPECT_EQ(d.model->BeginUndoStep(64), 0);
    EXPECT_EQ(d.model->OpenUndoLevel(), 0);
}

}  // namespace
}  // namespace model

namespace model {
namespace {

// A pane that counts its commits and a tempo buffer that counts its bindings.
class CountingPane : public NullControllerPane {
public:
    // Answers the new total, so a caller that passes the result on can be checked against the
    // count.
    int CommitEdits() override { return ++*commits; }
    void RemoveControllers(std::uint32_t position, int type) override { removed.push_back({position, type}); }
    int* commits = nullptr;
    std::vector<std::pair<std::uint32_t, int>> removed;
};
class CountingBuffer : public TempoBuffer {
public:
    // Counts only bindings that ask for saving. An attach with save false leaves the counter as it
    // was, which the tempo test relies on.
    void AttachToScore(ScoreEngine*, bool save) override { *bindings += save ? 1 : 0; }
    // The span looks straight into the vector, so values written through it are what the test
    // later reads.
    std::span<std::int32_t> Values() override { return values; }
    void WriteToScore() override { ++writes; }
    void DropEntries() override { values.clear(); }
    int* bindings = nullptr;
    std::vector<std::int32_t> values;
    int writes = 0;
};
class CountingHooks : public NullModelHooks {
public:
    std::unique_ptr<TempoBuffer> CreateTempoBuffer(ScoreEngine&) override {
        auto b = std::make_unique<CountingBuffer>();
        b->bindings = &bindings;
        return b;
    }
    std::unique_ptr<ControllerPane> CreateControllerPane() override {
        auto p = std::make_unique<CountingPane>();
        p->commits = &commits;
        return p;
    }
    int commits = 0, bindings = 0;
};

TEST(ControllerLinks, CommitsRebindTheTempoBufferOnlyWhenAsked) {
    CountingHooks hooks;
    test::ScopedHooks hooksGuard(installModelHooks, &hooks);
    {
        testing::Document d;
        // Counts are taken after the document is built, so that whatever its construction added
        // does not matter.
        const int commits = hooks.commits, bindings = hooks.bindings;
        EXPECT_EQ(d.model->CommitControllerEdits(0), commits + 1);
        EXPECT_EQ(hooks.bindings, bindings);
        d.model->CommitControllerEdits(1);
        EXPECT_EQ(hooks.bindings, bindings + 1);
    }
}

// Keeps the score-view and application settings a test changes.
class SettingsKeeper {
public:
    // Copies the whole program settings and puts them back in the destructor, so a test that
    // leaves early through a failed ASSERT restores them too.
    SettingsKeeper() : m_settings(platform::programSettings()) {}
    ~SettingsKeeper() { platform::programSettings() = m_settings; }
    static void setControllerMode(std::uint8_t mode) { platform::programSettings().enfView.setU8(104, mode); }

private:
    platform::ProgramSettings m_settings;
};

TEST(ControllerLinks, ControllerWindowsOfAStaffGoOnlyInTheirDisplayMode) {
    SettingsKeeper keep;
    CountingHooks hooks;
    test::ScopedHooks hooksGuard(installModelHooks, &hooks);
    {
        testing::Document d;
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2));
        testing::selectStaff(*d.model, 2, 0, 1, 1);
        // The cast holds because CountingHooks was installed before the document was built.
        auto& pane = static_cast<CountingPane&>(*d.model->m_Pane);
        // With velocity 1, mode 0x11 removes four controllers while 0x21, 0x10 and 0x23 remove
        // none. With velocity 0, modes 0x12 and 0x23 remove four and 0x11 none.
        struct Case {
            std::uint8_t mode;
            int velocity;
            int removed;
        } cases[] = {{0x21, 1, 0}, {0x11, 1, 4}, {0x11, 0, 0}, {0x10, 1, 0}, {0x12, 0, 4}, {0x23, 0, 4}, {0x23, 1, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mode);
            SettingsKeeper::setControllerMode(c.mode);
            pane.removed.clear();
            EXPECT_EQ(d.model->RemoveControllersAt(2, c.velocity), c.removed);
            // Has to be fatal, as the loop below indexes the list up to this size.
            ASSERT_EQ(int(pane.removed.size()), c.removed);
            for (int type = 0; type < c.removed; ++type) {
                EXPECT_EQ(pane.removed[std::size_t(type)].first, 0x00000101u);
                EXPECT_EQ(pane.removed[std::size_t(type)].second, type);
            }
        }
    }
}

// Values move towards the middle of their smallest and largest. For 60 and 120 the middle is 90,
// so factor 0.5 lifts 60 by half of 30 to 75, and 120 comes down to 106. Factors 0 and 1, equal
// values and an empty list answer 0 and change nothing.
TEST(ControllerLinks, TempoValuesArePulledTowardsTheMiddleOfTheirRange) {
    struct Case {
        std::vector<std::int32_t> values;
        double factor;
        int result;
        std::vector<std::int32_t> after;
    } cases[] = {
        {{60, 120}, 0.5, 1, {75, 106}},
        {{60, 90, 120}, 0.2, 1, {66, 90, 115}},
        {{10, 20}, 0.5, 1, {30, 30}},  // kept within 30..200
        {{60, 120}, 1.0, 0, {60, 120}},
        {{60, 120}, 0.0, 0, {60, 120}},
        {{80, 80}, 0.4, 0, {80, 80}},
        {{}, 0.4, 0, {}},
    };
    // Taken by reference because the values are changed in place; the trace text is built first
    // and so shows the input.
    for (Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values) + " by " + std::to_string(c.factor));
        EXPECT_EQ(NormalizeTempoValues(c.values, c.factor), c.result);
        EXPECT_EQ(c.values, c.after);
    }

    CountingHooks hooks;
    test::ScopedHooks hooksGuard(installModelHooks, &hooks);
    {
        testing::Document d;
        auto& buffer = static_cast<CountingBuffer&>(*d.model->m_pTempoBuffer);
        const int bindings = hooks.bindings;
        EXPECT_EQ(d.model->NormalizeTempoController(0.6), 0);  // no entries
        buffer.values = {60, 120};
        EXPECT_EQ(d.model->NormalizeTempoController(0.6), 1);
        EXPECT_EQ(buffer.values, (std::vector<std::int32_t>{78, 103}));
        EXPECT_EQ(buffer.writes, 1);
        EXPECT_EQ(hooks.bindings, bindings);  // bound without saving
        EXPECT_EQ(d.model->ResetTempoController(), 1);
        EXPECT_TRUE(buffer.values.empty());
        // Destroys the object `buffer` refers to, so the reference is not used after this. A model
        // without a buffer answers 0.
        d.model->m_pTempoBuffer.reset();
        EXPECT_EQ(d.model->NormalizeTempoController(0.6), 0);
    }
}

// A check message box that answers OK with its box ticked or not.
class AnsweringBoxes : public platform::CheckMessageBoxes {
public:
    int run(platform::CheckMessageBoxRequest& r) override {
        ++shown;
        // Copied before the tick is written, so the test sees the request as the model made it.
        request = r;
        r.checked = tick;
        return 1;
    }
    bool tick = false;
    int shown = 0;
    platform::CheckMessageBoxRequest request;
};

TEST(ControllerLinks, TheStaleTempoWarningShowsForTheTempoBandUntilTicked) {
    SettingsKeeper keep;
    platform::ApplicationSettings& app = platform::programSettings().application;
    testing::Document d;
    AnsweringBoxes boxes;
    platform::ScopedCheckMessageBoxes scoped(boxes);
    struct Case {
        std::uint8_t mode;
        bool switchOn, tick;
        int shown;
        bool switchAfter;
    } cases[] = {{0x21, true, false, 1, true}, {0x21, true, true, 1, false}, {0x21, false, false, 0, false},
                 {0x11, true, false, 0, true}, {0x22, true, false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.mode) + (c.switchOn ? " on" : " off"));
        SettingsKeeper::setControllerMode(c.mode);
        // Set anew for each case, since a ticked box in an earlier one has switched the option
        // off.
        app.setOption(platform::option_bits::kWarnTempoControllerStale, c.switchOn);
        boxes.shown = 0;
        boxes.tick = c.tick;
        EXPECT_EQ(d.model->WarnTempoControllerStale(), c.shown);
        EXPECT_EQ(boxes.shown, c.shown);
        EXPECT_EQ(app.option(platform::option_bits::kWarnTempoControllerStale), c.switchAfter);
        // Without a box in this case, `request` would still hold the one from an earlier case.
        if (c.shown) {
            EXPECT_TRUE(boxes.request.text.startsWith("Graphical controller of tempo in background may need update."));
            EXPECT_EQ(boxes.request.checkText, "Do not display this information in the future");
            EXPECT_EQ(boxes.request.style, platform::kMbOk | platform::kMbIconInformation);
        }
    }
}

}  // namespace
}  // namespace model
