/*
 * Tests how the staff blocks of a score are saved to a temporary file, read back, refused when
 * they do not fit, and cleared away. The first three tests save a small fixture score, change the
 * score or the file, and then load. A good load must bring back the bytes taken before the edits.
 * A refused load must leave the score as it was, so those tests take their reference bytes after
 * the last deliberate edit. The last test works on the temporary directory alone and needs no
 * score.
 */
#include "store/snapshot_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/temp_files.h"
#include "score_edits.h"
#include "score_fixture.h"
#include "store/score_cursor.h"
#include "store/structure_edits.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using testing::addClef;
using testing::scoreBytes;
using testing::ScoreFixture;

std::vector<char> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The second, default-made iterator is the end of any stream, and a file that did not open
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const fs::path& p, const std::vector<char>& bytes) {
    // The unnamed stream dies at the end of this statement, which flushes and closes the file
    // before the caller reads it back.
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(SnapshotFiles, RecordsGoToAPrivateFileAndComeBack) {
    ScoreFixture f;
    f.build(1, 1, 2, 2);
    std::string path;
    ASSERT_TRUE(SaveContextSnapshot(*f.ctx, path));
    EXPECT_EQ(fs::path(path).parent_path(), platform::privateTempDir());
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("QVU" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    // Eight bytes stand ahead of the staves, then two systems of two staves make four blocks of
    // 1,024 bytes, 4,104 in total.
    EXPECT_EQ(fs::file_size(path), 8u + 4 * 1024);
    const auto before = scoreBytes(*f.ctx);
    f.selectStaff(kEditRow, 0, 0, 1, 1);
    // Before the last insertion 39 clefs of 18 bytes have used 702 of the 944 bytes that were free
    // at most, leaving 242. That is under the 256-byte reserve, so the block grows.
    for (int i = 0; i < 40; ++i) addClef(*f.ctx, 100 + 40 * i);  // grows the staff past 1,024 bytes
    ASSERT_GT(f.staff(kEditRow).allocatedSize(), 1024);

    EXPECT_EQ(LoadContextSnapshot(*f.ctx, path), 1);
    EXPECT_EQ(scoreBytes(*f.ctx), before);
    EXPECT_EQ(f.tags(kEditRow), "sbeg send") << "the row stands on the stream it now holds";

    // Saving again replaces the file the path named.
    const std::string first = path;
    ASSERT_TRUE(SaveContextSnapshot(*f.ctx, path));
    EXPECT_NE(path, first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(DeleteFileIfExists(path), 1);
    // Deleting a path that is already gone counts as zero files, not as a failure.
    EXPECT_EQ(DeleteFileIfExists(path), 0);
}

struct BrokenFile {
    const char* name;
    std::function<void(std::vector<char>&)> damage;
    SnapshotError error;
    // Matched as a part of the reported detail, so a case pins only the words that identify its
    // reason.
    const char* says;
};

TEST(SnapshotFiles, BrokenFilesAreRefusedWithAReasonAndChangeNothing) {
    // The offsets follow the file layout: the staff count at byte 4, staff 0 from byte 8, staff 1
    // from 8 + 2048. Within a staff the size is stored low byte first at 34, so a 1 in byte 35
    // turns 0x0400 into 0x0100, the 256 of the message.
    const BrokenFile cases[] = {
        {"empty", [](std::vector<char>& b) { b.clear(); }, SnapshotError::Damaged, "offset 0x0"},
        {"another file", [](std::vector<char>& b) { b[0] = 'X'; }, SnapshotError::NotASnapshot, "not a record snapshot"},
        {"count beyond the file", [](std::vector<char>& b) { b[4] = 9; }, SnapshotError::Damaged,
         "staff count 9 exceeds the file"},
        {"cut inside the last staff", [](std::vector<char>& b) { b.resize(b.size() - 10); }, SnapshotError::Damaged,
         "needs 1024 bytes, 1014 left"},
        {"a staff size below a block", [](std::vector<char>& b) { b[8 + 2048 + 35] = 1; }, SnapshotError::Damaged,
         "staff 1 has size 256"},
        {"a stream end past the block", [](std::vector<char>& b) { b[8 + 39] = 0x7F; }, SnapshotError::Damaged,
         "staff 0:"},
        {"bytes after the last staff", [](std::vector<char>& b) { b.push_back(0); }, SnapshotError::Damaged,
         "1 bytes after the last staff"},
    };
    // Staff 0 of 2,048 bytes, staff 1 of 1,024.
    ScoreFixture f;
    f.build(1, 1, 1, 2);
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    for (int i = 0; i < 40; ++i) addClef(*f.ctx, 100 + 40 * i);
    ASSERT_EQ(f.staff(kEditRow).allocatedSize(), 2048);
    std::string path;
    ASSERT_TRUE(SaveContextSnapshot(*f.ctx, path));
    const std::vector<char> good = readAll(path);
    // The score must differ from the saved file here, or a load that wrongly went through would
    // leave the same bytes and pass unnoticed.
    addClef(*f.ctx, 50);
    const auto now = scoreBytes(*f.ctx);
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> bytes = good;
        c.damage(bytes);
        writeAll(path, bytes);
        SnapshotImage image;
        std::string detail;
        EXPECT_EQ(ReadContextSnapshot(path, image, &detail), c.error);
        EXPECT_NE(detail.find(c.says), std::string::npos) << detail;
        EXPECT_TRUE(detail.starts_with(path)) << detail;
        // After a refusal the image holds no staves, not even those read before the damage was
        // met.
        EXPECT_TRUE(image.staves.empty());
        EXPECT_EQ(LoadContextSnapshot(*f.ctx, path), 0);
        EXPECT_EQ(scoreBytes(*f.ctx), now);
    }
    // Files that cannot be opened say so, and nothing else is touched.
    DeleteFileIfExists(path);
    // This path exists but is a folder, while the other one has just been deleted; both must give
    // the same error.
    const fs::path folder = fs::path(path).replace_filename("QVU-FOLDER.TMP");
    fs::create_directory(folder);
    for (const std::string& unreadable : {path, folder.string()}) {
        SCOPED_TRACE(unreadable);
        SnapshotImage image;
        EXPECT_EQ(ReadContextSnapshot(unreadable, image), SnapshotError::CannotOpen);
        EXPECT_EQ(LoadContextSnapshot(*f.ctx, unreadable), 0);
        EXPECT_EQ(scoreBytes(*f.ctx), now);
    }
    fs::remove(folder);
}

TEST(SnapshotFiles, AFileOfAnotherStructureDoesNotLoad) {
    ScoreFixture f;
    f.build(1, 1, 1, 2);
    std::string path;
    ASSERT_TRUE(SaveContextSnapshot(*f.ctx, path));
    f.selectStaff(kEditRow, 0, 0, 0, 1);
    // The file was saved with two staves in the system and the score now has three, so the file
    // itself is sound and only the comparison with the score can refuse it.
    ASSERT_EQ(InsertStaff(*f.ctx, 1, {0, 0, 10, 10}), 1);
    const auto now = scoreBytes(*f.ctx);
    SnapshotImage image;
    ASSERT_EQ(ReadContextSnapshot(path, image), SnapshotError::None);
    EXPECT_EQ(PrepareSnapshotLoad(*f.ctx, image), SnapshotError::OtherStructure);
    EXPECT_EQ(LoadContextSnapshot(*f.ctx, path), 0);
    EXPECT_EQ(scoreBytes(*f.ctx), now);
    DeleteFileIfExists(path);
}

TEST(SnapshotFiles, PurgeRemovesOnlyLeftoversOfEndedRuns) {
    const fs::path dir = platform::privateTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string own = "QVU" + std::to_string(::getpid()) + "-OWN.TMP";
    // One reason to stay per name: this process is running, process 1 is running, the ending is
    // not .TMP, the prefix is not QVU.
    const std::vector<std::string> kept = {own, "QVU1-INIT.TMP", "QVU0-NOTES.TXT", "OTHER.TMP"};
    const std::vector<std::string> removed = {"QVU0-ENDED.TMP", "QVUXYZ.TMP"};
    for (const auto& name : kept) std::ofstream(dir / name) << "x";
    for (const auto& name : removed) std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "QVU0-FOLDER.TMP");

    // The count is exact, so the directory must hold no other leftovers of ended runs when the
    // test starts.
    EXPECT_EQ(PurgeTempFiles(), int(removed.size()));
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / "QVU0-FOLDER.TMP"));
    for (const auto& name : kept) fs::remove(dir / name);
    fs::remove(dir / "QVU0-FOLDER.TMP");
}

}  // namespace
}  // namespace store
