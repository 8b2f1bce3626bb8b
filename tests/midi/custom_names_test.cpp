// Instrument and drum names of the name sets, and custom name files as users bring them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "midi/objects/custom_names_file.h"
#include "midi/objects/drum_key_map.h"
#include "midi/objects/name_sets.h"

namespace midi {
namespace {

// The custom tables as the program starts: empty, the drum range over every key.
inline void clearCustomNames() {
    // Numbers 0 to 127 are the whole table, and the setters ignore anything outside it, so this
    // bound leaves no custom name behind.
    for (int n = 0; n < 128; ++n) {
        SetCustomInstrumentName(n, {});
        SetCustomDrumName(n, {});
    }
    // The arguments are a first key and a count, not a first and a last key: 0 and 128 cover keys
    // 0 to 127.
    SetCustomDrumRange(0, 128);
}

// Bytes go over unchanged, so an escape such as \xFB reaches the parser as the single byte 0xFB.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Binary mode keeps each \r\n as it stands on disk, which the save test compares. A file that
// cannot be opened reads as an empty string, so a later search in it finds nothing.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the content is on disk before a test
// loads the path.
void writeFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The custom tables and the current file name are shared by the whole program, so each test starts
// from the General MIDI names and leaves empty tables and no current file to the next. The folder
// member is built before the constructor body and removed after the destructor body.
class CustomNames : public ::testing::Test {
protected:
    CustomNames() { ResetCustomNames(); }
    ~CustomNames() override {
        clearCustomNames();
        SetCurrentNameFile({});
    }
    std::filesystem::path file(const char* name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
    QTemporaryDir dir;
};

// A missing name shows as the number counted from one: program 0 in set 4 gives "1" and key 34 in
// set 10 gives "35". The same rule turns -1 into "0" and 128 into "129". Set 7 differs for keys
// inside 0 to 127, where key 34 is an empty name.
TEST(NameSets, NamesOfProgramsAndKeysInEverySet) {
    struct Case { bool drum; int n, set; const char* name; };
    const Case cases[] = {
        {false, 0, 0, "Grand Piano"}, {false, 0, 4, "1"}, {false, 127, 1, "Jungle Tune"}, {false, 127, 0, "Gun Shot"},
        {true, 35, 7, "Acou Bass Drum"}, {true, 34, 7, ""}, {true, 34, 10, "35"}, {true, 81, 9, "Open Triangle"},
        // Outside the tables: numbers for programs and keys, set 0 or set 7 for sets.
        {false, -1, 0, "0"}, {false, 128, 0, "129"}, {true, 200, 7, "201"},
        {false, 0, 12, "Grand Piano"}, {false, 0, -3, "Grand Piano"}, {true, 35, 12, "Acou Bass Drum"},
        {true, 35, -1, "Acou Bass Drum"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.drum ? GetDrumName(c.n, c.set) : GetInstrumentName(c.n, c.set), c.name)
            << (c.drum ? "drum " : "program ") << c.n << " set " << c.set;
    EXPECT_EQ(LoadNameSetName(7), "General Midi Drums");
    EXPECT_EQ(LoadNameSetName(5), "Custom");
    // Unlike the instrument and drum lookups, the set's own name does not fall back to another
    // set.
    EXPECT_EQ(LoadNameSetName(12), "");
}

TEST_F(CustomNames, CustomTablesTakeAtMostSixtyThreeCharacters) {
    SetCustomInstrumentName(3, std::string(70, 'a'));
    EXPECT_EQ(GetInstrumentName(3, kCustomInstrumentSet), std::string(63, 'a'));
    SetCustomDrumName(4, "\xC3\xA9" + std::string(70, 'b'));  // a two-byte character first
    // The limit counts characters, not bytes. One accented letter and 70 b's make 71 characters,
    // cut to 63, which take 64 bytes in UTF-8; QString counts the letter as one.
    EXPECT_EQ(QString::fromStdString(GetDrumName(4, kCustomDrumSet)).size(), 63);
    // Numbers just past either end must be dropped, not clamped: a clamped -1 would overwrite
    // program 0, which is checked next.
    SetCustomInstrumentName(128, "ignored");
    SetCustomInstrumentName(-1, "ignored");
    EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "Grand Piano") << "reset to General MIDI";
    // The reset also sets the range to the General MIDI drums, keys 35 to 81, hence 81 - 35 + 1 =
    // 47 keys.
    const NameSetRow drums = GetNameSetRow(kCustomDrumSet);
    EXPECT_EQ(drums.firstDrumKey, 35);
    EXPECT_EQ(drums.drumKeyCount, 47);
}

TEST_F(CustomNames, DrumRangeSpansTheNamedKeysAndStaysWithoutDrumNames) {
    // The range runs from the lowest to the highest named key, gaps included: 36 to 40 is 5 keys,
    // though only two have names.
    writeFile(file("two.cif"), "[DrumNames]\n36=Kick\n40=Snare\n");
    ASSERT_TRUE(LoadCustomNameFile(file("two.cif")));
    EXPECT_EQ(GetNameSetRow(kCustomDrumSet).firstDrumKey, 36);
    EXPECT_EQ(GetNameSetRow(kCustomDrumSet).drumKeyCount, 5);
    // Loading replaces the whole table, so the "Grand Piano" set by the fixture does not survive a
    // file without instrument names.
    EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "") << "absent keys read as empty";
    EXPECT_EQ(CurrentNameFile(), file("two.cif"));

