// ENF files on disk: a failed save leaves the old file, and every failure tells the user which
// file and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "document/enf/enf_dump.h"
#include "document/enf/enf_files.h"
#include "enf_test_scores.h"
#include "old_enf_files.h"
#include "platform/memory_blocks.h"
#include "platform/progress.h"
#include "store/score_tree.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"
#include "support/test_paths.h"

namespace document::enf {
namespace {

using namespace testing;
using namespace store;
namespace fs = std::filesystem;

// The score goes round twice: its file on disk is compared with the bytes writeEnf gives in
// memory, then the loaded score is written again and compared with that file. A stored field the
// reader loses shows up as a differing byte.
TEST(EnfFiles, SavedScoreLoadsBackIntoANewScore) {
    testing_support::FakeServices services;
    const fs::path path = testing_support::testTempDir() / "score.enf";
    TestScore score;
    buildRichScore(*score.ctx, 5);
    const EnfSideTables side = richSideTables();
    ASSERT_TRUE(saveEnfFile(path, *score.ctx, side));
    EXPECT_EQ(fileBytes(path), writeToBytes(*score.ctx, side));

    EnfReadOptions options;
    options.currentStyles = fiveStyles();
    EnfLoad load = loadEnfFile(path, options);
    ASSERT_TRUE(load.result) << load.result.detail;
    ASSERT_TRUE(load.header && load.ctx);
    // The tables come from the load result and not from side, so a text style or drum section the
    // reader dropped would be missing from these bytes.
    EXPECT_EQ(writeToBytes(*load.ctx, load.result.tables), fileBytes(path));
    EXPECT_TRUE(services.boxes.shown.empty());
}

// The score cannot be written (a staff block whose words disagree): the file on disk stays.
TEST(EnfFiles, AFailedSaveKeepsThePreviousFile) {
    testing_support::FakeServices services;
    const fs::path path = testing_support::testTempDir() / "score.enf";
    const std::vector<std::uint8_t> previous = buildOldFile({});
    putFile(path, previous);

    TestScore score;
    buildRichScore(*score.ctx, 5);
    // StaffBytes::finish sets the free bytes to whatever the header, stream and string area leave
    // over. Writing 7 instead makes the words of the block contradict one another, which the
    // writer must notice. The lock has to be held while the block's bytes are changed.
    forEachStaffBlock(*score.ctx, [](const StaffPlace& place) {
        platform::BlockLock lock(place.handle);
        StaffBlockRef(lock.data()).setFreeBytes(7);
    });
    const EnfWriteResult result = saveEnfFile(path, *score.ctx, {});
    EXPECT_FALSE(result);
    EXPECT_EQ(fileBytes(path), previous);
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    reportEnfSaveFailure(path, result);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_TRUE(services.boxes.shown[0].text.contains(QString::fromStdString(path.string())));
    // The text names the word that was spoiled above, which shows that the save failed for the
    // intended reason and not for another.
    EXPECT_TRUE(services.boxes.shown[0].text.contains("free bytes"));
}

// A progress window whose Cancel button the user presses at the n-th pump.
class CancellingWindow : public platform::ProgressWindow {
public:
    // The counter belongs to the test and is held by reference, so the test can set a new
    // countdown without reaching the window the factory made. It must outlive the window.
    explicit CancellingWindow(int& pumpsLeft) : m_pumpsLeft(pumpsLeft) {}
    void showText(const std::string&) override {}
    void showBar(int, int, int) override {}
    void pump() override {
        // The countdown is lowered before it is compared: from 2, the first pump leaves 1 and the
        // second reaches 0 and cancels. Later pumps go below zero, so one countdown cancels once.
        if (--m_pumpsLeft == 0) platform::CancelProgress();
    }
    bool isOpen() const override { return true; }

private:
    int& m_pumpsLeft;
};

// Inside a cancellable operation the user's Cancel stops a read (nothing opens) or a write (the
// old file stays, nothing is reported), at the next staff.
TEST(EnfFiles, CancelStopsAReadOrAWrite) {
    testing_support::FakeServices services;
    const fs::path path = testing_support::testTempDir() / "score.enf";
    TestScore score;
    buildRichScore(*score.ctx, 5);
    ASSERT_TRUE(saveEnfFile(path, *score.ctx, richSideTables()));
    const std::vector<std::uint8_t> previous = fileBytes(path);

    // Seed 6 gives other bytes than the seed 5 score on disk. Without that difference, a cancelled
    // save that still replaced the file would pass unnoticed.
    TestScore other;
    buildRichScore(*other.ctx, 6);
    int pumpsLeft = 0;
    {
        // The factory stays installed until the end of this block, so the last save of the test
        // runs without the cancelling window. The lambda refers to pumpsLeft, which is therefore
        // declared outside the block.
        test::ScopedInstall progressGuard(platform::installProgressWindowFactory,
                                          [&](bool) { return std::make_unique<CancellingWindow>(pumpsLeft); });
        for (int cancelAt : {2, 4}) {
            SCOPED_TRACE(cancelAt);
            pumpsLeft = cancelAt;
            platform::BeginProgress(0, true);
            EnfReadOptions options;
            options.currentStyles = fiveStyles();
            const EnfLoad load = loadEnfFile(path, options);
            // A cancelled read has the same status as one refused at an unknown chunk; see
            // DumpOfASmallScore.
            EXPECT_EQ(load.result.status, EnfReadStatus::Refused);
            EXPECT_FALSE(load.header);
            EXPECT_FALSE(platform::ProgressRunning());

            // The cancelled load has ended its progress operation, as the check above shows, so
            // the save needs a countdown and a BeginProgress of its own.
            pumpsLeft = cancelAt;
            platform::BeginProgress(0, true);
            const EnfWriteResult written = saveEnfFile(path, *other.ctx, richSideTables());
            EXPECT_FALSE(written);
            EXPECT_TRUE(written.cancelled);
            EXPECT_EQ(fileBytes(path), previous);
            reportEnfSaveFailure(path, written);
            reportEnfReadFailure(path, load.result);
            EXPECT_TRUE(services.boxes.shown.empty());
        }
    }
    // Once the cancelled operations are over, a save goes through.
    EXPECT_TRUE(saveEnfFile(path, *other.ctx, richSideTables()));
    EXPECT_NE(fileBytes(path), previous);
}

TEST(EnfFiles, SavingIntoAMissingFolderNamesTheReason) {
    TestScore score;
    buildRichScore(*score.ctx, 5);
    const fs::path path = testing_support::testTempDir() / "no such folder" / "score.enf";
    const EnfWriteResult result = saveEnfFile(path, *score.ctx, {});
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error.empty());
    EXPECT_FALSE(fs::exists(path));
}

// Each failure of a read shows one message: the format's own for a wrong kind or version of
// file, one naming the file and the fault for a file that cannot be read, is damaged or ends
// too early.
TEST(EnfFiles, EachReadFailureShowsItsMessage) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;  // empty: no file at all
        EnfReadStatus status;
        // A prefix of the expected message: it is compared with startsWith, so the offset after 0x
        // and the reason after the last line break may vary.
        QString text;  // %1 stands for the path
        platform::MessageIcon icon;
    };
    OldFile badMagic, badVersion, corrupt;
    std::memcpy(badMagic.magic, "MThd", 4);
    badVersion.version = 277;
    corrupt.scorePartCount = 0;
    std::vector<std::uint8_t> cut = buildOldFile({});
    cut.resize(30);
    const Case cases[] = {
        {"missing", {}, EnfReadStatus::CannotOpen, "Cannot open the file \"%1\":\nNo such file or directory",
         platform::MessageIcon::Error},
        {"magic", buildOldFile(badMagic), EnfReadStatus::BadMagic, "Incorrect file format", platform::MessageIcon::Error},
        {"version", buildOldFile(badVersion), EnfReadStatus::BadVersion, "Incorrect file version",
         platform::MessageIcon::Error},
        {"corrupt", buildOldFile(corrupt), EnfReadStatus::Corrupted,
         "File corrupted: \"%1\" cannot be opened:\noffset 0x", platform::MessageIcon::Error},
        {"staff full", buildOldFile(staffThatCannotGrow()), EnfReadStatus::StaffFull,
         "This is an old ENF file version. Problems detected.", platform::MessageIcon::Warning},
        {"cut", cut, EnfReadStatus::Truncated, "The file \"%1\" ends unexpectedly and cannot be opened:\n",
         platform::MessageIcon::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New fakes for each case keep the count of shown boxes at one. The missing case writes
        // nothing and comes first in the list, so no earlier case can have left a file.enf behind.
        testing_support::FakeServices services;
        const fs::path path = testing_support::testTempDir() / "file.enf";
        if (!c.bytes.empty()) putFile(path, c.bytes);
        const EnfLoad load = loadEnfFile(path, {});
        EXPECT_EQ(load.result.status, c.status);
        EXPECT_FALSE(load.header);
        reportEnfReadFailure(path, load.result);
        ASSERT_EQ(services.boxes.shown.size(), 1u);
        EXPECT_TRUE(services.boxes.shown[0].text.startsWith(QString(c.text).replace("%1", QString::fromStdString(path.string()))))
            << services.boxes.shown[0].text.toStdString();
        EXPECT_EQ(services.boxes.shown[0].icon, c.icon);
    }
}

