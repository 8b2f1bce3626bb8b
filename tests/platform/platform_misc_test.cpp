// String table, text encoding, temporary files and posted window messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/file_reading.h"
#include "platform/strings.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"
#include "platform/window_messages.h"
#include "resources/string_table.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

TEST(StringTable, IdsAreUniqueAndLookupsWork) {
    std::set<std::uint32_t> seen;
    for (const auto& e : resources::stringEntries())
        EXPECT_TRUE(seen.insert(e.id).second) << "string " << e.id << " is defined twice";
    EXPECT_EQ(loadString(57344), "Quintavera 3.4 Tarvo Edition");
    EXPECT_EQ(loadString(11), "Software\\Velmora");
    EXPECT_EQ(loadString(0xFFFFFF), "");
    EXPECT_FALSE(hasString(0xFFFFFF));
}

TEST(TextEncoding, Windows1252RoundTripsAndReplacesWhatItCannotHold) {
    const std::string cp = "\x80 \x9F \xE9 \x81";  // euro, Y diaeresis, e acute, undefined byte
    const std::string utf8 = cp1252ToUtf8(cp);
    EXPECT_EQ(utf8, "\u20AC \u0178 \u00E9 \u0081");
    EXPECT_EQ(utf8ToCp1252(utf8), cp);
    EXPECT_EQ(utf8ToCp1252("\u266F sharp"), "? sharp");
    EXPECT_EQ(utf8ToCp1252("bad \xC3"), "bad ?");
    EXPECT_EQ(cp1252ToQString("\x80"), QString(QChar(0x20AC)));
}

TEST(TextEncoding, TheCheckingConversionStoresOrRefusesWhole) {
    struct Case {
        QString text;
        std::optional<std::string> bytes;
        char32_t refused;
    };
    const Case cases[] = {
        {QStringLiteral("\u00E9\u20AC\u0153"), std::string("\xE9\x80\x9C"), 0},
        {QStringLiteral("plain"), std::string("plain"), 0},
        {QStringLiteral("a\u0151"), std::nullopt, 0x151},
        {QStringLiteral("\u4E2D"), std::nullopt, 0x4E2D},
        {QString::fromUtf8("\xF0\x9F\x8E\xB5"), std::nullopt, 0x1F3B5},  // outside the first plane
        {QString(QChar(0xDC00)), std::nullopt, 0xDC00},                         // a lone surrogate
    };
    for (const Case& c : cases) {
        char32_t refused = 0;
        EXPECT_EQ(qStringToCp1252Checked(c.text, &refused), c.bytes) << c.text.toStdString();
        EXPECT_EQ(refused, c.refused);
    }
    EXPECT_EQ(describeCharacter(0x151), QStringLiteral("\u201C\u0151\u201D (U+0151)"));
    EXPECT_EQ(describeCharacter(0xD800), QStringLiteral("U+D800"));
}

TEST(TempFiles, PrivateDirectoryIsOursAndClosed) {
    QTemporaryDir root;
    fs::path dir = fs::path(root.path().toStdString()) / "private";
    setPrivateTempDir(dir);
    ASSERT_EQ(privateTempDir(), dir);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::path a = createUniqueTempFile("QVU", ".TMP");
    fs::path b = createUniqueTempFile("QVU", ".TMP");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), dir);
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A directory that is a symbolic link (someone else's choice of place) is refused.
    fs::path target = fs::path(root.path().toStdString()) / "elsewhere";
    fs::create_directory(target);
    fs::path link = fs::path(root.path().toStdString()) / "linked";
    fs::create_directory_symlink(target, link);
    setPrivateTempDir(link);
    EXPECT_TRUE(privateTempDir().empty());
    EXPECT_TRUE(createUniqueTempFile("QVU", ".TMP").empty());
    setPrivateTempDir(fs::path(root.path().toStdString()) / "again");
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TempFiles, AtomicFileKeepsTheOldFileUntilCommit) {
    QTemporaryDir root;
    fs::path target = fs::path(root.path().toStdString()) / "score.enf";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    {
        AtomicFile f(target);
        ASSERT_TRUE(f.open());
        const std::uint8_t half[] = {'n', 'e'};
        ASSERT_TRUE(f.write(half));
        // Abandoned without commit: the old file stays and no temporary is left behind.
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    const std::uint8_t data[] = {'n', 'e', 'w'};
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, data, &error)) << error;
    EXPECT_EQ(readAll(target), "new");
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    EXPECT_FALSE(writeFileAtomically(fs::path(root.path().toStdString()) / "no" / "such.enf", data, &error));
    EXPECT_FALSE(error.empty());
}

