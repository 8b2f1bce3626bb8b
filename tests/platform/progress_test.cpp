// The progress dialog's nesting, cancel and bar rules, on a recording window.
#include "platform/progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/strings.h"

namespace platform {
namespace {

// Runs the progress functions against a window that draws nothing. The fixture installs a factory
// for RecordingWindow, and each window writes its texts, bar values and pumps into the fixture's
// one WindowLog. The log outlives the windows, so a test can still read the last text after the
// dialog has closed. Two callbacks in the log let a test act inside a pump or while a window is
// being destroyed.
struct WindowLog {
    std::vector<std::string> texts;
    int low = -1, high = -1, pos = -1;
    int pumps = 0;
    int windowsMade = 0;
    std::function<void()> duringPump;
    std::function<void()> onClose;
};

class RecordingWindow : public ProgressWindow {
public:
    explicit RecordingWindow(WindowLog& log) : m_log(log) { ++m_log.windowsMade; }
    ~RecordingWindow() override {
        if (m_log.onClose) m_log.onClose();
    }
    void showText(const std::string& t) override { m_log.texts.push_back(t); }
    void showBar(int low, int high, int pos) override {
        m_log.low = low;
        m_log.high = high;
        m_log.pos = pos;
    }
    void pump() override {
        // Counted before the callback, so a pump that cancels the dialog still shows in the total.
        ++m_log.pumps;
        if (m_log.duringPump) m_log.duringPump();
    }
    bool isOpen() const override { return true; }

private:
    WindowLog& m_log;
};

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        installProgressWindowFactory([this](bool) { return std::make_unique<RecordingWindow>(log); });
    }
    void TearDown() override {
        while (ProgressRunning()) EndProgress();
        installProgressWindowFactory({});
        installCurrentScoreHooks({});
    }
    WindowLog log;
};

TEST_F(ProgressTest, CallsWithoutADialogDoNothing) {
    // SetProgressPos and StepProgress also return 0 after a cancel, so a caller can treat 0 simply
    // as "stop".
    EXPECT_EQ(SetProgressPos(5), 0);
    EXPECT_EQ(StepProgress(), 0);
    EXPECT_EQ(SetProgressRange(0, 10), 0);
    EXPECT_EQ(GetProgressPos(), 0);
    EXPECT_EQ(EndProgress(), 0);
    EXPECT_EQ(log.windowsMade, 0);
}

TEST_F(ProgressTest, NestedLevelsShareOneDialogAndRestoreTheOuterText) {
    ASSERT_EQ(BeginProgress(258, true), 1);
    SetProgressRange(0, 50);
    SetProgressPos(30);
    ASSERT_EQ(BeginProgress(261, true), 1);
    EXPECT_EQ(log.windowsMade, 1);
    EXPECT_EQ(log.texts.back(), loadString(261));
    EXPECT_EQ(log.low, 0);
    EXPECT_EQ(log.high, 1000);
    EXPECT_EQ(log.pos, 0);

    SetProgressPos(400);
    EXPECT_EQ(EndProgress(), 1);
    EXPECT_TRUE(ProgressRunning());
    EXPECT_EQ(log.texts.back(), loadString(258));
    // Only the text comes back. The outer range 0 to 50 and position 30 are lost, and the bar
    // stands at 0 of 1000.
    EXPECT_EQ(GetProgressPos(), 0);
    EXPECT_EQ(log.high, 1000);

    EXPECT_EQ(EndProgress(), 1);
    EXPECT_FALSE(ProgressRunning());
    EXPECT_EQ(log.texts.back(), loadString(57345));  // "Ready"
}

TEST_F(ProgressTest, OnlyCancellableDialogsPump) {
    BeginProgress(257, false);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(SetProgressPos(i * 100), 1);
    EXPECT_EQ(log.pumps, 0);
    EndProgress();
    BeginProgress(258, true);
    SetProgressPos(10);
    AdvanceProgress(5);
    StepProgress();
    SetProgressRange(0, 10);  // range changes never pump
    // One pump for each of the three calls that move the position.
    EXPECT_EQ(log.pumps, 3);
}

