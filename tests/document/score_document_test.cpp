// The score document: its backup copies and their recovery, safe saves, the edit bracket with its
// versions and undo, the lookups the store calls back, and what files carry through it.
#include <gtest/gtest.h>

#include "framework/value_dialogs.h"
#include "store/block_layouts.h"
#include "store/store_hooks.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "document/auto_save.h"
#include "document/niff_save.h"
#include "document/document_hooks_install.h"
#include "document/formats/standard_formats.h"
#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "enf_test_scores.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/smf/smf_reader.h"
#include "model/model_hooks.h"
#include "model/score_model.h"
#include "model/view_services.h"
#include "niff/niff_validator.h"
#include "old_enf_files.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "platform/temp_files.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "store/score_versions.h"
#include "store/signatures.h"
#include "store/note_entry.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"

namespace document {
namespace {

namespace fs = std::filesystem;

// Answers file dialogs from a script and records what each proposed.
class ScriptedFileDialogs : public framework::FileDialogs {
public:
    // Used front to back, one answer for each dialog. A dialog that finds the queue empty is
    // cancelled too, so a test that forgets an answer does not hang.
    std::deque<QString> answers;  // empty string: Cancel
    std::vector<framework::FileDialogRequest> asked;
    QStringList openFiles(framework::FileDialogRequest& r) override {
        // Recorded before the filter answer is written below, so asked holds what the caller
        // proposed and not what the script chose.
        asked.push_back(r);
        const QString a = next();
        return a.isEmpty() ? QStringList{} : QStringList{a};
    }
    std::deque<int> filterAnswers;  // the Save As type chosen, when given
    QString saveFile(framework::FileDialogRequest& r) override {
        asked.push_back(r);
        // Without a scripted type the request keeps the filter index the caller set.
        if (!filterAnswers.empty()) {
            r.filterIndex = filterAnswers.front();
            filterAnswers.pop_front();
        }
        return next();
    }

private:
    QString next() {
        if (answers.empty()) return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Layout's stand-in whose reflow the test can make refuse.
class TestHooks : public NullScoreDocumentHooks {
public:
    // Set to 0 to make the reflow report refusal. The base class's reflow has already run by then,
    // and with other values its own result is passed on.
    int reflowAnswer = 1;
    int curves = 0;
    int ReflowScore(model::ScoreModel& t, model::ScoreEngine& s, model::ReflowScope* scope) override {
        const int done = NullScoreDocumentHooks::ReflowScore(t, s, scope);
        return reflowAnswer ? done : 0;
    }
    // Counts the requests and leaves the points uncomputed, which is enough to see whether reading
    // a file asked for curves.
    void ComputeCurvePoints(int, int, int, int, bool, int[2], int[2], bool) override { ++curves; }
    // A score from another source: -1 none here, 0 failed, 1 a one-part score built.
    int sourceAnswer = -1;
    std::uint32_t sourceAsked = 0;
    bool insertClefs = true;
    int indent = 0;
    // Lets the base class fill in its defaults first and then overrides the fields the tests vary.
    // Returning true stands for OK in the dialog.
    bool AskNewScoreSettings(model::NewScoreSettings& s, NewScoreOptions& options) override {
        NullScoreDocumentHooks::AskNewScoreSettings(s, options);
        s.firstSystemIndent = indent;
        options.openingSigns = true;
        options.insertClefs = insertClefs;
        return true;
    }
    // Answers -1 and 0 go straight back without touching the target. For 1 the qualified call
    // bypasses the override above, so the indent and clef choices of this class play no part in
    // the score built.
    int BuildScoreFromSource(CEMFDoc&, model::ScoreModel& target, std::uint32_t source) override {
        sourceAsked = source;
        if (sourceAnswer != 1) return sourceAnswer;
        model::NewScoreSettings settings;
        NullScoreDocumentHooks::AskNewScoreSettings(settings);
        return target.BuildNewScore(settings);
    }
};

// Counts the relink requests without changing any lyrics, so a test can tell that old text was
// handed on.
class CountingViewServices : public model::NullRecordViewServices {
public:
    int relinked = 0;
    void RelinkLyricSyllables(model::ScoreModel&, int) override { ++relinked; }
};

// Swaps the program's global services for fakes during one test and puts them back afterwards.
// Tests declare it before their documents, so those are destroyed first; they hold a pointer to
// formats and use the hooks and settings until then.
struct Fixture {
    // What the program's Save As offers.
    const FileFormats formats = document::formats::standardFormats();
    testing_support::FakeServices services;
    ScriptedFileDialogs dialogs;
    TestHooks hooks;
    fs::path dir = testing_support::testTempDir();
    fs::path backups = dir / "backups";
    ScopedDocumentHooks documentHooks;
    // This copy is made before the constructor's body runs, so it holds the settings as they were
    // before the fixture changed them.
    platform::ProgramSettings saved = platform::programSettings();

    Fixture() {
        framework::installFileDialogs(&dialogs);
        installScoreDocumentHooks(&hooks);
        setAutoSaveDir(backups);
        platform::setPrivateTempDir(dir / "tmp");
        platform::programSettings().dirSaveEmf = QString::fromStdString(dir.string());
        // Mode 3 writes no backups, so a test gets one only after it sets another rule.
        setRule(3, 10, 5);
    }
    // The body of a destructor runs before the members are destroyed, so the pointers to dialogs
    // and hooks are taken out while both objects still exist.
    ~Fixture() {
        framework::installFileDialogs(nullptr);
        installScoreDocumentHooks(nullptr);
        setAutoSaveDir({});
        platform::setPrivateTempDir({});
        platform::programSettings() = saved;
        // Clears a source flag such as the kSrcMidi set by the test of other sources, which would
        // otherwise steer the next new document.
        framework::AppStateFlags() = 0;
    }
    // Writes straight into the program settings: the mode in byte 8, the minutes in the word at 0
    // and the actions in the word at 2. Documents that are already open follow the new rule at
    // their next change.
    static void setRule(int mode, int minutes, int actions) {
        platform::EnfDocumentSettings& s = platform::programSettings().enfDocument;
        s.setU8(8, std::uint8_t(mode));
        s.setU16(0, std::uint16_t(minutes));
        s.setU16(2, std::uint16_t(actions));
    }
    // A failure is recorded here without stopping the test, since the helper has to return a
    // value.
    std::unique_ptr<CEMFDoc> newDocument() {
        auto doc = std::make_unique<CEMFDoc>(&formats);
        EXPECT_TRUE(doc->onNewDocument());
        return doc;
    }
    // The fake clock counts milliseconds, so 10 minutes add 600,000 ticks.
    void advanceMinutes(int minutes) { services.clock.ticks += std::uint32_t(minutes) * 60'000u; }
    QString path(const char* name) const { return QString::fromStdString((dir / name).string()); }
};

// Text form of the version the document shows now. Equal dumps are how the tests decide that two
// scores are the same.
std::string dumpOf(CEMFDoc& doc) { return store::dump(*doc.scoreModel()->GetContext()); }

// A structural edit through the bracket: the title of the working copy changes.
int retitle(CEMFDoc& doc, const char* title) {
    // Returns -1 when the bracket cannot be opened and otherwise the answer of EndScoreEdit. That
    // is 1 even for an edit that a refused reflow rolled back, and 0 when a step of closing the
    // bracket failed.
    model::ScoreEngine engine(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&engine)) return -1;
    store::ScoreContext* working = engine.GetContext();
    // Clearing the whole field keeps the tail of a longer old title out of the new version. Since
    // strncpy copies at most one byte less than the field holds, the last byte stays 0 as the
    // terminator.
    std::memset(working->title, 0, sizeof working->title);
    std::strncpy(working->title, title, sizeof working->title - 1);
    return doc.EndScoreEdit(&engine, 1, nullptr);
}

// A score from MIDI (or another source) is built by that source's subsystem; without one the
// user is told, and a failed conversion leaves no document and says nothing more.
TEST(NewDocument, OtherSourcesBuildTheScoreOrSayTheyCannot) {
    struct Case {
        int answer;
        bool opened;
        std::size_t messages;
    };
    for (const Case c : {Case{1, true, 0}, Case{0, false, 0}, Case{-1, false, 1}}) {
        SCOPED_TRACE(c.answer);
        Fixture f;
        f.hooks.sourceAnswer = c.answer;
        // Has to be set before onNewDocument, which passes it on as the source; the hook keeps it
        // in sourceAsked for the check below.
        framework::AppStateFlags() = framework::state::kSrcMidi;
        CEMFDoc doc;
        EXPECT_EQ(doc.onNewDocument(), c.opened);
        EXPECT_EQ(f.hooks.sourceAsked, framework::state::kSrcMidi);
        EXPECT_EQ(f.services.boxes.shown.size(), c.messages);
        // A model must exist exactly when a document was opened, so neither the failed nor the
        // unanswered case may leave half a score behind.
        EXPECT_EQ(doc.scoreModel() != nullptr, c.opened);
    }
}

// A new piano score opens its staves with treble and bass clefs, has a single bar line at both
// ends of every system, starts in common time and is grouped as a grand staff; without automatic
// clefs only the clefs are missing.
TEST(NewDocument, StavesOpenWithClefsBetweenEdgeBarLinesInCommonTime) {
    for (const bool clefs : {true, false}) {
        SCOPED_TRACE(clefs);
        Fixture f;
        f.hooks.insertClefs = clefs;
        const std::unique_ptr<CEMFDoc> doc = f.newDocument();
        store::ScoreContext& ctx = *doc->scoreModel()->GetContext();
        constexpr int row = store::kWalkRow;
        ASSERT_TRUE(store::SelectScorePart(ctx, row, 0) && store::SelectPage(ctx, row, 0));
        int systems = 0;
        // SelectSystem fails past the last system, which ends the loop with systems holding their
        // number.
        for (int system = 0; store::SelectSystem(ctx, row, system); ++system, ++systems)
            for (int staff = 0; staff < 2; ++staff) {
                // Names the place in a failure message: 21 is the second staff of system 2,
                // counted from 0.
                SCOPED_TRACE(system * 10 + staff);
                ASSERT_TRUE(store::SelectStaff(ctx, row, staff));
                const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
                std::string tags;
                int clef = 0, numerator = -1, denominator = -1;
                // Collects the tags of the staff's top-level records in order; nextTopLevel gives
                // a negative offset after the last one.
                for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off)) {
                    const std::uint8_t* r = b.record(off);
                    tags += std::string(reinterpret_cast<const char*>(r), 4) + " ";
                    if (store::loadTag(r) == store::tagWord("clef")) clef = r[16];
                    if (store::loadTag(r) == store::tagWord("tmsg")) numerator = r[18], denominator = r[19];
                }
                // The time signature is expected in the first system alone. With clefs its staves
                // read "sbeg barl clef tmsg barl send ", and those of later systems the same
                // without tmsg.
                EXPECT_EQ(tags, std::string("sbeg barl ") + (clefs ? "clef " : "") + (system == 0 ? "tmsg " : "") +
                                    "barl send ");
                EXPECT_EQ(clef, clefs ? (staff == 0 ? 1 : 2) : 0);
                if (system == 0) {
                    // Common time is stored as numerator 0 over denominator 4, not as 4 over 4.
                    EXPECT_EQ(numerator, 0);
                    EXPECT_EQ(denominator, 4);
                }
            }
        EXPECT_GT(systems, 1);
        // Both staves of every system form one grand staff, and the Bracketing menu says so.
        EXPECT_EQ(doc->bracketingCommand(), CEMFDoc::kBracketingGrandStaff);
        // The loop above ended on a system that does not exist, so the last real one is selected
        // again before its layout is read.
        ASSERT_TRUE(store::SelectSystem(ctx, row, systems - 1));
        const model::StaffLayoutTable layout = doc->scoreModel()->GetRowStaffLayout(row);
        ASSERT_EQ(layout.size(), 2);
        EXPECT_EQ(layout.entry(0).grouping() & 0x700, 0x300);
        EXPECT_EQ(layout.entry(1).grouping() & 0x700, 0x500);
    }
}

// The New Document dialog's indent choice n puts the first system n - 1 inches in, with its
// staves and their records, and the rest of the first page at the margin; 0 keeps the room the
// staff names were given.
TEST(NewDocument, TheFirstSystemStartsAtTheChosenIndent) {
    // Choice 3 expects 3 - 1 = 2 inches. For choice 0 the exact offset is left open and must
    // merely be greater than 0.
    struct Case {
        int choice;
        double first;  // inches; < 0: as built
    };
    for (const Case c : {Case{0, -1.0}, Case{1, 0.0}, Case{3, 2.0}}) {
        SCOPED_TRACE(c.choice);
        Fixture f;
        f.hooks.indent = c.choice;
        const std::unique_ptr<CEMFDoc> doc = f.newDocument();
        model::ScoreModel& m = *doc->scoreModel();
        constexpr int row = store::kWalkRow;
        ASSERT_TRUE(m.SelectRowPart(row, 0) && m.SelectRowPage(row, 0));
        const int systems = m.GetRowSystemCount(row);
        ASSERT_GT(systems, 1);
        ASSERT_TRUE(m.SelectRowSystem(row, 0));
        const double built = m.GetSystemLeftOffset(row);
        if (c.first >= 0) EXPECT_NEAR(built, c.first, 0.01);
        else EXPECT_GT(built, 0.0) << "the staff names' room";
        platform::Rect system, staff;
        m.GetSystemRect(row, &system);
        ASSERT_TRUE(m.SelectRowStaff(row, 1));
        m.GetStaffRect(row, &staff);
        // Checked on the second staff, so that a system moved without its staves is noticed.
        EXPECT_EQ(staff.left, system.left);
        if (c.first >= 0) {
            // The cursor stands on a staff of the first system. It goes back to the page level
            // before another system is selected.
            m.ReleaseCursorToLevel(row, store::kLevelPage);
            ASSERT_TRUE(m.SelectRowSystem(row, systems - 1));
            EXPECT_NEAR(m.GetSystemLeftOffset(row), 0.0, 0.01);
        }
    }
}

// A rule lists mode, minutes and actions. The limits are inclusive: five changes of five are due,
// while four are not even after 100 minutes when the mode counts actions. In the minutes mode time
// alone is not enough; at least one change is needed.
TEST(AutoSave, RulesByMode) {
    struct Case {
        const char* name;
        AutoSaveRule rule;
        std::uint32_t changes, minutes;
        bool due;
    };
    const Case cases[] = {
        {"actions: the fifth change", {1, 10, 5}, 5, 0, true},
        {"actions: the fourth is early", {1, 10, 5}, 4, 100, false},
        {"minutes: a change after ten minutes", {0, 10, 5}, 1, 10, true},
        {"minutes: nine minutes are early", {0, 10, 5}, 50, 9, false},
        {"minutes: no change, no backup", {0, 10, 5}, 0, 60, false},
        {"either: by actions", {2, 10, 5}, 5, 0, true},
        {"either: by minutes", {2, 10, 5}, 1, 10, true},
        {"never", {3, 1, 5}, 5000, 600, false},
        {"an unknown mode is never", {7, 1, 5}, 5000, 600, false},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoSaveDue(c.rule, c.changes, c.minutes), c.due) << c.name;
}

TEST(AutoSave, ActionsModeWritesOnTheFifthChangeOnly) {
    Fixture f;
    Fixture::setRule(1, 10, 5);
    auto doc = f.newDocument();
    for (int change = 1; change <= 4; ++change) {
        // Every call with true counts as one change, even when the document is already marked as
        // modified, and it is also the moment at which a backup may be written.
        doc->setModifiedFlag(true);
        EXPECT_FALSE(doc->backup().exists()) << change;
    }
    doc->setModifiedFlag(true);
    ASSERT_TRUE(doc->backup().exists());
    // Writing the backup puts the counter back to 0, so the next one is due after five further
    // changes.
    EXPECT_EQ(doc->scoreModel()->m_nChangeCount, 0u);
    // The sixth change must not rewrite the file, which shows in the unchanged write time.
    const auto written = fs::last_write_time(doc->backup().file());
    doc->setModifiedFlag(true);
    EXPECT_EQ(doc->scoreModel()->m_nChangeCount, 1u);
    EXPECT_EQ(fs::last_write_time(doc->backup().file()), written);
    // The backup is an ENF file of the score, private to the user.
    EXPECT_EQ(fs::status(f.backups).permissions() & fs::perms::all, fs::perms::owner_all);
    // Opening the backup as an ordinary score shows that it holds the whole document and not just
    // the changes.
    CEMFDoc copy;
    ASSERT_TRUE(copy.onOpenDocument(QString::fromStdString(doc->backup().file().string())));
    EXPECT_EQ(dumpOf(copy), dumpOf(*doc));
}

TEST(AutoSave, MinutesModeWaitsForTheClock) {
    Fixture f;
    // The minutes decide here: a change after 9 minutes is early, and a change after 9 + 1 = 10 is
    // due.
    Fixture::setRule(0, 10, 5000);
    auto doc = f.newDocument();
    f.advanceMinutes(9);
    doc->setModifiedFlag(true);
    EXPECT_FALSE(doc->backup().exists());
    f.advanceMinutes(1);
    doc->setModifiedFlag(true);
    EXPECT_TRUE(doc->backup().exists());
    // The periodic check finds nothing new to write.
    f.advanceMinutes(20);
    // Time has passed, but nothing has changed since the last backup, so AutoSave returns 0.
    EXPECT_EQ(doc->AutoSave(), 0);
}

TEST(AutoSave, NeverModeWritesNothingYetASaveDeletesAnOldBackup) {
    Fixture f;
    Fixture::setRule(1, 10, 5);
    auto doc = f.newDocument();
    for (int i = 0; i < 5; ++i) doc->setModifiedFlag(true);
    ASSERT_TRUE(doc->backup().exists());
    const fs::path backup = doc->backup().file();
    // The rule changes while a backup already exists, to show that the later save deletes that
    // file although the mode in force writes none.
    Fixture::setRule(3, 10, 5);
    for (int i = 0; i < 20; ++i) doc->setModifiedFlag(true);
    // Changes are still counted in this mode. The count is 20 and not 25 because the backup after
    // the first five had reset it.
    EXPECT_EQ(doc->scoreModel()->m_nChangeCount, 20u);
    ASSERT_TRUE(doc->doSave(f.path("score.enf"), true));
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(doc->pathName(), f.path("score.enf"));
}

TEST(AutoSave, DeferredWhileAnEditBracketOrAProgressRuns) {
    Fixture f;
    Fixture::setRule(1, 10, 5);
    auto doc = f.newDocument();
    model::ScoreEngine engine(doc->scoreHeader(), nullptr);
    // While the bracket is open the six changes below pass the limit of five without a backup. The
    // one that is due gets written when EndScoreEdit closes the bracket.
    ASSERT_EQ(doc->BeginScoreEdit(&engine), 1);
    for (int i = 0; i < 6; ++i) doc->setModifiedFlag(true);
    EXPECT_FALSE(doc->backup().exists());
    ASSERT_EQ(doc->EndScoreEdit(&engine, 0, nullptr), 1);  // the seventh change
    EXPECT_TRUE(doc->backup().exists());
}

TEST(AutoSave, EachDocumentDeletesOnlyItsOwnBackup) {
    Fixture f;
    Fixture::setRule(1, 10, 5);
    auto a = f.newDocument();
    auto b = f.newDocument();
    for (int i = 0; i < 5; ++i) {
        a->setModifiedFlag(true);
        b->setModifiedFlag(true);
    }
    ASSERT_TRUE(a->backup().exists());
    ASSERT_TRUE(b->backup().exists());
    EXPECT_NE(a->backup().file(), b->backup().file());
    // Saving b removes the backup of b and must leave that of a, although both lie in the same
    // folder.
    ASSERT_TRUE(b->doSave(f.path("b.enf"), true));
    EXPECT_FALSE(b->backup().exists());
    EXPECT_TRUE(a->backup().exists());
    const fs::path aBackup = a->backup().file();
    b.reset();
    EXPECT_TRUE(fs::exists(aBackup));
    // Closing a document removes its backup even when the document was not saved.
    a.reset();
    EXPECT_FALSE(fs::exists(aBackup));
}

// A backup as a run that ended abnormally leaves it: an ENF file and its document's path.
fs::path leaveBackup(Fixture& f, CEMFDoc& doc, const char* name, const QString& documentPath) {
    // The folder has to be made here, because no backup of the running program has created it
    // under the fixture's rule.
    fs::create_directories(f.backups);
    const fs::path file = f.backups / name;
    // Writes the file through the model and not through the document's own backup, so the recovery
    // takes it for one left by another run.
    EXPECT_TRUE(doc.scoreModel()->WriteEnf(file));
    const QByteArray path = documentPath.toUtf8();
    // The document's path goes into a second file named after the backup with ".path" added, as
    // UTF-8 without a terminator. An untitled document leaves that file empty.
    enf::testing::putFile(fs::path(file.string() + ".path"), std::vector<std::uint8_t>(path.begin(), path.end()));
    return file;
}

TEST(Recovery, CancelKeepsTheBackupAndOkKeepsItUnderTheChosenName) {
    Fixture f;
    auto doc = f.newDocument();
    const fs::path backup = leaveBackup(f, *doc, "AutoSave-1.ENF", f.path("work/song.enf"));
    ASSERT_TRUE(AutoSaveFileExists());

    f.dialogs.answers = {QString()};
    EXPECT_TRUE(RecoverAutoSaves(f.path("last")).isEmpty());
    ASSERT_EQ(f.dialogs.asked.size(), 1u);
    // Name and folder come from the path stored beside the backup; the folder passed to
    // RecoverAutoSaves is not used when a path is known.
    EXPECT_EQ(f.dialogs.asked[0].fileName, "song.enf");
    EXPECT_EQ(f.dialogs.asked[0].folder, f.path("work"));
    EXPECT_TRUE(fs::exists(backup));

    // An existing file of the chosen name is replaced only by the complete copy.
    enf::testing::putFile(f.dir / "kept.enf", {1, 2, 3});
    f.dialogs.answers = {f.path("kept.enf")};
    EXPECT_EQ(RecoverAutoSaves(f.path("last")), QStringList{f.path("kept.enf")});
    // The backup goes away once its copy is in place under the chosen name, so it is not offered a
    // second time.
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(AutoSaveFileExists());
    CEMFDoc kept;
    ASSERT_TRUE(kept.onOpenDocument(f.path("kept.enf")));
    EXPECT_EQ(dumpOf(kept), dumpOf(*doc));
}

TEST(Recovery, AnUntitledScoreProposesUntitledInTheLastFolder) {
    Fixture f;
    auto doc = f.newDocument();
    leaveBackup(f, *doc, "AutoSave-2.ENF", QString());
    f.dialogs.answers = {QString()};
    RecoverAutoSaves(f.path("last"));
    ASSERT_EQ(f.dialogs.asked.size(), 1u);
    EXPECT_EQ(f.dialogs.asked[0].fileName, "Untitled");
    // Without a stored path the proposal falls back to the folder given by the caller.
    EXPECT_EQ(f.dialogs.asked[0].folder, f.path("last"));
}

TEST(Recovery, BackupsOfThisRunAreNotOffered) {
    Fixture f;
    Fixture::setRule(1, 10, 5);
    auto doc = f.newDocument();
    for (int i = 0; i < 5; ++i) doc->setModifiedFlag(true);
    ASSERT_TRUE(doc->backup().exists());
    // The backup file exists, as the line before shows, yet it belongs to a document that is still
    // open and so does not count as something to recover.
    EXPECT_FALSE(AutoSaveFileExists());
}

TEST(Saving, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    struct Case {
        const char* name;
        bool readOnlyFolder;  // else the file's folder has gone since it was opened
    };
    for (const Case c : {Case{"read-only folder", true}, Case{"folder gone", false}}) {
        SCOPED_TRACE(c.name);
        if (c.readOnlyFolder && ::geteuid() == 0) continue;  // permissions do not hold for root
        Fixture f;
        auto doc = f.newDocument();
        const fs::path folder = f.dir / "out";
        fs::create_directories(folder);
        const QString target = QString::fromStdString((folder / "a.enf").string());
        ASSERT_TRUE(doc->doSave(target, true));
        const std::vector<std::uint8_t> before = enf::testing::fileBytes(folder / "a.enf");
        // Gives the document an unsaved change, so the failed save has a modified flag to keep and
        // contents that differ from the file.
        ASSERT_EQ(retitle(*doc, "Changed"), 1);
        // Without write permission on the folder no file can be created or replaced in it; after
        // the renaming the document's path leads nowhere.
        if (c.readOnlyFolder) ::chmod(folder.c_str(), 0500);
        else fs::rename(folder, f.dir / "moved");
        // Drops earlier messages so that the count below belongs to the failed save alone.
        f.services.boxes.shown.clear();
        EXPECT_FALSE(doc->doSave(doc->pathName(), true));
        EXPECT_TRUE(doc->isModified());
        EXPECT_EQ(doc->pathName(), target);
        ASSERT_EQ(f.services.boxes.shown.size(), 1u);
        EXPECT_TRUE(f.services.boxes.shown[0].text.contains(target));
        // The permission is restored so that the test's folder can be cleaned up. The old bytes
        // are compared just in this case, since in the other the file has moved away with its
        // folder.
        if (c.readOnlyFolder) {
            ::chmod(folder.c_str(), 0700);
            EXPECT_EQ(enf::testing::fileBytes(folder / "a.enf"), before);
        }
    }
}

TEST(Saving, SaveAsAsksWithTheDocumentsNameAndTakesTheNewPath) {
    Fixture f;
    auto doc = f.newDocument();
    // A document without a path is proposed under its title.
    doc->setTitle("ENF1");
    f.dialogs.answers = {QString()};
    EXPECT_FALSE(doc->doSave(QString(), true));
    ASSERT_EQ(f.dialogs.asked.size(), 1u);
    EXPECT_EQ(f.dialogs.asked[0].fileName, "ENF1");
    EXPECT_EQ(f.dialogs.asked[0].filters.value(0), "ENF File (*.enf)");
    f.dialogs.answers = {f.path("sub/x.enf")};
    fs::create_directories(f.dir / "sub");
    ASSERT_TRUE(doc->doSave(QString(), true));
    // A successful save sets three things: the path, the title, which becomes the file name, and
    // the folder kept in the settings.
    EXPECT_EQ(doc->pathName(), f.path("sub/x.enf"));
    EXPECT_EQ(doc->title(), "x.enf");
    EXPECT_EQ(platform::programSettings().dirSaveEmf, f.path("sub"));

    // A document without a path that proposes one (a recognised score) is offered that name in
    // that folder, and takes no path until it is saved.
    auto recognised = f.newDocument();
    recognised->setTitle("ENF2");
    recognised->setProposedPath(f.path("scans/waltz.enf"));
    f.dialogs.answers = {QString()};
    EXPECT_FALSE(recognised->doSave(QString(), true));
    // The third request is the one for this document: one was cancelled and one answered for the
    // document before it.
    ASSERT_EQ(f.dialogs.asked.size(), 3u);
    // The proposed path wins over the title ENF2, and the name is offered without its extension.
    EXPECT_EQ(f.dialogs.asked[2].fileName, "waltz");
    EXPECT_EQ(f.dialogs.asked[2].folder, f.path("scans"));
    EXPECT_TRUE(recognised->pathName().isEmpty());
}

// Plays the user for message boxes that carry a check box. Each box takes the next pair of button
// and tick; with none left it is cancelled and the tick stays as the caller set it.
class ScriptedCheckBoxes : public platform::CheckMessageBoxes {
public:
    std::deque<std::pair<int, bool>> answers;  // button value, check box ticked
    std::vector<platform::CheckMessageBoxRequest> shown;
    int run(platform::CheckMessageBoxRequest& r) override {
        shown.push_back(r);
        if (answers.empty()) return platform::kIdCancel;
        const auto [button, ticked] = answers.front();
        answers.pop_front();
        r.checked = ticked;
        return button;
    }
};

// Counts the error checks that the export question starts in place of an export.
class ErrorCheckHooks : public TestHooks {
public:
    int errorChecks = 0;
    void StartErrorCheck(CEMFDoc&) override { ++errorChecks; }
};

// A file that does not exist reads as no bytes and so counts as not valid, which lets one check
// cover both a missing and a broken export.
bool validNiffFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return !bytes.empty() && niff::validateNiff(bytes).valid();
}

TEST(Saving, SaveAsNiffExportsAndKeepsTheDocument) {
    Fixture f;
    auto doc = f.newDocument();
    doc->setModifiedFlag(true);
    // Type 5 is left out because it asks a question first and has its own test. Type 7 has another
    // extension, yet its contents must pass the same NIFF check.
    for (int type : {4, 6, 7}) {
        const std::string name = "x" + std::to_string(type) + (type == 7 ? ".fin" : ".nif");
        f.dialogs.answers = {f.path(name.c_str())};
        f.dialogs.filterAnswers = {type};
        EXPECT_FALSE(doc->doSave(QString(), true)) << type;  // an export, not a save of the document
        EXPECT_TRUE(validNiffFile(f.dir / name)) << name;
    }
    EXPECT_EQ(f.dialogs.asked.back().filters.size(), 7);
    EXPECT_EQ(f.dialogs.asked.back().filters.value(6), "FFIN for Finale File Format (*.fin)");
    // An export must not give the document a path or clear its modified flag, or the user could
    // close it without having saved the score itself.
    EXPECT_TRUE(doc->pathName().isEmpty());
    EXPECT_TRUE(doc->isModified());
}

TEST(Saving, NiffForSibeliusAsksFirstUntilTheBoxIsTicked) {
    Fixture f;
    ErrorCheckHooks hooks;
    // Replaces the fixture's hooks until the end of the test. It is declared after the fixture and
    // so is undone before it.
    test::ScopedHooks hooksGuard(installScoreDocumentHooks, &hooks);
    ScriptedCheckBoxes boxes;
    platform::ScopedCheckMessageBoxes scoped(boxes);
    platform::programSettings().application.setOption(kOptionWarnSibeliusExport, true);
    auto doc = f.newDocument();
    // Tells whether the file was written. The result of doSave would not help, since it is false
    // for exports that succeed too.
    const auto save = [&](const char* name) {
        f.dialogs.answers = {f.path(name)};
        f.dialogs.filterAnswers = {5};  // NIFF for Sibelius
        doc->doSave(QString(), true);
        return fs::exists(f.dir / name);
    };
    // The box is ticked here, but on Cancel the tick is not kept: the next save asks again, and
    // the option is still on after it.
    boxes.answers = {{platform::kIdCancel, true}};
    EXPECT_FALSE(save("cancel.nif"));
    // No stands for "Error Check", the second caption: nothing is exported and the check is
    // started once.
    boxes.answers = {{platform::kIdNo, false}};
    EXPECT_FALSE(save("check.nif"));
    EXPECT_EQ(hooks.errorChecks, 1);
    EXPECT_TRUE(platform::programSettings().application.option(kOptionWarnSibeliusExport));
    // Yes exports, and the tick given with it turns the question off.
    boxes.answers = {{platform::kIdYes, true}};
    EXPECT_TRUE(save("export.nif"));
    EXPECT_TRUE(validNiffFile(f.dir / "export.nif"));
    EXPECT_FALSE(platform::programSettings().application.option(kOptionWarnSibeliusExport));
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].caption, "Exporting NIFF for Sibelius");
    EXPECT_EQ(boxes.shown[0].captions[1], "Error Check");
    EXPECT_TRUE(save("again.nif"));  // asked no more
    EXPECT_EQ(boxes.shown.size(), 3u);
}

