// Start-up and shut-down of the application object against stand-in windows and subsystems: the
// order of the steps, crash recovery against the command line, the launch counter and the
// settings written at exit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>
#include <functional>
#include <vector>

#include "app/command_line.h"
#include "app/music_font.h"
#include "app/palette_services.h"
#include "app/score_app.h"
#include "app/settings_io.h"
#include "app_fakes.h"
#include "model/operations/transpose_options.h"
#include "model/operations/transposer.h"
#include "platform/app_settings.h"
#include "platform/midi_clock.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "platform/temp_files.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/test_paths.h"

namespace app {
namespace {

using namespace app_testing;

// The counter has 16 bits, so 65535 is followed by 0. That 0 must not pass for a multiple of 1000,
// nor bring up the About box as the step from 0 to 1 does.
TEST(LaunchCounter, FirstLaunchAndEveryThousandth) {
    struct Case {
        std::uint16_t before;
        std::uint16_t after;
        bool milestone;
        bool about;
    } cases[] = {
        {0, 1, false, true},       {1, 2, false, false},   {998, 999, false, false},
        {999, 1000, true, true},   {1999, 2000, true, true},
        {65535, 0, false, false},  // wraps; 65536 launches are no thousandth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        platform::ApplicationSettings s;
        s.setLaunchCounter(c.before);
        // The new count is both returned and stored back into the settings, and the two must
        // agree.
        const LaunchCount r = CountLaunch(s);
        EXPECT_EQ(r.value, c.after);
        EXPECT_EQ(s.launchCounter(), c.after);
        EXPECT_EQ(r.milestone, c.milestone);
        EXPECT_EQ(r.showAbout, c.about);
    }
}

// Only the start of the stored text is special. In "%s%n%d%s.enf" the first "%s" becomes /tmp/q/
// and the rest stays literal, and a lone leading percent sign is replaced in the same way. A path
// without one is used as it stands.
TEST(AutoSavePath, LeadingPercentStandsForTheTemporaryFolderAndIsNeverAFormat) {
    struct Case {
        const char* stored;
        const char* path;
    } cases[] = {
        {"%sAutoSave.ENF", "/tmp/q/AutoSave.ENF"},
        {"/home/u/backup.enf", "/home/u/backup.enf"},
        {"%s%n%d%s.enf", "/tmp/q/%n%d%s.enf"},
        {"%AutoSave.ENF", "/tmp/q/AutoSave.ENF"},
    };
    for (const Case& c : cases) EXPECT_EQ(expandAutoSavePath(c.stored, "/tmp/q/"), c.path) << c.stored;
}

class StartupTest : public ::testing::Test, protected AppHarness {
protected:
    void SetUp() override {
        dir = testing_support::testTempDir();
        // The settings file has to be switched before anything reads or writes a setting. The
        // program settings are global to the process, so they are also reset, or values from an
        // earlier test would leak in.
        platform::useSettingsFile(QString::fromStdString((dir / "settings.ini").string()));
        platform::programSettings() = {};
        app.setFontFolders(musicFontFolders());
        app.RegisterDocTemplates();
        PathDocument::opened.clear();
        // The factory can only be set once the templates are registered. From here on score
        // documents are PathDocument objects, whose shared list of opened paths the tests inspect.
        app.GetDocTemplate(framework::kScoreKind)->setFactories([] { return std::make_unique<PathDocument>(); }, {});
    }
    void TearDown() override {
        // Some tests have already called ExitInstance themselves and others never started the
        // application, so it has to cope with a repeated call and with one that had no start
        // before it.
        app.ExitInstance();
        app.GetDocTemplate(framework::kScoreKind)->closeAllDocuments();
        // The switch comes after the exit, which still writes its settings to the test's own file.
        platform::useSettingsFile(QString::fromStdString((dir / "unused.ini").string()));
    }
    // Searches all boxes shown so far, not just the last, and compares with the text loaded for
    // the id.
    bool shown(std::uint32_t textId) const {
        for (const auto& r : services.boxes.shown)
            if (r.text == platform::loadQString(textId)) return true;
        return false;
    }

