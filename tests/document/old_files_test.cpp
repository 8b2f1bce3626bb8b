// Files of the older versions, built by hand, load with the conversions their versions need.
#include <gtest/gtest.h>

#include <cstring>

#include "document/enf/enf_score.h"
#include "enf_test_scores.h"
#include "old_enf_files.h"
#include "platform/settings.h"
#include "platform/memory_blocks.h"
#include "store/record_types.h"
#include "store/score_tree.h"
#include "store/stream_validator.h"

namespace document::enf {
namespace {

using namespace testing;
using namespace store;

// A loaded hand-built file and its first staff.
struct Loaded {
    TestScore score;
    EnfReadResult read;
    // Stays empty when the read fails, so a test has to check `read` before it calls block() or
    // first().
    std::vector<std::uint8_t> staff;  // copy of the first staff block

    // Builds the image, reads it into this object's own score and copies the first staff block
    // out. A failed read is not reported here: the status stays in `read` for the test to judge,
    // which lets the refusal tests use the same helper.
    Loaded(const OldFile& file, const EnfReadOptions& options = plainOptions()) {
        read = readEnf(buildOldFile(file), *score.ctx, options);
        if (!read) return;
        forEachStaffBlock(*score.ctx, [&](const StaffPlace& place) {
            // This leaves the callback and not the walk, so later blocks are still visited but the
            // first copy is kept.
            if (!staff.empty()) return;
            // The block is locked just for the copy; the tests then look at `staff` and need no
            // lock of their own.
            platform::BlockLock lock(place.handle);
            staff.assign(lock.data(), lock.data() + lock.size());
        });
    }
    // Refers to the bytes of `staff`, so the answer must not outlive this object.
    StaffBlockRef block() { return StaffBlockRef(staff.data()); }
    // The record after 'sbeg'.
    const std::uint8_t* first() { return block().record(18); }
};

TEST(EnfVersions, AcceptedRangesLoadAndOthersAreRefused) {
    struct Case {
        int version;
        bool accepted;
    };
    // Both ends of the ranges are tried: 264 to 265, 271 to 276 and 281 to 299 load, while 263,
    // 266, 270, 277, 280 and 300 are refused.
    const Case cases[] = {{263, false}, {264, true}, {265, true}, {266, false}, {270, false}, {271, true},
                          {272, true},  {273, true}, {274, true}, {275, true},  {276, true},  {277, false},
                          {280, false}, {281, true}, {285, true}, {290, true},  {295, true},  {298, true},
                          {299, true},  {300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        OldFile file;
        file.version = c.version;
        // Set for all versions alike; the builder writes the styles from 267 on and leaves them
        // out below that.
        file.styles = stylesOf(fiveStyles());
        file.records = {oldRecord(c.version, "clef", 18, {1, 0})};
        Loaded loaded(file);
        EXPECT_EQ(loaded.read.status, c.accepted ? EnfReadStatus::Ok : EnfReadStatus::BadVersion) << loaded.read.detail;
        // A refused file leaves no staff copy, so the checks that read the block must not be
        // reached.
        if (!c.accepted) continue;
        EXPECT_EQ(loaded.read.version, c.version);
        EXPECT_TRUE(validateStaffBlock(loaded.staff));
        // Once loaded, the type data of a full record starts at 16, after 8 bytes of header and 8
        // of box, even where the file's header had 6 bytes.
        EXPECT_EQ(loaded.first()[16], 1);
    }
}

// "ENFX" differs from "ENF " in its last byte alone, so it shows that the fourth byte counts too.
TEST(EnfVersions, EitherMagicIsAFileAndAnyOtherIsNot) {
    for (const char* magic : {"ENF ", "EMNF", "ENFX", "RIFF"}) {
        SCOPED_TRACE(magic);
        OldFile file;
        // Copies exactly four bytes: the array has no room for the literal's closing zero.
        std::memcpy(file.magic, magic, 4);
        const bool good = magic == std::string("ENF ") || magic == std::string("EMNF");
        EXPECT_EQ(Loaded(file).read.status, good ? EnfReadStatus::Ok : EnfReadStatus::BadMagic);
    }
}

// One field of a record after loading: its offset, width (1, 2 or 4 bytes) and value.
struct Field {
    // Counted from the start of the loaded record, so the type data begins at 8 in a record
    // without a box and at 16 in a full one.
    int offset;
    int width;
    int value;
};

struct RecordCase {
    const char* what;
    int version;
    const char* tag;
    // The size in memory, which can exceed what `data` and the header fill: 'dyns' of 289 states
    // 18, but the file holds 17 bytes, as its velocity is not stored.
    int length;
    std::vector<std::uint8_t> data;  // the type data as the file holds it
    std::vector<Field> expected;
    // Null when loading keeps the tag.
    const char* tagAfter = nullptr;
};

// Single bytes are unsigned, so 0xC0 compares as 192, while two-byte fields are signed, so the
// "all voices" value FF FF compares as -1. A width other than 1 or 2 reads four bytes.
int fieldValue(const std::uint8_t* r, const Field& f) {
    switch (f.width) {
        case 1: return r[f.offset];
        case 2: return loadI16(r + f.offset);
        default: return int(loadU32(r + f.offset));
    }
}

// Defaults are the factory ones of EnfSymbolDefaults.
const RecordCase kRecordCases[] = {
    {"dynamic of 289 takes the velocity of its code", 289, "dyns", 18, {5}, {{16, 1, 5}, {17, 1, 65}}},
    {"dynamic of 290 keeps its own", 290, "dyns", 18, {5, 99}, {{17, 1, 99}}},
    {"column of 265 has no lyric key", 265, "vrte", 24, {0, 0, 1, 0, 0x21, 0x02}, {{18, 4, 256}, {16, 1, 0x21}, {22, 2, 0}}},
    {"stem of 289 holds 27, 28 and 30, not 31 to 35", 289, "stem", 36,
     {4, 1, 0x18, 2, 0, 0x80, 0x40, 0, 0, 2, 3, 0x81, 0xC0, 0x09, 0x08},
     {{19, 1, 2}, {26, 1, 3}, {27, 1, 0x81}, {28, 1, 0xC0}, {30, 1, 0x09}, {29, 1, 0x08}, {31, 1, 0},
      {32, 1, 72}, {33, 1, 25}, {34, 1, 50}, {35, 1, 25}}},
    {"stem of 285 holds 29 after 26 and nothing of 27, 28, 30", 285, "stem", 36,
     {4, 1, 0x18, 2, 0, 0x80, 0x40, 0, 0, 2, 3, 0x08},
     {{26, 1, 3}, {27, 1, 0}, {28, 1, 0}, {29, 1, 0x08}, {30, 1, 0}}},
    {"stem of 272 packs the mordents into one byte", 272, "stem", 32, {4, 1, 0x18, 1, 0x11, 0x80, 0xF3, 3, 2},
     {{21, 1, 0x80}, {22, 1, 0xC0}, {23, 1, 0xC0}, {24, 1, 0}, {25, 1, 2}, {26, 1, 3}, {32, 1, 72}}},
    {"note of 289 holds its accidental offset in one byte", 289, "not~", 18, {0, 132, 0, 0, 0x80, 200, 90, 1},
     {{9, 1, 132}, {16, 2, 200}, {14, 1, 90}, {13, 1, 90}, {15, 1, 1}}},
    {"note of 273 plays at velocity 85", 273, "not~", 18, {0, 130, 0, 0, 0, 7}, {{16, 2, 7}, {14, 1, 85}, {13, 1, 85}, {15, 1, 0}}},
    {"beam of 276 has no stored heights", 276, "beam", 24, {0, 9, 3, 0x12}, {{16, 2, 9}, {19, 1, 0x12}, {20, 2, 0}, {22, 2, 0}}},
    {"arpeggio of 298 takes the arpeggio default", 298, "arpg", 24, {0, 4, 0, 0, 1}, {{16, 2, 4}, {20, 1, 1}, {22, 1, 64}}},
    {"tempo word of 289 takes the beats of its code", 289, "temp", 22, {3, 0}, {{16, 1, 3}, {18, 4, 90}}},
    {"pedal line of 274 holds its segment count in a byte", 274, "pedd", 22, {0, 5, 3, 16}, {{18, 2, 3}, {20, 1, 16}}},
    {"pedal change of 274 in its old order", 274, "ped^", 16, {0, 5, 2, 32, 0, 40}, {{8, 2, 40}, {10, 2, 5}, {12, 2, 2}, {14, 1, 32}}},
    {"'ped~' of 274 becomes 'ped^'", 274, "ped~", 16, {0, 5, 2, 32, 0, 40}, {{8, 2, 40}, {10, 2, 5}, {14, 1, 32}}, "ped^"},
    {"trill of 290 has the trill default and all voices", 290, "tril", 22, {0, 6, 2}, {{18, 1, 2}, {19, 1, 0}, {20, 2, -1}}},
    {"crescendo hairpin of 289 opens at the crescendo default", 289, "dyna", 22, {0, 6, 1}, {{19, 1, 50}, {20, 2, -1}}},
    {"decrescendo hairpin of 289 opens at the decrescendo default", 289, "dyna", 22, {0, 6, 0}, {{19, 1, 105}}},
    {"crescendo hairpin end of 289 ends at the crescendo default", 289, "dyn-", 22, {0, 6, 1}, {{19, 1, 105}}},
    {"tie of 293 belongs to all voices", 293, "tieb", 42,
     {0, 7, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10},
     {{16, 2, 7}, {18, 1, 1}, {22, 2, 1}, {36, 2, 8}, {38, 2, 9}, {40, 2, 10}, {20, 2, -1}, {19, 1, 25}}},
    {"tie of 294 holds its voice", 294, "tieb", 42,
     {0, 7, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 2},
     {{20, 2, 2}, {19, 1, 25}}},
    {"slur of 290 has neither voice nor playback", 290, "slur", 42,
     {0, 7, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10},
     {{20, 2, -1}, {19, 1, 25}}},
    {"slur of 291 holds its voice but not its playback", 291, "slur", 42,
     {0, 7, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 3},
     {{20, 2, 3}, {19, 1, 25}}},
    {"slur of 295 holds both", 295, "slur", 42,
     {0, 7, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 3, 0x8A},
     {{20, 2, 3}, {19, 1, 0x8A}}},
    {"text crescendo of 276: kind in a byte, start from the default", 276, "cres", 26, {0, 3, 0, 2, 1},
     {{18, 2, 2}, {20, 2, 1}, {22, 2, 50}, {24, 2, -1}}},
    {"deceleration of 289 starts at the deceleration default", 289, "acct", 26, {0, 3, 0, 2, 0, 8},
     {{20, 2, 8}, {22, 2, 100}, {24, 2, -1}}},
    {"ritenuto of 296 starts at the ritenuto default", 296, "ritt", 26, {0, 3, 0, 2, 0, 16},
     {{22, 2, 100}, {24, 2, -1}}},
    {"crescendo end of 276 skips a byte and has no kind", 276, "cre^", 20, {0, 50, 0, 3, 0, 2, 99},
     {{8, 2, 50}, {10, 2, 3}, {12, 2, 2}, {14, 2, 0}, {16, 2, 50}, {18, 2, -1}}},
    {"ritenuto end of 298 belongs to all voices", 298, "rit^", 20, {0, 50, 0, 3, 0, 2, 0, 16, 0, 40},
     {{16, 2, 40}, {18, 2, -1}}},
};

// Loads each case as the one record of its own file. In the 289 note, for instance, the single
// byte 200 must become the word 200 at 16 and not -56, and the velocity 90 must appear at both 13
// and 14. In the 265 column the bytes 0, 0, 1, 0 become 256 at 18, and the lyric key that version
// lacks is 0.
TEST(EnfOldRecords, FieldsAbsentFromOlderFilesAreFilled) {
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(c.what);
        OldFile file;
        file.version = c.version;
        // The version goes in twice, since the record's header form and the sections around it
        // both depend on it.
        file.records = {oldRecord(c.version, c.tag, c.length, c.data)};
        Loaded loaded(file);
        // Ends the whole test at the first file that fails to load, because the lines below would
        // read an empty copy.
        ASSERT_TRUE(loaded.read) << loaded.read.detail;
        const std::uint8_t* r = loaded.first();
        // The tag is four characters with no closing zero, so the length has to be given.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 4), c.tagAfter ? c.tagAfter : c.tag);
        // Compares the listed offsets alone; a field a case leaves out is covered by no more than
        // the block validation below.
        for (const Field& f : c.expected) EXPECT_EQ(fieldValue(r, f), f.value) << "offset " << f.offset;
        EXPECT_TRUE(validateStaffBlock(loaded.staff));
    }
}

TEST(EnfOldRecords, HeadersBefore285AreShort) {
    OldFile file;
    file.version = 284;
    // The length byte is 18 + 128 = 146. Before 285 its top bit is not part of the length, so the
    // record must load as 18, and the one-byte dx of 7 must widen to the word at 6.
    file.records = {oldRecord(284, "clef", 18 | 0x80, {2, 0}, 7)};
    Loaded loaded(file);
    ASSERT_TRUE(loaded.read) << loaded.read.detail;
    EXPECT_EQ(loaded.first()[4], 18);
    // The short header has no flags byte, so loading has to supply a zero.
    EXPECT_EQ(loaded.first()[5], 0);
    EXPECT_EQ(loadI16(loaded.first() + 6), 7);
    EXPECT_EQ(loaded.first()[16], 2);
}

// Curves before 266 held only their ends (P at 30, Q at 34); the control points are computed,
// the curve running from P when an end lies on the top of the box and from Q otherwise.
TEST(EnfOldRecords, CurvesBefore266GetControlPoints) {
    struct Case {
        const char* tag;
        int py;
        std::vector<int> points;  // x, y of the four points after loading
        bool tie;
    };
    // The records' box has its top at 0. The tie's P at y 0 touches it, so its points run from P;
    // the slur's ends at 10 and 20 do not, so its points start with Q at (200, 20).
    const Case cases[] = {
        {"tieb", 0, {100, 0, 101, 1, 199, 19, 200, 20}, true},
        {"slur", 10, {200, 20, 199, 19, 101, 11, 100, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        OldFile file;
        file.version = 265;
        std::vector<std::uint8_t> data = {0, 1, 0};
        // Fills the place of the first two points with a pattern, so that bytes left over from the
        // file would fail the comparison.
        data.insert(data.end(), 8, 0xAA);
        for (int v : {100, c.py, 200, 20}) be16(data, v);
        data.insert(data.end(), 4, 0);
        file.records = {oldRecord(265, c.tag, 42, data)};
        EnfReadOptions options = plainOptions();
        // Starts as the wrong answer, so the check below also fails if the callback is never
        // called.
        bool tieSeen = !c.tie;
        // Stands in for the real curve computation with points one step inside the ends, which
        // makes the expected values exact. The slur's row shows that the callback still gets P
        // first: from (100, 10) and (200, 20) it makes (101, 11) and (199, 19), and the four
        // points are stored in reverse afterwards.
        options.curvePoints = [&](int x0, int y0, int x3, int y3, bool, int c1[2], int c2[2], bool tie) {
            tieSeen = tie;
            c1[0] = x0 + 1, c1[1] = y0 + 1, c2[0] = x3 - 1, c2[1] = y3 - 1;
        };
        Loaded loaded(file, options);
        ASSERT_TRUE(loaded.read) << loaded.read.detail;
        EXPECT_EQ(tieSeen, c.tie);
        // Eight words from 22 to 36, the x and y of the four points in order.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(loadI16(loaded.first() + 22 + 2 * i), c.points[std::size_t(i)]) << i;
    }
}

// The file's styles 0 and 1 keep their places, the current table's 2 to 4 are put in after them,
// and the file's style 2 becomes 5. Strings must follow that move, or "own style" would show in
// one of the inserted styles.
TEST(EnfOldFiles, TextStylesOf297MakeRoomForTheThreeNewOnes) {
    const std::vector<model::TextStyle> current = stylesOf(fiveStyles());
    std::vector<model::TextStyle> fileStyles(3);
    for (int i = 0; i < 3; ++i) {
        const auto bytes = fileStyles[std::size_t(i)].bytes();
        // A different fill for each style tells the three apart; the zero at 63 ends the name,
        // which lies in the first 64 bytes.
        std::fill(bytes.begin(), bytes.end(), std::uint8_t(0x41 + i));
        bytes[63] = 0;
    }
    std::vector<int> keys;
    OldFile file;
    file.version = 297;
    file.styles = fileStyles;
    file.strings = stringEntries({{"lyric", 1}, {"own style", 2}}, keys);
    // The keys are 4 and 14, so each fits the low byte of its word and the high byte can be zero.
    file.records = {oldRecord(297, "text", 20, {0, std::uint8_t(keys[0]), 0, 0}),
                    oldRecord(297, "text", 20, {0, std::uint8_t(keys[1]), 0, 0})};
    Loaded loaded(file);
    ASSERT_TRUE(loaded.read) << loaded.read.detail;

    const std::vector<model::TextStyle> styles = stylesOf(loaded.read.tables.textStyles);
    ASSERT_EQ(styles.size(), 6u);
    // The first two styles take fixed names, while the bytes after the name still come from the
    // file.
    EXPECT_EQ(styles[0].name(), " Default");
    EXPECT_EQ(styles[1].name(), " Lyric");
    EXPECT_TRUE(std::equal(styles[0].bytes().begin() + 64, styles[0].bytes().end(), fileStyles[0].bytes().begin() + 64));
    for (int i = 2; i < 5; ++i) EXPECT_EQ(styles[std::size_t(i)], current[std::size_t(i)]) << i;
    EXPECT_EQ(styles[5], fileStyles[2]);

    StaffBlockRef b = loaded.block();
    // A key leads back from the block's end to the entry's length word, and the style word lies
    // two bytes further on.
    auto styleOf = [&](int key) { return loadI16(b.data() + b.allocatedSize() - key + 2); };
    EXPECT_EQ(styleOf(keys[0]), 1);
    EXPECT_EQ(styleOf(keys[1]), 5);
}

TEST(EnfOldFiles, TextStylesOf298ReplaceTheTable) {
    std::vector<model::TextStyle> fileStyles(2);
    std::fill(fileStyles[1].bytes().begin(), fileStyles[1].bytes().end(), std::uint8_t(7));
    OldFile file;
    file.version = 298;
    file.styles = fileStyles;
    EXPECT_EQ(stylesOf(Loaded(file).read.tables.textStyles), fileStyles);
    // The same styles are still set, but the builder leaves them out at 265, so the table given in
    // the options must come through unchanged.
    file.version = 265;
    EXPECT_EQ(Loaded(file).read.tables.textStyles, fiveStyles()) << "files before 267 keep the table";
}

// Files before 295 kept a hyphen on the syllable after it: "to" "-ge" "ther" was stored as
// codes 13, 14, 13 and becomes 14, 13, 13. A changed text of the same length stays in place with
// its style; texts with the old single separators grow by the conversion and are stored anew
// with the lyric style.
TEST(EnfOldFiles, LyricHyphensMoveToTheSyllableBeforeThem) {
    struct Case {
        const char* what;
        std::vector<std::string> stored;
        std::vector<std::string> loaded;
        std::vector<int> styles;
    };
    // Codes 13 and 14 are 0x0D and 0x0E. In the second case "\x01to" grows from 3 bytes to 4 as
    // its separator becomes two bytes, so it is stored anew with style 1; "\x01ther" needs no
    // hyphen and keeps its bytes and style 0.
    const Case cases[] = {
        {"line codes", {"\x04\x0Dto", "\x04\x0Ege", "\x04\x0Dther"}, {"\x04\x0Eto", "\x04\x0Dge", "\x04\x0Dther"}, {0, 0, 0}},
        {"old separators", {"\x01to", "\x02ge", "\x01ther"}, {"\x04\x0Eto", "\x04\x0Dge", "\x01ther"}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> keys;
        OldFile file;
        file.version = 294;
        // Stored with style 0 throughout, so a 1 after loading marks a text that was stored anew.
        file.strings = stringEntries({{c.stored[0], 0}, {c.stored[1], 0}, {c.stored[2], 0}}, keys);
        for (int key : keys) file.records.push_back(oldRecord(294, "vrte", 24, {0, 0, 0, 0, 0, 0, 0, std::uint8_t(key)}));
        Loaded loaded(file);
        ASSERT_TRUE(loaded.read) << loaded.read.detail;
        ASSERT_TRUE(validateStaffBlock(loaded.staff));

        StaffBlockRef b = loaded.block();
        std::vector<std::string> texts;
        std::vector<int> styles;
        // Steps by 24 because the records between 'sbeg' and 'send' are 'vrte' columns of that
        // length.
        for (int off = 18; off < b.sendOffset(); off += 24) {
            // Read from the record again and not taken from `keys`, since a text stored anew has
            // another key.
            const int key = loadI16(b.record(off) + 22);
            const std::uint8_t* entry = b.data() + b.allocatedSize() - key;
            const int n = loadI16(entry);
            // The length n counts the text, its zero and two words. For "\x04\x0Eto" n is 9, so
            // the text starts 5 bytes below the entry and is 4 characters long.
            texts.emplace_back(reinterpret_cast<const char*>(entry - n + 4), std::size_t(n - 5));
            styles.push_back(loadI16(entry + 2));
        }
        EXPECT_EQ(texts, c.loaded);
        EXPECT_EQ(styles, c.styles);
    }
}

TEST(EnfOldFiles, DrumStyleOf292To295IsOneSectionOverTheWholeScore) {
    OldFile file;
    file.version = 293;
    file.drumStyle = "Rock";
    Loaded loaded(file);
    ASSERT_TRUE(loaded.read);
    EXPECT_TRUE(loaded.read.hasDrumSections);
    // The end is the largest signed 32-bit value, so the section reaches past the last position of
    // any score.
    EXPECT_EQ(loaded.read.tables.drumSections, (std::vector<DrumSection>{{0, 2147483647, "Rock"}}));
    // An empty name must give no section at all, not one with an empty name.
    file.drumStyle.clear();
    EXPECT_TRUE(Loaded(file).read.tables.drumSections.empty());
    // The field starts at 292, so one version earlier the file says nothing about drum sections.
    file.version = 291;
    EXPECT_FALSE(Loaded(file).read.hasDrumSections);
}

// A record stored shorter than its kind is now takes its current size: the records after it
// move, and the block's words follow; the 'send' record's own widening moves no 'send' offset.
TEST(EnfOldFiles, RecordsStoredShorterAreWidened) {
    OldFile file;
    file.version = 299;
    std::vector<std::uint8_t> stem(20, 0);
    stem[0] = 4;
    file.records = {oldRecord(299, "stem", 32, stem), oldRecord(299, "clef", 18, {3, 0})};
    // Two short of the size 'send' has in memory, so its own widening is tested along with the
    // stem's.
    file.sendLength = 16;
    Loaded loaded(file);
    ASSERT_TRUE(loaded.read) << loaded.read.detail;
    StaffBlockRef b = loaded.block();
    EXPECT_EQ(b.record(18)[4], 36);
    // The clef moves from 50 to 54, the 18 of 'sbeg' plus the widened 36.
    EXPECT_EQ(b.record(54)[16], 3);
    EXPECT_EQ(b.sendOffset(), 18 + 36 + 18);
    EXPECT_EQ(b.streamEnd(), 18 + 36 + 18 + 18);
    // Comes to 886. The file stated 892, and the difference is the 4 bytes added to the stem and
    // the 2 added to 'send'.
    EXPECT_EQ(b.freeBytes(), 1024 - 44 - (18 + 36 + 18 + 18) - 4);
    EXPECT_TRUE(validateStaffBlock(loaded.staff));
}

TEST(EnfOldFiles, WideningPastAFullBlockGrowsIt) {
    OldFile file;
    file.version = 299;
    std::vector<std::uint8_t> stem(20, 0);
    stem[0] = 4;
    file.records = {oldRecord(299, "stem", 32, stem)};
    file.staffSize = 44 + 18 + 32 + 18 + 4 + 2;  // 2 bytes free, 4 needed
    Loaded loaded(file);
    ASSERT_TRUE(loaded.read) << loaded.read.detail;
    // The file's block is 118 bytes and grows in a step of 1024 to 1142; the 4 bytes for the stem
    // then come out of the new room, which leaves 1022 free.
    EXPECT_EQ(loaded.block().allocatedSize(), file.staffSize + 1024);
    EXPECT_EQ(loaded.block().freeBytes(), 2 + 1024 - 4);
    EXPECT_TRUE(validateStaffBlock(loaded.staff));
}

// The defaults older records take come from the document settings, whose factory blob holds the
// same values as the built-in ones.
TEST(EnfOldRecords, FactorySettingsHoldTheBuiltInDefaults) {
    platform::EnfDocumentSettings settings;
    // Fills the settings object's bytes from the factory resource, which must happen before the
    // defaults are taken from it.
    platform::ResourceDefaults().Load(settings.kSettingId, settings.bytes());
    const EnfSymbolDefaults fromSettings = symbolDefaultsFromSettings(settings), builtIn;
    EXPECT_EQ(fromSettings.dynamicVelocity, builtIn.dynamicVelocity);
    EXPECT_EQ(fromSettings.tempoWordBpm, builtIn.tempoWordBpm);
    EXPECT_EQ(fromSettings.stemAmounts, builtIn.stemAmounts);
    EXPECT_EQ(fromSettings.arpeggio, builtIn.arpeggio);
    EXPECT_EQ(fromSettings.slur, builtIn.slur);
    const int levels[] = {fromSettings.hairpinCrescStart, fromSettings.hairpinCrescEnd, fromSettings.hairpinDecrescStart,
                          fromSettings.hairpinDecrescEnd, fromSettings.textCrescStart,  fromSettings.textCrescEnd,
                          fromSettings.textDecrescStart,  fromSettings.textDecrescEnd,  fromSettings.accelStart,
                          fromSettings.accelEnd,          fromSettings.decelStart,      fromSettings.decelEnd,
                          fromSettings.ritStart,          fromSettings.ritEnd};
    // Start and end alternate in the order of `levels`: a crescendo goes from 50 to 105, an
    // acceleration from 100 to 150, a ritenuto from 100 to 35. Both lists must stay equally long,
    // as std::equal here takes its length from the first.
    const int expected[] = {50, 105, 105, 50, 50, 105, 105, 50, 100, 150, 100, 35, 100, 35};
    EXPECT_TRUE(std::equal(std::begin(levels), std::end(levels), std::begin(expected)));
}

}  // namespace
}  // namespace document::enf
