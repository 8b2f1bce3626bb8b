// The File and Help commands of the application object: where File > Open starts and what it
// opens, and what View > Reset Warnings changes.
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "app/cd_writer.h"
#include "app/file_commands.h"
#include "app/score_app.h"
#include "app_fakes.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "platform/app_settings.h"
#include "support/fakes.h"
#include "support/scoped_hooks.h"
#include "support/test_paths.h"

namespace app {
namespace {

using namespace app_testing;

// A view that is nothing but its kind, which File > Open reads from the active view to choose its
// filter and folder.
class KindView : public framework::DocumentView {
public:
    int kind = framework::kImageView;
    int viewKind() const override { return kind; }
    void closeFrame() override {}
};

// A shell whose active view is the test's.
class ViewShell : public framework::Shell {
public:
    // Not owned: it points to a view of the calling test, or is null when no view is active.
    framework::DocumentView* view = nullptr;
    framework::DocumentView* activeView() const override { return view; }
};

// Takes the place of the file dialogs: it keeps a copy of each request for the test to inspect and
// returns the prepared answer at once. With the answer left empty, no file is chosen.
class RecordingDialogs : public framework::FileDialogs {
public:
    QStringList answer;
    std::vector<framework::FileDialogRequest> asked;
    QStringList openFiles(framework::FileDialogRequest& r) override {
        asked.push_back(r);
        return answer;
    }
    QString saveFile(framework::FileDialogRequest& r) override {
        asked.push_back(r);
        // An empty answer list gives a null string here instead of reading out of range.
        return answer.value(0);
    }
};

class FileCommandsTest : public ::testing::Test, protected AppHarness {
protected:
    void SetUp() override {
        // The templates have to be registered first, since the loop below looks each one up to
        // give it a factory that makes fake documents.
        app.RegisterDocTemplates();
        for (unsigned kind : {framework::kScoreKind, framework::kMidiKind, framework::kImageKind})
            app.GetDocTemplate(kind)->setFactories([] { return std::make_unique<PathDocument>(); }, {});
        framework::installFileDialogs(&dialogs);
        // The list is shared by all tests, so paths opened by an earlier one are cleared.
        PathDocument::opened.clear();
        platform::ProgramSettings& s = platform::programSettings();
        // Each folder differs, so the one in a request tells which setting it came from. Scores
        // are looked for in the EMF folder.
        s.dirSaveImage = "/scans";
        s.dirSaveMidi = "/midi";
        s.dirSaveEmf = "/scores";
        // The remembered type counts from 0 and the dialog's filter from 1, so 1 here selects
        // filter 2, MIDI, when no view is active.
        s.application.setOpenFileType(1);
        s.application.setOptionBits(0);
    }
    // The dialogs, the open documents and the state flags belong to the whole program, so each is
    // put back before the next test.
    void TearDown() override {
        framework::installFileDialogs(nullptr);
        for (unsigned kind : {framework::kScoreKind, framework::kMidiKind, framework::kImageKind})
            app.GetDocTemplate(kind)->closeAllDocuments();
        framework::AppStateFlags() = 0;
    }
    // Runs File > Open with `view` active.
    void openWith(framework::DocumentView* view, int command = cmd::kFileOpen) {
        // The shell lives only for this one command. The guard is declared after it and goes
        // first, so the shell outlasts its installation.
        ViewShell shell;
        shell.view = view;
        test::ScopedHooks hooksGuard(framework::installShell, &shell);
        app.onCommand(command);
    }
    RecordingDialogs dialogs;
};

TEST_F(FileCommandsTest, OpenStartsWithTheActiveViewsKindAndFolder) {
    struct Case {
        const char* name;
        int viewKind;  // 0: no active view
        // Counts from 1, hence the c.filter - 1 wherever the lists below are indexed.
        int filter;
        const char* folder;
    };
    const Case cases[] = {
        {"image view", framework::kImageView, 3, "/scans"},
        {"score view", framework::kScoreView, 1, "/scores"},
        {"MIDI view", framework::kMidiView, 2, "/midi"},
        {"no view: the type remembered last", 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.asked.clear();
        KindView view;
        view.kind = c.viewKind;
        openWith(c.viewKind ? &view : nullptr);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].filterIndex, c.filter);
        // Only the first word of the filter's text is compared, which ties the index to the kind
        // of file it stands for.
        EXPECT_EQ(dialogs.asked[0].filters.value(c.filter - 1).section(u' ', 0, 0),
                  QStringList({"Quintavera", "MIDI", "Image"}).value(c.filter - 1));
        EXPECT_EQ(dialogs.asked[0].folder, c.folder);
        EXPECT_TRUE(dialogs.asked[0].multiSelect);
    }
}

TEST_F(FileCommandsTest, OpenImageCommandPresetsTheImageFilterOnce) {
    // A score view would select filter 1 by itself, so the 3 below can only come from the command.
    KindView scoreView;
    scoreView.kind = framework::kScoreView;
    openWith(&scoreView, cmd::kOpenImage);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].filterIndex, 3);
    // The preset is used up by this one opening, so a later File > Open follows the active view
    // again.
    EXPECT_EQ(framework::AppStateFlags() & framework::state::kOpenPresetType, 0u);
}