    std::filesystem::path dir;
};

TEST_F(StartupTest, FirstLaunchInOrder) {
    ASSERT_TRUE(app.InitInstance({}));
    // The splash covers the building of the main window and is gone before that window shows. The
    // About box comes last, so it has a visible window behind it.
    const std::vector<std::string> expected = {"splash", "frame", "close splash", "show", "about 1"};
    EXPECT_EQ(ui.log, expected);
    EXPECT_EQ(platform::programSettings().application.launchCounter(), 1);
    // Without MIDI input devices the output selection is cleared.
    EXPECT_EQ(platform::programSettings().application.midiOutputSelection(), 0u);
    EXPECT_TRUE(PathDocument::opened.isEmpty());
}

TEST_F(StartupTest, AcceptedRecoveryReplacesTheCommandLineFile) {
    subsystems.autoSaveExists = true;
    subsystems.recovered = "/tmp/recovered.enf";
    // The answer is queued in advance, because the recovery question is asked inside InitInstance.
    services.boxes.answers = {platform::kIdYes};
    ASSERT_TRUE(app.InitInstance("/music/asked.enf"));
    EXPECT_TRUE(shown(36));
    EXPECT_EQ(PathDocument::opened, QStringList{"/tmp/recovered.enf"});
    // Accepting the recovery leaves the automatic copy in place; only declining deletes it.
    EXPECT_EQ(subsystems.autoSaveDeleted, 0);
}

TEST_F(StartupTest, DeclinedRecoveryDeletesTheCopyAndOpensTheCommandLineFile) {
    subsystems.autoSaveExists = true;
    services.boxes.answers = {platform::kIdNo};
    const QString asked = QString::fromStdString((dir / "asked.enf").string());
    // The file has to exist, since a missing one is reported instead of opened. An empty one is
    // enough here, and the temporary QFile closes it at the end of the statement.
    QFile(asked).open(QIODevice::WriteOnly);
    ASSERT_TRUE(app.InitInstance(asked));
    EXPECT_EQ(subsystems.autoSaveDeleted, 1);
    EXPECT_EQ(PathDocument::opened, QStringList{asked});
}

// A file named from outside that cannot be read is reported with its name and the reason, over
// the shown main window; files handed over meanwhile wait, and their messages come one by one.
TEST_F(StartupTest, MissingFilesAreReportedOverTheMainWindowOneAtATime) {
    struct OrderedBoxes : platform::MessageBoxes {
        std::function<void()> onShow;
        std::vector<QString> texts;
        int show(const platform::MessageBoxRequest& r) override {
            texts.push_back(r.text);
            if (onShow) onShow();
            return platform::kIdOk;
        }
    } boxes;
    // For the rest of this test these boxes replace the fixture's, so the messages are collected
    // in texts.
    platform::ScopedMessageBoxes scoped(boxes);
    const QString missing = QString::fromStdString((dir / "missing.enf").string());
    const QString second = QString::fromStdString((dir / "second.mid").string());
    bool shownFirst = true;
    int depth = 0;
    bool handedOver = false;
    boxes.onShow = [&] {
        // The flag can only fall: a single box shown before the main window's "show" entry leaves
        // it false for good.
        shownFirst = shownFirst && std::find(ui.log.begin(), ui.log.end(), "show") != ui.log.end();
        ++depth;
        // The exchange lets only the first box hand over a file; otherwise the second message
        // would hand it over again. If the application reported that file at once, the nested call
        // would find depth at 2.
        if (!std::exchange(handedOver, true)) app.OnOpenFromSecondInstance(second);  // arrives while the box is up
        EXPECT_EQ(depth, 1) << "a second box opened over the first";
        --depth;
    };
    ASSERT_TRUE(app.InitInstance(missing));
    EXPECT_TRUE(shownFirst) << "a message stood over the splash alone";
    // Both messages are there when InitInstance returns, so the file that waited was handled
    // before the start finished.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "Cannot open the file \"" + missing + "\":\nNo such file or directory");
    EXPECT_TRUE(boxes.texts[1].contains(second));
    EXPECT_TRUE(PathDocument::opened.isEmpty());
}

TEST(CommandLine, OptionsAndFiles) {
    using Action = CommandLine::Action;
    struct Case {
        QStringList args;
        Action action;
        const char* file;
    };
    // The first argument is the program's name. After "--" everything is a file name, even
    // "--help", and a single "-" is one too. "-platform" takes the following word with it, so
    // "offscreen" is not mistaken for a file and song.enf remains the only one.
    const Case cases[] = {
        {{"qv"}, Action::Run, ""},
        {{"qv", "song.enf"}, Action::Run, "song.enf"},
        {{"qv", "--help"}, Action::Help, ""},
        {{"qv", "song.enf", "-h"}, Action::Help, ""},
        {{"qv", "--version"}, Action::Version, ""},
        {{"qv", "--frobnicate"}, Action::Refused, ""},
        {{"qv", "-x.enf"}, Action::Refused, ""},
        {{"qv", "--", "-x.enf"}, Action::Run, "-x.enf"},
        {{"qv", "--", "--help"}, Action::Run, "--help"},
        {{"qv", "a.enf", "b.enf"}, Action::Refused, ""},
        {{"qv", "-"}, Action::Run, "-"},
        {{"qv", "-platform", "offscreen", "song.enf"}, Action::Run, "song.enf"},  // the toolkit's own
        {{"qv", "--style=fusion", "-reverse"}, Action::Run, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        // The file is compared only when the program is to run; for the other actions its value is
        // left open.
        if (c.action == Action::Run) {
            EXPECT_EQ(line.file, c.file);
        }
        if (c.action == Action::Refused) {
            EXPECT_FALSE(line.error.isEmpty());
        }
    }
    // The usage text shows the program's name without its folder.
    EXPECT_TRUE(usageText("/usr/bin/quintavera").startsWith("Usage: quintavera "));
    EXPECT_EQ(versionText(), "Quintavera 3.4 Tarvo Edition\n");
}

// Without a recent file, new files are offered in the user's documents folder, never in the
// program's own folder; a Dir setting left at the program folder by an earlier run moves too.
TEST_F(StartupTest, DefaultFoldersAreTheUsersDocuments) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Where the documents folder does not exist, as on a bare account, the home folder takes its
    // place.
    const QString expected = QDir(documents).exists() ? documents : QDir::homePath();
    EXPECT_EQ(GetDefaultFolder({}), expected);
    platform::SetSettingString(108, QCoreApplication::applicationDirPath());  // DirSaveMidi
    platform::SetSettingString(109, "/scans");                                // DirSaveImage
    // LoadSettings is called directly, without a start. The MIDI folder equals the program's own
    // and is replaced, while the image folder lies elsewhere and is kept.
    LoadSettings({}, subsystems);
    const platform::ProgramSettings& s = platform::programSettings();
    EXPECT_EQ(s.dirSaveEmf, expected);
    EXPECT_EQ(s.dirSaveMidi, expected);
    EXPECT_EQ(s.dirSaveImage, "/scans");
}

TEST_F(StartupTest, AFileThatCannotBeOpenedLeavesTheProgramRunning) {
    // With empty factories the template cannot create a document, so opening must fail, yet the
    // start still has to succeed and show the main window.
    app.GetDocTemplate(framework::kScoreKind)->setFactories({}, {});
    EXPECT_TRUE(app.InitInstance("/music/asked.enf"));
    EXPECT_TRUE(std::find(ui.log.begin(), ui.log.end(), "show") != ui.log.end());
}

TEST_F(StartupTest, LeftoverUndoFilesAreReportedAboveSixteen) {
    // The two values lie on either side of the limit: 16 leftover files pass silently and 17 bring
    // up the message.
    for (int purged : {16, 17}) {
        SCOPED_TRACE(purged);
        services.boxes.shown.clear();
        subsystems.purged = purged;
        ScoreApp again(subsystems, ui, formats);
        ASSERT_TRUE(again.InitInstance({}));
        EXPECT_EQ(shown(60), purged > 16);
        again.ExitInstance();
    }
}

TEST_F(StartupTest, TheThousandthLaunchCongratulatesThenShowsAbout) {
    platform::ApplicationSettings stored;
    // The defaults are loaded first so that only the counter differs from a fresh set. The start
    // then counts 999 up to 1000.
    platform::ResourceDefaults().Load(10, stored.bytes());
    stored.setLaunchCounter(999);
    platform::SetSettingBinary(10, stored.bytes());
    ASSERT_TRUE(app.InitInstance({}));
    // This has to hold before the last box is read, as taking the back of an empty list is
    // undefined.
    ASSERT_FALSE(services.boxes.shown.empty());
    EXPECT_EQ(services.boxes.shown.back().text, "1000!\nCongratulations!");
    EXPECT_EQ(ui.log.back(), "about 1");
}

TEST_F(StartupTest, ExitWritesTheSettingsWithTheirVersionAndTheRunningTime) {
    platform::ApplicationSettings stored;
    platform::ResourceDefaults().Load(10, stored.bytes());
    stored.setRunningSeconds(100);
    stored.setLaunchCounter(3);
    platform::SetSettingBinary(10, stored.bytes());
    platform::SetSettingString(23, "%sAutoSave.ENF");

    ASSERT_TRUE(app.InitInstance({}));
    // In memory the placeholder is already expanded to the private temporary folder, while the
    // stored text keeps it, as the last check of this test shows.
    EXPECT_EQ(platform::programSettings().autoSaveFile,
              QString::fromStdString((platform::privateTempDir() / "AutoSave.ENF").string()));
    // The clock moves on by 5400 ticks, which count as 5 whole seconds with the remainder dropped:
    // 100 + 5 gives the 105 expected below.
    services.clock.ticks += 5'400;
    app.ExitInstance();

    EXPECT_EQ(platform::GetSettingInt(2), 93);
    platform::ApplicationSettings written;
    ASSERT_TRUE(platform::GetSettingBinary(10, written.bytes()));
    EXPECT_EQ(written.runningSeconds(), 105u);
    // The start raised the stored 3 to 4, and the exit writes that value out.
    EXPECT_EQ(written.launchCounter(), 4);
    EXPECT_EQ(platform::GetSettingString(23), "%sAutoSave.ENF");  // still follows the temporary folder
}

TEST_F(StartupTest, AnEscapedErrorStopsPlaybackAndKeepsTheLibrariesForLaterUse) {
    ASSERT_TRUE(app.InitInstance({}));
    // Messages from the start are dropped so that the count below covers the error alone.
    services.boxes.shown.clear();
    app.OnCriticalError();
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text, platform::loadQString(1176));
    EXPECT_EQ(services.boxes.shown[0].icon, platform::MessageIcon::Error);
    EXPECT_EQ(subsystems.playbackStopped, 1);
    // The program carries on with its MIDI layer and text styles; they go at exit only.
    EXPECT_NE(platform::midiClock(), nullptr);
    EXPECT_EQ(subsystems.textStylesDeleted, 0);
    app.ExitInstance();
    EXPECT_EQ(platform::midiClock(), nullptr);
    // The text styles are deleted once, at the exit and not at the error, so code that runs after
    // the error can still use them.
    EXPECT_EQ(subsystems.textStylesDeleted, 1);
}

TEST_F(StartupTest, LoadingFixesUpWhatWasStored) {
    // Bytes 4 and 5 hold 5 and 0, and loading must turn that 16-bit value into -10. The
    // neighbouring byte 6 keeps its stored 7, which shows that the rest of the block is left
    // alone.
    const std::array<std::uint8_t, 10> scanner{1, 2, 3, 4, 5, 0, 7, 8, 9, 10};
    platform::SetSettingBinary(20, scanner);
    std::array<std::uint8_t, 176> view{};
    // All bits are set so that the one cleared by loading stands out: 0xFF becomes 0xDF, which is
    // 0xFF without 0x20.
    view[1] = 0xFF;
    platform::SetSettingBinary(14, view);
    platform::SetSettingString(108, "/midi/here");
    struct Case {
        const char* recent;
        QString folder;
        std::vector<std::uint8_t> drums;
    } cases[] = {
        {"/music/pieces/song.enf", "/music/pieces", {0xFF}},
        // A drum set of the wrong length is not taken in part: the default set replaces it.
        {"", GetDefaultFolder({}), {36, 61, 60}},
        {"", GetDefaultFolder({}), std::vector<std::uint8_t>(26, 40)},
    };
    // With a recent file, its folder becomes the folder for saving scores and for recognition;
    // without one, the default folder does. The stored MIDI folder wins in each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recent);
        platform::SetSettingBinary(107, c.drums);
        // The counter is reset for each case, so the 1 expected below means once per load and not
        // once in total.
        subsystems.drumKeysInitialised = 0;
        ASSERT_EQ(LoadSettings(c.recent, subsystems), 1);
        const platform::ProgramSettings& s = platform::programSettings();
        EXPECT_EQ(s.scanner.i16(4), -10);
        EXPECT_EQ(s.scanner.u8(6), 7);
        EXPECT_EQ(s.enfView.u8(1), 0xDF);
        EXPECT_EQ(subsystems.drumKeysInitialised, 1);
        EXPECT_EQ(s.dirSaveEmf, c.folder);
        EXPECT_EQ(s.dirRecog, c.folder);
        EXPECT_EQ(s.dirSaveMidi, "/midi/here");
    }
}