    writeFile(file("nodrums.cif"), "[InstrumentNames]\n0=Lute\n");
    ASSERT_TRUE(LoadCustomNameFile(file("nodrums.cif")));
    EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "Lute");
    // The drum names of two.cif are gone, yet its range of 5 keys from 36 stays, since a file
    // without drum names gives nothing to derive a new one from.
    for (int key = 0; key < 128; ++key) EXPECT_EQ(GetDrumName(key, kCustomDrumSet), "");
    EXPECT_EQ(GetNameSetRow(kCustomDrumSet).firstDrumKey, 36);
    EXPECT_EQ(GetNameSetRow(kCustomDrumSet).drumKeyCount, 5);
}

TEST_F(CustomNames, ReadAsWindowsProfilesRead) {
    // A null name stands for the expected 63 x's, a string that has to be built at run time.
    struct Case { const char* what; std::string text; int program; const char* name; };
    // Only the first section of a name counts and later ones are not merged: program 6 stands in
    // the second section alone and reads as empty. Without a byte order mark, byte 0xFB is read as
    // Windows-1252 and becomes the two UTF-8 bytes C3 BB; with the mark, those two bytes are taken
    // as UTF-8 already.
    const Case cases[] = {
        {"case of sections and keys", "[instrumentnames]\r\n0=Lute\r\n", 0, "Lute"},
        {"first of two keys", "[InstrumentNames]\n5=First\n5=Second\n", 5, "First"},
        {"first of two sections", "[InstrumentNames]\n5=First\n[INSTRUMENTNAMES]\n5=Second\n6=Later\n", 6, ""},
        {"blanks around", "[InstrumentNames]\n  7 =   Oud  \n", 7, "Oud"},
        {"one pair of quotes", "[InstrumentNames]\n8=\"\"Quoted\"\"\n", 8, "\"Quoted\""},
        {"single quotes", "[InstrumentNames]\n8='Lyre'\n", 8, "Lyre"},
        {"a lone quote stays", "[InstrumentNames]\n8=\"Lyre\n", 8, "\"Lyre"},
        {"equals in the value", "[InstrumentNames]\n9=a=b\n", 9, "a=b"},
        {"64 characters", "[InstrumentNames]\n1=" + std::string(64, 'x') + "\n", 1, nullptr},
        {"Windows-1252", "[InstrumentNames]\n2=Fl\xFBte\n", 2, "Fl\xC3\xBBte"},
        {"UTF-8", "\xEF\xBB\xBF[InstrumentNames]\n2=Fl\xC3\xBBte\n", 2, "Fl\xC3\xBBte"},
        {"comment", "[InstrumentNames]\n;3=Not\n", 3, ""},
    };
    for (const Case& c : cases) {
        const auto tables = ParseCustomNameFile(bytesOf(c.text));
        ASSERT_TRUE(tables) << c.what;
        EXPECT_EQ(tables->instruments[std::size_t(c.program)], c.name ? c.name : std::string(63, 'x')) << c.what;
    }
}

TEST_F(CustomNames, SaveThenLoadGivesTheTrimmedNamesInWindows1252) {
    for (int n = 0; n < 128; ++n) {
        // The blanks are stored and saved as given; it is the loading that trims them, so the
        // saved text and the reloaded name differ.
        SetCustomInstrumentName(n, "  Instrument " + std::to_string(n) + " ");
        SetCustomDrumName(n, n % 2 ? "Drum " + std::to_string(n) : std::string());
    }
    SetCustomInstrumentName(1, "Fl\xC3\xBBte");
    ASSERT_TRUE(SaveCustomNameFile(kCustomInstrumentSet, kCustomDrumSet, file("all.cif")));
    const std::string saved = readFile(file("all.cif"));
    EXPECT_NE(saved.find("[InstrumentNames]\r\n0=  Instrument 0 \r\n1=Fl\xFBte\r\n"), std::string::npos);
    EXPECT_NE(saved.find("[DrumNames]\r\n0=\r\n1=Drum 1\r\n"), std::string::npos);
    // Without this reset the checks below could pass on names still in the tables from before the
    // save.
    ResetCustomNames();
    ASSERT_TRUE(LoadCustomNameFile(file("all.cif")));
    EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "Instrument 0");
    EXPECT_EQ(GetInstrumentName(1, kCustomInstrumentSet), "Fl\xC3\xBBte");
    EXPECT_EQ(GetInstrumentName(127, kCustomInstrumentSet), "Instrument 127");
    EXPECT_EQ(GetDrumName(127, kCustomDrumSet), "Drum 127");
    // Only odd keys have names, so the range runs from 1 to 127, which is 127 keys.
    EXPECT_EQ(GetNameSetRow(kCustomDrumSet).firstDrumKey, 1);
    EXPECT_EQ(GetNameSetRow(kCustomDrumSet).drumKeyCount, 127);
}