TEST_F(FileCommandsTest, EveryChosenFileOpensInTurn) {
    dialogs.answer = {"/a/one.enf", "/a/two.tif", "/a/three.enf"};
    openWith(nullptr);
    // The comparison covers the order as well as the set of files. Two of the three are scores,
    // and the .tif goes to another template.
    EXPECT_EQ(PathDocument::opened, dialogs.answer);
    EXPECT_EQ(app.CountDocuments(framework::kScoreKind), 2);
}

TEST_F(FileCommandsTest, ResetWarningsSetsOnlyTheWarningBits) {
    platform::ApplicationSettings& s = platform::programSettings().application;
    // The high bit lies outside the mask that the command sets, so its survival shows that the
    // bits are added to the options and do not replace them.
    s.setOptionBits(platform::option_bits::kFlatToolbars | 0x8000'0000u);
    app.onCommand(cmd::kResetWarnings);
    EXPECT_EQ(s.optionBits(), platform::option_bits::kFlatToolbars | 0x8000'0000u | 0x047DF0B7u);
}

TEST_F(FileCommandsTest, TheMakersDownloadPagesAreHiddenAndAManualIsOnlyAPdfFile) {
    for (int id : {cmd::kHelpDownloads, cmd::kHelpUpdates}) {
        framework::CommandUpdate u(id);
        EXPECT_TRUE(app.onUpdateCommand(u));
        EXPECT_FALSE(u.enabled);
        EXPECT_EQ(u.visible, false);
    }
    // A directory, an existing file of another type and an empty path are each refused.
    EXPECT_FALSE(IsOpenableManual("/"));
    EXPECT_FALSE(IsOpenableManual(QString::fromStdString(QV_TEST_DATA("CMakeLists.txt").string())));
    EXPECT_FALSE(IsOpenableManual(""));
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(CdWriter, EachScoreGoesToItsMidiFileInTheFolder) {
    QStringList calls;
    const QStringList scores = {"/music/a.enf", "/music/b.song.enf"};
    const int written = RunCdWriterJob(scores, "/disc", [&](const QString& score, const QString& output) {
        calls << score + " > " + output;
        // The callback's results are added up: 1 for the first score and 0 for the second give 1
        // written. The second score is still passed on, as the calls below show.
        return score.endsWith("a.enf") ? 1 : 0;
    });
    EXPECT_EQ(written, 1);
    // Only the last suffix is replaced, so b.song.enf becomes b.song.mid and keeps its inner dot.
    EXPECT_EQ(calls, QStringList({"/music/a.enf > /disc/a.mid", "/music/b.song.enf > /disc/b.song.mid"}));
}

TEST_F(FileCommandsTest, TheCdWritersCallbackClosesWhatItOpenedAndClearsItsBit) {
    EXPECT_EQ(app.CdWriterOpenAndWrite("/music/a.enf", "/disc/a.mid"), 0);  // no MIDI writer yet
    EXPECT_EQ(PathDocument::opened, QStringList{"/music/a.enf"});
    // The document was opened, as the list above shows, and is closed again although nothing was
    // written.
    EXPECT_EQ(app.CountDocuments(framework::kAllKinds), 0);
    EXPECT_EQ(framework::AppStateFlags() & framework::state::kCdWriterOpen, 0u);
}

}  // namespace
}  // namespace app
