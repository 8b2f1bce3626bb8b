// The Error Check window over a score document: a finding shows Ignore while the window stays
// active; once the user leaves the window to correct the score the button reads Resume and checks
// the same measure again instead of skipping it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>

#include "dialogs/operations/operations_dialogs.h"
#include "document/score_document.h"
#include "framework/document.h"
#include "model/operations/error_check.h"
#include "platform/strings.h"
#include "store/note_entry.h"
#include "support/new_score_fixture.h"

namespace dialogs {
namespace {

struct ErrorCheckWindowTest : test::NewScoreTest {
    QtOperationsUi ui;

    static QWidget* window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Error Check")) return w;
        return nullptr;
    }
    // The Ignore / Resume button.
    static QPushButton* next(QWidget* w) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() != QStringLiteral("Quit Check")) return b;
        return nullptr;
    }
    static void leaveAndComeBack(QWidget* w) {
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QApplication::processEvents();
        w->activateWindow();
        QApplication::processEvents();
    }
};

TEST_F(ErrorCheckWindowTest, LeavingTheWindowTurnsIgnoreIntoResumeSoTheCorrectedMeasureIsCheckedAgain) {
    // One quarter note in a measure of 4/4: the first measure is incomplete.
    model::ScoreModel& s = m();
    s.ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
    ASSERT_TRUE(s.SelectRowPart(store::kEditRow, 0) && s.SelectRowPage(store::kEditRow, 0) &&
                s.SelectRowSystem(store::kEditRow, 0) && s.SelectRowStaff(store::kEditRow, 0));
    platform::Rect r;
    s.GetStaffRect(store::kEditRow, &r);
    ASSERT_GE(store::InsertNoteAtPoint(*s.GetContext(), {r.left + 400, r.top + r.height() / 2}, 4, 0, 0x08, 1, 0, -1, 0), 0);

    // The views of the document are sent to the marked measure.
    struct HintLog : framework::DocumentView {
        std::vector<int> hints;
        int viewKind() const override { return framework::kScoreView; }
        void onDocumentUpdate(framework::DocumentView*, int hint, void*) override { hints.push_back(hint); }
        void closeFrame() override {}
    } view;
    doc->addView(&view);
    ui.StartErrorCheck(*doc);
    QWidget* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::count(view.hints.begin(), view.hints.end(), document::kHintShowMarkedPosition), 1);
    w->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(next(w)->text(), QStringLiteral("Ignore"));

    leaveAndComeBack(w);
    EXPECT_EQ(next(w)->text(), QStringLiteral("Resume"));
    EXPECT_TRUE(next(w)->isEnabled());
    next(w)->click();
    ASSERT_EQ(window(), w) << "the same measure is found again, not skipped";
    EXPECT_EQ(next(w)->text(), QStringLiteral("Ignore"));

    EXPECT_EQ(std::count(view.hints.begin(), view.hints.end(), document::kHintShowMarkedPosition), 2);

    // Without leaving, Ignore steps over the finding and the check ends.
    next(w)->click();
    QApplication::processEvents();
    EXPECT_EQ(window(), nullptr);
    ASSERT_FALSE(services.boxes.shown.empty());
    EXPECT_EQ(services.boxes.shown.back().text, platform::loadQString(model::kErrorCheckFinishedText));
    doc->removeView(&view);
}

}  // namespace
}  // namespace dialogs
