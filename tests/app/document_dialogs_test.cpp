// The score window's dialog commands through the document's real command table, with the program's
// own dialogs installed and answered by a script: each command shows enabled once its dialog is
// there, OK changes the score in one undo step, Cancel changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <climits>
#include <functional>
#include <memory>

#include "app/document_dialogs_impl.h"
#include "app/score_recognition.h"
#include "dialogs/operations/join_voices_dialog.h"
#include "dialogs/page/new_document_dialog.h"
#include "framework/ui/range_field.h"
#include "dialogs/page/page_setup_dialog.h"
#include "dialogs/structure/stave_templates.h"
#include "dialogs/structure/structure_dialogs.h"
#include "dialogs/unify/unify_dialogs.h"
#include "document/document_commands.h"
#include "document/document_dialogs.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "model/score_model.h"
#include "midi/objects/drum_key_map.h"
#include "midi/objects/drum_style.h"
#include "model/staff_builder.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "playback_ui/midi_settings/auto_drum_track_dialog.h"
#include "playback_ui/midi_settings/drum_set_dialog.h"
#include "recognition/score/ui/recognition_dialogs.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/new_score_fixture.h"
#include "support/scoped_hooks.h"

namespace app {
namespace {

namespace dialog_cmd = document::dialog_cmd;

// Runs `act` on the next modal dialog once it shows; a dialog of another kind fails the test.
template <typename D>
std::function<void()> answer(std::function<void(D&)> act) {
    // The returned callable only queues the work. The zero timer fires when an event loop next
    // runs, which here is the loop of the dialog the command opens, so an answer has to be called
    // before the command it answers.
    return [act] {
        QTimer::singleShot(0, [act] {
            // With no modal dialog showing this is null, the cast below gives null too, and the
            // test fails through the same branch as for a wrong dialog.
            QWidget* shown = QApplication::activeModalWidget();
            auto* dialog = dynamic_cast<D*>(shown);
            if (!dialog) {
                ADD_FAILURE() << "another dialog showed";
                // An unexpected dialog is still closed, since the command waits inside its loop
                // and the test would otherwise hang instead of failing.
                if (auto* other = dynamic_cast<QDialog*>(shown)) other->reject();
                return;
            }
            act(*dialog);
        });
    };
}

template <typename D>
std::function<void()> cancel() {
    // Rejects whatever dialog of kind D shows, without touching its fields. Like any answer it
    // does nothing until the returned callable is called.
    return answer<D>([](D& d) { d.reject(); });
}

// Drives the document's commands directly and compares the score before and after as strings. A
// test queues an answer, runs the command, which returns once the dialog is closed, and then
// checks the dump, the modified flag and the undo state.
struct DocumentDialogsTest : test::NewScoreTest {
    void SetUp() override {
        platform::programSettings().application.setOption(platform::option_bits::kAskCloseDocuments, false);
        NewScoreTest::SetUp();
    }
    // The document is the only target in the chain, so the result is its own answer and cannot
    // come from a window or the application.
    bool enabled(int id) {
        framework::CommandTarget* chain[] = {doc.get()};
        return framework::routeUpdate(chain, id).enabled;
    }
    // The score's records and the tables the dump leaves out.
    std::string dump() {
        // The tables are appended as raw bytes, so a change in a single byte makes two dumps
        // differ. The result is meant for comparing, not for reading, and being a copy it stays as
        // it was when the score changes later.
        store::ScoreContext& ctx = *doc->scoreModel()->GetContext();
        std::string out = store::dump(ctx);
        out.append(reinterpret_cast<const char*>(ctx.staffSizes().data()), store::StaffSizeTableRef::kSize);
        out.append(reinterpret_cast<const char*>(ctx.partTable().data()), store::PartTableRef::kSize);
        const store::PageFormatRef format = store::EffectivePageFormat(ctx, store::kEditRow);
        out.append(reinterpret_cast<const char*>(format.data()), store::PageFormatRef::kSize);
        return out;
    }
};

TEST_F(DocumentDialogsTest, CommandsShowEnabledExactlyWhileTheirDialogIsInstalled) {
    // Every row expects its command to be enabled with the dialogs in place. Join Voices is
    // checked apart from the table because it does not depend on them.
    const struct {
        int id;
        bool withDialogs;
    } cases[] = {
        {dialog_cmd::kPageSetup, true},         {dialog_cmd::kInstrumentTemplates, true}, {dialog_cmd::kSystemManager, true},
        {dialog_cmd::kArrangeSystems, true},    {dialog_cmd::kAutomaticDrumTrack, true},  {dialog_cmd::kInsertPartAbove, true},
        {dialog_cmd::kInsertPartBelow, true},   {dialog_cmd::kUnifySignatures, true},    {dialog_cmd::kDrumSet, true},
        {dialog_cmd::kUnifyAfterRecognition, true}, {dialog_cmd::kSystemReport, true},
    };
    for (const auto& c : cases) EXPECT_FALSE(enabled(c.id)) << c.id << " without dialogs";
    {
        // The inner block sets the lifetime of the installed dialogs: they go at its closing
        // brace, and the loop after it checks that the commands are disabled again.
        ScopedDocumentDialogs installed;
        for (const auto& c : cases) EXPECT_EQ(enabled(c.id), c.withDialogs) << c.id;
        EXPECT_TRUE(enabled(document::kCmdJoinVoices)) << "Join Voices needs no dialog";
    }
    for (const auto& c : cases) EXPECT_FALSE(enabled(c.id)) << c.id << " after the dialogs went";
}

// The System Report posted after a recognition: "Open Super System" marks the score modified and
// opens the System Manager on the part's own staff table, once; the next opening starts on the
// current system's table again.
TEST_F(DocumentDialogsTest, TheSystemReportOpensTheSystemManagerInSuperOnce) {
    // The settings are shared by the whole program, so a copy is kept and put back at the end of
    // the test.
    const platform::ProgramSettings saved = platform::programSettings();
    platform::programSettings().application.setOption(kSystemReportsOption, true);
    ScopedDocumentDialogs installed;
    std::vector<int> controlling;  // the System Manager's controlling system at each opening
    // Used for both openings. It captures the list by reference, which works because the answers
    // run while the commands below are still executing in this function.
    const auto noteAndCancel = [&](dialogs::SystemManagerDialog& d) {
        controlling.push_back(d.controllingBox()->currentIndex());
        d.reject();
    };
    answer<recognition::score::CSystemReportDlg>([&](recognition::score::CSystemReportDlg& d) {
        // The System Manager's answer is queued from inside the report's answer and before the
        // click. Queued together with the first one, it could fire while the report was still the
        // active dialog and fail as a dialog of another kind.
        answer<dialogs::SystemManagerDialog>(noteAndCancel)();
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Open Super &System")) b->click();
    })();
    ASSERT_TRUE(doc->onCommand(dialog_cmd::kSystemReport));
    EXPECT_TRUE(doc->isModified());
    // A second opening, this time by the ordinary command, shows whether the choice made in the
    // report still has an effect.
    answer<dialogs::SystemManagerDialog>(noteAndCancel)();
    ASSERT_TRUE(doc->onCommand(dialog_cmd::kSystemManager));
    // Comparing the whole list checks the number of openings as well as the index at each: 1 from
    // the report, then 0 from the command.
    EXPECT_EQ(controlling, (std::vector<int>{1, 0})) << "Super once, then Active";
    EXPECT_FALSE(doc->systemReportFlag());
    platform::programSettings() = saved;
}

// Each dialog command answered once with Cancel and once with an edit and OK.
TEST_F(DocumentDialogsTest, OkChangesTheScoreInOneUndoStepAndCancelChangesNothing) {
    using dialogs::PageSetupDialog;
    using P = dialogs::PageSetupPresenter;
    // A row holds two callables that queue an answer when called. Building the table therefore
    // starts no timers, and the loop decides when each answer becomes pending.
    struct Case {
        const char* name;
        int id;
        // One command number opens two dialogs: with Shift and Control held it is the stave
        // templates, without them the system manager.
        bool shiftControl;
        std::function<void()> cancel, ok;
    };
    const Case cases[] = {
        {"page setup", dialog_cmd::kPageSetup, false, cancel<PageSetupDialog>(),
         answer<PageSetupDialog>([](PageSetupDialog& d) {
             d.edit(P::kTop)->setText("2.0");
             d.accept();
         })},
        // The indent moves the first system's staves, which every version shares.
        {"page setup with an indent", dialog_cmd::kPageSetup, false, cancel<PageSetupDialog>(),
         answer<PageSetupDialog>([](PageSetupDialog& d) {
             d.indentBox()->setCurrentIndex(3);  // one inch
             d.accept();
         })},
        {"instrument templates", dialog_cmd::kInstrumentTemplates, false, cancel<dialogs::InstrumentTemplatesDialog>(),
         answer<dialogs::InstrumentTemplatesDialog>([](dialogs::InstrumentTemplatesDialog& d) {
             d.openCell(2, 1);
             d.nameEditor()->setText("Rhodes");
             d.accept();  // commits the cell
             d.accept();
         })},
        {"stave templates", dialog_cmd::kSystemManager, true, cancel<dialogs::StaveTemplatesDialog>(),
         answer<dialogs::StaveTemplatesDialog>([](dialogs::StaveTemplatesDialog& d) {
             d.openCell(0, dialogs::StaveTemplates::kHeightColumn);
             // The text is still in the cell's editor here, so accept is called twice, as for the
             // instrument templates.
             d.editor()->setText("250");
             d.accept();
             d.accept();
         })},
        {"system manager", dialog_cmd::kSystemManager, false, cancel<dialogs::SystemManagerDialog>(),
         answer<dialogs::SystemManagerDialog>([](dialogs::SystemManagerDialog& d) {
             // The scope is chosen before the boxes are clicked. Two different staves are changed,
             // the visibility of one and the aspect of the other, and both must come back with a
             // single Undo.
             d.applyToBox()->setCurrentIndex(0);  // this system
             d.visibilityBox(1)->click();
             d.aspectBox(0)->click();
             d.okButton()->click();
         })},
        {"arrange systems", dialog_cmd::kArrangeSystems, false, cancel<dialogs::ArrangeSystemsDialog>(),
         answer<dialogs::ArrangeSystemsDialog>([](dialogs::ArrangeSystemsDialog& d) {
             d.spacingEdit()->setText("600");
             d.accept();
         })},
        {"insert part above", dialog_cmd::kInsertPartAbove, false, cancel<dialogs::NewDocumentDialog>(),
         answer<dialogs::NewDocumentDialog>([](dialogs::NewDocumentDialog& d) { d.accept(); })},
        {"insert part below", dialog_cmd::kInsertPartBelow, false, cancel<dialogs::NewDocumentDialog>(),
         answer<dialogs::NewDocumentDialog>([](dialogs::NewDocumentDialog& d) { d.accept(); })},
        {"unify signatures", dialog_cmd::kUnifySignatures, false, cancel<dialogs::UnifyScoreDialog>(),
         answer<dialogs::UnifyScoreDialog>([](dialogs::UnifyScoreDialog& d) {
             d.clefsBox()->setChecked(true);  // the new score's staves open without a clef
             d.emptyRestsBox()->setChecked(true);
             d.accept();
         })},
    };
    ScopedDocumentDialogs installed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass, not only when needed, so the keys held for the stave templates are
        // released again for the system manager in the next row.
        services.keyboard.shift = services.keyboard.control = c.shiftControl;
        // The row before may have left the flag set, so it is cleared to make the checks below
        // speak for this row alone.
        doc->setModifiedFlag(false);
        const std::string before = dump();
        c.cancel();
        // The command has to report itself handled even when the dialog is cancelled, so a false
        // result here means it was not carried out at all.
        ASSERT_TRUE(doc->onCommand(c.id));
        EXPECT_EQ(dump(), before);
        EXPECT_FALSE(doc->isModified());
        // This command's enabled state tells whether there is something to undo. It is read before
        // the OK half, which adds a step of its own.
        EXPECT_FALSE(enabled(57643)) << "Cancel leaves no undo step";

        // Queued only after the cancelled run has finished, because a pending answer goes to
        // whichever modal dialog is active when its timer fires.
        c.ok();
        ASSERT_TRUE(doc->onCommand(c.id));
        EXPECT_NE(dump(), before);
        EXPECT_TRUE(doc->isModified());
        doc->OnEditUndo();
        // Each row ends on the score it started from, so the rows share one document without
        // depending on each other's edits.
        EXPECT_EQ(dump(), before) << "one Undo takes it all back";
        // If the dialog had recorded two steps, one Undo would leave the command enabled.
        EXPECT_FALSE(enabled(57643)) << "a single step";
    }
}

// Checks the stored values themselves, where the table above only shows that something changed and
// came back.
TEST_F(DocumentDialogsTest, PageSetupAppliesTheFormatAndIndentToTheWholeScore) {
    using P = dialogs::PageSetupPresenter;
    ScopedDocumentDialogs installed;
    answer<dialogs::PageSetupDialog>([](dialogs::PageSetupDialog& d) {
        EXPECT_EQ(d.scopeBox()->currentIndex(), 0) << "the whole score is offered first";
        d.edit(P::kTop)->setText("2.0");
        d.indentBox()->setCurrentIndex(3);  // one inch
        d.accept();
    })();
    ASSERT_TRUE(doc->onCommand(dialog_cmd::kPageSetup));
    model::ScoreModel& m = *doc->scoreModel();
    const store::PageFormatRef format = store::EffectivePageFormat(*m.GetContext(), store::kEditRow);
    // Lengths are kept in units of the format's own resolution, so the 2.0 typed into the field is
    // stored as twice that number.
    EXPECT_EQ(format.word(P::kTop), 2 * format.resolution());
    // The page is selected before the system, since a system is picked within the current page.
    // The offset below is read for the system this row then stands on.
    ASSERT_TRUE(m.SelectRowPage(store::kEditRow, 0) && m.SelectRowSystem(store::kEditRow, 0));
    EXPECT_DOUBLE_EQ(m.GetSystemLeftOffset(store::kEditRow), 1.0);
}

// A fixed number of systems per page through the command: the spaces change in one undo step.
TEST_F(DocumentDialogsTest, ArrangeSystemsWithAFixedCountIsOneUndoStep) {
    ScopedDocumentDialogs installed;
    const std::string before = dump();
    answer<dialogs::ArrangeSystemsDialog>([](dialogs::ArrangeSystemsDialog& d) {
        // The count is chosen before its number is entered. The table above covers the same dialog
        // with a spacing in place of a count.
        d.countButton()->click();
        d.systemsEdit()->setText("3");
        d.accept();
    })();
    ASSERT_TRUE(doc->onCommand(dialog_cmd::kArrangeSystems));
    EXPECT_NE(dump(), before);
    EXPECT_TRUE(doc->isModified());
    doc->OnEditUndo();
    EXPECT_EQ(dump(), before);
}

TEST_F(DocumentDialogsTest, AutomaticDrumTrackStoresTheSectionsOnlyOnOk) {
    ScopedDocumentDialogs installed;
    midi::DrumStyle style;
    style.beatsPerMeasure = 4;
    style.hits = {{0, 0, 0, 36, 500, 100}};
    // The style is written to a folder of the test's own, and that folder becomes the only one
    // searched, so the dialog's list holds exactly one entry.
    ASSERT_TRUE(midi::SaveDrumStyle(style, dir / "C.qvd"));
    midi::SetStyleFolders({dir});
    // The folder list outlives the test. Clearing it in a destructor also covers the early return
    // of a failed ASSERT.
    struct Folders {
        ~Folders() { midi::SetStyleFolders({}); }
    } folders;
    // One section covers the whole score from measure 0, with INT_MAX as its open end, so the
    // inserted style must split it.
    doc->drumSections() = {{0, INT_MAX, "A"}};
    const std::vector<document::enf::DrumSection> before = doc->drumSections();
    // A failed ASSERT returns from this lambda only. The caller still goes on to reject or accept,
    // so the dialog closes and the command can return.
    const auto insertC = [](playback_ui::AutoDrumTrackDialog& d) {
        ASSERT_EQ(d.styleTable()->topLevelItemCount(), 1);
        d.styleTable()->setCurrentItem(d.styleTable()->topLevelItem(0));
        // The field counts measures from 1 and the sections count from 0, so 3 here is stored as
        // 2.
        d.fromMeasure()->setValue(3);
        d.insertButton()->click();
    };
    answer<playback_ui::AutoDrumTrackDialog>([insertC](playback_ui::AutoDrumTrackDialog& d) {
        insertC(d);
        d.reject();
    })();
    ASSERT_TRUE(doc->onCommand(dialog_cmd::kAutomaticDrumTrack));
    // The section was inserted in the dialog before Cancel, so the dialog works on its own list
    // and the document takes it over only on OK.
    EXPECT_EQ(doc->drumSections(), before);
    EXPECT_FALSE(doc->isModified());

    answer<playback_ui::AutoDrumTrackDialog>([insertC](playback_ui::AutoDrumTrackDialog& d) {
        insertC(d);
        d.accept();
    })();
    ASSERT_TRUE(doc->onCommand(dialog_cmd::kAutomaticDrumTrack));
    // Ends are inclusive. C starts at 2, so A is cut back to 0 to 1, and C takes over the open
    // end.
    EXPECT_EQ(doc->drumSections(), (std::vector<document::enf::DrumSection>{{0, 1, "A"}, {2, INT_MAX, "C"}}));
    EXPECT_TRUE(doc->isModified());
}

TEST_F(DocumentDialogsTest, DrumSetChangesTheProgramsSetOnlyOnOk) {
    ScopedDocumentDialogs installed;
    const platform::ProgramSettings saved = platform::programSettings();
    // This span looks into the live settings, so the comparisons below see what the command stores
    // without fetching it again.
    std::span<std::uint8_t> stored = platform::programSettings().drumSet.bytes();
    // Zeroing the set first makes the defaults show up as a change, whatever the settings held
    // before.
    std::fill(stored.begin(), stored.end(), std::uint8_t(0));
    // A copy, since comparing the span with itself would always succeed.
    const std::vector<std::uint8_t> none(stored.begin(), stored.end());
    answer<playback_ui::DrumSetDialog>([](playback_ui::DrumSetDialog& d) {
        d.defaultButton()->click();
        d.reject();
    })();
    ASSERT_TRUE(doc->onCommand(dialog_cmd::kDrumSet));
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), none);

    answer<playback_ui::DrumSetDialog>([](playback_ui::DrumSetDialog& d) {
        d.defaultButton()->click();
        d.accept();
    })();
    ASSERT_TRUE(doc->onCommand(dialog_cmd::kDrumSet));
    midi::DrumKeyMap defaults{};
    midi::InitDefaultDrumKeys(defaults);
    // The comparison runs over the length of the default map, so bytes of the stored set beyond it
    // are not checked.
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), stored.begin()));
    platform::programSettings() = saved;
}

