// Drum style files: the header and hits as read, widening of the cycle, versions, names and the
// style folders, and files refused whole (truncated, hostile counts, bad names).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "midi/objects/drum_style.h"
#include "platform/byte_cursor.h"

namespace midi {
namespace {

// Builds drum style files byte by byte in memory, so that the parser can be given damaged ones as
// well as good ones, then checks names and the lookup through the style folders. A row of hits
// goes through styleFile to bytes, and those go either straight to ParseDrumStyle or to disk for
// ListDrumStyles and LoadDrumStyle. The fields here are plain unsigned numbers, which styleFile
// narrows to the width each has in the file. The folder list is shared by the program, so the
// folder tests set it before they run and clear it afterwards.
struct Hit {
    unsigned measure, beat, offset, key, duration, velocity;
};

// The layout is little-endian: a header of 4 + 2 + 1 + 2 + 2 + 4 = 15 bytes, then 9 bytes for each
// hit. The default count is a marker meaning the real number of hits; any other value is written
// as it is, so a file can claim hits it does not hold.
std::vector<std::uint8_t> styleFile(unsigned version, unsigned genre, unsigned beats, unsigned measures,
                                    std::vector<Hit> hits, std::uint32_t count = 0xFFFF'FFFEu) {
    platform::ByteWriter out;
    for (char c : std::string_view("QVDP")) out.u8(std::uint8_t(c));
    out.u16le(std::uint16_t(version));
    out.u8(std::uint8_t(genre));
    out.u16le(std::uint16_t(beats));
    out.u16le(std::uint16_t(measures));
    out.u32le(count == 0xFFFF'FFFEu ? std::uint32_t(hits.size()) : count);
    for (const Hit& h : hits) {
        out.u16le(std::uint16_t(h.measure));
        out.u8(std::uint8_t(h.beat));
        out.u16le(std::uint16_t(h.offset));
        out.u8(std::uint8_t(h.key));
        out.u16le(std::uint16_t(h.duration));
        out.u8(std::uint8_t(h.velocity));
    }
    return out.take();
}

TEST(DrumStyle, ReadsHeaderAndHitsWideningTheCycleAndSkippingBadHits) {
    // The expected beats and measures are the larger of the header's figure and the highest hit
    // position plus one, as positions count from zero: measure 2, beat 5 needs 3 measures of 6
    // beats. Measure 65535 therefore needs 65536, which no longer fits the 16 bits of the file's
    // field. Refused files are expected to leave 1, 1 and no hits.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool ok;
        std::uint32_t beats, measures;
        std::size_t hits;
    } cases[] = {
        {"a hit on beat 5 of measure 2 widens 4/1 to 6/3", styleFile(1, 3, 4, 1, {{2, 5, 0, 36, 500, 100}}), true, 6, 3, 1},
        {"version 0 reads like 1", styleFile(0, 0, 4, 2, {{0, 0, 0, 36, 500, 100}, {1, 3, 500, 38, 250, 90}}), true, 4, 2, 2},
        {"version 2 is refused", styleFile(2, 0, 4, 1, {}), false, 1, 1, 0},
        {"a hit on measure 65535 does not wrap the cycle", styleFile(1, 0, 4, 1, {{65535, 0, 0, 36, 1, 1}}), true, 4, 65536, 1},
        {"0 measures and no hits still make a cycle of 1", styleFile(1, 0, 0, 0, {}), true, 1, 1, 0},
        {"key 200 and velocity 128 are skipped", styleFile(1, 0, 4, 1, {{0, 0, 0, 200, 1, 1}, {0, 1, 0, 36, 1, 128}, {0, 2, 0, 127, 1, 127}}), true, 4, 1, 1},
        {"a count of 0xFFFFFFFF in 20 bytes", styleFile(1, 0, 4, 1, {}, 0xFFFF'FFFFu), false, 1, 1, 0},
        {"a hit cut short", [] { auto f = styleFile(1, 0, 4, 1, {{0, 0, 0, 36, 1, 1}, {0, 1, 0, 38, 1, 1}}); f.pop_back(); return f; }(), false, 1, 1, 0},
        {"a wrong magic", [] { auto f = styleFile(1, 0, 4, 1, {}); f[0] = 'X'; return f; }(), false, 1, 1, 0},
        {"nothing at all", {}, false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrumStyle style;
        // A leftover hit is planted so that a refused or empty file has something to clear.
        style.hits.push_back({});
        std::string why;
        EXPECT_EQ(ParseDrumStyle(c.file, style, true, &why), c.ok);
        // The reason is filled in exactly when the file is refused; bad hits that are merely
        // skipped leave it empty.
        EXPECT_EQ(why.empty(), c.ok);
        EXPECT_EQ(style.beatsPerMeasure, c.beats);
        EXPECT_EQ(style.measuresPerCycle, c.measures);
        EXPECT_EQ(style.hits.size(), c.hits);  // a refused file leaves no half pattern
    }
    DrumStyle style;
    ASSERT_TRUE(ParseDrumStyle(styleFile(1, 3, 4, 1, {{1, 2, 250, 38, 500, 90}}), style, true));
    EXPECT_EQ(style.genre, 3);
    EXPECT_EQ(style.hits[0], (DrumHit{1, 2, 250, 38, 500, 90}));
    // Without hits the count and what follows are not read.
    DrumStyle header;
    // The same count of 0xFFFFFFFF is refused above, when hits are asked for.
    EXPECT_TRUE(ParseDrumStyle(styleFile(1, 0, 3, 2, {}, 0xFFFF'FFFFu), header, false));
    EXPECT_EQ(header.beatsPerMeasure, 3u);
}

TEST(DrumStyle, GenresAndNames) {
    EXPECT_EQ(GenreName(0), "Rock");
    EXPECT_EQ(GenreName(23), "Waltz");
    // Genres 0 to 23 have names, so 24 is the first number past the end.
    EXPECT_EQ(GenreName(24), "Unknown");
    EXPECT_EQ(GenreName(-1), "Unknown");
    DrumStyle style;
    style.setNameFromFile("Funk.Groove.qvd");
    // The name ends at the first dot, not at the extension.
    EXPECT_EQ(style.name, "Funk");
    // A style name becomes part of a path, so separators and dot names that could lead out of the
    // style folders are refused.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) EXPECT_FALSE(IsValidStyleName(bad)) << bad;
    EXPECT_TRUE(IsValidStyleName("Funk"));
    EXPECT_TRUE(StylePath("../x").empty());
}

class StyleFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        user = std::filesystem::path(dir.path().toStdString()) / "user";
        install = std::filesystem::path(dir.path().toStdString()) / "install";
        std::filesystem::create_directories(user);
        std::filesystem::create_directories(install);
        // The order matters: the first folder is searched first, which lets the user's copy hide
        // the installed one.
        SetStyleFolders({user, install});
    }
    // Runs before the temporary folder is removed, so the shared list does not keep pointing at
    // deleted paths.
    void TearDown() override { SetStyleFolders({}); }
    // Writes raw bytes past SaveDrumStyle, so files the reader must refuse can be placed in a
    // folder.
    void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    QTemporaryDir dir;
    std::filesystem::path user, install;
};

TEST_F(StyleFoldersTest, TheUsersStyleWinsAndRefusedFilesAreNotListed) {
    DrumStyle rock;
    rock.name = "Rock";
    rock.genre = 0;
    rock.beatsPerMeasure = 4;
    rock.hits = {{0, 0, 0, 36, 500, 100}, {0, 1, 0, 38, 500, 100}};
    std::string why;
    ASSERT_TRUE(SaveDrumStyle(rock, install / "Rock.qvd", &why)) << why;
    // The two copies differ only in genre, which tells below which of them was found.
    rock.genre = 5;
    ASSERT_TRUE(SaveDrumStyle(rock, user / "Rock.qvd", &why)) << why;
    write(install / "Funk.Groove.qvd", styleFile(1, 24, 3, 2, {}));
    write(install / "Broken.qvd", styleFile(2, 0, 4, 1, {}));
    // Claims 7 hits and holds none. Its header alone is valid, so leaving it out of the list takes
    // more than a look at the header.
    write(user / "Cut.qvd", styleFile(1, 0, 4, 1, {}, 7));

    const auto listed = ListDrumStyles();
    // Rock counts once although both folders have it; the other entry is Funk, whose genre 24 has
    // no name but does not make the file invalid.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Funk");
    EXPECT_EQ(GenreName(listed[0].genre), "Unknown");
    EXPECT_EQ(listed[0].measuresPerCycle, 2u);
    EXPECT_EQ(listed[1].name, "Rock");
    EXPECT_EQ(listed[1].genre, 5);

    DrumStyle loaded;
    loaded.name = "Rock";
    ASSERT_TRUE(LoadDrumStyle(loaded, true));
    EXPECT_EQ(loaded.hits, rock.hits);
    EXPECT_EQ(loaded.genre, 5);
    // "Funk" is looked for as Funk.qvd, which does not exist.
    DrumStyle funk;
    funk.name = "Funk";
    EXPECT_FALSE(LoadDrumStyle(funk, true));
    DrumStyle cut;
    cut.name = "Cut";
    EXPECT_FALSE(LoadDrumStyle(cut, true));
    EXPECT_FALSE(cut.hasHits());
    DrumStyle escape;
    // From the user folder this path would reach an existing Rock.qvd, so it is the name check
    // that has to stop it.
    escape.name = "../install/Rock";
    EXPECT_FALSE(LoadDrumStyle(escape, true));
    // A style without a name stands for silence and loads without a file, although an empty name
    // is not a valid style name.
    DrumStyle silent;
    EXPECT_TRUE(LoadDrumStyle(silent, true));
}

}  // namespace
}  // namespace midi