// Only regular files are opened: a pipe would block the read until someone writes to it.
TEST(EnfFiles, PipesAndFoldersAreRefusedUnopened) {
    const fs::path dir = testing_support::testTempDir();
    ASSERT_EQ(::mkfifo((dir / "pipe.enf").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.enf");
    for (const char* name : {"pipe.enf", "folder.enf"}) {
        SCOPED_TRACE(name);
        const EnfLoad load = loadEnfFile(dir / name, {});
        EXPECT_EQ(load.result.status, EnfReadStatus::CannotOpen);
        EXPECT_EQ(load.result.detail, "not a regular file");
    }
}

// The dump shows every table and record of a file in file order.
TEST(EnfFiles, DumpOfASmallScore) {
    std::vector<int> keys;
    OldFile file;
    file.strings = stringEntries({{"Ky-", 1}, {"dolce", 0}}, keys);
    // The vrte and text records refer to the strings by the keys stringEntries filled in: keys[0]
    // is for Ky- and keys[1] for dolce. Each key goes into one byte here, so it must stay below
    // 256.
    file.records = {oldRecord(299, "clef", 18, {1, 0}),
                    oldRecord(299, "tmsg", 20, {0, 0, 3, 4}),
                    oldRecord(299, "vrte", 24, {0, 0, 0, 0, 0x11, 0, 0, std::uint8_t(keys[0])}),
                    oldRecord(299, "stem", 36, {4, 0, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 72, 25, 50, 25}),
                    oldRecord(299, "not~", 18, {0, 132, 0, 0, 0x20, 0, 12, 85, 0}),
                    oldRecord(299, "text", 20, {0, std::uint8_t(keys[1]), 0, 0}),
                    oldRecord(299, "barl", 32, {0, 200, 0, 1, 1, 0, 0, 0}),
                    oldRecord(299, "sfzd", 26, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})};
    TestScore score;
    EnfReadOptions options;
    options.continueAfterUnknownChunk = [](TagWord) { return false; };
    // The sfzd record at the end is the one the reader does not know: with a callback that answers
    // false the read is refused, and once the record is removed the same file loads. The second
    // read gets a score of its own, so nothing of the refused one reaches the dump.
    EXPECT_EQ(readEnf(buildOldFile(file), *score.ctx, options).status, EnfReadStatus::Refused);
    file.records.pop_back();
    TestScore back;
    const EnfReadResult read = readEnf(buildOldFile(file), *back.ctx, {});
    ASSERT_TRUE(read) << read.detail;
    testing_support::expectMatchesGolden(dumpEnf(read, *back.ctx), QV_TEST_DATA("goldens/small_score.txt"));
}

}  // namespace
}  // namespace document::enf
