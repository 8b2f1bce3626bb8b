// The print choices: the driver the dialog opens on, and the score-part tab offered only to
// scores of several parts, current part by default.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>
#include <memory>

#include "dialogs/page/print_dialogs.h"

namespace dialogs {
namespace {

TEST(PrintDialogsTest, DriverOpensOnItsChoiceAndThePartsTabOnTheCurrentPart) {
    for (int driver : {0, 1}) {
        PrintDriverDialog dialog(driver);
        EXPECT_EQ(dialog.ownDriverButton()->isChecked(), driver == 0);
        EXPECT_EQ(dialog.systemDriverButton()->isChecked(), driver == 1);
        EXPECT_EQ(dialog.driver(), driver);
    }
    PrintDriverDialog dialog(0);
    dialog.systemDriverButton()->setChecked(true);
    EXPECT_EQ(dialog.driver(), 1);

    EXPECT_EQ(MakePrintPartsTab(0), nullptr);
    EXPECT_EQ(MakePrintPartsTab(1), nullptr);
    std::unique_ptr<PrintPartsTab> tab(MakePrintPartsTab(2));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->choice(), PrintPartsTab::kCurrentPart);
    tab->list()->setCurrentIndex(1);
    EXPECT_EQ(tab->choice(), PrintPartsTab::kAllParts);
}

}  // namespace
}  // namespace dialogs
