// Go To and Set Play Range of the score view over a three-page score, with the dialogs scripted.
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "framework/shell.h"
#include "framework/value_dialogs.h"
#include "model/area_selection.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "store/bar_lines.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "store/structure_edits.h"
#include "page_score.h"
#include "view/playback_option_commands.h"
#include "view/score_navigation.h"
#include "conversion/score_to_midi/playback_options.h"
#include "platform/app_settings.h"
#include "view/score_view.h"

namespace view {
namespace {

class ScriptedDialogs : public framework::ValueDialogs {
public:
    bool askPlayRange(framework::PlayRangeRequest& r) override {
        offeredRange = r;
        if (!answer) return false;
        r = range;
        return true;
    }
    bool askGoTo(framework::GoToRequest& r) override {
        offeredGoTo = r;
        if (!answer) return false;
        r.kind = kind;
        r.value[kind] = value;
        r.openInNewView = newView;
        return true;
    }
    bool askStartingMeasure(int&) override { return false; }

    bool answer = true;
    int kind = 1;
    int value = 1;
    bool newView = false;
    framework::PlayRangeRequest range;
    framework::PlayRangeRequest offeredRange;
    framework::GoToRequest offeredGoTo;
};

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        previous = framework::installValueDialogs(&dialogs);
        ASSERT_TRUE(doc.onNewDocument());
        testing::AddPages(doc, 3);
        model::ScoreModel& m = *doc.scoreModel();
        // Two bar lines in the first system of every page.
        store::ScoreContext& ctx = *m.GetContext();
        for (int p = 0; p < 3; ++p) {
            ASSERT_TRUE(m.SelectRowPart(store::kEditRow, 0));
            ASSERT_EQ(m.SelectRowPage(store::kEditRow, p), store::kLevelPage);
            ASSERT_TRUE(m.SelectRowSystem(store::kEditRow, 0));
            ASSERT_TRUE(m.SelectRowStaff(store::kEditRow, 0));
            const store::ShortRect r = store::CurrentSystemBlock(ctx, store::kEditRow).rect().get();
            for (const int x : {r.left + r.width() / 2, r.right - 20})
                ASSERT_GE(store::InsertBarLineAllStaves(ctx, {x, (r.top + r.bottom) / 2}, 0), 0);
        }
        ASSERT_EQ(store::NumberMeasures(ctx, 0), 1);
        view = new CEMFView;
        doc.addView(view);
        view->resize(500, 400);
        view->onInitialUpdate();
    }
    void TearDown() override {
        doc.removeView(view);
        delete view;
        framework::installValueDialogs(previous);
    }
    int lastMeasureOfFirstSystem(int page) {
        model::SystemPosition pos;
        pos.model = doc.scoreModel();
        pos.row = 3;
        return pos.LastMeasure(0, page, 0);
    }

    ScriptedDialogs dialogs;
    framework::ValueDialogs* previous = nullptr;
    document::CEMFDoc doc;
    CEMFView* view = nullptr;
};

TEST_F(Navigation, PagesOverAllPartsMapToTheirPartsPages) {
    model::ScoreModel& m = *doc.scoreModel();
    ASSERT_EQ(view->PageCount(), 3);
    EXPECT_EQ(PlaceOfPage(m, 2).part, 0);
    EXPECT_EQ(PlaceOfPage(m, 2).page, 1);
    EXPECT_EQ(PlaceOfPage(m, 4).part, -1);
    EXPECT_EQ(PlaceOfPage(m, 0).part, -1);
    EXPECT_EQ(PageNumberOf(m, 0, 2), 3);
    EXPECT_EQ(PageNumberOf(m, 0, 3), 0);
    EXPECT_EQ(PageNumberOf(m, 1, 0), 0);
}

