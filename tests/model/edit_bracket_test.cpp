#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/view_services.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/staff_records.h"
#include "store/undo_history.h"

namespace model {
namespace {

using testing::Document;

// A view with a drag in progress.
class DraggingView : public NullRecordViewServices {
public:
    int IsDragInProgress(ScoreModel&) override { return 7; }
};

class EditBracket : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2));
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
    for (int level : {store::kStepStaff, store::kStepSystem, store::kStepTwoSystems, store::kStepSnapshot}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(d.model->BeginUndoStep(level), 1);
        EXPECT_EQ(d.model->OpenUndoLevel(), level);
        EXPECT_EQ(d.model->EndUndoStep(0), 1);
        EXPECT_EQ(d.model->OpenUndoLevel(), 0);
        EXPECT_EQ(store::CanUndo(d.header), 0);
    }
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
    installRecordViewServices(&dragging);
    EXPECT_EQ(d.model->EndUndoStep(1), 7);
    EXPECT_EQ(d.model->BeginUndoStep(store::kStepSnapshot), 7);
    installRecordViewServices(nullptr);
    EXPECT_EQ(d.model->OpenUndoLevel(), store::kStepStaff);
    EXPECT_EQ(d.model->EndUndoStep(0), 1);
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
    int CommitEdits() override { return ++*commits; }
    int* commits = nullptr;
};
class CountingBuffer : public TempoBuffer {
public:
    void AttachToScore(ScoreEngine*, bool save) override { *bindings += save ? 1 : 0; }
    int* bindings = nullptr;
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
    installModelHooks(&hooks);
    {
        testing::Document d;
        const int commits = hooks.commits, bindings = hooks.bindings;
        EXPECT_EQ(d.model->CommitControllerEdits(0), commits + 1);
        EXPECT_EQ(hooks.bindings, bindings);
        d.model->CommitControllerEdits(1);
        EXPECT_EQ(hooks.bindings, bindings + 1);
    }
    installModelHooks(nullptr);
}

}  // namespace
}  // namespace model