TEST_F(CustomNames, ARefusedFileChangesNeitherTheTablesNorTheFile) {
    SetCustomInstrumentName(0, "Kept");
    SetCurrentNameFile(file("current.cif"));
    // The explicit length keeps the zero byte: 18 bytes of section line, 7 of "0=Lost" with its
    // line end, and 3 binary ones make 28. Without it the string would end at the zero and be an
    // ordinary name file.
    writeFile(file("binary.cif"), std::string("[InstrumentNames]\n0=Lost\n\0\x01\x02", 28));
    // The filler alone is as long as the limit, so the 25 bytes before it put the file over.
    writeFile(file("huge.cif"), "[InstrumentNames]\n0=Lost\n" + std::string(kMaxNameFileBytes, ';'));
    std::filesystem::create_directory(file("folder.cif"));
    for (const char* name : {"binary.cif", "huge.cif", "missing.cif", "folder.cif"}) {
        // Declared inside the loop, so a message from one file cannot stand in for the next.
        std::string error;
        EXPECT_FALSE(LoadCustomNameFile(file(name), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "Kept") << name;
        EXPECT_EQ(CurrentNameFile(), file("current.cif")) << name;
    }
    EXPECT_FALSE(LoadCustomNameFile({}));

    // A save that cannot finish keeps the old file.
    writeFile(file("old.cif"), "old content");
    std::string error;
    // The target is an existing directory here and lies in a folder that does not exist in the
    // next call; neither may change the current file name.
    EXPECT_FALSE(SaveCustomNameFile(kCustomInstrumentSet, kCustomDrumSet, file("folder.cif"), &error));
    EXPECT_FALSE(SaveCustomNameFile(kCustomInstrumentSet, kCustomDrumSet, file("no/such/folder.cif"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(file("folder.cif")));
    EXPECT_EQ(CurrentNameFile(), file("current.cif"));
    // A save that succeeds replaces the old content and makes its path the current file.
    ASSERT_TRUE(SaveCustomNameFile(kCustomInstrumentSet, kCustomDrumSet, file("old.cif")));
    EXPECT_NE(readFile(file("old.cif")).find("0=Kept"), std::string::npos);
    EXPECT_EQ(CurrentNameFile(), file("old.cif"));
}

TEST(DrumKeys, TheDefaultSetPlaysAKeyAtEveryPosition) {
    DrumKeyMap map;
    map.fill(0xFF);
    InitDefaultDrumKeys(map);
    // Positions do not follow key order: position 0 plays key 36 and position 4 plays the lower
    // key 35.
    EXPECT_EQ(map[0], 36);
    EXPECT_EQ(map[4], 35);
    EXPECT_EQ(map[12], 49);
    EXPECT_EQ(map[24], 81);
    for (std::uint8_t key : map) EXPECT_FALSE(GetDrumName(key, kGeneralMidiDrumSet).empty()) << int(key);
}

TEST_F(CustomNames, MissingFileFallsBackToGeneralMidi) {
    // Changing the name first shows that the fallback really resets the table and does not just
    // leave the fixture's names standing.
    SetCustomInstrumentName(0, "Changed");
    LoadCustomNamesOrDefaults(file("missing.cif"));
    EXPECT_EQ(GetInstrumentName(0, kCustomInstrumentSet), "Grand Piano");
    EXPECT_EQ(GetDrumName(35, kCustomDrumSet), "Acou Bass Drum");
}

}  // namespace
}  // namespace midi