// A MIDI file as Save As wrote it: its format (-1: no file) and its note-ons.
struct Written {
    // Stays -1 when the file is missing or too short for a MIDI header, so a failed export cannot
    // equal an expected result.
    int format = -1;
    int notes = 0;
    bool operator==(const Written&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Written& w) {
        return out << "format " << w.format << ", " << w.notes << " notes";
    }
};

// Save As MIDI writes the score's linked MIDI as a file of the chosen format, asks whether it is
// for notation programs (ornaments and articulations left out) or for playback, keeps the answer,
// and asks no more once the box is ticked; the document stays as it was.
TEST(Saving, MidiAsksForNotationOrPlaybackUntilTheBoxIsTicked) {
    Fixture f;
    conversion::ScopedScoreMidiHooks midiHooks;
    ScriptedCheckBoxes boxes;
    platform::ScopedCheckMessageBoxes scoped(boxes);
    // kAsk decides whether the question is shown. kKeep holds the last answer, on for leaving
    // ornaments and articulations in, and is what counts once the question is off.
    constexpr std::uint32_t kAsk = 0x40000, kKeep = 0x80000;
    platform::ApplicationSettings& app = platform::programSettings().application;
    app.setOption(kAsk, true);
    app.setOption(kKeep, true);
    auto doc = f.newDocument();
    // One quarter with a mordent on the top staff: as written one note, as played three.
    model::ScoreModel& m = *doc->scoreModel();
    store::ScoreContext& ctx = *m.GetContext();
    ASSERT_TRUE(m.SelectRowPart(0, 0) && m.SelectRowPage(0, 0) && m.SelectRowSystem(0, 0) && m.SelectRowStaff(0, 0));
    platform::Rect r;
    m.GetStaffRect(0, &r);
    // The height in the middle of the staff, used to place both the clef and the note.
    const int middle = r.top + r.height() / 2;
    ASSERT_GE(store::InsertClef(ctx, {r.left + 20, middle}, 1), 0);
    ASSERT_GE(store::InsertNoteAtPoint(ctx, {r.left + 400, middle}, 4, 0, 0x08, 1, 0, -1, 0), 0);
    int stems = 0;
    store::StaffBlockRef b = m.GetRowStaffBlock(0);
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("stem")) {
            store::StemRec(b.record(off)).setMordent(0x80);
            ++stems;
        }
    // Makes sure the mordent went onto one stem, since the note counts of 1 and 3 below rest on a
    // single note.
    ASSERT_EQ(stems, 1);
    // The export writes the MIDI linked to the score, so it has to be built after the mordent is
    // set and before the first save.
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(doc->scoreHeader(), &ctx), 1);

    const fs::path file = f.dir / "out.mid";
    const auto save = [&](int type) {
        // Removes the result of the save before, which could otherwise pass for a new one.
        fs::remove(file);
        f.dialogs.answers = {f.path("out.mid")};
        f.dialogs.filterAnswers = {type};
        EXPECT_FALSE(doc->doSave(QString(), true)) << "an export";
        Written w;
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // A standard MIDI file starts with a header chunk of 14 bytes, with the format as a
        // big-endian number in bytes 8 and 9.
        if (bytes.size() < 14) return w;
        w.format = bytes[8] << 8 | bytes[9];
        midi::CMidDoc read;
        EXPECT_EQ(midi::ReadMidiFile(read.GetSequence(), file), 1);
        const midi::CMidiSequence& seq = read.GetSequence();
        // Notes are counted over all tracks, because the formats may spread them differently.
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
            const midi::CMidiTrack* track = seq.GetTrack(t);
            for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
                if (track->GetEventAt(k)->IsNoteOn()) ++w.notes;
        }
        return w;
    };
    boxes.answers = {{platform::kIdYes, false}};  // Remove Articulations
    EXPECT_EQ(save(2), (Written{0, 1}));          // MIDI Format 0, as written
    boxes.answers = {{platform::kIdNo, true}};    // Leave Articulations, and ask no more
    // The second of these saves shows no box, and the kept answer gives three notes again. With
    // the question before format 0 that makes two boxes in all.
    EXPECT_EQ(save(3), (Written{1, 3}));          // MIDI Format 1, as played
    EXPECT_EQ(save(3), (Written{1, 3}));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].captions[0], "Remove Articulations\n(For notation programs)");
    EXPECT_TRUE(app.option(kKeep));
    EXPECT_FALSE(app.option(kAsk));
    EXPECT_TRUE(doc->pathName().isEmpty()) << "an export does not rename the document";
    // Taken out while the document and its score header still exist.
    conversion::RemoveLinkedMidiDoc(doc->scoreHeader());
}

