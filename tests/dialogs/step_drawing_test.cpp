// Step Drawing's caption and hook, over a score built from New Document's settings (which also
// shows that what the dialog hands over builds the score it describes).
#include <gtest/gtest.h>

#include "dialogs/navigation/step_drawing_dialog.h"
#include "dialogs/page/new_document_dialog.h"
#include "dialogs/page/score_page_pager.h"
#include "document/enf/enf_files.h"
#include "framework/shell.h"
#include "model/score_model.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/structure_edits.h"
#include "store/stream_steps.h"

namespace dialogs {
namespace {

TEST(StepDrawingTest, CaptionShowsOffsetAndTag) {
    const struct {
        int offset;
        store::TagWord tag;
        const char* caption;
    } cases[] = {
        {16, store::tagWord("stem"), "0016 - stem"},
        {1234, store::tagWord("cre^"), "1234 - cre^"},
        {7, 0x00FF0A41, "0007 - A???"},
    };
    for (const auto& c : cases) EXPECT_EQ(StepDrawingCaption(c.offset, c.tag), c.caption);
    EXPECT_EQ(StepDrawingDialog(16, store::tagWord("clef")).windowTitle(), "0016 - clef");
}

TEST(StepDrawingTest, TheHookAsksPerRecordAndCancelEndsStepping) {
    NewDocumentPresenter presenter(NewDocumentDefaults{}, NewDocumentPresenter::Mode::NewDocument);
    const model::NewScoreSettings settings = presenter.settings();
    document::enf::ScoreHeaderPtr header(store::AllocScoreHeader());
    ASSERT_TRUE(header);
    store::ScoreContext* ctx = store::InitNewScore(header.get());
    ASSERT_TRUE(ctx);
    model::ScoreModel model(header.get(), ctx);
    ASSERT_EQ(model.BuildNewScore(settings), 1);
    EXPECT_EQ(model.GetRowSystemCount(0), settings.systemCount);
    EXPECT_EQ(model.GetRowStaffCount(0), settings.stavesPerSystem);

    std::vector<std::pair<int, store::TagWord>> asked;
    bool answer = true;
    ScopedStepDrawing stepping([&](int offset, store::TagWord tag) {
        asked.emplace_back(offset, tag);
        return answer;
    });
    model::draw::DrawHooks& hooks = model::draw::drawHooks();
    framework::AppStateFlags() &= ~framework::state::kStepDrawing;
    EXPECT_FALSE(hooks.StepDrawingOn(model));
    framework::AppStateFlags() |= framework::state::kStepDrawing;
    EXPECT_TRUE(hooks.StepDrawingOn(model));

    // The first record the new score put on its first staff.
    const store::StaffBlockRef block = model.GetRowStaffBlock(0);
    ASSERT_TRUE(block.data());
    const int first = store::streams::nextRecord(block, 0);
    ASSERT_GE(first, 0);
    const store::TagWord tag = store::loadTag(block.record(first));
    EXPECT_TRUE(hooks.StepDrawingStop(model, 0, first));
    answer = false;
    EXPECT_FALSE(hooks.StepDrawingStop(model, 0, first));
    hooks.EndStepDrawing(model);
    EXPECT_FALSE(hooks.StepDrawingOn(model)) << "Cancel turns step drawing off";
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, first);
    EXPECT_EQ(asked[0].second, tag);
}

// Page Setup's page buttons over a score of two pages: back is off on the first page, forward
// off on the last, and each move answers the page's format and stands on the first or last staff.
TEST(ScorePagePagerTest, PagesOfAScoreAreBrowsed) {
    NewDocumentPresenter presenter(NewDocumentDefaults{}, NewDocumentPresenter::Mode::NewDocument);
    const model::NewScoreSettings settings = presenter.settings();
    document::enf::ScoreHeaderPtr header(store::AllocScoreHeader());
    ASSERT_TRUE(header);
    store::ScoreContext* ctx = store::InitNewScore(header.get());
    ASSERT_TRUE(ctx);
    model::ScoreModel model(header.get(), ctx);
    ASSERT_EQ(model.BuildNewScore(settings), 1);
    ASSERT_TRUE(model.ReleaseCursorToLevel(store::kEditRow, store::kLevelPage));
    ASSERT_EQ(store::InsertPage(*ctx, 1), 1);
    ASSERT_EQ(model.CreateSystemsForNewScore(settings), 1);
    ASSERT_EQ(model.SelectRowPart(0, 0), store::kLevelScorePart);
    ASSERT_EQ(model.SelectRowPage(0, 0), store::kLevelPage);
    ASSERT_EQ(model.GetRowPageCount(0), 2);

    int moves = 0;
    ScorePagePager pager(model, [&moves] { ++moves; });
    EXPECT_FALSE(pager.canGoBack());
    EXPECT_TRUE(pager.canGoForward());
    PageFormatBytes format{};
    ASSERT_TRUE(pager.goForward(format));
    EXPECT_EQ(model.GetRowPageIndex(0), 1);
    EXPECT_EQ(model.GetRowStaffIndex(0), 0);
    EXPECT_EQ(store::PageFormatRef(format.data()).pageHeight(), 3300);
    EXPECT_FALSE(pager.canGoForward());
    EXPECT_FALSE(pager.goForward(format));
    ASSERT_TRUE(pager.goBack(format));
    EXPECT_EQ(model.GetRowPageIndex(0), 0);
    EXPECT_EQ(model.GetRowSystemIndex(0), settings.systemCount - 1) << "back lands on the last system";
    EXPECT_EQ(model.GetRowStaffIndex(0), settings.stavesPerSystem - 1);
    EXPECT_EQ(moves, 2);
}

}  // namespace
}  // namespace dialogs
