// The Instrument Settings dialog over a copy of the port table: ports, banks, drum channels and the
// custom name files.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "framework/file_dialogs.h"
#include "midi/objects/custom_names_file.h"
#include "midi/ports/device_masks.h"
#include "midi/ports/port_settings.h"
#include "playback_ui/midi_settings/custom_names_dialog.h"
#include "playback_ui/midi_settings/instrument_settings_dialog.h"
#include "playback_ui/midi_settings/port_combo_box.h"
#include "platform/services.h"
#include "support/fakes.h"

namespace playback_ui {
namespace {

using Presenter = InstrumentSettingsPresenter;

// The custom tables as the program starts: empty, the drum range over every key.
inline void clearCustomNames() {
    // Covers the whole MIDI range of programs and keys, 0 to 127, in both tables.
    for (int n = 0; n < 128; ++n) {
        midi::SetCustomInstrumentName(n, {});
        midi::SetCustomDrumName(n, {});
    }
    midi::SetCustomDrumRange(0, 128);
}

// A row's index is its port number, so "Ext A" is port 1 and "Ext B" port 2 in the tests below.
std::vector<midi::PortSettings> threePorts() {
    std::vector<midi::PortSettings> rows(3);
    rows[0].name = "Synth";
    rows[1].name = "Ext A";
    rows[2].name = "Ext B";
    return rows;
}

TEST(InstrumentSettings, AFreshRowShowsGeneralMidiWithDrumsOnChannelTen) {
    // The arguments are the rows, the devices offered in the list, the selected port and the bank.
    Presenter p(threePorts(), {1}, 1, 0);
    EXPECT_EQ(p.instrumentSet(), 0);
    EXPECT_EQ(p.drumSet(), 7);
    // One bit per channel, counted from 0: 0x200 is bit 9, channel ten.
    EXPECT_EQ(p.drumChannels(), 0x200);
    EXPECT_TRUE(p.bankFieldEnabled());
}

TEST(InstrumentSettings, AllDevicesShowsTheDefaultPortAndStoresIntoEveryBankOfEveryPort) {
    auto rows = threePorts();
    rows[2].editBank(0)->instrumentSet = 1;
    // Editing bank 5 makes the records up to it, so this row has six, banks 0 to 5.
    rows[2].editBank(5)->drumSet = 9;
    // Port 2 is listed before port 1 on purpose: the values shown must come from the first listed
    // port, not from the lowest number.
    Presenter p(rows, {kAllDevices, 2, 1}, Presenter::kAll, 3);
    EXPECT_TRUE(p.allPorts());
    EXPECT_TRUE(p.allBanks());
    EXPECT_FALSE(p.bankChoiceEnabled());
    EXPECT_FALSE(p.bankFieldEnabled());
    EXPECT_EQ(p.instrumentSet(), 1) << "the default port is the first real port of the list: 2";
    p.setAllBanks(false);
    EXPECT_TRUE(p.allBanks()) << "no bank choice with all ports";
    // 0x0201 sets bits 0 and 9, which makes channels 1 and 10 drum channels.
    p.setShown(3, 8, 0x0201);
    p.store();
    for (int port : {1, 2}) {
        EXPECT_EQ(p.rows()[std::size_t(port)].bank(0), (midi::BankSettings{3, 8, 0x0201})) << port;
    }
    EXPECT_EQ(p.rows()[2].bank(5), (midi::BankSettings{3, 8, 0x0201}));
    // The presenter was opened on bank 3, yet the count stays at six: storing to all banks
    // overwrites the records that exist.
    EXPECT_EQ(p.rows()[2].banks.size(), 6u) << "no bank record is made with all banks";
    EXPECT_EQ(p.rows()[0].bank(0), midi::BankSettings{}) << "a port not in the list is untouched";
}

TEST(InstrumentSettings, ABankWithoutARecordKeepsTheShownChoiceAndOkMakesIt) {
    auto rows = threePorts();
    rows[1].editBank(0)->instrumentSet = 2;
    Presenter p(rows, {1}, 1, 0);
    EXPECT_EQ(p.instrumentSet(), 2);
    // Port 1 has no record for bank 40, so there is nothing to load and the instrument set 2 of
    // bank 0 stays on show.
    p.setBankText(QStringLiteral("40"));
    EXPECT_EQ(p.bank(), 40);
    EXPECT_EQ(p.instrumentSet(), 2);
    p.setShown(4, 10, 0);
    p.store();
    // Records are indexed by bank, so storing bank 40 extends the list to 0 to 40, which is 41
    // entries.
    ASSERT_EQ(p.rows()[1].banks.size(), 41u);
    EXPECT_EQ(p.rows()[1].bank(40), (midi::BankSettings{4, 10, 0}));
    EXPECT_EQ(p.rows()[1].bank(0).instrumentSet, 2);

    // Beyond the last bank is the last bank; the arrows stop at both ends.
    for (const char* text : {"99999", "123456789012345678901234567890"}) {
        // The first number is merely too large for a bank, the second does not fit an integer type
        // at all; both must end at the last bank instead of wrapping or turning into 0.
        p.setBankText(QString::fromLatin1(text));
        // 16383 is 128 * 128 - 1, the highest bank number that two 7-bit MIDI values can form.
        EXPECT_EQ(p.bank(), 16383) << text;
    }
    p.stepBank(1);
    EXPECT_EQ(p.bank(), 16383);
    p.setBankText(QStringLiteral("0"));
    p.stepBank(-1);
    EXPECT_EQ(p.bank(), 0);
    // Bank text must be digits and nothing else, so a letter, a sign and empty text are all
    // refused.
    EXPECT_FALSE(Presenter::isBankText(QStringLiteral("12a")));
    EXPECT_FALSE(Presenter::isBankText(QString()));
    EXPECT_FALSE(Presenter::isBankText(QStringLiteral("-1")));
}

// Answers both file dialogs with the path set beforehand, so a test sets path and then calls load
// or save without a window opening.
class ScriptedFiles final : public framework::FileDialogs {
public:
    QString path;
    QStringList openFiles(framework::FileDialogRequest&) override { return {path}; }
    QString saveFile(framework::FileDialogRequest&) override { return path; }
};

class InstrumentSettingsWidget : public ::testing::Test {
protected:
    InstrumentSettingsWidget() {
        midi::installPortSettingsTable();
        midi::portSettingsTable().describeDevices("Synth", {"Ext A", "Ext B"});
        // One bit per port: 0b110 chooses ports 1 and 2 and leaves out port 0.
        midi::SetChosenDeviceMasks(0, 0b110);
        // The previous handler is kept so the destructor can put it back.
        previousFiles = framework::installFileDialogs(&files);
    }
    ~InstrumentSettingsWidget() override {
        // Has to happen in the destructor's body: the members are destroyed after it, and the
        // installed pointer refers to the member files.
        framework::installFileDialogs(previousFiles);
        midi::SetChosenDeviceMasks(1, 1);
        midi::portSettingsTable().describeDevices("Synth", {});
        // The name tables and the current name file are shared by the process, so what one test
        // loads must not reach the next.
        clearCustomNames();
        midi::SetCurrentNameFile({});
    }
    testing_support::FakeServices fake;
    ScriptedFiles files;
    framework::FileDialogs* previousFiles = nullptr;
};

TEST_F(InstrumentSettingsWidget, TypingALetterInTheBankIsTakenBackWithAnErrorBeep) {
    InstrumentSettingsDialog dialog(threePorts(), 1, 12, nullptr);
    EXPECT_EQ(dialog.portList()->count(), 3) << "All devices, then the two chosen ports";
    EXPECT_EQ(dialog.portList()->GetSelectedDevice(), 1);
    EXPECT_EQ(dialog.bankField()->text(), QStringLiteral("12"));
    dialog.bankField()->setFocus();
    // Puts the cursor behind "12", so the letter would give "12A" if it were accepted.
    dialog.bankField()->setCursorPosition(2);
    QTest::keyClick(dialog.bankField(), Qt::Key_A);
    EXPECT_EQ(dialog.bankField()->text(), QStringLiteral("12"));
    EXPECT_EQ(fake.beeper.beeps, std::vector<platform::BeepKind>{platform::BeepKind::Error});
    EXPECT_EQ(dialog.bankField()->selectedText(), QStringLiteral("12")) << "all text selected after the beep";
    // Drops the selection the beep left behind. Otherwise the 3 would replace the text and give
    // "3" instead of "123".
    dialog.bankField()->end(false);
    QTest::keyClick(dialog.bankField(), Qt::Key_3);
    EXPECT_EQ(dialog.bankField()->text(), QStringLiteral("123"));

    // All devices: the bank choice is off and OK writes every chosen port.
    dialog.portList()->setCurrentIndex(0);
    EXPECT_FALSE(dialog.allBanksBox()->isEnabled());
    EXPECT_FALSE(dialog.bankField()->isEnabled());
    // Adds channel 1 to the default channel ten: 0x200 with bit 0 set is 0x201. The drum set is
    // not touched and stays at the default 7.
    dialog.drumButton(0)->setChecked(true);
    dialog.instrumentList()->setCurrentIndex(1);
    dialog.accept();
    for (int port : {1, 2}) {
        EXPECT_EQ(dialog.presenter().rows()[std::size_t(port)].bank(0), (midi::BankSettings{1, 7, 0x201})) << port;
    }
}

TEST_F(InstrumentSettingsWidget, LoadingSelectsCustomEvenWhenTheFileIsRefused) {
    QTemporaryDir dir;
    InstrumentSettingsDialog dialog(threePorts(), 1, 0, nullptr);
    // The temporary folder is new and empty, so the load is bound to fail.
    files.path = dir.filePath(QStringLiteral("missing.CIF"));
    dialog.loadNames();
    ASSERT_EQ(fake.boxes.shown.size(), 1u);
    EXPECT_TRUE(fake.boxes.shown[0].text.contains(QStringLiteral("Cannot load instrument names from file:\n")));
    EXPECT_TRUE(fake.boxes.shown[0].text.endsWith(QStringLiteral("missing.CIF")));
    // The selection moves to the custom entry, index 5 in both lists, although no names were read.
    EXPECT_EQ(dialog.instrumentList()->currentIndex(), 5);
    EXPECT_EQ(dialog.drumList()->currentIndex(), 5);

    files.path = dir.filePath(QStringLiteral("names.CIF"));
    midi::SetCustomInstrumentName(0, "Lute");
    dialog.saveNames();
    EXPECT_EQ(midi::CurrentNameFile(), std::filesystem::path(files.path.toStdString()));
    // Replaces "Lute" in memory, so finding it again after the load proves that it came from the
    // file.
    midi::ResetCustomNames();
    dialog.loadNames();
    EXPECT_EQ(midi::GetInstrumentName(0, midi::kCustomInstrumentSet), "Lute");
}

}  // namespace
}  // namespace playback_ui