// Join Voices over a staff holding an up stem and a down stem offset by a fraction of a head.
class JoinVoicesCommand : public DocumentDialogsTest {
protected:
    // Builds the two columns in the first staff, then counts the columns and clears the flag, so
    // the tests start from an unmodified document with a known count.
    void SetUp() override {
        DocumentDialogsTest::SetUp();
        model::ScoreModel& m = *doc->scoreModel();
        // The levels are selected from the outside in, each within the one before, and the builder
        // then writes into the staff selected here.
        ASSERT_TRUE(m.SelectRowPart(0, 0) && m.SelectRowPage(0, 0) && m.SelectRowSystem(0, 0) && m.SelectRowStaff(0, 0));
        model::testing::StaffBuilder b(m, 0);
        const int first = b.columnWithStem(300, 0x08 | 0x10);
        b.note(first, 130);
        // The box is the column's position plus and minus 4, so 300 gives 296 to 304. The second
        // column gives 306 to 314, which leaves the gap of 306 - 304 = 2 that the tests measure
        // against.
        box(first, 296, 0, 304, 60);
        const int second = b.columnWithStem(310, 0x04 | 0x10);
        b.note(second, 120);
        box(second, 306, 50, 314, 110);
        // The cursor leaves the staff that was built and is set on the part again, which is where
        // the commands under test find it.
        m.ReleaseCursorToLevel(0, store::kLevelScore);
        m.SelectRowPart(0, 0);
        columnsBefore = columns();
        doc->setModifiedFlag(false);
    }
    // Writes the box straight into the stem's record. The argument is the record's offset in the
    // staff block, and the fixture uses each offset before it adds the next column.
    void box(int stem, int left, int top, int right, int bottom) {
        store::StaffBlockRef block = doc->scoreModel()->GetRowStaffBlock(0);
        store::RecordView(block.record(stem))
            .setBox({std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)});
    }
    // Counts the column records of the first staff by their four-byte tag. It has to move the
    // cursor for this, so it saves the packed position and restores it, and the next command
    // starts where the test left off.
    int columns() {
        model::ScoreModel& m = *doc->scoreModel();
        const std::uint32_t keep = m.GetPackedCursorPosition(0);
        m.SelectRowPart(0, 0), m.SelectRowPage(0, 0), m.SelectRowSystem(0, 0), m.SelectRowStaff(0, 0);
        int n = 0;
        store::StaffBlockRef block = m.GetRowStaffBlock(0);
        // The walk ends when the next offset is negative. The tag is read as exactly four bytes
        // because it has no terminating zero.
        for (int off = 0; off >= 0; off = store::streams::nextRecord(block, off))
            n += std::string(reinterpret_cast<const char*>(block.record(off)), 4) == "vrte";
        m.SelectPackedPosition(keep, 0);
        return n;
    }
    int columnsBefore = 0;
};