// The dialog is offered the pages and the part's measures as displayed; the answer shows the page,
// and a measure goes to the page that holds it. Cancel stays.
TEST_F(Navigation, GoToShowsThePageOrTheMeasuresPage) {
    const int lastOfFirst = lastMeasureOfFirstSystem(0);
    const int lastOfSecond = lastMeasureOfFirstSystem(1);
    ASSERT_GT(lastOfFirst, 0) << "new systems carry measures";
    ASSERT_GT(lastOfSecond, lastOfFirst);
    doc.scoreModel()->GetContext()->firstMeasureOffset = 10;

    dialogs.kind = 1;
    dialogs.value = 3;
    ASSERT_TRUE(view->onCommand(kCmdGoTo));
    EXPECT_EQ(dialogs.offeredGoTo.maximum[1], 3);
    EXPECT_EQ(dialogs.offeredGoTo.value[1], 1);
    EXPECT_EQ(dialogs.offeredGoTo.minimum[2], 11);
    EXPECT_TRUE(dialogs.offeredGoTo.newViewAllowed) << "one window of the score";
    EXPECT_EQ(view->CurrentPage(), 3);

    dialogs.kind = 2;
    dialogs.value = lastOfFirst + 1 + 10;  // the first measure of page 2, as displayed
    ASSERT_TRUE(view->onCommand(kCmdGoTo));
    EXPECT_EQ(view->CurrentPage(), 2);
    EXPECT_EQ(dialogs.offeredGoTo.value[1], 3);

    dialogs.answer = false;
    ASSERT_TRUE(view->onCommand(kCmdGoTo));
    EXPECT_EQ(view->CurrentPage(), 2);
}

// "Open target in new view": the target is shown in a second window of the score, on the
// document's second cursor row, and the first window stays; with two windows it is not offered.
TEST_F(Navigation, GoToOpensTheTargetInASecondWindow) {
    struct SecondWindow : framework::Shell {
        std::unique_ptr<CEMFView> opened;
        framework::DocumentView* openScoreWindow(framework::Document& d) override {
            opened = std::make_unique<CEMFView>();
            opened->setCursorRow(store::kSecondViewRow);
            d.addView(opened.get());
            opened->resize(500, 400);
            opened->onInitialUpdate();
            return opened.get();
        }
    } shell;
    framework::Shell* previous = framework::installShell(&shell);
    dialogs.kind = 1;
    dialogs.value = 3;
    dialogs.newView = true;
    ASSERT_TRUE(view->onCommand(kCmdGoTo));
    ASSERT_NE(shell.opened, nullptr);
    EXPECT_EQ(shell.opened->CurrentPage(), 3);
    EXPECT_EQ(view->CurrentPage(), 1);

    dialogs.value = 2;
    ASSERT_TRUE(view->onCommand(kCmdGoTo));
    EXPECT_FALSE(dialogs.offeredGoTo.newViewAllowed);
    EXPECT_EQ(view->CurrentPage(), 2) << "no third window: the target goes to this one";
    EXPECT_EQ(shell.opened->CurrentPage(), 3);
    doc.removeView(shell.opened.get());
    framework::installShell(previous);
}

// Go To a measure brings the bar line that opens it to the window's left edge, and its staff, with
// the staff's height of room above, to the top.
TEST_F(Navigation, GoToAMeasureScrollsItsBarLineToTheLeftEdge) {
    view->SetZoomIndex(9);  // 100 %: the page is far larger than the window
    model::ScoreModel& m = *doc.scoreModel();
    using store::kWalkRow;
    ASSERT_TRUE(m.SelectRowPart(kWalkRow, 0));
    ASSERT_EQ(m.SelectRowPage(kWalkRow, 1), store::kLevelPage);
    ASSERT_TRUE(m.SelectRowSystem(kWalkRow, 0));
    ASSERT_EQ(m.SelectRowStaff(kWalkRow, 0), store::kLevelStaff);
    platform::Rect staff;
    ASSERT_TRUE(m.GetStaffRect(kWalkRow, &staff));
    // The bar line set in the middle of page 2's first system.
    const store::StaffBlockRef block = m.GetRowStaffBlock(kWalkRow);
    platform::Rect bar;
    int number = 0;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(block, off)) {
        if (!store::streams::tagAt(block, off, store::tagWord("barl"))) continue;
        const platform::Rect r = model::RecordPageRect(m, kWalkRow, off);
        if (std::abs(r.left - (staff.left + staff.right) / 2) < staff.width() / 8) {
            bar = r;
            number = store::loadI16(block.record(off) + 20);
        }
    }
    ASSERT_GT(number, 0);

    dialogs.kind = 2;
    dialogs.value = m.ToDisplayMeasureNumber(number);
    ASSERT_TRUE(view->onCommand(kCmdGoTo));
    ASSERT_EQ(view->CurrentPage(), 2);
    const platform::Rect page = view->Layout().pages.at(0).rect;
    const platform::Point at = view->Scroller().GetTrueScrollPosition();
    const platform::ZoomRatio& zoom = view->Zoom();
    EXPECT_EQ(page.left + zoom.Scale(bar.left) - at.x, 0) << "the bar line at the left edge";
    EXPECT_EQ(page.top + zoom.Scale(staff.top) - at.y, zoom.Scale(staff.height())) << "the staff below its room";
}