TEST(EditBracket, AnEditBecomesOneUndoableVersion) {
    Fixture f;
    auto doc = f.newDocument();
    const std::string before = dumpOf(*doc);
    ASSERT_EQ(retitle(*doc, "Second"), 1);
    EXPECT_TRUE(doc->isModified());
    EXPECT_FALSE(doc->editCancelled());
    EXPECT_EQ(doc->scoreModel()->GetTitle(), "Second");
    const std::string after = dumpOf(*doc);
    doc->OnEditUndo();
    EXPECT_EQ(dumpOf(*doc), before);
    EXPECT_TRUE(store::CanRedo(doc->scoreHeader()));
    doc->OnEditRedo();
    EXPECT_EQ(dumpOf(*doc), after);
    // After undo and redo the model must point at the version its header calls current; otherwise
    // later edits would work on a version no longer shown.
    EXPECT_EQ(doc->scoreModel()->GetContext(), store::CurrentScoreContext(doc->scoreHeader()));
}

// After Undo arpeggio halves are paired again: a half whose staff bytes name staves the system
// does not have (as a version restored under changed staves may hold) becomes an arpeggio of its
// own staff; the rest of the score comes back as it was.
TEST(EditBracket, UndoPairsArpeggioHalvesAgain) {
    Fixture f;
    auto doc = f.newDocument();
    model::ScoreModel& m = *doc->scoreModel();
    // Searches the first staff anew each time it is called. Undo switches to another version with
    // its own blocks, so a record pointer from before it cannot be used.
    const auto arpeggio = [&]() -> std::uint8_t* {
        if (!(m.SelectRowPart(0, 0) && m.SelectRowPage(0, 0) && m.SelectRowSystem(0, 0) && m.SelectRowStaff(0, 0)))
            return nullptr;
        store::StaffBlockRef b = m.GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::RecordTypeIndex(b.record(off)) == store::kTypeArpeggio) return b.record(off);
        return nullptr;
    };
    const std::string title = m.GetTitle();
    ASSERT_TRUE(m.SelectRowPart(0, 0) && m.SelectRowPage(0, 0) && m.SelectRowSystem(0, 0) && m.SelectRowStaff(0, 0));
    // Inserted straight into the current version, outside the bracket, so that this is the version
    // Undo brings back.
    std::uint8_t* a = store::InsertRecordAtX(*m.GetContext(), 0, 400, store::typeLength(store::kTypeArpeggio),
                                             store::kTypeArpeggio);
    ASSERT_NE(a, nullptr);
    a[18] = 5;  // first and last staff: none this system has
    a[19] = 6;
    // Serves to make a second version, so that there is something to undo.
    ASSERT_EQ(retitle(*doc, "Second"), 1);
    doc->OnEditUndo();
    EXPECT_EQ(m.GetTitle(), title);
    std::uint8_t* after = arpeggio();
    ASSERT_NE(after, nullptr);
    // The arpeggio stands on staff 0, so both staff bytes, set to 5 and 6 above, come back as 0.
    EXPECT_EQ(after[18], 0);
    EXPECT_EQ(after[19], 0);
}

