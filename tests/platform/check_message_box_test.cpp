// The check message box's entry points: which buttons, captions and check state they ask for, and
// what comes back.
#include "platform/check_message_box.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/strings.h"

namespace platform {
namespace {

// Stands in for the real box. The request is copied before the check state is overwritten, so
// "seen" shows what the caller asked for, while the caller gets "tick" and "answer" back.
class ScriptedCheckBoxes : public CheckMessageBoxes {
public:
    std::vector<CheckMessageBoxRequest> seen;
    int answer = kIdOk;
    bool tick = false;  // the user's final check state
    int run(CheckMessageBoxRequest& r) override {
        seen.push_back(r);
        r.checked = tick;
        return answer;
    }
};

class CheckMessageBoxTest : public ::testing::Test {
protected:
    // The order of these two members matters: scoped refers to boxes, so boxes must be built first
    // and destroyed last.
    ScriptedCheckBoxes boxes;
    ScopedCheckMessageBoxes scoped{boxes};
};

TEST(CheckMessageBoxButtons, ValuesAndEscapeByButtonSet) {
    // A zero in values marks a position without a button. The escape value is not always Cancel:
    // the set with Yes, No and Cancel answers No, and a lone OK has none.
    struct Case {
        int set;
        int values[3];
        int escape;
    } cases[] = {
        {kMbOk, {kIdOk, 0, 0}, 0},
        {kMbOkCancel, {kIdOk, kIdCancel, 0}, kIdCancel},
        {kMbAbortRetryIgnore, {kIdAbort, kIdRetry, kIdIgnore}, kIdRetry},
        {kMbYesNoCancel, {kIdYes, kIdNo, kIdCancel}, kIdNo},
        {kMbYesNo, {kIdYes, kIdNo, 0}, kIdNo},
        {kMbRetryCancel, {kIdRetry, kIdCancel, 0}, kIdCancel},
        {9, {kIdOk, 0, 0}, 0},  // unknown sets behave like OK
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(checkMessageBoxButtonValue(c.set, i), c.values[i]);
        EXPECT_EQ(checkMessageBoxEscapeValue(c.set), c.escape);
    }
    // Positions count from zero, so 2 is the third button.
    EXPECT_EQ(checkMessageBoxStandardCaption(kMbYesNoCancel, 2), "Cancel");
}

TEST_F(CheckMessageBoxTest, CheckStateGoesInAndComesBack) {
    int state = 0;
    boxes.tick = true;
    EXPECT_EQ(ShowCheckMessageBox(kAppTitleStringId, 28, kDoNotDisplayDialogStringId, kMbOkCancel, &state), kIdOk);
    // An assertion that stops the test, because the next lines index into the vector.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_FALSE(boxes.seen[0].checked);
    EXPECT_EQ(boxes.seen[0].checkText, loadQString(30));
    EXPECT_EQ(boxes.seen[0].caption, loadQString(kAppTitleStringId));
    // The ticked box comes back through the pointer as 1, replacing the 0 that went in.
    EXPECT_EQ(state, 1);

    // Without a state pointer the box starts ticked.
    ShowCheckMessageBox(kAppTitleStringId, 28, kDoNotDisplayDialogStringId, kMbOkCancel, nullptr);
    EXPECT_TRUE(boxes.seen[1].checked);
}

TEST_F(CheckMessageBoxTest, CustomCaptionsChooseTheButtonSet) {
    const QString a = "Apply", b = "Discard", c = "Cancel";
    struct Case {
        const QString *first, *second, *third;
        int set;
    } cases[] = {
        {&a, &b, &c, kMbYesNoCancel},
        {&a, &b, nullptr, kMbYesNo},
        {&a, nullptr, &c, kMbOk},  // without a second caption there is one button
    };
    for (const Case& k : cases) {
        ShowCheckMessageBoxCustom(kAppTitleStringId, 112, 30, k.first, k.second, k.third, nullptr);
        EXPECT_EQ(boxes.seen.back().buttonSet(), k.set);
        EXPECT_TRUE(boxes.seen.back().customCaptions);
        EXPECT_EQ(boxes.seen.back().captions[0], a);
    }
    // A caption ID of 0 means no third button, so the set is Yes/No. The icon flag is combined
    // into the style beside the button set, and buttonSet() is the way to read the set alone.
    ShowCheckMessageBoxButtons(kAppTitleStringId, 47, 30, 24601, 24602, 0, kMbIconQuestion, nullptr, 2);
    EXPECT_EQ(boxes.seen.back().style, kMbYesNo | kMbIconQuestion);
    EXPECT_EQ(boxes.seen.back().captions[1], "No");
    EXPECT_EQ(boxes.seen.back().defaultButton, 2);
}

TEST_F(CheckMessageBoxTest, TwoButtonQuestionHasNoCheckBox) {
    boxes.answer = kIdNo;
    CCheckMessageBoxDlg dlg;
    EXPECT_EQ(dlg.AskTwoButtons(kAppTitleStringId, "Which?", 24601, 24602), kIdNo);
    // The question passes through the same run() call as the other boxes, with checkShown off.
    EXPECT_FALSE(boxes.seen.back().checkShown);
    EXPECT_EQ(boxes.seen.back().buttonSet(), kMbYesNo);
}

// This test uses no fixture, so no scripted boxes are installed. The caller's check state must
// come through unchanged.
TEST(CheckMessageBoxHeadless, AnswersTheDefaultButton) {
    int state = 1;
    EXPECT_EQ(ShowCheckMessageBox(kAppTitleStringId, 28, 30, kMbOkCancel, &state), kIdOk);
    EXPECT_EQ(state, 1);
    // Default buttons count from one, unlike the positions in checkMessageBoxButtonValue. Three
    // captions select Yes/No/Cancel, so button 3 answers Cancel.
    EXPECT_EQ(ShowCheckMessageBoxButtons(kAppTitleStringId, 47, 30, 24608, 24604, 24603, 0, nullptr, 3), kIdCancel);
}

}  // namespace
}  // namespace platform
