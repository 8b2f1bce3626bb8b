// File > Print Preview in a score window: the window is maximised and shows its pages side by side
// at 16 % under the preview's bar layout, and Return to Main View gives back what the view showed.
#include <QMdiArea>
#include <QTest>
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "document/ui/score_frame.h"
#include "framework/command_target.h"
#include "framework/shell.h"
#include "page_score.h"
#include "platform/app_settings.h"
#include "support/scoped_hooks.h"
#include "view/palette_manager.h"
#include "view/score_preview_mode.h"
#include "view/score_print_commands.h"
#include "view/score_view.h"
#include "view/score_view_commands.h"

namespace view {
namespace {

// Drives the print preview command through a real view in an MDI frame and reads its effects back
// from the frame, the view, the palette manager and the program settings. BarShell takes the place
// of the application's bars and logs each context switch in order, so a test can compare the whole
// sequence or just the last entry. The settings and the edit mode outlive a test, which is why the
// fixture saves them first and puts them back last.
struct BarShell : framework::Shell {
    std::vector<std::pair<int, bool>> contexts;  // (context, forced) as asked
    void switchBarContext(int context, bool force) override { contexts.emplace_back(context, force); }
};

class PreviewModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = platform::programSettings();
        // The whole edit mode is kept, and TearDown writes it back under a mask of all ones, so
        // bits outside kModeMask return too.
        savedMode = paletteManager().EditMode();
        ASSERT_TRUE(doc.onNewDocument());
        testing::AddPages(doc, 3);
        area.resize(900, 700);
        area.show();
        view = new CEMFView;
        doc.addView(view);
        frame = new document::CEMFFrame(&area, doc, view);
        frame->resize(500, 400);
        frame->show();
        view->onInitialUpdate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }
    void TearDown() override {
        doc.onCloseDocument();
        paletteManager().SetEditMode(0xFFFFFFFF, savedMode);
        platform::programSettings() = saved;
    }
    // Asks the view as a menu would: onUpdateCommand fills in the update object, and the flag it
    // leaves there is the answer.
    bool enabled(int command) {
        framework::CommandUpdate u(command);
        view->onUpdateCommand(u);
        return u.enabled;
    }
    bool activeStaffShown() {
        return platform::programSettings().enfView.u16(0) & view_settings::kShowActiveStaff;
    }

    platform::ProgramSettings saved;
    std::uint32_t savedMode = 0;
    BarShell shell;
    // Declared after the shell it points to, so it is destroyed before it; the area and the
    // document, declared later still, go before both.
    test::ScopedHooks<framework::Shell> shellGuard{framework::installShell, &shell};
    QMdiArea area;
    document::CEMFDoc doc;
    CEMFView* view = nullptr;
    document::CEMFFrame* frame = nullptr;
};

TEST_F(PreviewModeTest, PreviewShowsThePagesAtSixteenPercentAndReturnRestoresTheView) {
    view->SetZoomIndex(8);  // 50 %
    auto& options = platform::programSettings().enfView;
    // Sets this one bit and leaves the others alone. Starting from on makes the later check for
    // off meaningful, as starting in Insert does for the switch to the hand.
    options.setU16(0, options.u16(0) | view_settings::kShowActiveStaff);
    paletteManager().SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
    ASSERT_EQ(view->TrueScrolling(), kPageMode);
    ASSERT_TRUE(enabled(kCmdFilePrintPreview));

    ASSERT_TRUE(view->onCommand(kCmdFilePrintPreview));
    EXPECT_TRUE(view->Preview().IsOn());
    // Comparing the whole list also proves that the preview asked for its bars just once.
    EXPECT_EQ(shell.contexts, (std::vector<std::pair<int, bool>>{{4, false}}));
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(view->TrueScrolling(), kHorizontal);
    EXPECT_EQ(view->ZoomIndex(), kPreviewZoomIndex);
    EXPECT_FALSE(activeStaffShown());
    EXPECT_EQ(paletteManager().EditMode() & edit_mode::kModeMask, edit_mode::kHand);
    EXPECT_FALSE(enabled(kCmdFilePrintPreview)) << "no second preview over the first";
    // Side by side: the three pages share one row.
    ASSERT_EQ(view->Layout().pages.size(), 3u);
    // Equal tops with increasing left edges rule out a vertical stack.
    EXPECT_EQ(view->Layout().pages[0].rect.top, view->Layout().pages[2].rect.top);
    EXPECT_LT(view->Layout().pages[0].rect.left, view->Layout().pages[2].rect.left);

    ASSERT_TRUE(view->onCommand(kCmdReturnToMainView));
    EXPECT_FALSE(view->Preview().IsOn());
    // Only the last entry is compared, because the list still holds the preview's own request.
    EXPECT_EQ(shell.contexts.back(), std::make_pair(1, true));
    EXPECT_EQ(view->ZoomIndex(), 8);
    EXPECT_EQ(view->TrueScrolling(), kPageMode) << "a preview started in page mode ends in page mode";
    EXPECT_TRUE(activeStaffShown());
    EXPECT_TRUE(enabled(kCmdFilePrintPreview));
}

TEST_F(PreviewModeTest, ReturnKeepsTheScrollingModeAndTheActiveStaffOff) {
    auto& options = platform::programSettings().enfView;
    // With the bit cleared beforehand, a Return that simply switched the active staff on would
    // fail here.
    options.setU16(0, options.u16(0) & ~view_settings::kShowActiveStaff);
    for (const int mode : {kVertical, kHorizontal}) {
        SCOPED_TRACE(mode);
        view->SetTrueScrolling(mode);
        view->onCommand(kCmdFilePrintPreview);
        view->onCommand(kCmdReturnToMainView);
        EXPECT_EQ(view->TrueScrolling(), mode);
        EXPECT_FALSE(activeStaffShown());
    }
    // Return without a preview only puts the score's bars back.
    shell.contexts.clear();
    const int zoom = view->ZoomIndex();
    view->onCommand(kCmdReturnToMainView);
    EXPECT_EQ(shell.contexts, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_EQ(view->ZoomIndex(), zoom);
}

}  // namespace
}  // namespace view
