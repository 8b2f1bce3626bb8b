// Path splitting, block copies to another size, fonts named with style suffixes and the binding of
// the MIDI clock layer.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/block_copy.h"
#include "platform/midi_clock.h"
#include "platform/file_names.h"
#include "platform/path_helpers.h"
#include "platform/ui/styled_font.h"
#include "support/fakes.h"

namespace platform {
namespace {

// Covers four helpers that are independent of each other. The path, font and clock tests run
// tables of cases, while the block test follows one block through copies of several sizes. Two
// tests change state that outlasts them, the forced allocation failure and the registered clock
// factory, and each puts it back before it ends.
TEST(PathHelpers, FolderAndFileName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* folderWithSeparator;
        const char* name;
    } cases[] = {
        {"/music/song.enf", "/music", "/music/", "song.enf"},
        {"song.enf", "", "", "song.enf"},
        {"/song.enf", "", "/", "song.enf"},
        {"/music/", "/music", "/music/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFolder(c.path, false), c.folder);
        EXPECT_EQ(ExtractFolder(c.path, true), c.folderWithSeparator);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
    }
}

// A file name's bytes survive the QString the program carries them in, whatever their encoding;
// UTF-8 names read as their text.
TEST(PathHelpers, FileNamesKeepTheirBytes) {
    const std::string_view names[] = {
        "/music/song.enf",
        "/music/\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5.enf",  // UTF-8
        "/music/\xe9t\xe9.enf",                     // Latin-1
        "/\xc0\xaf/\xed\xa0\x80/\xe2\x82",            // overlong, surrogate, cut short
        "/\xff\xfe\x80",
    };
    for (std::string_view bytes : names) {
        SCOPED_TRACE(std::string(bytes));
        const QString name = fileNameFromBytes(bytes);
        EXPECT_EQ(fileNameBytes(name), bytes);
        const QString utf8 = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        // Qt decodes invalid UTF-8 to replacement characters, which encode to other bytes. The
        // right side is therefore true only for valid UTF-8, and the name must equal the plain
        // decoding in just those cases.
        EXPECT_EQ(name == utf8, utf8.toUtf8().toStdString() == bytes);
    }
}

TEST(BlockCopy, SameSizeIsTheBlockItselfOtherSizesAreCopies) {
    UniqueBlock b(allocBlock(8));
    {
        BlockLock lock(b.get());
        std::memcpy(lock.data(), "ABCDEFGH", 8);
    }
    // Compared as a bare handle and not put in a second UniqueBlock, because b already owns it.
    EXPECT_EQ(ResizeGlobalCopy(b.get(), 8), b.get());

    UniqueBlock smaller(ResizeGlobalCopy(b.get(), 3));
    ASSERT_TRUE(smaller);
    EXPECT_NE(smaller.get(), b.get());
    EXPECT_TRUE(isLiveBlock(b.get()));  // the old block stays the caller's
    ASSERT_EQ(blockSize(smaller.get()), 3u);
    EXPECT_EQ(std::memcmp(BlockLock(smaller.get()).data(), "ABC", 3), 0);

    UniqueBlock larger(ResizeGlobalCopy(b.get(), 12));
    BlockLock l(larger.get());
    // The four bytes beyond the old size must be zero.
    EXPECT_EQ(std::memcmp(l.data(), "ABCDEFGH\0\0\0\0", 12), 0);

    const std::size_t live = liveBlockCount();
    // Makes the next block allocation fail. The copy then returns the null block, and the
    // unchanged live count shows that nothing leaked and b was not freed.
    failBlockAllocationsAfter(0);
    EXPECT_EQ(ResizeGlobalCopy(b.get(), 4), kNullBlock);
    failBlockAllocationsAfter(-1);
    EXPECT_EQ(liveBlockCount(), live);
    EXPECT_EQ(ResizeGlobalCopy(kNullBlock, 4), kNullBlock);
    EXPECT_EQ(liveBlockCount(), live);
}

TEST(StyledFont, SuffixesBecomeWeightAndSlant) {
    struct Case {
        const char* face;
        const char* family;
        bool bold;
        bool italic;
    } cases[] = {
        {"Times New Roman Bold Italic", "Times New Roman", true, true},
        {"Times New Roman Italic", "Times New Roman", false, true},
        {"Arial Bold", "Arial", true, false},
        {"Liberation Serif", "Liberation Serif", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        QFont f;
        // The size is in tenths of a point, so 120 gives 12.0.
        ASSERT_TRUE(CreateStyledPointFont(f, 120, c.face, nullptr));
        EXPECT_EQ(f.family(), c.family);
        EXPECT_EQ(f.bold(), c.bold);
        EXPECT_EQ(f.italic(), c.italic);
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 12.0);
    }
    QFont f;
    // Taking the suffix off " Bold" leaves no family name, so the call fails, as it does for a
    // size of 0.
    EXPECT_FALSE(CreateStyledPointFont(f, 120, " Bold", nullptr));
    EXPECT_FALSE(CreateStyledPointFont(f, 0, "Arial", nullptr));
}

TEST(MidiClock, StartUpGoesOnWhenNothingCanPlay) {
    testing_support::FakeServices services;
    struct Case {
        const char* name;
        MidiClockFactory factory;
    } cases[] = {
        {"nothing registered", {}},
        {"no device", [] { return std::unique_ptr<MidiClockLayer>(); }},
        {"the synthesiser fails", []() -> std::unique_ptr<MidiClockLayer> { throw std::runtime_error("no sound"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before BindTimerLibrary, which has to cope with an empty factory, one that
        // returns null and one that throws.
        setMidiClockFactory(c.factory);
        EXPECT_EQ(BindTimerLibrary(1), 1);
        // Even without a device there is a clock object to call; it reports no inputs.
        ASSERT_NE(midiClock(), nullptr);
        EXPECT_EQ(midiInputDeviceCount(), 0);
        UnbindTimerLibrary();
        UnbindTimerLibrary();  // safe to repeat
        EXPECT_EQ(midiClock(), nullptr);
    }
    // None of the three failures may put up a message box.
    EXPECT_TRUE(services.boxes.shown.empty());
    // Removes the throwing factory of the last case so that later tests do not bind with it.
    setMidiClockFactory({});
}

}  // namespace
}  // namespace platform