// What a save does to what stands at the target's name.
TEST(TempFiles, AtomicSaveOverLinksSpecialFilesAndLongNames) {
    QTemporaryDir root;
    const fs::path dir = root.path().toStdString();
    const std::uint8_t data[] = {'n', 'e', 'w'};
    std::string error;

    // A symbolic link (relative, through a second link) stays a link; the file it names changes.
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "score.enf") << "old";
    fs::create_symlink("real/score.enf", dir / "hop");
    fs::create_symlink("hop", dir / "link.enf");
    ASSERT_TRUE(writeFileAtomically(dir / "link.enf", data, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.enf"));
    EXPECT_TRUE(fs::is_symlink(dir / "hop"));
    EXPECT_EQ(readAll(dir / "real" / "score.enf"), "new");

    // A dangling link: the file it names is made.
    fs::create_symlink("real/made.enf", dir / "dangling.enf");
    ASSERT_TRUE(writeFileAtomically(dir / "dangling.enf", data, &error)) << error;
    EXPECT_EQ(readAll(dir / "real" / "made.enf"), "new");

    // A FIFO, a folder and a link to a FIFO are refused by name and left as they are.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.enf");
    fs::create_symlink("pipe", dir / "to-pipe.enf");
    for (const char* name : {"pipe", "folder.enf", "to-pipe.enf"}) {
        error.clear();
        EXPECT_FALSE(writeFileAtomically(dir / name, data, &error)) << name;
        EXPECT_EQ(error, "not a regular file") << name << ": " << error;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.enf"));

    // A file made read-only is kept as it is, also through a link, though its folder is writable.
    std::ofstream(dir / "locked.enf") << "old";
    ::chmod((dir / "locked.enf").c_str(), 0444);
    fs::create_symlink("locked.enf", dir / "to-locked.enf");
    for (const char* name : {"locked.enf", "to-locked.enf"}) {
        error.clear();
        EXPECT_FALSE(writeFileAtomically(dir / name, data, &error)) << name;
        EXPECT_EQ(error, "the file is read-only") << name;
    }
    EXPECT_EQ(readAll(dir / "locked.enf"), "old");

    // A name of 255 bytes, the file system's limit.
    std::string longBase(255, 'x');
    longBase.replace(251, 4, ".enf");
    const fs::path longName = dir / longBase;
    ASSERT_TRUE(writeFileAtomically(longName, data, &error)) << error;
    EXPECT_EQ(readAll(longName), "new");

    // Loops of links fail with a message.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    EXPECT_FALSE(writeFileAtomically(dir / "loop-a", data, &error));
    EXPECT_NE(error.find("symbolic links"), std::string::npos) << error;
}

// A save killed mid-write leaves its temporary file; the folder's next save removes it once its
// writer is gone, however fresh. A running process's file stays unless it is long unwritten (its
// number may have been taken over), and this process's own files always stay.
TEST(TempFiles, StaleTemporariesOfDeadWritersAreRemoved) {
    QTemporaryDir root;
    const fs::path dir = root.path().toStdString();
    const auto nameOf = [](long pid, const char* letters) {
        const std::string digits = std::to_string(pid);
        return ".qvsave-" + std::string(10 - digits.size(), '0') + digits + "-" + letters;
    };
    const auto make = [&](const std::string& name, bool old) {
        std::ofstream(dir / name) << "partial";
        if (old) fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    // PID 4194304 is above the kernel's largest: no process has it.
    struct Case {
        std::string name;
        bool old;
        bool kept;
    };
    const Case cases[] = {
        {nameOf(4194304, "abcdef"), true, false},
        {nameOf(4194304, "fresh1"), false, false},
        {nameOf(::getppid(), "parent"), false, true},
        {nameOf(::getppid(), "parold"), true, false},
        {nameOf(::getpid(), "ABCDEF"), true, true},
        {".qvsave-notapid000-abcdef", true, true},
    };
    for (const Case& c : cases) make(c.name, c.old);
    const std::uint8_t data[] = {'n', 'e', 'w'};
    ASSERT_TRUE(writeFileAtomically(dir / "score.enf", data));
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
}

// The one reader of outside files opens regular files only and stops at its size limit.
TEST(FileReading, OnlyRegularFilesWithinTheLimitAreRead) {
    QTemporaryDir root;
    const fs::path dir = root.path().toStdString();
    std::ofstream(dir / "ten.bin") << "0123456789";
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("ten.bin", dir / "link.bin");
    // A socket cannot be opened at all: it is still refused as what it is.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "socket").c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        fs::path path;
        std::uintmax_t limit;
        const char* error;  // empty: read
        FileLoadError code;
    };
    const Case cases[] = {
        {dir / "ten.bin", 10, "", FileLoadError::kNone},
        {dir / "link.bin", 10, "", FileLoadError::kNone},
        {dir / "ten.bin", 9, "the file's 10 bytes exceed the limit of 9 bytes", FileLoadError::kTooLarge},
        {dir / "pipe", 10, "not a regular file", FileLoadError::kNotRegularFile},
        {dir, 10, "not a regular file", FileLoadError::kNotRegularFile},
        {"/dev/zero", 10, "not a regular file", FileLoadError::kNotRegularFile},
        {dir / "socket", 10, "No such device or address", FileLoadError::kNotRegularFile},
        {dir / "missing", 10, "No such file or directory", FileLoadError::kCannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::vector<std::uint8_t> bytes{1};
        FileLoadFailure failure;
        EXPECT_EQ(readRegularFile(c.path, c.limit, bytes, failure), *c.error == 0);
        EXPECT_EQ(failure.detail, c.error);
        EXPECT_EQ(failure.error, c.code);
        EXPECT_EQ(bytes.size(), *c.error == 0 ? 10u : 0u);
    }
    ::close(listener);
}

// The sentences the loaders' callers print after a file's name (smf-dump, convert, the MIDI log).
TEST(FileReading, EachFailureHasItsSentence) {
    const std::pair<FileLoadError, std::string_view> sentences[] = {
        {FileLoadError::kNone, "the file was loaded"},
        {FileLoadError::kCannotOpen, "the file cannot be opened"},
        {FileLoadError::kNotRegularFile, "not a regular file"},
        {FileLoadError::kTooLarge, "the file is too large"},
        {FileLoadError::kCannotRead, "the file could not be read to its end"},
    };
    for (const auto& [error, sentence] : sentences) EXPECT_EQ(fileLoadMessage(error), sentence);
}

TEST(WindowMessages, DeliveredInOrderFromAnyThread) {
    std::vector<WindowMessage> got;
    MessageWindow window([&](const WindowMessage& m) { got.push_back(m); });
    postWindowMessage(&window, 0x506, 1, -1);
    std::thread other([&] {
        for (int i = 0; i < 100; ++i) postWindowMessage(&window, 0x601, std::uintptr_t(i), 0);
    });
    other.join();
    EXPECT_TRUE(got.empty());  // nothing arrives before the event loop runs
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 101u);
    EXPECT_EQ(got[0].id, 0x506u);
    EXPECT_EQ(got[0].lParam, -1);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[std::size_t(i) + 1].wParam, std::uintptr_t(i));
}

TEST(WindowMessages, DestroyedReceiverDropsItsMessages) {
    int delivered = 0;
    auto* window = new MessageWindow([&](const WindowMessage&) { ++delivered; });
    postWindowMessage(window, 0x801);
    delete window;
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(postWindowMessage(nullptr, 1));
}

}  // namespace
}  // namespace platform