TEST(EditBracket, ACancelledReflowRollsBackLeavingNoRedo) {
    Fixture f;
    auto doc = f.newDocument();
    const std::string before = dumpOf(*doc);
    store::ScoreContext* version = doc->scoreModel()->GetContext();
    f.hooks.reflowAnswer = 0;
    // The bracket still answers 1 when the reflow refuses. That the edit was dropped shows in
    // editCancelled, while the document stays marked as modified.
    ASSERT_EQ(retitle(*doc, "Refused"), 1);
    EXPECT_TRUE(doc->editCancelled());
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->scoreModel()->GetContext(), version);
    EXPECT_EQ(dumpOf(*doc), before);
    EXPECT_FALSE(store::CanRedo(doc->scoreHeader()));
    // With no working copy left the bracket is closed, and a later edit can open it again.
    EXPECT_EQ(store::WorkingScoreContext(doc->scoreHeader()), nullptr);
}

TEST(EditBracket, AFailureAfterTheNewVersionLeavesTheOldOneInUse) {
    for (int step : {1, 2, 3}) {
        SCOPED_TRACE(step);
        Fixture f;
        auto doc = f.newDocument();
        const std::string before = dumpOf(*doc);
        // Makes the given step of EndScoreEdit fail, after the new version has been made. Unlike a
        // refused reflow this gives 0 and leaves the modified flag off.
        doc->failEndScoreEditStepForTest(step);
        EXPECT_EQ(retitle(*doc, "Broken"), 0);
        EXPECT_FALSE(doc->isModified());
        EXPECT_EQ(doc->scoreModel()->GetContext(), store::CurrentScoreContext(doc->scoreHeader()));
        EXPECT_EQ(dumpOf(*doc), before);
        EXPECT_FALSE(store::CanRedo(doc->scoreHeader()));
        EXPECT_EQ(store::WorkingScoreContext(doc->scoreHeader()), nullptr);
        // Passing 0 ends the forced failure. The edit that follows shows that the failed one left
        // nothing behind that would block the next.
        doc->failEndScoreEditStepForTest(0);
        EXPECT_EQ(retitle(*doc, "Fine"), 1);
        EXPECT_EQ(doc->scoreModel()->GetTitle(), "Fine");
    }
}