TEST_F(ProgressTest, CancelDuringAPumpStopsEveryLevel) {
    BeginProgress(258, true);
    BeginProgress(256, true);
    log.duringPump = [] { CancelProgress(); };
    EXPECT_EQ(SetProgressPos(10), 0);
    // Cleared so that pumps of the later dialog do not cancel it as well.
    log.duringPump = nullptr;
    EXPECT_FALSE(ProgressRunning());
    // The inner operation ends, then the outer one learns of the cancel too.
    EXPECT_EQ(EndProgress(), 0);
    EXPECT_EQ(StepProgress(), 0);
    // Both BeginProgress calls still need their EndProgress after the cancel, and each of them
    // answers 0.
    EXPECT_EQ(EndProgress(), 0);
    // A new operation gets a fresh dialog.
    EXPECT_EQ(BeginProgress(268, true), 1);
    EXPECT_EQ(log.windowsMade, 2);
}

TEST_F(ProgressTest, ScopedDialogInsideAnOperationLeavesItRunning) {
    BeginProgress(258, true);
    {
        // The constructor opens an inner level and the destructor ends it at the closing brace,
        // which brings text 258 back.
        CProgressDlg saving(260, false);
        EXPECT_EQ(saving.result(), 1);
        EXPECT_EQ(log.texts.back(), loadString(260));
    }
    EXPECT_TRUE(ProgressRunning());
    EXPECT_EQ(SetProgressPos(20), 1);
    EXPECT_EQ(log.texts.back(), loadString(258));
    EXPECT_EQ(EndProgress(), 1);
    EXPECT_FALSE(ProgressRunning());
}

TEST_F(ProgressTest, ScopeOfACancelledDialogDoesNotEndTheNextOne) {
    {
        CProgressDlg reading(257, true);
        CancelProgress();
        // At the closing brace the destructor of reading runs while this dialog is open. It has to
        // notice that its own dialog is gone, or it would end this one.
        BeginProgress(258, true);  // another operation opens its own dialog meanwhile
    }
    EXPECT_TRUE(ProgressRunning());
    EXPECT_EQ(SetProgressPos(1), 1);
}

TEST_F(ProgressTest, BarFollowsTheProgressControlRules) {
    BeginProgress(268, false);
    SetProgressRange(10, 20);
    SetProgressStep(4);
    struct Step {
        std::function<int()> call;
        int pos;
    } steps[] = {
        {[] { return SetProgressPos(5); }, 10},    // clamped to the low end
        {[] { return SetProgressPos(25); }, 20},   // and to the high end
        {[] { return AdvanceProgress(-3); }, 17},
        {[] { return StepProgress(); }, 11},       // 21 runs past the end and starts again
        {[] { return StepProgress(); }, 15},
    };
    // The rows build on each other: 25 is clamped to 20, less 3 is 17, plus the step of 4 is 21.
    // That is 1 past the end, so the bar lands on 11, and the next step gives 15.
    for (const Step& s : steps) {
        s.call();
        EXPECT_EQ(GetProgressPos(), s.pos);
    }
    // The return value is the previous step, set to 4 above.
    EXPECT_EQ(SetProgressStep(7), 4);
}

TEST_F(ProgressTest, ClosingTheDialogKeepsTheCurrentScore) {
    std::uintptr_t current = 1;
    installCurrentScoreHooks({[&] { return current; }, [&](std::uintptr_t h) { current = h; }});
    log.onClose = [&] { current = 99; };  // what runs while the window goes may switch scores
    BeginProgress(258, true);
    // Changed after the dialog opened, so the value to keep is the one at closing time, 9, not the
    // 1 from the start. It must be read before the window goes and put back after onClose has set
    // 99.
    current = 9;
    EndProgress();
    EXPECT_EQ(current, 9u);
}

}  // namespace
}  // namespace platform
