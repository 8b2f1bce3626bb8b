// Slider settings: the order rule between the two sliders, hidden parts, "None", the defaults, and
// typed numbers refused outside the range or against the order rule.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "dialogs/properties/slider_settings_dialog.h"
#include "framework/ui/range_field.h"
#include "support/fakes.h"

namespace dialogs {
namespace {

// Checks a dialog of two linked sliders: moving one may drag the other to keep their order, while
// typed numbers that break the order are refused on OK. The tests start from hairpin(), with a
// range of 10 to 127 and the first value not above the second. Its defaults equal the opening
// values, but its reset values of 40 and 100 differ, so a test can tell whether Back to default
// ran before or after Reset.
SliderSettings hairpin() {
    SliderSettings s;
    s.title = "Crescendo";
    s.rangeMinimum = 10;
    s.rangeMaximum = 127;
    s.firstNotAboveSecond = true;
    s.first = 50;
    s.second = 105;
    s.defaultFirst = 50;
    s.defaultSecond = 105;
    s.resetFirst = 40;
    s.resetSecond = 100;
    return s;
}

TEST(SliderSettingsTest, TheOtherSliderFollowsTheOrderRule) {
    struct Case {
        bool firstNotAboveSecond;
        bool moveFirst;
        int to;
        int first, second;
    } const cases[] = {
        {true, true, 120, 120, 120},   // the first pushes the second up
        {true, false, 40, 40, 40},     // the second pulls the first down
        {true, true, 80, 80, 105},     // within the rule nothing follows
        {false, true, 20, 20, 20},     // second not above first: it follows the first down
        {false, false, 127, 127, 127},
    };
    for (const Case& c : cases) {
        SliderSettings s = hairpin();
        s.firstNotAboveSecond = c.firstNotAboveSecond;
        s.secondNotAboveFirst = !c.firstNotAboveSecond;
        // The opposite rule needs the larger value first, so 50 and 105 change places to give a
        // valid start.
        if (!c.firstNotAboveSecond) std::swap(s.first, s.second);
        SliderSettingsPresenter p(s);
        if (c.moveFirst) p.moveFirst(c.to);
        else p.moveSecond(c.to);
        EXPECT_EQ(p.settings().first, c.first) << c.to;
        EXPECT_EQ(p.settings().second, c.second) << c.to;
    }

    // The same rule through the widgets: the slider that is pushed must also update its number
    // field.
    SliderSettingsDialog dialog(hairpin());
    dialog.firstSlider()->setValue(120);
    EXPECT_EQ(dialog.secondSlider()->value(), 120);
    EXPECT_EQ(dialog.secondField()->text(), "120");
}

TEST(SliderSettingsTest, HiddenPartsNoneAndDefaults) {
    SliderSettings single = hairpin();
    single.hideFirst = true;
    SliderSettingsDialog one(single);
    EXPECT_TRUE(one.firstSlider()->isHidden());
    EXPECT_TRUE(one.firstField()->isHidden());
    EXPECT_TRUE(one.firstLabel()->isHidden());
    EXPECT_FALSE(one.secondSlider()->isHidden());
    // hairpin() leaves hideNone alone, so the None box is hidden unless a caller asks for it, as
    // the next dialog does.
    EXPECT_TRUE(one.noneBox()->isHidden());

    SliderSettings withNone = hairpin();
    withNone.hideNone = false;
    withNone.noneDefault = true;
    SliderSettingsDialog dialog(withNone);
    dialog.noneBox()->setChecked(true);
    EXPECT_FALSE(dialog.secondSlider()->isEnabled());
    dialog.noneBox()->setChecked(false);
    // Moves away from the default of 50, so that the button has something to restore.
    dialog.firstSlider()->setValue(70);
    QTest::mouseClick(dialog.backToDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.firstSlider()->value(), 50);
    EXPECT_TRUE(dialog.noneBox()->isChecked());
    // Reset replaces only the defaults and sets a flag in the result. The sliders take the new 40
    // and 100 at the next Back to default, which also clears None, because Reset drops the None
    // default too.
    QTest::mouseClick(dialog.resetDefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.firstSlider()->value(), 50) << "the sliders do not move";
    EXPECT_TRUE(dialog.result().defaultsReset);
    QTest::mouseClick(dialog.backToDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.firstSlider()->value(), 40);
    EXPECT_EQ(dialog.secondSlider()->value(), 100);
    EXPECT_FALSE(dialog.noneBox()->isChecked());
}

TEST(SliderSettingsTest, TypedNumbersOutOfRangeOrOrderAreRefused) {
    testing_support::FakeServices services;
    // The marked field is the first one that fails: the first number is checked against the range,
    // then the second against the range and the order. Equal numbers pass, since the rule is only
    // "not above".
    struct Case {
        const char* first;
        const char* second;
        bool taken;
        int markedField;  // -1 none
    } const cases[] = {
        {"0", "105", false, 0},
        {"128", "105", false, 0},
        {"x", "105", false, 0},
        {"60", "-1", false, 1},
        {"60", "50", false, 1},   // the second below the first
        {"60", "200", false, 1},
        {"60", "60", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " / " << c.second);
        // A new dialog for each row keeps marks and texts from carrying over.
        SliderSettingsDialog dialog(hairpin());
        dialog.firstField()->clear();
        QTest::keyClicks(dialog.firstField(), c.first);
        dialog.secondField()->clear();
        QTest::keyClicks(dialog.secondField(), c.second);
        dialog.accept();
        // Acceptance is all or nothing: in 60 / -1 the valid 60 is not taken either, and the
        // result keeps 50 and 105.
        EXPECT_EQ(dialog.result().first, c.taken ? 60 : 50);
        EXPECT_EQ(dialog.result().second, c.taken ? 60 : 105);
        EXPECT_EQ(dialog.firstField()->isMarked(), c.markedField == 0);
        EXPECT_EQ(dialog.secondField()->isMarked(), c.markedField == 1);
    }
}

}  // namespace
}  // namespace dialogs
