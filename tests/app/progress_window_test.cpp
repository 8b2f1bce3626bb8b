// The progress dialog on screen: its Cancel button, and the pump that keeps other windows from
// being clicked while an operation runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "app/progress_window.h"
#include "framework/shell.h"

namespace app {
namespace {

// Runs operations through the platform's progress calls with the real Qt dialog behind them. The
// factory gives the window away and keeps only a raw pointer, valid while that window exists.
// Clicks are merely queued; in a cancellable operation SetProgressPos pumps them through, which
// also runs the idle callback counted in idleRuns.
class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::installProgressWindowFactory([this](bool cancellable) {
            auto w = std::make_unique<QtProgressWindow>(nullptr, cancellable, [this] { ++idleRuns; });
            window = w.get();
            return w;
        });
    }
    // A test stopped by a failed ASSERT may leave its operation open. It has to end here, while
    // the fixture that the window's idle callback points to still exists.
    void TearDown() override {
        while (platform::ProgressRunning()) platform::EndProgress();
        platform::installProgressWindowFactory({});
    }
    void click(QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        // A button emits clicked on a release that follows a press inside it, so both are queued
        // in that order.
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(w, new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton,
                                                           t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                           Qt::NoModifier));
    }
    QtProgressWindow* window = nullptr;
    int idleRuns = 0;
};

TEST_F(ProgressWindowTest, ShowsTextAndBar) {
    platform::BeginProgress(258, false);
    ASSERT_NE(window, nullptr);
    ProgressDialog* dialog = window->dialog();
    EXPECT_EQ(dialog->text()->text(), "Recognition process, please wait...");
    EXPECT_EQ(dialog->cancelButton(), nullptr);
    platform::SetProgressPos(250);
    EXPECT_EQ(dialog->bar()->value(), 250);
    EXPECT_EQ(dialog->bar()->maximum(), 1000);
    EXPECT_EQ(idleRuns, 0);  // not cancellable: nothing pumps
}

TEST_F(ProgressWindowTest, CancelButtonStopsTheOperationAndOtherWindowsIgnoreClicks) {
    QPushButton elsewhere("Other window");
    elsewhere.show();
    int otherClicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++otherClicks; });

    platform::BeginProgress(258, true);
    ASSERT_NE(window, nullptr);
    click(&elsewhere);
    EXPECT_EQ(platform::SetProgressPos(10), 1);
    EXPECT_EQ(otherClicks, 0);
    // Shows that the pump ran, so the zero above means the click was swallowed and is not still
    // waiting.
    EXPECT_GE(idleRuns, 1);

    click(window->dialog()->cancelButton());
    // 0 tells the operation to stop; progress has ended by then, and the EndProgress below returns
    // 0 as well.
    EXPECT_EQ(platform::SetProgressPos(20), 0);
    EXPECT_FALSE(platform::ProgressRunning());
    EXPECT_EQ(platform::EndProgress(), 0);
}

}  // namespace
}  // namespace app