TEST(EditBracket, NineEditsKeepTheNewestVersionsAndUndoStopsAtTheOldestKept) {
    Fixture f;
    auto doc = f.newDocument();
    for (int i = 1; i <= 9; ++i) ASSERT_EQ(retitle(*doc, ("Edit " + std::to_string(i)).c_str()), 1) << i;
    std::vector<std::string> titles = {doc->scoreModel()->GetTitle()};
    // Collects the title at each step back. The new score and nine edits make ten versions, and
    // the seven newest are kept, so the walk ends at "Edit 3" and the unedited score can no longer
    // be reached.
    while (store::CanUndo(doc->scoreHeader())) {
        doc->OnEditUndo();
        titles.push_back(doc->scoreModel()->GetTitle());
    }
    // The ring holds eight slots, one of them the boundary: seven versions, six steps back.
    const std::vector<std::string> expected = {"Edit 9", "Edit 8", "Edit 7", "Edit 6", "Edit 5", "Edit 4", "Edit 3"};
    EXPECT_EQ(titles, expected);
    // An edit after undo drops the redo side.
    ASSERT_EQ(retitle(*doc, "Branch"), 1);
    EXPECT_FALSE(store::CanRedo(doc->scoreHeader()));
}

TEST(Lookups, TheDocumentOfAVersionAndItsHeaderBecomeCurrent) {
    Fixture f;
    auto a = f.newDocument();
    auto b = f.newDocument();
    store::ScoreContext* ctxA = a->scoreModel()->GetContext();
    // The lookup does more than find: it also makes the document's header the current one, as the
    // next line shows. Code that looks up one score while working on another changes what counts
    // as current.
    EXPECT_EQ(FindDocOfContext(ctxA), a.get());
    EXPECT_EQ(store::GetCurrentScoreHeader(), a->scoreHeader());
    EXPECT_EQ(FindScoreModel(b->scoreModel()->GetContext()), b->scoreModel());
    EXPECT_EQ(store::GetCurrentScoreHeader(), b->scoreHeader());
    // Without a version to look for, the model of the header made current last is returned.
    EXPECT_EQ(FindScoreModelOrCurrent(nullptr), b->scoreModel());
    // A version that belongs to no open document. The lookups give null for it and the rebinding
    // gives 0.
    store::ScoreContext stranger{};
    EXPECT_EQ(FindDocOfContext(&stranger), nullptr);
    EXPECT_EQ(GetDrumSectionsOfContext(&stranger), nullptr);
    EXPECT_EQ(RebindDocumentContext(&stranger, ctxA), 0);
    // Goes through the installed store hooks, to show that they reach the open documents.
    EXPECT_EQ(store::storeHooks().RebindContext(ctxA, ctxA), 1);
}

