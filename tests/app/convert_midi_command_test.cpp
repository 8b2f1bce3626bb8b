// View > Convert MIDI to ENF run in the program on the MIDI file it opened: the options dialog is
// confirmed, the score is made of the open MIDI document and Save As keeps it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_commands.h"
#include "document/enf/enf_dump.h"
#include "document/enf/enf_files.h"
#include "program_environment.h"
#include "support/golden.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A round in one track whose voices overlap: notes a chord of no free voice used to lose.
const fs::path kMidiFile = fs::path(QV_SHARED_DIR) / "midi-corpus" / "pianobooster--04-FrereJacques.mid";
constexpr int kFrereJacquesNotes = 268;

int countNotes(const fs::path& enf) {
    document::enf::EnfReadOptions options;
    document::enf::EnfLoad load = document::enf::loadEnfFile(enf, options);
    if (!load.result) return -1;
    const std::string dump = document::enf::dumpEnf(load.result, *load.ctx);
    int notes = 0;
    for (std::size_t at = dump.find(" not~ len="); at != std::string::npos; at = dump.find(" not~ len=", at + 1)) ++notes;
    return notes;
}

TEST(ConvertMidiCommand, TheOpenMidiDocumentBecomesAScore) {
    if (!fs::exists(kMidiFile)) GTEST_SKIP() << "no MIDI corpus";
    const fs::path home = testing_support::testTempDir();
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const fs::path saved = home / "converted.enf";

    QProcessEnvironment env = programEnvironment(home);
    env.insert("QV_SCRIPT_COMMAND", QString::number(cmd::kConvertMidiToEnf));
    env.insert("QV_SCRIPT_CLICKS", "OK");  // the conversion's options as they stand
    env.insert("QV_SCRIPT_ANSWERS", QString::fromStdString(saved.string()));  // Save As of the new score
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QV_PROGRAM, {QString::fromStdString(kMidiFile.string())});
    ASSERT_TRUE(program.waitForStarted(30'000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!fs::exists(saved) && program.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
        program.waitForFinished(200);
    // The save is written whole before it is renamed into place.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool running = program.state() == QProcess::Running;
    if (running) ::kill(pid_t(program.processId()), SIGKILL);
    program.waitForFinished(10'000);
    ASSERT_TRUE(running) << "the program ended: " << program.readAllStandardError().toStdString();
    ASSERT_TRUE(fs::exists(saved)) << program.readAllStandardError().toStdString();
    // Every note of the file is in the score (a note cut at a bar line is more than one).
    EXPECT_GE(countNotes(saved), kFrereJacquesNotes);
}

}  // namespace
}  // namespace app
