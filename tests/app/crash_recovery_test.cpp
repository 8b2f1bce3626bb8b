// The program killed while a changed score has its backup, then started again: the user answers
// the recovery question and names the file, and the kept file holds the edited score.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "document/enf/enf_dump.h"
#include "document/enf/enf_files.h"
#include "store/score_header.h"
#include "program_environment.h"
#include "support/golden.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string dumpFile(const fs::path& path) {
    document::enf::EnfReadOptions options;
    document::enf::EnfLoad load = document::enf::loadEnfFile(path, options);
    if (!load.result) return "unreadable: " + path.string();
    return document::enf::dumpEnf(load.result, *load.ctx);
}


TEST(CrashRecovery, AKilledRunsBackupIsKeptUnderTheChosenName) {
    const fs::path home = testing_support::testTempDir();
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const fs::path expected = home / "expected.enf";
    const fs::path kept = home / "kept.enf";

    QProcess first;
    QProcessEnvironment env = programEnvironment(home);
    env.insert("QV_SCRIPT_EDITS", "5");  // the fifth change writes the backup
    env.insert("QV_SCRIPT_EXPECTED", QString::fromStdString(expected.string()));
    env.insert("QV_SCRIPT_ANSWERS", "ok|ok|ok");  // the About box of a first launch, if asked
    first.setProcessEnvironment(env);
    first.start(QV_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted(30'000));
    QString line;
    while (!line.startsWith("backup ") && first.state() == QProcess::Running) {
        first.waitForReadyRead(1000);
        while (first.canReadLine() && !line.startsWith("backup ")) line = QString::fromUtf8(first.readLine()).trimmed();
    }
    ASSERT_TRUE(line.startsWith("backup ")) << first.readAllStandardError().toStdString();
    const fs::path backup = line.mid(7).toStdString();
    ASSERT_TRUE(fs::exists(backup));
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished(10'000);
    ASSERT_TRUE(fs::exists(backup));

    QProcess second;
    env = programEnvironment(home);
    env.insert("QV_QUIT_WHEN_SHOWN", "1");
    // Retrieve the latest job: yes; then the name to keep it under.
    env.insert("QV_SCRIPT_ANSWERS", "yes|" + QString::fromStdString(kept.string()));
    second.setProcessEnvironment(env);
    second.start(QV_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(60'000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    ASSERT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(backup));
    const std::string keptDump = dumpFile(kept);
    EXPECT_EQ(keptDump, dumpFile(expected));
    EXPECT_NE(keptDump.find("Scripted edit 5"), std::string::npos);
}

}  // namespace
}  // namespace app