TEST(Opening, LinkIdsFollowTheFileAndTheProgramsCounter) {
    Fixture f;
    // A score whose largest link id the reader reports.
    enf::testing::TestScore score;
    enf::testing::buildRichScore(*score.ctx, 3);
    enf::testing::putFile(f.dir / "rich.enf", enf::testing::writeToBytes(*score.ctx, enf::testing::richSideTables()));
    // The first id that the file leaves free.
    const int m = enf::loadEnfFile(f.dir / "rich.enf", enf::testing::plainOptions()).result.largestLinkId + 1;
    ASSERT_GT(m, 2);
    struct Case {
        int programCounter;
        int expectedProgram, expectedModel;
    };
    // With a largest id of 9 in the file, m is 10. A program counter of 1 is raised to 11 and the
    // model gets 12; a counter of 50 stays as it is and the model gets 11.
    const Case cases[] = {{1, m + 1, m + 2}, {m + 40, m + 40, m + 1}};
    for (const Case& c : cases) {
        store::SetLinkIdCounter(std::uint16_t(c.programCounter));
        CEMFDoc doc;
        ASSERT_TRUE(doc.onOpenDocument(f.path("rich.enf")));
        EXPECT_EQ(store::LinkIdCounter(), c.expectedProgram) << c.programCounter;
        EXPECT_EQ(doc.scoreModel()->m_wNextLineId, c.expectedModel) << c.programCounter;
        EXPECT_TRUE(store::CanUndo(doc.scoreHeader()) == 0);
    }
    // The counter is shared by the whole program, so it is put back to 1 for the tests that
    // follow.
    store::SetLinkIdCounter(1);
}

// An opened score shows in the Hand mode; a new one keeps the mode the palettes have.
TEST(Opening, AnOpenedScoreIsInTheHandMode) {
    struct ModeHooks final : model::NullModelHooks {
        void SetEditModeBits(std::uint32_t mask, std::uint32_t bits) override { calls.push_back({mask, bits}); }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
    } hooks;
    test::ScopedHooks guard(model::installModelHooks, &hooks);
    Fixture f;
    auto doc = f.newDocument();
    // Creating a document must leave the mode alone, so no call may have been made up to here.
    EXPECT_TRUE(hooks.calls.empty());
    ASSERT_TRUE(doc->doSave(f.path("hand.enf"), true));
    CEMFDoc opened;
    ASSERT_TRUE(opened.onOpenDocument(f.path("hand.enf")));
    // Exactly one call is expected, and the bit it sets lies within its mask.
    EXPECT_EQ(hooks.calls, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x30BFF8, 0x200000}}));
}

TEST(Opening, DrumSectionsSurviveReadAndSave) {
    Fixture f;
    auto doc = f.newDocument();
    // The second section ends at the largest signed 32-bit number, so the test fails if the file
    // keeps fewer bits.
    const std::vector<enf::DrumSection> sections = {{0, 8, "Rock"}, {8, 2147483647, "Swing"}};
    doc->drumSections() = sections;
    ASSERT_TRUE(doc->doSave(f.path("drums.enf"), true));
    CEMFDoc back;
    ASSERT_TRUE(back.onOpenDocument(f.path("drums.enf")));
    EXPECT_EQ(back.drumSections(), sections);
}

TEST(Opening, OldCurvesGoToLayoutAndOldLyricsToTheTextTools) {
    Fixture f;
    CountingViewServices views;
    test::ScopedHooks viewsGuard(model::installRecordViewServices, &views);
    enf::testing::OldFile file;
    file.version = 265;
    // The record's data as an old file stores it, 23 bytes: three, then eight of 0xAA, four 16-bit
    // numbers with the high byte first (200 is 00 C8), and four zeros.
    std::vector<std::uint8_t> data = {0, 1, 0};
    data.insert(data.end(), 8, 0xAA);
    for (int v : {100, 0, 200, 20}) enf::testing::be16(data, v);
    data.insert(data.end(), 4, 0);
    file.records = {enf::testing::oldRecord(265, "tieb", 42, data)};
    enf::testing::putFile(f.dir / "old.enf", enf::testing::buildOldFile(file));
    CEMFDoc doc;
    ASSERT_TRUE(doc.onOpenDocument(f.path("old.enf")));
    // One old tie gives one request for curve points.
    EXPECT_EQ(f.hooks.curves, 1);
    EXPECT_GE(views.relinked, 1);
    // Saved again, the file is of the current version and reads without either.
    ASSERT_TRUE(doc.doSave(f.path("new.enf"), true));
    CEMFDoc again;
    ASSERT_TRUE(again.onOpenDocument(f.path("new.enf")));
    // Still 1, so reading the newly saved file did not ask for the curve again.
    EXPECT_EQ(f.hooks.curves, 1);
}

}  // namespace
}  // namespace document