// Nothing stored yet: each binary setting starts from its default resource. New score and image
// views open at 25 %, and the transposition options are reset to Key with Move notes, Closest.
TEST_F(StartupTest, AFirstStartTakesTheDefaultsOfTheBinarySettings) {
    ASSERT_EQ(LoadSettings({}, subsystems), 1);
    platform::ProgramSettings& s = platform::programSettings();
    EXPECT_EQ(s.imageView.u8(1), 6);
    const std::vector<std::uint8_t> scanner{0x97, 0x01, 0x5E, 0x01, 0xF6, 0xFF, 0x00, 0x00, 0xB0, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(s.scanner.bytes().begin(), s.scanner.bytes().end()), scanner);
    EXPECT_EQ(s.imageDocument.u8(2), 3);
    EXPECT_EQ(s.imageDocument.u8(6), 0xCC);
    EXPECT_EQ(subsystems.transposeReset, 1);

    PaletteSubsystemServices real;
    real.ResetTransposeOptions(s.transpose);
    EXPECT_EQ(s.transpose.u32(0) & 0x8000, 0u);
    model::TransposeOptions options;
    // The options are read back through their own loader, so the test also shows that what the
    // reset writes is a block the loader accepts.
    ASSERT_TRUE(options.LoadGlobals(s.transpose.bytes()));
    EXPECT_EQ(options.mode, model::Transposer::kChangeKey);
    EXPECT_EQ(options.direction, 2);
}

TEST(MusicFont, TheConfiguredFaceIsFoundOrTheUserIsWarned) {
    testing_support::FakeServices services;
    const QString face = platform::loadQString(46002);
    // The warning can be provoked only while the system does not know the face; where the font is
    // already installed, this part is passed over.
    if (!QFontDatabase::hasFamily(face)) {
        // The test data folder stands in for a place without the font: the search returns 0 and
        // warns once.
        EXPECT_EQ(CheckMusicFontVersion({QString::fromStdString(QV_TEST_DATA("").string())}), 0);
        ASSERT_EQ(services.boxes.shown.size(), 1u);
        EXPECT_EQ(services.boxes.shown[0].text, platform::loadQString(105));
        EXPECT_EQ(services.boxes.shown[0].icon, platform::MessageIcon::Warning);
        services.boxes.shown.clear();
    }
    const int found = CheckMusicFontVersion(musicFontFolders());
    // The configured face name is expected whether or not the font was found, so it is checked
    // before the test may skip.
    EXPECT_EQ(platform::MusicFontFaceName(), face);
    if (!found) GTEST_SKIP() << "the music font package is not installed";
    EXPECT_TRUE(services.boxes.shown.empty());
}

}  // namespace
}  // namespace app