// The dialogs that move cursor row 0 (the part navigator) and the error check reach the view by
// their hints: the current staff comes to the window's top, the marked measure to its top-left
// corner with the mark's height of room; the view's row and row 0 follow the mark, and a mark no
// longer in the score moves nothing.
TEST_F(Navigation, DialogHintsScrollToTheCurrentSystemAndTheMarkedMeasure) {
    view->SetZoomIndex(9);  // 100 %: the page is far larger than the window
    model::ScoreModel& m = *doc.scoreModel();
    using store::kEditRow;
    const auto staffAt = [&](int page, int system) {
        m.ReleaseCursorToLevel(kEditRow, store::kLevelScore);
        EXPECT_TRUE(m.SelectRowPart(kEditRow, 0) && m.SelectRowPage(kEditRow, page) && m.SelectRowSystem(kEditRow, system) &&
                    m.SelectRowStaff(kEditRow, 0));
        platform::Rect staff;
        EXPECT_TRUE(m.GetStaffRect(kEditRow, &staff));
        return staff;
    };
    const auto shownAt = [&] {
        const platform::Rect page = view->Layout().pages.at(0).rect;
        const platform::Point at = view->Scroller().GetTrueScrollPosition();
        return platform::Point{at.x - page.left, at.y - page.top};
    };
    const platform::ZoomRatio& zoom = view->Zoom();
    ASSERT_GE(m.GetRowSystemCount(kEditRow), 2);

    struct Case {
        int page, system;
    } const systems[] = {{1, 1}, {2, 0}, {0, 1}};
    for (const Case& c : systems) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " system " << c.system);
        const platform::Rect staff = staffAt(c.page, c.system);
        doc.updateAllViews(nullptr, document::kHintScrollToCurrentSystem, nullptr);
        EXPECT_EQ(view->CurrentPage(), c.page + 1);
        EXPECT_EQ(shownAt().y, zoom.Scale(staff.top));
        EXPECT_EQ(shownAt().x, 0);
    }

    const platform::Rect staff = staffAt(1, 1);
    model::ErrorCheckPosition& mark = m.m_ErrorPos;
    mark = {};
    mark.page = 1;
    mark.system = 1;
    mark.rect = {staff.left + 900, staff.top, staff.left + 1300, staff.bottom};
    staffAt(0, 0);
    doc.updateAllViews(nullptr, document::kHintShowMarkedPosition, nullptr);
    EXPECT_EQ(view->CurrentPage(), 2);
    EXPECT_EQ(shownAt().x, zoom.Scale(mark.rect.left - staff.height()));
    EXPECT_EQ(shownAt().y, zoom.Scale(mark.rect.top - staff.height()));
    for (const int row : {kEditRow, view->cursorRow()}) {
        EXPECT_EQ(m.GetRowPageIndex(row), 1);
        EXPECT_EQ(m.GetRowSystemIndex(row), 1);
        EXPECT_EQ(m.GetRowStaffIndex(row), 0);
    }

    mark.page = 7;
    EXPECT_FALSE(view->ShowMarkedPosition());
    EXPECT_EQ(view->CurrentPage(), 2);
}

