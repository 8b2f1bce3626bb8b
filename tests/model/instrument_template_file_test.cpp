// The instrument template file: what the writer produces, what the reader takes back, which
// files it refuses, where the copies are read from and written to, and a write that fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QBuffer>
#include <QFile>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>

#include "model/new_score.h"
#include "platform/app_settings.h"
#include "store/byte_fields.h"
#include "support/golden.h"
#include "support/test_paths.h"

namespace model {
namespace {

QString dataPath(const char* name) { return QString::fromStdString(QV_TEST_DATA("data/templates").string() + "/") + name; }

// A file that cannot be opened gives the same empty array as an empty file, so comparing the
// result with non-empty expected bytes also fails when the file is missing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The failed ASSERT leaves only this function, not the test that called it, and needs the void
// return type. The bytes reach the disk when f closes at the end of the scope, so the callers can
// read the path right after the call.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The user's and the install's folders point at folders of the test.
struct TemplateFolders : ::testing::Test {
    std::filesystem::path dir = testing_support::testTempDir();
    // Taken while the fixture is constructed, before SetUp assigns the folder, so TearDown has the
    // earlier value to put back.
    QString savedProgram = platform::ProgramFolder();
    QString user, install;
    // Only the install folder is created. Tests that place a file in the user's folder themselves
    // call mkpath first, while the round trip of the built-in set relies on the writer to manage
    // without that.
    void SetUp() override {
        user = QString::fromStdString((dir / "user").string());
        install = QString::fromStdString((dir / "install").string());
        QDir().mkpath(install);
        InstrumentTemplateUserFolder() = user;
        platform::ProgramFolder() = install;
    }
    // Both folders are state outside the fixture, assigned through the returned references, and
    // would otherwise still point at this test's directory in later tests.
    void TearDown() override {
        InstrumentTemplateUserFolder().clear();
        platform::ProgramFolder() = savedProgram;
    }
    QString path(const char* name) const { return QString::fromStdString((dir / name).string()); }
};

TEST_F(TemplateFolders, TheBuiltInSetWrittenAndReadBackKeepsEveryByte) {
    PartTableBytes builtIn;
    LoadDefaultInstrumentTemplates(builtIn.table());
    const QByteArray text = FormatInstrumentTemplates(builtIn.table());
    testing_support::expectMatchesGolden(text.toStdString(), QV_TEST_DATA("data/templates/built_in.def.golden"));
    // Every line ends in CR LF, none in a bare LF.
    EXPECT_EQ(text.count("\r\n"), 70);
    // Each CR LF also counts as one LF, so equal totals mean that no LF stands without its CR. The
    // 70 lines are the header and one for each of the 69 built-in entries.
    EXPECT_EQ(text.count('\n'), 70);

    QString error;
    ASSERT_TRUE(WriteInstrumentTemplateFile(builtIn.table(), &error)) << error.toStdString();
    EXPECT_EQ(readAll(UserInstrumentTemplateFilePath()), text);
    PartTableBytes back;
    LoadDefaultInstrumentTemplates(back.table());
    ASSERT_TRUE(ReadInstrumentTemplateFile(back.table()));
    // The comparison covers the whole buffer and not just the entries in use. Both tables start
    // from the same default set, so bytes the text does not carry are equal on both sides.
    EXPECT_EQ(std::memcmp(back.bytes.data(), builtIn.bytes.data(), back.bytes.size()), 0);
    // Only the user's copy is written.
    EXPECT_FALSE(QFile::exists(InstrumentTemplateFilePath()));
}

TEST(InstrumentTemplateWriter, NamesAreMarkedPaddedAndReadBackWhole) {
    struct Case {
        const char* longName;
        const char* shortName;
        const char* longField;   // as written, between the quotes
        const char* shortField;
    };
    // A name is followed by a backslash and a zero as two visible characters, then dots up to a
    // fixed width of 27 for the long field and 13 for the short one. "Oboes" takes 5 + 2 + 20
    // dots; names of 25 and 11 characters fill their fields with no dots. The comma and backslash
    // case shows that neither character ends a name early.
    const Case cases[] = {
        {"Oboes", "Obo", "Oboes\\0....................", "Obo\\0........"},
        {"Twenty-five characters ok", "Elevenchars", "Twenty-five characters ok\\0", "Elevenchars\\0"},
        {"Comma, and \\ slash", "a,b\\c", "Comma, and \\ slash\\0.......", "a,b\\c\\0......"},
        {"", "", "\\0.........................", "\\0..........."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longName);
        PartTableBytes b;
        LoadDefaultInstrumentTemplates(b.table());
        b.table().setCount(1);
        b.table().entry(0).setLongName(c.longName);
        b.table().entry(0).setShortName(c.shortName);
        // Offsets 40 and 42 are the two numbers written right after the names: the program and the
        // transposition, here at the top and the bottom of their accepted ranges.
        store::storeI16(b.table().entry(0).data() + 40, 127);
        store::storeI16(b.table().entry(0).data() + 42, -24);
        b.table().entry(0).setColour(0x00FF8040);
        const QByteArray text = FormatInstrumentTemplates(b.table());
        // The colour appears in decimal: 0x00FF8040 is 255 * 65536 + 128 * 256 + 64 = 16744512.
        const QByteArray expected = QByteArray("1, 0, 7,\r\n          0, \"") + c.longField + "\", \"" + c.shortField +
                                    "\", 127, -24, 0, 16744512, \"\\000\", \"\\000\", 0,\r\n";
        EXPECT_EQ(text.toStdString(), expected.toStdString());

        PartTableBytes back;
        LoadDefaultInstrumentTemplates(back.table());
        QByteArray copy = text;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(ReadInstrumentTemplates(back.table(), in));
        // The table held the whole default set before the read, so a size of 1 shows that the
        // count came from the text.
        EXPECT_EQ(back.table().size(), 1);
        EXPECT_EQ(back.table().GetLongName(0), c.longName);
        EXPECT_EQ(back.table().GetShortName(0), c.shortName);
        EXPECT_EQ(store::loadI16(back.table().entry(0).data() + 42), -24);
        EXPECT_EQ(back.table().entry(0).colour(), 0x00FF8040u);
    }
}

// Files a user may have edited by hand. Refused ones leave the caller's table as it was when read
// through the user's copy; accepted ones keep their fields in range.
TEST_F(TemplateFolders, HostileFilesAreRefusedOrKeptInRange) {
    // One entry line as the writer pads it.
    auto line = [](int program, int transposition, const char* end = "\r\n") {
        // The names stay fixed so that a case varies only the two numbers. The end argument covers
        // this line alone; the header's line ending is part of each case's text.
        return QByteArray("        0, \"Flute\\0....................\", \"Flu\\0........\", ") + QByteArray::number(program) +
               ", " + QByteArray::number(transposition) + ", 0,   0, \"\\000\", \"\\000\", 0," + end;
    };
    const QByteArray entry0 = line(73, 0);
    struct Case {
        const char* what;
        QByteArray text;
        bool accepted;
    };
    // The header line holds the entry count, the instrument name set and the drum name set. The
    // accepted cases touch both ends of the program range 0 to 127, the transposition range -24 to
    // 24 and the drum sets 6 to 11. The last case has over-long names without an end mark and
    // fewer trailing fields than the writer produces, and is still accepted.
    const Case cases[] = {
        {"negative count", "-3, 0, 7,\r\n" + entry0, false},
        {"program 999", "1, 0, 7,\r\n" + line(999, 0), false},
        {"program -1", "1, 0, 7,\r\n" + line(-1, 0), false},
        {"transposition 30", "1, 0, 7,\r\n" + line(73, 30), false},
        {"transposition -25", "1, 0, 7,\r\n" + line(73, -25), false},
        {"instrument set 42", "1, 42, 7,\r\n" + entry0, false},
        {"drum set 5", "1, 0, 5,\r\n" + entry0, false},
        {"drum set 12", "1, 0, 12,\r\n" + entry0, false},
        {"edges of every range", "1, 5, 11,\r\n" + line(127, 24), true},
        {"LF only", "1, 0, 6,\n" + line(0, -24, "\n"), true},
        {"30-character names", "1, 0, 7,\r\n        0, \"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234\", \"abcdefghijklmnopqrstuvwxyz1234\", 1, 0, 0, 0,\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(user);
        writeAll(UserInstrumentTemplateFilePath(), c.text);
        PartTableBytes table;
        LoadDefaultInstrumentTemplates(table.table());
        PartTableBytes before = table;
        EXPECT_EQ(ReadInstrumentTemplateFile(table.table()), c.accepted);
        if (!c.accepted) {
            // In a case such as program 999 the header is valid and the fault comes only in the
            // entry, so even a partly read file must leave no trace in the table.
            EXPECT_EQ(std::memcmp(table.bytes.data(), before.bytes.data(), table.bytes.size()), 0);
            continue;
        }
        const PartTable t = table.table();
        EXPECT_EQ(t.size(), 1);
        EXPECT_TRUE(t.instrumentNameSet() >= 0 && t.instrumentNameSet() <= 5);
        EXPECT_TRUE(t.drumNameSet() >= 6 && t.drumNameSet() <= 11);
        // The 30-character names must come back cut to the 25 and 11 characters that the fields
        // hold.
        EXPECT_LE(t.GetLongName(0).size(), 25u);
        EXPECT_LE(t.GetShortName(0).size(), 11u);
        // What was accepted is written and read back the same.
        const QByteArray once = FormatInstrumentTemplates(t);
        writeAll(UserInstrumentTemplateFilePath(), once);
        PartTableBytes again;
        LoadDefaultInstrumentTemplates(again.table());
        ASSERT_TRUE(ReadInstrumentTemplateFile(again.table()));
        EXPECT_EQ(FormatInstrumentTemplates(again.table()), once);
    }
}

// The user's copy first, then the install's, then the built-in set; a damaged user copy does not
// hide a good install copy.
TEST_F(TemplateFolders, CopiesAreReadInOrder) {
    struct Case {
        const char* userFile;
        const char* installFile;
        int count;
        const char* first;
    };
    const Case cases[] = {
        {"three_entries.def", nullptr, 3, "Recorder"},
        {nullptr, "three_entries.def", 3, "Recorder"},
        {"entry_numbered_wrong.def", "three_entries.def", 3, "Recorder"},
        {"entry_numbered_wrong.def", nullptr, 69, "PianoR"},
        {nullptr, nullptr, 69, "PianoR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.userFile ? c.userFile : "-") + " / " + (c.installFile ? c.installFile : "-"));
        // Each case starts with neither copy present. QFile::copy refuses to overwrite an existing
        // file, so a leftover from the previous case would make the copies below fail.
        QDir(user).removeRecursively();
        QFile::remove(InstrumentTemplateFilePath());
        if (c.userFile) {
            QDir().mkpath(user);
            ASSERT_TRUE(QFile::copy(dataPath(c.userFile), UserInstrumentTemplateFilePath()));
        }
        if (c.installFile) {
            ASSERT_TRUE(QFile::copy(dataPath(c.installFile), InstrumentTemplateFilePath()));
        }
        PartTableBytes t;
        // The result is 1 even when no usable file exists, so the count and the first name are
        // what tell the sources apart: 3 entries from a file, 69 from the built-in set.
        ASSERT_EQ(LoadInstrumentTemplates(t.table()), 1);
        EXPECT_EQ(t.table().size(), c.count);
        EXPECT_EQ(t.table().GetLongName(0), c.first);
    }
}

// A write that the file system refuses half-way (the file size limit here, which binds even the
// superuser) keeps the old file and says why.
TEST_F(TemplateFolders, AFailedWriteKeepsTheOldFile) {
    QDir().mkpath(user);
    const QByteArray old = readAll(dataPath("three_entries.def"));
    writeAll(UserInstrumentTemplateFilePath(), old);
    PartTableBytes builtIn;
    LoadDefaultInstrumentTemplates(builtIn.table());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit fails with an error that the writer can report, so this must come before the limit is
    // lowered.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The built-in set's text is well over 1024 bytes, its 69 pairs of padded names alone taking
    // 69 * 40 = 2760. Only the soft limit changes, so the process may raise it again without
    // privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = WriteInstrumentTemplateFile(builtIn.table(), &error);
    // The limit binds every file the process writes, the test runner's output included, so it is
    // lifted before any expectation is checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(UserInstrumentTemplateFilePath()), old);
    EXPECT_EQ(QDir(user).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary file left
}

}  // namespace
}  // namespace model