TEST_F(JoinVoicesCommand, TheRememberedDistanceJoinsTheColumnsInOneUndoStep) {
    // The stems' boxes are 2 units apart.
    const struct {
        // The limit is inclusive: with a gap of 2, a distance of 2 still joins and 1 does not.
        int distance;
        bool joins;
    } cases[] = {{4, true}, {2, true}, {1, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // No dialogs are installed in this test, so the command takes the remembered distance
        // without asking.
        document::rememberedJoinDistance() = c.distance;
        const std::string before = dump();
        ASSERT_TRUE(doc->onCommand(document::kCmdJoinVoices));
        // A join merges the two columns into one, so the count drops by exactly one.
        EXPECT_EQ(columns(), c.joins ? columnsBefore - 1 : columnsBefore);
        EXPECT_EQ(doc->isModified(), c.joins);
        EXPECT_EQ(enabled(57643), c.joins) << "an undo step only for a join";
        // Without a join there is no step to undo, and the score is already as the next row needs
        // it.
        if (!c.joins) continue;
        doc->OnEditUndo();
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(columns(), columnsBefore);
        doc->setModifiedFlag(false);
    }
}

TEST_F(JoinVoicesCommand, TheDialogsDistanceIsRememberedAndCancelJoinsNothing) {
    // Stands in for the program's dialogs and notes the distance it is offered. It writes 6
    // whether or not it confirms, so the cancelled run shows that the command drops a changed
    // value.
    struct Dialogs : document::DocumentDialogs {
        bool ok = false;
        int seen = -1;
        bool askJoinVoicesDistance(int& distance) override {
            seen = distance;
            distance = 6;
            return ok;
        }
    } dialogs;
    // Declared after the object it installs, so it goes out of scope first.
    test::ScopedHooks dialogsGuard(document::installDocumentDialogs, &dialogs);
    document::rememberedJoinDistance() = 3;
    const std::string before = dump();
    ASSERT_TRUE(doc->onCommand(document::kCmdJoinVoices));
    // The remembered distance is what the dialog starts from, not a fixed default.
    EXPECT_EQ(dialogs.seen, 3);
    EXPECT_EQ(document::rememberedJoinDistance(), 3) << "Cancel keeps the distance";
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(doc->isModified());

    dialogs.ok = true;
    ASSERT_TRUE(doc->onCommand(document::kCmdJoinVoices));
    EXPECT_EQ(document::rememberedJoinDistance(), 6);
    // The new distance applies to the same command that asked for it: 6 covers the gap of 2.
    EXPECT_EQ(columns(), columnsBefore - 1);
}

TEST_F(JoinVoicesCommand, TheWindowRefusesADistanceOutsideItsRangeAndCancelJoinsNothing) {
    ScopedDocumentDialogs installed;
    // 0 can be remembered and is shown as it is, yet the same value is refused when confirmed
    // below.
    document::rememberedJoinDistance() = 0;
    const std::string before = dump();
    answer<dialogs::JoinVoicesDialog>([](dialogs::JoinVoicesDialog& d) {
        EXPECT_EQ(d.field()->text(), "0");
        d.field()->setText("4");
        d.reject();
    })();
    ASSERT_TRUE(doc->onCommand(document::kCmdJoinVoices));
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(document::rememberedJoinDistance(), 0);

    answer<dialogs::JoinVoicesDialog>([](dialogs::JoinVoicesDialog& d) {
        // All three refusals happen in one showing of the dialog. A refused accept leaves it open
        // with the field ready for the next text, and only the 4 after the loop closes it.
        for (const char* refused : {"0", "21", "x"}) {
            d.field()->setText(refused);
            d.accept();
            EXPECT_TRUE(d.isVisible()) << refused;
        }
        d.field()->setText("4");
        d.accept();
    })();
    ASSERT_TRUE(doc->onCommand(document::kCmdJoinVoices));
    // The refusals are reported through the fixture's fake message boxes, which record them, so no
    // real box opens on top of the dialog.
    EXPECT_EQ(services.boxes.shown.size(), 3u) << "each refusal is told";
    EXPECT_EQ(document::rememberedJoinDistance(), 4);
    EXPECT_EQ(columns(), columnsBefore - 1);
}

}  // namespace
}  // namespace app
