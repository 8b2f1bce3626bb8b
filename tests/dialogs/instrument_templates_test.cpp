// The Instrument Templates dialog and the part navigator: cell editors and their refusals, the
// 256-entry limit, colours that wait for OK, the template file behind Default and the keep box,
// the navigator's enable table and the pending-changes question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <cstring>

#include "dialogs/structure/instrument_templates.h"
#include "dialogs/structure/part_navigator.h"
#include "dialogs/structure/structure_commands.h"
#include "dialogs/structure/structure_dialogs.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "framework/document.h"
#include "framework/shell.h"
#include "model/new_score.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "store/byte_fields.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/new_score_fixture.h"

namespace dialogs {
namespace {

// Owns the bytes of one part table and fills them with the built-in templates. table() hands out a
// view onto those bytes, so a change made through one view shows in the next.
struct BuiltIn {
    model::PartTableBytes bytes;
    BuiltIn() { model::LoadDefaultInstrumentTemplates(bytes.table()); }
};

// The user's copy of the template file in a folder of the test.
struct UserFolder {
    std::filesystem::path dir = testing_support::testTempDir();
    // The user folder is a process-wide setting. While this object lives, the template file path
    // points into the test's own folder; the destructor clears the setting so that it does not
    // carry over into a later test.
    UserFolder() { model::InstrumentTemplateUserFolder() = QString::fromStdString(dir.string()); }
    ~UserFolder() { model::InstrumentTemplateUserFolder().clear(); }
};

TEST(InstrumentTemplates, DrumRowsShowDrumSoundsAndNoTransposition) {
    BuiltIn b;
    const model::PartTable t = b.bytes.table();
    t.entry(68).setPartKey(1);  // "Drum" becomes a drum entry
    // Offset 40 is the 16-bit program field; in a drum entry it holds the drum sound instead, here
    // 35.
    store::storeI16(t.entry(68).data() + 40, 35);
    t.setDrumNameSet(6);  // "None" shows the General MIDI drum names
    InstrumentTemplates dlg(t, true, 0);
    const auto drum = dlg.RowTexts(68);
    EXPECT_EQ(drum[3], "");
    EXPECT_EQ(drum[2], model::FormatDrumSoundName(35, 7));
    // A drum entry refuses to open its transposition cell, and the refusal starts no edit, so the
    // program cell can be opened next.
    EXPECT_FALSE(dlg.OpenCell(68, InstrumentTemplates::kTranspositionColumn));
    EXPECT_FALSE(dlg.editing());
    ASSERT_TRUE(dlg.OpenCell(68, InstrumentTemplates::kProgramColumn));
    EXPECT_EQ(dlg.editIndex(), 35);
    EXPECT_EQ(dlg.DrumNames()[35], model::FormatDrumSoundName(35, 7));
    dlg.CancelCell();
    EXPECT_EQ(dlg.RowTexts(18)[3], "-2");  // Tenor Sax
}

TEST(InstrumentTemplates, CellsCommitTheirColumns) {
    BuiltIn b;
    InstrumentTemplates dlg(b.bytes.table(), true, 0);
    struct Case {
        int column;
        QString text;
        int index;
        int field;  // 0 long, 1 short, 2 program, 3 transposition
        std::string expected;
    };
    // Index -1 marks a text cell. The transposition list runs from high to low, value = 24 -
    // index: index 0 gives 24 and index 48 gives -24. The program list stores its index unchanged.
    const Case cases[] = {
        {InstrumentTemplates::kNameColumn, "A name of more than twenty-five letters", -1, 0, "A name of more than twent"},
        {InstrumentTemplates::kShortColumn, "Abbreviation", -1, 1, "Abbreviatio"},
        {InstrumentTemplates::kProgramColumn, {}, 127, 2, "127"},
        {InstrumentTemplates::kTranspositionColumn, {}, 0, 3, "24"},
        {InstrumentTemplates::kTranspositionColumn, {}, 48, 3, "-24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(dlg.OpenCell(5, c.column));
        // Add is disabled while a cell is open, so no row is appended under an unfinished edit.
        EXPECT_FALSE(dlg.addEnabled());
        if (c.index < 0) dlg.CommitText(c.text);
        else dlg.CommitIndex(c.index);
        EXPECT_FALSE(dlg.editing());
        const model::PartTable t = dlg.table();
        const std::string got = c.field == 0   ? t.GetLongName(5)
                                : c.field == 1 ? t.GetShortName(5)
                                : c.field == 2 ? std::to_string(store::loadI16(t.entry(5).data() + 40))
                                               : std::to_string(store::loadI16(t.entry(5).data() + 42));
        // The comparison stops at the length of the expected text. The check after the loop pins
        // the long name at exactly 25 characters, cut from the 39 typed.
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected);
    }
    EXPECT_EQ(dlg.table().GetLongName(5).size(), 25u);
}

TEST(InstrumentTemplates, TheTwoHundredFiftySixthEntryDisablesAdd) {
    BuiltIn b;
    // Filled to 255 entries, the table has room for exactly one more.
    const model::PartTable t = b.bytes.table();
    while (t.size() < 255) t.AddEntry();
    InstrumentTemplates dlg(t, false, 0);
    EXPECT_FALSE(dlg.instrumentSettingsEnabled());
    ASSERT_TRUE(dlg.addEnabled());
    // Add appends row 255, selects it and opens its name cell in one step.
    ASSERT_TRUE(dlg.Add());
    EXPECT_EQ(dlg.rowCount(), 256);
    EXPECT_EQ(dlg.selectedRow(), 255);
    EXPECT_EQ(dlg.editColumn(), InstrumentTemplates::kNameColumn);
    EXPECT_EQ(dlg.table().GetShortName(255), "Pia");
    // An open cell would itself keep Add disabled, so the name is committed first. What disables
    // Add afterwards is the count of 256, and a direct call is refused as well.
    dlg.CommitText("Viola d'amore");
    EXPECT_FALSE(dlg.addEnabled());
    EXPECT_FALSE(dlg.Add());
}

TEST(InstrumentTemplates, ColoursReachTheTableOnlyOnOk) {
    UserFolder folder;
    BuiltIn b;
    InstrumentTemplates dlg(b.bytes.table(), true, 3);
    // The dialog holds a new colour back until Ok, whereas a cell edit reaches the table as soon
    // as it is committed.
    dlg.SetColour(3, 0x123456);
    EXPECT_EQ(dlg.table().entry(3).colour(), b.bytes.table().entry(3).colour());
    ASSERT_TRUE(dlg.Ok(false, nullptr));
    EXPECT_EQ(dlg.table().entry(3).colour(), 0x123456u);
    EXPECT_TRUE(dlg.hasChoice());
    EXPECT_EQ(dlg.chosenName(), "Harpsichord");
    EXPECT_FALSE(QFile::exists(model::UserInstrumentTemplateFilePath()));
}

TEST(InstrumentTemplates, DefaultOverADamagedFileWritesTheBuiltInSet) {
    UserFolder folder;
    {
        // The block ends the life of this QFile, which flushes and closes it before the dialog
        // uses the same path.
        QFile f(model::UserInstrumentTemplateFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("2, 0, 7,\r\n        1, \"x\\0\", \"y\\0\", 0, 0, 0, 0,\r\n");
    }
    BuiltIn b;
    model::PartTableBytes three;
    model::LoadDefaultInstrumentTemplates(three.table());
    // Starting from three rows, the 69 rows found afterwards must come from the built-in set and
    // not from the table passed in.
    three.table().setCount(3);
    InstrumentTemplates dlg(three.table(), true, 2);
    QString error;
    // The damaged user's copy does not make Default fail: the built-in set is loaded, written over
    // the file and reported as success.
    ASSERT_TRUE(dlg.Default(&error)) << error.toStdString();
    EXPECT_EQ(dlg.rowCount(), 69);
    QFile f(model::UserInstrumentTemplateFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), model::FormatInstrumentTemplates(b.bytes.table()));
}

// Keeping the settings for future files writes the user's copy; a write that fails leaves the
// dialog open with a message naming the file and the reason.
TEST(InstrumentTemplates, KeepForFutureWritesTheUserCopyOrSaysWhyNot) {
    UserFolder folder;
    BuiltIn b;
    InstrumentTemplates dlg(b.bytes.table(), true, 0);
    dlg.SetColour(0, 0xFF);
    // With true, Ok also writes the user's copy. The pending colour goes into the table before the
    // file is written, so reading the file back gives 0xFF for entry 0.
    ASSERT_TRUE(dlg.Ok(true, nullptr));
    model::PartTableBytes back;
    ASSERT_TRUE(model::ReadInstrumentTemplateFile(back.table()));
    EXPECT_EQ(back.table().entry(0).colour(), 0xFFu);

    // The user's copy's place is taken by a folder: it cannot be replaced.
    QFile::remove(model::UserInstrumentTemplateFilePath());
    // The file had to be removed first, since mkpath cannot make a folder where a file of that
    // name exists.
    QDir().mkpath(model::UserInstrumentTemplateFilePath());
    InstrumentTemplates again(b.bytes.table(), true, 0);
    QString error;
    EXPECT_FALSE(again.Ok(true, &error));
    EXPECT_TRUE(error.contains("instemp.def")) << error.toStdString();
    EXPECT_FALSE(again.hasChoice());
}

TEST(PartNavigator, EnableTableOverTwoPartsTwoPagesTwoSystems) {
    // Page and system moves stay within the part, but a system move crosses page borders. At page
    // 1, system 0 the previous system is on page 0, so prevSystem is on; at part 1, page 0, system
    // 0 it is off although another part comes before.
    for (int p = 0; p < 2; ++p)
        for (int g = 0; g < 2; ++g)
            for (int s = 0; s < 2; ++s) {
                SCOPED_TRACE(testing::Message() << p << g << s);
                const NavigatorEnables e = NavigatorEnablesAt(p, 2, g, 2, s, 2);
                EXPECT_EQ(e.prevPart, p == 1);
                EXPECT_EQ(e.nextPart, p == 0);
                EXPECT_EQ(e.prevPage, g == 1);
                EXPECT_EQ(e.nextPage, g == 0);
                EXPECT_EQ(e.prevSystem, g == 1 || s == 1);
                EXPECT_EQ(e.nextSystem, g == 0 || s == 0);
            }
    EXPECT_EQ(PartNavigator(nullptr).enables(), NavigatorEnables{});
}

// The question comes only for committed edits; its three answers and its check box set the two
// option bits.
TEST(PartNavigator, PendingChangesQuestion) {
    platform::ApplicationSettings& s = platform::programSettings().application;
    const auto bit = [&](std::uint32_t b) { return s.option(b); };
    struct Case {
        bool dirty, askBit, applyBit;
        int answer;
        bool tick;
        bool result, asked, applied, dirtyAfter, askBitAfter, applyBitAfter;
    };
    // Cancel is the one answer that returns false, and it changes neither bit. When the question
    // is switched off, the apply bit decides: in the sixth row answer 2 is not consulted, the
    // callback runs and the result is true; in the seventh nothing is applied. The dirty flag is
    // cleared by an answered Discard and stays set after an apply.
    const Case cases[] = {
        {false, true, false, 0, false, true, false, false, false, true, false},
        {true, true, false, 0, false, true, true, true, true, true, true},     // Apply
        {true, true, true, 1, false, true, true, false, false, true, false},   // Discard
        {true, true, false, 2, false, false, true, false, true, true, false},  // Cancel
        {true, true, false, 1, true, true, true, false, false, false, false},  // Discard, don't ask again
        {true, false, true, 2, false, true, false, true, true, false, true},   // not asked: applied
        {true, false, false, 2, false, true, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dirty << c.askBit << c.applyBit << c.answer << c.tick);
        // Both bits are set anew for each case because the one before may have rewritten them.
        s.setOption(platform::option_bits::kAskApplySystemChanges, c.askBit);
        s.setOption(platform::option_bits::kApplySystemChanges, c.applyBit);
        bool dirty = c.dirty, asked = false, applied = false;
        const bool result = ConfirmPendingChanges(dirty, [&] { applied = true; }, [&](bool& dontAsk) {
            asked = true;
            dontAsk = c.tick;
            return c.answer;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(dirty, c.dirtyAfter);
        EXPECT_EQ(bit(platform::option_bits::kAskApplySystemChanges), c.askBitAfter);
        EXPECT_EQ(bit(platform::option_bits::kApplySystemChanges), c.applyBitAfter);
    }
    // The last case leaves the question switched off, and the settings outlive this test.
    s.setOption(platform::option_bits::kAskApplySystemChanges, true);
}

using test::script;

struct PartNavigatorScroll : test::NewScoreTest {};

// A view that records the hints its document sends it.
struct HintLog : framework::DocumentView {
    std::vector<int> hints;
    int viewKind() const override { return framework::kScoreView; }
    void onDocumentUpdate(framework::DocumentView*, int hint, void*) override { hints.push_back(hint); }
    void closeFrame() override {}
};
struct ActiveViewShell : framework::Shell {
    framework::DocumentView* view = nullptr;
    framework::DocumentView* activeView() const override { return view; }
};

// After a move the main frame's active view is told to scroll to the current system, when it
// shows the navigator's score; a move that is not possible tells nothing.
TEST_F(PartNavigatorScroll, AMoveScrollsTheActiveViewOfItsScoreOnly) {
    document::CEMFDoc other;
    ASSERT_TRUE(other.onNewDocument());
    HintLog mine, elsewhere;
    doc->addView(&mine);
    other.addView(&elsewhere);
    ActiveViewShell shell;
    // installShell returns the shell it replaces. The new shell is a local, so the old one has to
    // be put back before the test returns; the same goes for removing the two local views from
    // their documents.
    framework::Shell* previous = framework::installShell(&shell);
    model::ScoreModel& s = m();
    // The cursor starts at the first system of the first page, where a step back is impossible.
    // The step forward needs a second system.
    ASSERT_TRUE(s.SelectRowPart(store::kEditRow, 0) && s.SelectRowPage(store::kEditRow, 0) &&
                s.SelectRowSystem(store::kEditRow, 0) && s.SelectRowStaff(store::kEditRow, 0));
    ASSERT_GE(s.GetRowSystemCount(store::kEditRow), 2);
    PartNavigator navigator(&s);

    shell.view = &mine;
    EXPECT_FALSE(navigator.Move(NavigatorMove::kPrevSystem));
    EXPECT_TRUE(mine.hints.empty());
    ASSERT_TRUE(navigator.Move(NavigatorMove::kNextSystem));
    EXPECT_EQ(mine.hints, (std::vector<int>{document::kHintScrollToCurrentSystem}));
    // The active view now belongs to the other document. The move still succeeds, but neither view
    // is told: one shows a different score, the other is no longer active, so its count stays at
    // one.
    shell.view = &elsewhere;
    ASSERT_TRUE(navigator.Move(NavigatorMove::kPrevSystem));
    EXPECT_TRUE(elsewhere.hints.empty());
    EXPECT_EQ(mine.hints.size(), 1u);

    framework::installShell(previous);
    other.removeView(&elsewhere);
    doc->removeView(&mine);
}


struct InstrumentTemplatesCommand : test::NewScoreTest {
    UserFolder folder;
    std::string dump() {
        store::ScoreContext& ctx = *doc->scoreModel()->GetContext();
        // The raw bytes of the part table follow the score dump, so a changed template shows when
        // two dumps are compared.
        return store::dump(ctx) + std::string(reinterpret_cast<const char*>(ctx.partTable().data()), store::PartTableRef::kSize);
    }
};

TEST_F(InstrumentTemplatesCommand, EscapeTwiceLeavesTheScoreAndOkIsOneUndoStep) {
    const std::string before = dump();
    script<InstrumentTemplatesDialog>([](InstrumentTemplatesDialog& d) {
        d.openCell(2, 1);
        ASSERT_TRUE(d.nameEditor()->isVisible());
        EXPECT_FALSE(d.addButton()->isEnabled());
        d.nameEditor()->setText("Typed");
        // The first reject closes the cell editor and drops the typed text; the second closes the
        // dialog.
        d.reject();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.nameEditor()->isVisible());
        d.reject();
    });
    EXPECT_FALSE(RunInstrumentTemplatesCommand(*doc, nullptr));
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());

    script<InstrumentTemplatesDialog>([](InstrumentTemplatesDialog& d) {
        EXPECT_TRUE(d.settingsButton()->isEnabled());
        d.openCell(2, 1);
        d.nameEditor()->setText("Rhodes");
        d.accept();  // commits the cell, stays open
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.list()->item(2, 1)->text(), "Rhodes");
        d.accept();
    });
    EXPECT_TRUE(RunInstrumentTemplatesCommand(*doc, nullptr));
    EXPECT_EQ(model::PartTable(doc->scoreModel()->GetContext()->partTable()).GetLongName(2), "Rhodes");
    EXPECT_TRUE(doc->isModified());
    // One undo brings back the whole dump, part table included, so the command must record its
    // change as a single step.
    doc->OnEditUndo();
    EXPECT_EQ(dump(), before);
}

}  // namespace
}  // namespace dialogs
