// Step Drawing's caption and hook, over a score built from New Document's settings (which also
// shows that what the dialog hands over builds the score it describes).
#include <gtest/gtest.h>

#include "dialogs/navigation/step_drawing_dialog.h"
#include "dialogs/page/new_document_dialog.h"
#include "dialogs/page/score_page_pager.h"
#include "document/document_commands.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "model/draw/page.h"
#include "model/recording_painter.h"
#include "platform/temp_files.h"
#include "support/fakes.h"
#include "document/enf/enf_files.h"
#include "framework/shell.h"
#include "model/score_model.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/structure_edits.h"
#include "store/stream_steps.h"
#include "store/bar_lines.h"
#include "store/signatures.h"
#include "support/golden.h"

namespace dialogs {
namespace {

// The caption is the offset padded with zeros to four digits, then the tag's four bytes as
// characters.
TEST(StepDrawingTest, CaptionShowsOffsetAndTag) {
    // The last tag shows the byte order and the fallback: 0x00FF0A41 is read from its low byte, so
    // 0x41 gives A, and 0x0A, 0xFF and 0x00, which are not printable, each become a question mark.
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

// The hooks are called directly, without drawing a page, to pin down what each one does:
// StepDrawingOn reads the application flag, StepDrawingStop passes on the callback's answer, and
// EndStepDrawing switches the flag off.
TEST(StepDrawingTest, TheHookAsksPerRecordAndCancelEndsStepping) {
    NewDocumentPresenter presenter(NewDocumentDefaults{}, NewDocumentPresenter::Mode::NewDocument);
    const model::NewScoreSettings settings = presenter.settings();
    // The header pointer owns the score, while the context and the model work on it through plain
    // pointers, so it is declared first and destroyed last.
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
    // The callback captures answer by reference, so changing the variable later changes the reply
    // without installing a new callback.
    ScopedStepDrawing stepping([&](int offset, store::TagWord tag) {
        asked.emplace_back(offset, tag);
        return answer;
    });
    model::draw::DrawHooks& hooks = model::draw::drawHooks();
    // The flag is global to the process and could be left over from another test, so it is cleared
    // before the off state is checked.
    framework::AppStateFlags() &= ~framework::state::kStepDrawing;
    EXPECT_FALSE(hooks.StepDrawingOn(model));
    framework::AppStateFlags() |= framework::state::kStepDrawing;
    EXPECT_TRUE(hooks.StepDrawingOn(model));

    // The first record the new score put on its first staff.
    const store::StaffBlockRef block = model.GetRowStaffBlock(0);
    ASSERT_TRUE(block.data());
    // nextRecord gives the offset of a record within the staff's block, and a negative value means
    // there is none. The tag is read straight from the block here, to compare with what the
    // callback receives.
    const int first = store::streams::nextRecord(block, 0);
    ASSERT_GE(first, 0);
    const store::TagWord tag = store::loadTag(block.record(first));
    EXPECT_TRUE(hooks.StepDrawingStop(model, 0, first));
    answer = false;
    EXPECT_FALSE(hooks.StepDrawingStop(model, 0, first));
    hooks.EndStepDrawing(model);
    EXPECT_FALSE(hooks.StepDrawingOn(model)) << "Cancel turns step drawing off";
    // Two stops make two questions; the StepDrawingOn calls in between ask nothing.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, first);
    EXPECT_EQ(asked[0].second, tag);
}

// View > Step Drawing switches the stops on for the page drawn next; Cancel at the first stop
// lets that page finish exactly as it draws without stops and switches stepping off.
TEST(StepDrawingTest, TheViewCommandStepsThePageUntilCancelled) {
    testing_support::FakeServices services;
    document::ScopedDocumentHooks documentHooks;
    platform::setPrivateTempDir(testing_support::testTempDir() / "tmp");
    document::CEMFDoc doc;
    ASSERT_TRUE(doc.onNewDocument());
    framework::AppStateFlags() &= ~framework::state::kStepDrawing;
    // Runs the menu update for the command the way a menu would, checks that it is enabled and
    // returns its check mark, 1 while stepping is on and 0 otherwise.
    const auto checked = [&] {
        framework::CommandUpdate u(document::kCmdStepDrawing);
        doc.onUpdateCommand(u);
        EXPECT_TRUE(u.enabled);
        return u.check;
    };
    model::ScoreModel& m = *doc.scoreModel();
    // A clef and a bar line across the first system's staves: records to stop at.
    ASSERT_TRUE(m.SelectRowPart(0, 0) && m.SelectRowPage(0, 0) && m.SelectRowSystem(0, 0) && m.SelectRowStaff(0, 0));
    platform::Rect staff;
    ASSERT_TRUE(m.GetStaffRect(0, &staff));
    ASSERT_GE(store::InsertClef(*m.GetContext(), {staff.left + 20, staff.top}, 1), 0);
    ASSERT_GE(store::InsertBarLineAllStaves(*m.GetContext(), {staff.left + 600, staff.top + 10}, 0), 0);
    const platform::ZoomRatio zoom(1, 1);
    // The painter records its calls as text, so two drawings of the page can be compared for
    // equality.
    const auto drawPage = [&] {
        model::RecordingPainter p;
        model::draw::DrawPage(m, 0, p, zoom, false);
        return p.text();
    };
    // Drawn while stepping is off, this is the reference that both stepped drawings must match.
    const std::string plain = drawPage();

    int stops = 0;
    bool goOn = true;
    // The comma expression counts the stop first and then returns goOn, so a cancelled stop is
    // counted too.
    ScopedStepDrawing stepping([&](int, store::TagWord) { return ++stops, goOn; });
    EXPECT_EQ(checked(), 0);
    ASSERT_TRUE(doc.onCommand(document::kCmdStepDrawing));
    EXPECT_EQ(checked(), 1);
    EXPECT_EQ(drawPage(), plain);
    EXPECT_GT(stops, 1) << "a stop at each record of the page";
    EXPECT_EQ(checked(), 1) << "stepping goes on while each stop is answered OK";

    stops = 0;
    goOn = false;
    EXPECT_EQ(drawPage(), plain) << "the page finishes after Cancel";
    // After the refused first stop the rest of the page is drawn without asking again, although
    // the page has more than one record.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(checked(), 0) << "Cancel switched stepping off";
    // A further drawing shows that Cancel outlasts the page it was given on.
    stops = 0;
    drawPage();
    EXPECT_EQ(stops, 0);
    // The private temp directory is a setting of the whole process, so it is reset for the tests
    // that follow.
    platform::setPrivateTempDir({});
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
    // The new page goes in at index 1, after the existing one, and the edit row's cursor is
    // released to page level first. The page is then given systems of its own, so that there are
    // staves to stand on after a move.
    ASSERT_TRUE(model.ReleaseCursorToLevel(store::kEditRow, store::kLevelPage));
    ASSERT_EQ(store::InsertPage(*ctx, 1), 1);
    ASSERT_EQ(model.CreateSystemsForNewScore(settings), 1);
    // Building the second page moved the selection, so row 0 is put back on the first page before
    // the pager is made.
    ASSERT_EQ(model.SelectRowPart(0, 0), store::kLevelScorePart);
    ASSERT_EQ(model.SelectRowPage(0, 0), store::kLevelPage);
    ASSERT_EQ(model.GetRowPageCount(0), 2);

    int moves = 0;
    // The callback counts completed moves. The refused goForward on the last page must not add to
    // it, so the total at the end is 2.
    ScorePagePager pager(model, [&moves] { ++moves; });
    EXPECT_FALSE(pager.canGoBack());
    EXPECT_TRUE(pager.canGoForward());
    PageFormatBytes format{};
    ASSERT_TRUE(pager.goForward(format));
    EXPECT_EQ(model.GetRowPageIndex(0), 1);
    EXPECT_EQ(model.GetRowStaffIndex(0), 0);
    // The format arrives as raw bytes in the caller's array and is read through a PageFormatRef
    // over them.
    EXPECT_EQ(store::PageFormatRef(format.data()).pageHeight(), 3300);
    EXPECT_FALSE(pager.canGoForward());
    EXPECT_FALSE(pager.goForward(format));
    ASSERT_TRUE(pager.goBack(format));
    EXPECT_EQ(model.GetRowPageIndex(0), 0);
    // Going back lands at the end of the previous page and going forward at the start of the next,
    // so browsing continues in reading order. Indexes start at 0, hence the count minus one.
    EXPECT_EQ(model.GetRowSystemIndex(0), settings.systemCount - 1) << "back lands on the last system";
    EXPECT_EQ(model.GetRowStaffIndex(0), settings.stavesPerSystem - 1);
    EXPECT_EQ(moves, 2);
}

}  // namespace
}  // namespace dialogs
