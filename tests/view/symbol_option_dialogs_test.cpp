// The option dialogs keep their values in range whatever is typed, and Cancel keeps the old ones.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "view/symbol_option_dialogs.h"

namespace view {
namespace {

// Types the texts into the spin boxes of the next modal dialog, then presses OK or Cancel.
void answerNextDialog(std::vector<QString> texts, bool ok) {
    // A zero timer fires once an event loop runs, which here is the one of the modal dialog. So
    // this must be called before the dialog is opened, and the texts are captured by value because
    // the function has returned by then.
    QTimer::singleShot(0, [texts, ok] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto spins = dialog->findChildren<QSpinBox*>();
        // One text per spin box, handed out in the order findChildren lists them.
        ASSERT_EQ(spins.size(), qsizetype(texts.size()));
        for (qsizetype i = 0; i < spins.size(); ++i) {
            QLineEdit* edit = spins[i]->findChild<QLineEdit*>();
            edit->selectAll();
            QTest::keyClicks(edit, texts[std::size_t(i)]);
            // Makes the spin box turn the typed text into its value now, without waiting for
            // Return or a loss of focus.
            spins[i]->interpretText();
        }
        auto* box = dialog->findChild<QDialogButtonBox*>();
        box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

TEST(SymbolOptionDialogs, TypedValuesStayInRange) {
    QtSymbolOptionDialogs dialogs;
    int count = 2;
    // 200 does not fit in seven bits: cut to them it would become 200 - 128 = 72. Just the range
    // is checked, as what is left of the typed text is up to the spin box.
    answerNextDialog({"200"}, true);
    ASSERT_TRUE(dialogs.EditMultiMeasureRest(count));
    EXPECT_GE(count, 1);
    EXPECT_LE(count, QtSymbolOptionDialogs::kMaxMeasureRest) << "never cut to its low seven bits later";

    answerNextDialog({"127"}, true);
    ASSERT_TRUE(dialogs.EditMultiMeasureRest(count));
    EXPECT_EQ(count, 127);

    int numerator = 4, denominator = 4;
    // Both fields are wrong at once, the numerator too large and the denominator too small.
    answerNextDialog({"65", "0"}, true);
    ASSERT_TRUE(dialogs.EditTimeSignature(numerator, denominator));
    EXPECT_GE(denominator, 1) << "no time signature over 0";
    EXPECT_LE(numerator, QtSymbolOptionDialogs::kMaxTimeValue);

    int divisions = 3, value = 2;
    answerNextDialog({"7", "4"}, true);
    ASSERT_TRUE(dialogs.EditRhythmicGroup(divisions, value));
    EXPECT_EQ(divisions, 7);
    EXPECT_EQ(value, 4);

    answerNextDialog({"5", "5"}, false);
    EXPECT_FALSE(dialogs.EditRhythmicGroup(divisions, value));
    EXPECT_EQ(divisions, 7) << "Cancel keeps the values";
    EXPECT_EQ(value, 4);
}

}  // namespace
}  // namespace view
