// Unify Score's controls and the after-recognition question's answer bits.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>

#include "dialogs/unify/unify_dialogs.h"

namespace dialogs {
namespace {

TEST(UnifyScoreDialogTest, BasisRadiosFollowTheirCheckBoxAndKeepTheirValue) {
    UnifyScoreDialog d{document::UnifyChoice{}};
    // As it opens: key and time on, topmost staff; clefs off, first measure.
    EXPECT_TRUE(d.keyBasisButton(1)->isChecked());
    EXPECT_TRUE(d.keyBasisButton(0)->isEnabled());
    EXPECT_FALSE(d.clefBasisButton(0)->isEnabled());
    EXPECT_TRUE(d.clefBasisButton(0)->isChecked());

    d.keyBasisButton(0)->setChecked(true);
    d.keyAndTimeBox()->setChecked(false);
    EXPECT_FALSE(d.keyBasisButton(0)->isEnabled());
    EXPECT_FALSE(d.keyBasisButton(1)->isEnabled());
    d.clefsBox()->setChecked(true);
    d.clefBasisButton(1)->setChecked(true);
    EXPECT_TRUE(d.clefBasisButton(1)->isEnabled());
    EXPECT_TRUE(d.keyBasisButton(0)->isChecked()) << "the two pairs are separate groups";
    d.emptyRestsBox()->setChecked(true);

    const document::UnifyChoice c = d.choice();
    EXPECT_FALSE(c.keyAndTime);
    EXPECT_EQ(c.keyBasis, 0) << "a disabled radio keeps its value";
    EXPECT_TRUE(c.clefs);
    EXPECT_EQ(c.clefBasis, 1);
    EXPECT_TRUE(c.emptyRests);
}

TEST(UnifyAfterRecognitionDialogTest, TheAnswerAndTheShowFlag) {
    struct Case {
        const char* name;
        int in;
        bool yes, dontShow, ok;
        int out;
    };
    const Case cases[] = {
        {"Yes alone keeps asking", 0, true, false, true, 3},
        {"No and don't show again", 1, false, true, true, 0},
        {"Yes and don't show again", 0, true, true, true, 1},
        {"Cancel keeps the answer and asks again", 1, false, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnifyAfterRecognitionDialog d(c.in);
        EXPECT_EQ(d.yesButton()->isChecked(), (c.in & 1) != 0) << "opens with the remembered answer";
        (c.yes ? d.yesButton() : d.noButton())->setChecked(true);
        d.dontShowBox()->setChecked(c.dontShow);
        if (c.ok) d.accept();
        else d.reject();
        EXPECT_EQ(d.value(), c.out);
    }
}

}  // namespace
}  // namespace dialogs