namespace playback_ui {
namespace {

class CustomNamesTest : public ::testing::Test {
protected:
    // Resetting fills the tables with default names such as "Grand Piano", which the tests start
    // from. The destructor instead empties them, the state other tests expect.
    CustomNamesTest() { midi::ResetCustomNames(); }
    ~CustomNamesTest() override { clearCustomNames(); }
};

TEST_F(CustomNamesTest, EditsReachTheTablesOnlyOnOk) {
    {
        CustomNamesDialog dialog;
        QTableWidget* list = dialog.list();
        // Column 0 shows the number counted from 1 and column 1 holds the name that can be edited.
        EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("1"));
        EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("Grand Piano"));
        list->item(0, 1)->setText(QStringLiteral("Lute"));
        // The edit lives in the dialog's own copy, so rejecting drops it and the shared table
        // keeps "Grand Piano".
        dialog.reject();
    }
    EXPECT_EQ(midi::GetInstrumentName(0, midi::kCustomInstrumentSet), "Grand Piano");

    CustomNamesDialog dialog;
    // Longer than a name may be: the 70 characters arrive in the table as 63.
    dialog.list()->item(0, 1)->setText(QString(70, u'x'));
    // The list now shows the drum names. The instrument edit must survive the change of tab, as
    // the check after accept() shows.
    dialog.tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialog.list()->item(35, 1)->text(), QStringLiteral("Acou Bass Drum"));
    ASSERT_EQ(dialog.sources()->count(), 4);
    EXPECT_EQ(dialog.sources()->itemText(3), QStringLiteral("Numeric"));
    dialog.sources()->setCurrentIndex(3);  // drum set 10 names every key by number
    dialog.takeButton()->click();
    // Numeric names count from 1 as well, so key 0 is called "1".
    EXPECT_EQ(dialog.list()->item(0, 1)->text(), QStringLiteral("1"));
    dialog.list()->setCurrentCell(5, 1);
    // Clears the current row alone; row 0 keeps the "1" it was given.
    dialog.clearButton()->click();
    EXPECT_EQ(dialog.list()->item(5, 1)->text(), QString());
    dialog.accept();
    EXPECT_EQ(midi::GetInstrumentName(0, midi::kCustomInstrumentSet), std::string(63, 'x'));
    EXPECT_EQ(midi::GetDrumName(0, midi::kCustomDrumSet), "1");
    EXPECT_EQ(midi::GetDrumName(5, midi::kCustomDrumSet), "");
    // Taking a source copies its names and not its key range, even when it names every key.
    EXPECT_EQ(midi::GetNameSetRow(midi::kCustomDrumSet).firstDrumKey, 35) << "the key range stays";
}