namespace document {
namespace {


// The Options switches flip their bit of the document settings and show it; the two-item choices
// are radio pairs over one bit, and the triplet angle keeps the other bits of its word.
TEST(OptionCommands, SwitchesFlipTheirSettingsBitsAndShowThem) {
    Fixture f;
    auto doc = f.newDocument();
    platform::EnfDocumentSettings& s = platform::programSettings().enfDocument;
    // Asks the document how it would show a command. The check inside makes sure the document
    // knows the command at all.
    auto state = [&](int id) {
        framework::CommandUpdate u(id);
        EXPECT_TRUE(doc->onUpdateCommand(u)) << id;
        return u;
    };
    struct Case {
        int command;
        int offset;
        std::uint32_t mask;
    };
    // Each case names a command, the offset of its settings field and its bit. The field at 44 is
    // read as 32 bits and the one at 38 as 16.
    for (const Case c : {Case{32916, 44, 0x08}, Case{33178, 44, 0x100}, Case{33130, 44, 0x20}, Case{33177, 44, 0x10},
                         Case{32796, 38, 0x100}, Case{32790, 38, 0x80}}) {
        const std::uint32_t before = c.offset == 44 ? s.u32(44) : s.u16(38);
        ASSERT_TRUE(doc->onCommand(c.command));
        const std::uint32_t after = c.offset == 44 ? s.u32(44) : s.u16(38);
        // The exclusive or leaves just the bits that changed, so a switch that also disturbed a
        // neighbour would fail here.
        EXPECT_EQ(before ^ after, c.mask) << c.command;
        EXPECT_EQ(state(c.command).check, (after & c.mask) ? 1 : 0) << c.command;
        // The second call has to bring back the field as it was before the first.
        ASSERT_TRUE(doc->onCommand(c.command));
        EXPECT_EQ(c.offset == 44 ? s.u32(44) : s.u16(38), before) << c.command;
    }
    ASSERT_TRUE(doc->onCommand(32787));  // solid cross-staff line
    EXPECT_TRUE(s.u16(38) & 0x20);
    EXPECT_EQ(state(32787).check, 1);
    EXPECT_EQ(state(32788).check, 0);
    // The pair shares bit 0x20: 32787 sets it and 32788 clears it, and the item that matches the
    // bit is the one shown as chosen.
    ASSERT_TRUE(doc->onCommand(32788));
    EXPECT_FALSE(s.u16(38) & 0x20);
    EXPECT_TRUE(state(32788).radio);

    // Other bits are set beforehand to show that they survive: 0x1A0 becomes 0x1A4 and then 0x1A0
    // again.
    s.setU16(38, 0x1A0);
    ASSERT_TRUE(doc->onCommand(32784));  // beamed
    EXPECT_EQ(s.u16(38), 0x1A4);
    EXPECT_EQ(state(32784).check, 1);
    EXPECT_EQ(state(32781).check, 0);
    ASSERT_TRUE(doc->onCommand(32781));
    EXPECT_EQ(s.u16(38), 0x1A0);

    ASSERT_TRUE(doc->onCommand(32776));  // diagonal accidental stacking
    EXPECT_EQ(s.u8(36), 4);
    EXPECT_EQ(state(32776).check, 1);
    EXPECT_EQ(state(32775).check, 0);
}

// Number First Measure hides the first number with an offset of -1 and shows it again from 0.
TEST(OptionCommands, NumberFirstMeasureTogglesTheDisplayedOffset) {
    Fixture f;
    auto doc = f.newDocument();
    store::ScoreContext* context = doc->scoreModel()->GetContext();
    // Any offset other than -1 counts as shown. The 4 is not remembered: the second use of the
    // command gives 0.
    context->firstMeasureOffset = 4;
    ASSERT_TRUE(doc->onCommand(32795));
    EXPECT_EQ(context->firstMeasureOffset, -1);
    EXPECT_TRUE(doc->isModified());
    framework::CommandUpdate u(32795);
    doc->onUpdateCommand(u);
    EXPECT_EQ(u.check, 0);
    ASSERT_TRUE(doc->onCommand(32795));
    EXPECT_EQ(context->firstMeasureOffset, 0);
}

// Starting Measure shows the first measure's number and stores the number chosen less one as the
// displayed offset; Cancel keeps it.
TEST(OptionCommands, StartingMeasureSetsTheDisplayedOffset) {
    struct Answer : framework::ValueDialogs {
        bool askPlayRange(framework::PlayRangeRequest&) override { return false; }
        bool askGoTo(framework::GoToRequest&) override { return false; }
        bool askStartingMeasure(int& number) override {
            // Keeps the number the command offered, before the answer replaces it.
            shown = number;
            if (!ok) return false;
            number = answer;
            return true;
        }
        bool ok = true;
        int answer = -10000;
        int shown = 0;
    } dialogs;
    test::ScopedHooks dialogsGuard(framework::installValueDialogs, &dialogs);
    Fixture f;
    auto doc = f.newDocument();
    store::ScoreContext* context = doc->scoreModel()->GetContext();
    context->firstMeasureOffset = 0;
    ASSERT_TRUE(doc->onCommand(33170));
    // The dialog counts from 1, so the stored offset 0 is offered as 1 and the answer -10000 is
    // stored as -10001.
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(context->firstMeasureOffset, -10001);
    dialogs.ok = false;
    ASSERT_TRUE(doc->onCommand(33170));
    // Offered again as -10001 + 1, which shows that both directions use the same shift.
    EXPECT_EQ(dialogs.shown, -10000);
    EXPECT_EQ(context->firstMeasureOffset, -10001);
}

// Score Header writes title, composer, part name and switches as one undoable change; Cancel
// changes nothing.
TEST(ScoreHeaderCommand, StoresTheHeaderAsOneUndoableChange) {
    struct Answer : framework::ValueDialogs {
        bool askPlayRange(framework::PlayRangeRequest&) override { return false; }
        bool askGoTo(framework::GoToRequest&) override { return false; }
        bool askStartingMeasure(int&) override { return false; }
        bool askScoreHeader(framework::ScoreHeaderRequest& r) override {
            // Copies the request as offered, before the fields are overwritten with the answers.
            offered = r;
            if (!ok) return false;
            r.title = title;
            r.composer = "Anon";
            r.partName = "Flute";
            r.showTitle = true;
            r.showComposer = true;
            r.showPartName = false;
            return true;
        }
        bool ok = true;
        QString title = QString::fromUtf8("Süite");
        framework::ScoreHeaderRequest offered;
    } dialogs;
    test::ScopedHooks dialogsGuard(framework::installValueDialogs, &dialogs);
    // Every changed header is followed by the hints on moving it, until their box is ticked.
    ScriptedCheckBoxes hints;
    platform::ScopedCheckMessageBoxes hintsGuard(hints);
    // The first box is closed without a tick and the second with one, so the hints come up twice
    // and then no more.
    hints.answers = {{platform::kIdOk, false}, {platform::kIdOk, true}};
    constexpr std::uint32_t kHeaderHintsOption = 0x4;
    platform::programSettings().application.setOption(kHeaderHintsOption, true);
    Fixture f;
    auto doc = f.newDocument();
    const std::string before = dumpOf(*doc);
    dialogs.ok = false;
    // The command counts as handled even when the dialog is cancelled.
    ASSERT_TRUE(doc->onCommand(32888));
    EXPECT_EQ(dumpOf(*doc), before);
    EXPECT_TRUE(hints.shown.empty()) << "no hints after Cancel";
    dialogs.ok = true;
    ASSERT_TRUE(doc->onCommand(32888));
    ASSERT_EQ(hints.shown.size(), 1u);
    EXPECT_TRUE(hints.shown[0].text.startsWith("HINTS")) << hints.shown[0].text.toStdString();
    EXPECT_TRUE(platform::programSettings().application.option(kHeaderHintsOption));
    model::ScoreModel& m = *doc->scoreModel();
    // The title arrives as Unicode, and its second letter is stored as the single byte 0xFC.
    EXPECT_EQ(m.GetTitle(), "S\xFCite") << "kept in the score's own encoding";
    EXPECT_EQ(m.GetComposer(), "Anon");
    ASSERT_TRUE(m.SelectRowPart(3, 0));
    EXPECT_EQ(m.GetPartName(3), "Flute");
    // Title and composer are on and the part name is off, which leaves the two lowest bits set.
    EXPECT_EQ(store::ScorePartBlockRef(m.GetContext()->rows[3].scorePart).headerSwitches(), 0x03);
    EXPECT_TRUE(doc->isModified());
    // One step back has to undo the three texts and the switches together.
    doc->OnEditUndo();
    EXPECT_EQ(dumpOf(*doc), before);

    // With a title already shown the header may fit above the first system and change in place:
    // one Undo still takes it back.
    ASSERT_TRUE(doc->onCommand(32888));
    const std::string withHeader = dumpOf(*doc);
    dialogs.ok = true;
    dialogs.title = "Other";
    ASSERT_TRUE(doc->onCommand(32888));
    EXPECT_EQ(doc->scoreModel()->GetTitle(), "Other");
    doc->OnEditUndo();
    EXPECT_EQ(dumpOf(*doc), withHeader);
    // Three commands with OK have run by now: the first and second showed the hints, and the third
    // found them switched off.
    EXPECT_EQ(hints.shown.size(), 2u) << "the box ticked the second time is not shown again";
    EXPECT_FALSE(platform::programSettings().application.option(kHeaderHintsOption));
}

// Edits waiting in controller windows over the staves (display 2 and 3) go into the score before
// the header changes it; Cancel and the other displays leave them where they are.
TEST(ScoreHeaderCommand, CommitsTheControllerEditsOverTheStavesFirst) {
    struct Answer : framework::ValueDialogs {
        bool askPlayRange(framework::PlayRangeRequest&) override { return false; }
        bool askGoTo(framework::GoToRequest&) override { return false; }
        bool askStartingMeasure(int&) override { return false; }
        bool askScoreHeader(framework::ScoreHeaderRequest& r) override {
            if (!ok) return false;
            r.title = "Changed";
            r.showTitle = true;
            return true;
        }
        bool ok = true;
    } dialogs;
    test::ScopedHooks dialogsGuard(framework::installValueDialogs, &dialogs);
    ScriptedCheckBoxes hints;
    platform::ScopedCheckMessageBoxes hintsGuard(hints);
    // Stands in for a window with waiting edits and notes the score's title at each commit.
    // "Before" in the list proves that the commit came ahead of the header change, and a single
    // entry that it came once.
    struct CountingPane : model::ControllerPane {
        model::ScoreModel* model = nullptr;
        std::vector<std::string> titlesAtCommit;
        void SetEngine(model::ScoreEngine*) override {}
        int CommitEdits() override { return titlesAtCommit.push_back(model->GetTitle()), 1; }
        void SetOrigin(std::int32_t, std::int32_t) override {}
    };
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    // Saved and put back by hand, because the byte is changed before each fixture takes its own
    // copy of the settings. The fixture would restore the changed value.
    const std::uint8_t display = view.u8(104);
    struct Case {
        int display;
        bool ok;
        bool commits;
    };
    for (const Case c : {Case{0, true, false}, Case{1, true, false}, Case{2, true, true}, Case{3, true, true},
                         Case{2, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "display " << c.display << (c.ok ? " OK" : " Cancel"));
        // Bit 0x10 is set as well, so the command has to pick the display number out of the byte
        // and cannot compare it whole.
        view.setU8(104, std::uint8_t(0x10 | c.display));
        dialogs.ok = c.ok;
        Fixture f;
        auto doc = f.newDocument();
        // Written straight into the current version, so no edit is needed to give the score a
        // known title.
        std::snprintf(doc->scoreModel()->GetContext()->title, sizeof doc->scoreModel()->GetContext()->title, "Before");
        auto* pane = new CountingPane;
        pane->model = doc->scoreModel();
        // The model owns the pane from here on. The plain pointer stays usable below because the
        // document lives to the end of the loop body.
        doc->scoreModel()->m_Pane.reset(pane);
        ASSERT_TRUE(doc->onCommand(32888));
        EXPECT_EQ(pane->titlesAtCommit, c.commits ? std::vector<std::string>{"Before"} : std::vector<std::string>{});
    }
    view.setU8(104, display);
}

// Edit > Tempo stores quarter notes per minute, negative while the mark is hidden, and the unit.
TEST(ScoreHeaderCommand, TempoIsStoredInQuarterNotes) {
    struct Answer : framework::ValueDialogs {
        bool askPlayRange(framework::PlayRangeRequest&) override { return false; }
        bool askGoTo(framework::GoToRequest&) override { return false; }
        bool askStartingMeasure(int&) override { return false; }
        bool askTempo(framework::TempoRequest& r) override {
            offered = r;
            // Replaces the whole request: the beat unit, the beats per minute and whether the mark
            // is shown.
            r = answer;
            return true;
        }
        framework::TempoRequest offered, answer;
    } dialogs;
    test::ScopedHooks dialogsGuard(framework::installValueDialogs, &dialogs);
    Fixture f;
    auto doc = f.newDocument();
    // Installed inside the fixture's hooks and taken out before them.
    struct CountingHooks : store::NullStoreHooks {
        int CreateMidiOfScore(store::ScoreContext&, int, int) override { return ++remade; }
        int remade = 0;
    } storeHooks;
    test::ScopedHooks storeGuard(store::installStoreHooks, &storeHooks);
    store::ScoreContext* ctx = doc->scoreModel()->GetContext();
    ctx->tempo = 120;
    ctx->tempoBeatUnit = 4;
    // A dotted quarter lasts one and a half quarters, so 80 of them a minute are stored as 80 *
    // 1.5 = 120.
    dialogs.answer = {260, 80, 1};  // dotted quarter = 80
    ASSERT_TRUE(doc->onCommand(32889));
    EXPECT_EQ(dialogs.offered.bpm, 120);
    EXPECT_EQ(dialogs.offered.visibility, 1);
    // Fetched again after each command, as the change may have gone into a new version.
    ctx = doc->scoreModel()->GetContext();
    EXPECT_EQ(ctx->tempo, 120);
    EXPECT_EQ(ctx->tempoBeatUnit, 260);
    // A half lasts two quarters, so 50 a minute make 100, stored as -100 because the mark is
    // hidden.
    dialogs.answer = {3, 50, 0};  // half = 50, hidden
    const int remadeBefore = storeHooks.remade;
    ASSERT_TRUE(doc->onCommand(32889));
    EXPECT_GT(storeHooks.remade, remadeBefore) << "playback takes the hidden mark's tempo too";
    // The stored 120 is turned back into the beats of its unit: 120 / 1.5 = 80.
    EXPECT_EQ(dialogs.offered.bpm, 80);
    ctx = doc->scoreModel()->GetContext();
    EXPECT_EQ(ctx->tempo, -100);
    EXPECT_EQ(ctx->tempoBeatUnit, 3);
    ASSERT_TRUE(doc->onCommand(32889));
    // The negative tempo stored before is offered as a hidden mark.
    EXPECT_EQ(dialogs.offered.visibility, 0);
}
TEST(AutoSaveOptions, RangesAndFieldsByMode) {
    struct Case {
        const char* name;
        AutoSaveOptions options;
        bool valid;
    };
    // The options list mode, minutes, actions and the backup's file. The minutes fail at 0 and 61
    // and the actions at 4, while 5000 actions pass. The file needs a name after its folder, and
    // 261 characters are too many.
    const Case cases[] = {
        {"defaults", {0, 10, 50, "/tmp/AutoSave.ENF"}, true},
        {"no minutes", {0, 0, 50, "/tmp/AutoSave.ENF"}, false},
        {"61 minutes", {0, 61, 50, "/tmp/AutoSave.ENF"}, false},
        {"4 actions", {1, 10, 4, "/tmp/AutoSave.ENF"}, false},
        {"5000 actions", {1, 10, 5000, "/tmp/AutoSave.ENF"}, true},
        {"a folder only", {1, 10, 50, "/tmp/"}, false},
        {"261 characters", {1, 10, 50, QString(261, u'a')}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(validateAutoSaveOptions(c.options, nullptr), c.valid) << c.name;
    // One row for each mode, with the states of the minutes, actions and file fields. Mode 2 uses
    // both limits and so enables all three; mode 3 writes no backups and enables none.
    const bool states[4][3] = {{true, false, true}, {false, true, true}, {true, true, true}, {false, false, false}};
    for (int mode = 0; mode < 4; ++mode) {
        const AutoSaveFieldStates s = autoSaveFieldStates(mode);
        EXPECT_EQ(s.minutes, states[mode][0]) << mode;
        EXPECT_EQ(s.actions, states[mode][1]) << mode;
        EXPECT_EQ(s.fileSpec, states[mode][2]) << mode;
    }
}

TEST(AutoSaveOptions, StoredOptionsAreTheRuleOfTheNextBackup) {
    // There is no fixture in this test, so it saves the settings itself and puts them back at the
    // end.
    const platform::ProgramSettings saved = platform::programSettings();
    storeAutoSaveOptions({1, 20, 7, "/tmp/Backup.ENF"});
    const AutoSaveRule rule = autoSaveRuleFromSettings();
    EXPECT_EQ(rule.mode, 1);
    EXPECT_EQ(rule.minutes, 20);
    EXPECT_EQ(rule.actions, 7);
    EXPECT_EQ(loadAutoSaveOptions().fileSpec, "/tmp/Backup.ENF");
    // A settings file that never went through the dialog: zeros are taken into range.
    platform::programSettings().enfDocument.setU16(0, 0);
    platform::programSettings().enfDocument.setU16(2, 0);
    EXPECT_EQ(autoSaveRuleFromSettings().minutes, 1);
    EXPECT_EQ(autoSaveRuleFromSettings().actions, 5);
    platform::programSettings() = saved;
}

}  // namespace
}  // namespace document