// The range is kept by the view in absolute measures; Play All clears it, and Cancel keeps it.
TEST_F(Navigation, PlayRangeIsKeptAsAbsoluteMeasures) {
    doc.scoreModel()->GetContext()->firstMeasureOffset = 4;
    dialogs.range.from = 6;
    dialogs.range.to = 7;
    ASSERT_TRUE(view->onCommand(kCmdSetPlayRange));
    EXPECT_LT(dialogs.offeredRange.from, dialogs.offeredRange.firstMeasure) << "no range yet: the whole piece";
    EXPECT_EQ(dialogs.offeredRange.firstMeasure, 5);
    EXPECT_EQ(view->PlayRange().first, 2);
    EXPECT_EQ(view->PlayRange().last, 3);

    ASSERT_TRUE(view->onCommand(kCmdSetPlayRange));
    EXPECT_EQ(dialogs.offeredRange.from, 6);
    EXPECT_EQ(dialogs.offeredRange.to, 7);

    dialogs.answer = false;
    ASSERT_TRUE(view->onCommand(kCmdSetPlayRange));
    EXPECT_EQ(view->PlayRange().first, 2);

    dialogs.answer = true;
    dialogs.range.playAll = true;
    ASSERT_TRUE(view->onCommand(kCmdSetPlayRange));
    EXPECT_EQ(view->PlayRange().first, 0);
    EXPECT_EQ(view->PlayRange().last, 0);
}

// Measures selected on the editing row's page are the range the dialog opens with, also when it
// is cancelled; without a selection the range set before stays.
TEST_F(Navigation, SelectedMeasuresBecomeThePlayRange) {
    model::ScoreModel& m = *doc.scoreModel();
    ASSERT_TRUE(m.SelectRowPart(store::kEditRow, 0));
    ASSERT_EQ(m.SelectRowPage(store::kEditRow, 0), store::kLevelPage);
    ASSERT_TRUE(m.SelectRowSystem(store::kEditRow, 0));
    const store::SystemBlockRef system = store::CurrentSystemBlock(*m.GetContext(), store::kEditRow);
    // The first page's first system holds measure 1 between its edge bar lines (the whole piece
    // would be offered from 0 to its last measure).
    system.setFlags(std::uint8_t(system.flags() | 0x80));
    dialogs.answer = false;
    ASSERT_TRUE(view->onCommand(kCmdSetPlayRange));
    EXPECT_EQ(dialogs.offeredRange.from, 1);
    EXPECT_EQ(dialogs.offeredRange.to, 1);
    EXPECT_EQ(view->PlayRange().first, 1);
    EXPECT_EQ(view->PlayRange().last, 1);

    system.setFlags(std::uint8_t(system.flags() & ~0x80));
    dialogs.answer = true;
    dialogs.range.from = 2;
    dialogs.range.to = 3;
    ASSERT_TRUE(view->onCommand(kCmdSetPlayRange));
    ASSERT_TRUE(view->onCommand(kCmdSetPlayRange));
    EXPECT_EQ(dialogs.offeredRange.from, 2) << "nothing selected: the range set before";
    EXPECT_EQ(dialogs.offeredRange.to, 3);
}

// The Playback menu's options change the process-wide option and its bit in the settings; the
// radio pairs show the one in force.
TEST_F(Navigation, PlaybackOptionsFollowTheMenuAndAreKept) {
    const platform::ProgramSettings saved = platform::programSettings();
    conversion::ResetPlaybackOptions();
    auto& s = platform::programSettings().enfDocument;
    auto radio = [&](int id) {
        framework::CommandUpdate u(id);
        view->onUpdateCommand(u);
        return u.check;
    };
    ASSERT_TRUE(view->onCommand(kCmdSwing));
    EXPECT_TRUE(conversion::GetPlaybackOptions().swing);
    EXPECT_TRUE(s.u32(44) & 0x40);
    ASSERT_TRUE(view->onCommand(kCmdTrillsDown));
    EXPECT_FALSE(conversion::GetPlaybackOptions().trillsUp);
    EXPECT_EQ(radio(kCmdTrillsDown), 1);
    EXPECT_EQ(radio(kCmdTrillsUp), 0);
    ASSERT_TRUE(view->onCommand(kCmdGraceOnTheBeat));
    EXPECT_FALSE(conversion::GetPlaybackOptions().graceBeforeTheBeat);
    EXPECT_FALSE(s.u32(44) & 0x04);
    const bool lock = conversion::GetPlaybackOptions().lockToTimeSignature;
    ASSERT_TRUE(view->onCommand(kCmdLockToTimeSignature));
    EXPECT_NE(conversion::GetPlaybackOptions().lockToTimeSignature, lock);
    conversion::ResetPlaybackOptions();
    platform::programSettings() = saved;
}

}  // namespace
}  // namespace view