// Enter on the list opens the name editor, the arrows carry it to the next row storing the name,
// and while a name is edited Enter stores it, Escape and Cancel give it up, and none of them
// closes the dialog.
TEST_F(CustomNamesTest, TheNameEditorMovesWithTheArrowsAndEditsNeverCloseTheDialog) {
    CustomNamesDialog dialog;
    dialog.show();
    QTableWidget* list = dialog.list();
    const auto name = [&](int row) { return list->item(row, 1)->text(); };
    // The assertion returns from this lambda only, not from the test.
    const auto type = [&](const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(dialog.editor());
        ASSERT_NE(line, nullptr);
        QTest::keyClicks(line, text);  // the name is selected, so typing replaces it
    };
    // Events are processed after each key so that an editor opened or closed through the event
    // queue has settled before the next check.
    const auto key = [&](QWidget* w, Qt::Key k) {
        QTest::keyClick(w, k);
        QCoreApplication::processEvents();
    };

    list->setCurrentCell(0, 1);
    key(list, Qt::Key_Return);
    ASSERT_NE(dialog.editor(), nullptr);
    EXPECT_TRUE(dialog.isVisible());
    // Both clear buttons are off while a name is being edited, and come back once the editor is
    // gone.
    EXPECT_FALSE(dialog.clearButton()->isEnabled());
    EXPECT_FALSE(dialog.clearAllButton()->isEnabled());
    type(QStringLiteral("Lute"));
    // Down stores "Lute" in row 0 and opens the editor again on row 1.
    key(dialog.editor(), Qt::Key_Down);
    EXPECT_EQ(name(0), QStringLiteral("Lute"));
    EXPECT_EQ(list->currentRow(), 1);
    ASSERT_NE(dialog.editor(), nullptr);
    type(QStringLiteral("Viol"));
    key(dialog.editor(), Qt::Key_Escape);
    EXPECT_EQ(dialog.editor(), nullptr);
    // Escape throws away the typed "Viol", so the default name is still there.
    EXPECT_EQ(name(1), QStringLiteral("Bright Piano"));
    EXPECT_TRUE(dialog.clearButton()->isEnabled());

    key(list, Qt::Key_Return);
    type(QStringLiteral("Harp"));
    // Enter ends the edit here instead of pressing the dialog's default button, which would close
    // it.
    key(dialog.editor(), Qt::Key_Return);
    EXPECT_EQ(dialog.editor(), nullptr);
    EXPECT_EQ(name(1), QStringLiteral("Harp"));
    EXPECT_TRUE(dialog.isVisible());

    key(list, Qt::Key_Return);
    // Nothing was typed, so moving up leaves "Harp" in row 1 as it was.
    key(dialog.editor(), Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0);
    key(dialog.editor(), Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0) << "the first row keeps the editor";
    type(QStringLiteral("Oud"));
    // With an editor open, Cancel gives up "Oud" and nothing more: row 0 returns to "Lute" and the
    // dialog stays.
    dialog.reject();
    EXPECT_EQ(dialog.editor(), nullptr);
    EXPECT_EQ(name(0), QStringLiteral("Lute"));
    EXPECT_TRUE(dialog.isVisible());
    // No name is being edited now, so OK closes the dialog and writes both stored edits to the
    // shared table.
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(midi::GetInstrumentName(0, midi::kCustomInstrumentSet), "Lute");
    EXPECT_EQ(midi::GetInstrumentName(1, midi::kCustomInstrumentSet), "Harp");
}

}  // namespace
}  // namespace playback_ui
