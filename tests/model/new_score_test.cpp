/*
 * Checks instrument templates and the scores built with them, down to single bytes of the stored
 * records. The template tests load the built-in set or a .def file into a raw block of bytes and
 * read it back through a PartTable laid over that block. The score tests fill a NewScoreSettings,
 * hand it to buildScore, then select a part, page or staff in row 3 before asking the model for
 * counts and rectangles, because those answers follow the row's selection. One test redirects the
 * shared program folder and puts it back at its end.
 */
#include "model/new_score.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>

#include "engine_fixture.h"
#include "platform/app_settings.h"
#include "store/score_dump.h"
#include "store/structure_edits.h"
#include "support/golden.h"
#include "support/test_paths.h"

namespace model {
namespace {

using testing::buildScore;
using testing::Document;
using testing::newScoreSettings;
using testing::selectStaff;

// Turns a bare file name into a path in the template test data; a name with no file behind it
// still gives a path, which the refusal test uses for "missing.def".
QString fixture(const char* name) { return QString::fromStdString(QV_TEST_DATA("data/templates").string() + "/") + name; }

TEST(InstrumentTemplates, TheBuiltInSetHoldsSixtyNineInstruments) {
    PartTableBytes b;
    // Filling the block with 0xAA first means that the zeros checked past the last instrument must
    // have been written by the load.
    b.bytes.fill(0xAA);
    PartTable t = b.table();
    ASSERT_EQ(LoadDefaultInstrumentTemplates(t), 1);
    EXPECT_EQ(t.size(), 69);
    EXPECT_EQ(t.instrumentNameSet(), 0);
    EXPECT_EQ(t.drumNameSet(), 7);
    struct Entry {
        int index;
        const char* longName;
        const char* shortName;
        int program;
        int transposition;
        std::uint32_t colour;
    };
    // Indexes 0 and 68 are the two ends of the 69 entries. Programs count from 0, so 71 is General
    // MIDI's 72nd sound, a clarinet; transpositions are in semitones, -2 for an instrument in B
    // flat.
    const Entry entries[] = {
        {0, "PianoR", "PiaR", 0, 0, 0},
        {28, "Clarinet (Bb)", "Cla", 71, -2, 0x00EA00},
        {43, "Contrabass Trombone", "CntTrbn", 57, -12, 0x4040FF},
        {68, "Drum", "Drum", 118, 0, 0},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.longName);
        EXPECT_EQ(t.entry(e.index).id(), e.index);
        EXPECT_EQ(t.GetLongName(e.index), e.longName);
        EXPECT_EQ(t.GetShortName(e.index), e.shortName);
        // Program and transposition are read as 16-bit values at bytes 40 and 42 of the entry, so
        // this also pins the stored layout, not just the accessors.
        EXPECT_EQ(store::loadI16(t.entry(e.index).data() + 40), e.program);
        EXPECT_EQ(store::loadI16(t.entry(e.index).data() + 42), e.transposition);
        EXPECT_EQ(t.entry(e.index).colour(), e.colour);
    }
    // The rest of the table is zero-filled, the name fields padded with dots.
    EXPECT_EQ(t.entry(69).data()[2], 0);
    EXPECT_EQ(t.entry(255).data()[51], 0);
    // The long name starts at byte 2, so the six letters of "PianoR" fill bytes 2 to 7. Byte 9
    // lies past the name and its end mark and shows the padding.
    EXPECT_EQ(t.entry(0).data()[2 + 7], '.');
}

// Starts from the full built-in table, so a size of 3 afterwards shows that the 66 surplus entries
// were cut off and not left behind the new ones.
TEST(InstrumentTemplates, AFileReplacesTheTableAndCutsItToItsLength) {
    PartTableBytes b;
    PartTable t = b.table();
    LoadDefaultInstrumentTemplates(t);
    // Gives entry 0 a part key before the read; the file has no such field, so the value shows
    // whether the read overwrites whole entries or just the fields it carries.
    t.entry(0).setPartKey(4);
    ASSERT_TRUE(ReadInstrumentTemplateFile(t, fixture("three_entries.def")));
    EXPECT_EQ(t.size(), 3);
    EXPECT_EQ(t.instrumentNameSet(), 1);
    EXPECT_EQ(t.drumNameSet(), 8);
    // The comma belongs to the name: a parser that split the line at each comma would break this
    // entry.
    EXPECT_EQ(t.GetLongName(1), "Lute, Baroque");
    // The C++ literal stands for four characters, L, t, a backslash and b, so the backslash comes
    // through as plain text and not as an escape.
    EXPECT_EQ(t.GetShortName(1), "Lt\\b");
    EXPECT_EQ(store::loadI16(t.entry(1).data() + 42), -12);
    // The colour is stored as four bytes, lowest byte first.
    const std::uint8_t* colour = t.entry(0).data() + 44;
    // Read lowest byte first, 0x99, 0x66, 0x33, 0 make up the colour value 0x00336699.
    EXPECT_EQ((std::array<int, 4>{colour[0], colour[1], colour[2], colour[3]}), (std::array<int, 4>{0x99, 0x66, 0x33, 0}));
    EXPECT_EQ(t.entry(0).partKey(), 4);  // fields the file does not carry are kept

    // A table shorter than the file gets new entries.
    PartTableBytes empty;
    // Nothing was loaded into this table before, so the read has to create the entries and number
    // them itself; entry 2 must get id 2.
    ASSERT_TRUE(ReadInstrumentTemplateFile(empty.table(), fixture("three_entries.def")));
    EXPECT_EQ(empty.table().size(), 3);
    EXPECT_EQ(empty.table().entry(2).id(), 2);
    EXPECT_EQ(empty.table().GetLongName(2), "Viola da gamba");
}

// The long name field runs from byte 2 to 27 and the short one from byte 28 to 39. With the
// closing zero they hold at most 25 and 11 characters, and one more would run into the next field.
TEST(InstrumentTemplates, NamesStayInsideTheirFields) {
    PartTableBytes b;
    ASSERT_TRUE(ReadInstrumentTemplateFile(b.table(), fixture("names_filling_the_window.def")));
    EXPECT_EQ(b.table().GetLongName(0), std::string(25, 'A'));
    EXPECT_EQ(b.table().GetShortName(0), std::string(11, 'B'));
    EXPECT_EQ(b.table().entry(0).data()[2 + 25], 0);
    EXPECT_EQ(b.table().entry(0).data()[28 + 11], 0);
    // The program follows the names in the entry, so a correct value here shows that the
    // full-length names did not spill over it or upset the parsing.
    EXPECT_EQ(b.table().entry(0).program(), 1);

    PartTableBytes c;
    ASSERT_TRUE(ReadInstrumentTemplateFile(c.table(), fixture("names_without_end_mark.def")));
    // Without the end mark a name runs to its window or its closing quote, cut to the field.
    EXPECT_EQ(c.table().GetLongName(0), "Contrabass Clarinet in Bb");
    // "VeryLongSho" is exactly 11 characters, the most the short field holds beside its closing
    // zero; "Contrabass Clarinet in Bb" likewise fills the 25 of the long one.
    EXPECT_EQ(c.table().GetShortName(0), "VeryLongSho");
    EXPECT_EQ(c.table().GetLongName(1), "Oboe");
    EXPECT_EQ(c.table().GetShortName(1), "Ob");
    EXPECT_EQ(c.table().entry(1).program(), 68);
    EXPECT_EQ(c.table().entry(0).program(), 71);
    EXPECT_EQ(c.table().entry(0).transposition(), -14);
    EXPECT_EQ(c.table().entry(0).colour(), 255u);
}

// A refused file is promised to return false and leave a size from 0 to 256. The entries
// themselves are not checked, so a caller should not count on the earlier table having survived.
TEST(InstrumentTemplates, MalformedFilesAreRefused) {
    const char* files[] = {"entry_numbered_wrong.def", "no_entries.def", "negative_count.def",
                           "fewer_lines_than_count.def", "missing.def"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        PartTableBytes b;
        LoadDefaultInstrumentTemplates(b.table());
        EXPECT_FALSE(ReadInstrumentTemplateFile(b.table(), fixture(f)));
        EXPECT_GE(b.table().size(), 0);
        EXPECT_LE(b.table().size(), 256);
    }
}

// New scores read "instemp.def" beside the program and fall back to the built-in set.
TEST(InstrumentTemplates, NewScoresFallBackToTheBuiltInSet) {
    const std::filesystem::path dir = testing_support::testTempDir();
    const QString saved = platform::ProgramFolder();
    // ProgramFolder() returns a reference to shared state, so this assignment moves the template
    // path for later callers too; the saved value has to go back at the end of the test.
    platform::ProgramFolder() = QString::fromStdString(dir.string());
    struct Case {
        const char* file;
        int count;
        const char* first;
    };
    const Case cases[] = {{"three_entries.def", 3, "Recorder"}, {"entry_numbered_wrong.def", 69, "PianoR"}, {nullptr, 69, "PianoR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // QFile::copy does not overwrite an existing file, and the last case needs the folder
        // without one, so the file of the previous case goes first.
        QFile::remove(InstrumentTemplateFilePath());
        if (c.file) {
            ASSERT_TRUE(QFile::copy(fixture(c.file), InstrumentTemplateFilePath()));
        }
        Document d;
        buildScore(d, newScoreSettings(0, 1, 1));
        EXPECT_EQ(PartTable(d.ctx->partTable()).size(), c.count);
        EXPECT_EQ(PartTable(d.ctx->partTable()).GetLongName(0), c.first);
    }
    platform::ProgramFolder() = saved;
}

// Programs are stored from 0 and shown from 1: program 0 reads "- 1 -" and drum sound 35 reads "-
// 36 -".
TEST(InstrumentTemplates, NamesOfProgramsWithoutNamesShowTheirNumber) {
    EXPECT_EQ(FormatInstrumentName(0, 0), "- 1 -");
    EXPECT_EQ(FormatDrumSoundName(35, 2), "- 36 -");
}

// Each system type builds its default staves: sizes, staff layout and the places of the systems.
TEST(NewScore, EverySystemTypeBuildsItsDefaultStaves) {
    // One system type and variant with the values its score must show. Each distance is the gap
    // below a staff; the last staff's gap leads to the next system.
    struct Case {
        int type;
        int variant;
        int staves;
        int height;
        int setMark;
        std::vector<int> distances;
        std::vector<int> voiceParts;
    };
    const Case cases[] = {
        {0, 0, 1, 100, 8, {205}, {49}},         {1, 0, 2, 95, 5, {150, 220}, {0, 1}},
        {2, 0, 2, 95, 4, {150, 220}, {66, 67}}, {3, 0, 2, 87, 5, {148, 200}, {49, 50}},
        {4, 0, 2, 100, 4, {175, 240}, {0, 1}},  {0, 2, 1, 100, 8, {220}, {49}},
        {1, 2, 2, 95, 5, {150, 220}, {0, 1}},   {2, 2, 2, 95, 4, {150, 220}, {66, 67}},
        {3, 2, 2, 89, 5, {155, 215}, {49, 50}}, {4, 2, 2, 100, 4, {175, 240}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " variant " + std::to_string(c.variant));
        Document d;
        // Two systems are asked for, since with one the distance below the last staff would never
        // affect a rectangle.
        NewScoreSettings s = newScoreSettings(c.type, 2, c.staves, c.variant);
        // Type 4 takes its height from the settings, so the expected 100 has to be supplied here.
        if (c.type == 4) s.customStaffHeight = c.height;
        buildScore(d, s);
        ScoreModel& m = *d.model;
        EXPECT_EQ(m.GetStaffSizeTable().size(), 1);
        EXPECT_EQ(m.GetStaffSizeTable().height(0), c.height);
        ASSERT_EQ(m.SelectRowPart(3, 0), store::kLevelScorePart);
        const StaffLayoutTable part = m.GetPartStaffLayout(3);
        EXPECT_EQ(part.setMark(), c.setMark);
        ASSERT_EQ(part.size(), c.staves);
        // The stored setting is the type itself except for type 4, which stores the staff count
        // less one: its two staves give 1, the same value as type 1.
        EXPECT_EQ(store::CurrentScorePartBlock(*d.ctx, 3).setting1(), c.type == 4 ? c.staves - 1 : c.type);

        // The expected top of the next staff, carried on across both systems. For type 1 the tops
        // lie 0, 245, 560 and 805 dots below the margin: 95 + 150 between the staves, then 95 +
        // 220 to the next system.
        int y = testing::kMargin;
        for (int system = 0; system < 2; ++system) {
            for (int staff = 0; staff < c.staves; ++staff) {
                SCOPED_TRACE("system " + std::to_string(system) + " staff " + std::to_string(staff));
                // The selection must come first, as the staff count and rectangle below are those
                // of what row 3 has selected.
                selectStaff(m, 3, 0, system, staff);
                EXPECT_EQ(m.GetRowStaffCount(3), c.staves);
                EXPECT_EQ(part.entry(staff).distance(), c.distances[std::size_t(staff)]);
                EXPECT_EQ(part.entry(staff).voicePart(3), c.voiceParts[std::size_t(staff)]);
                platform::Rect r;
                m.GetStaffRect(3, &r);
                EXPECT_EQ(r.top, y);
                // The rectangle is one dot higher than the staff height in the size table, while
                // the step to the next staff uses the plain height.
                EXPECT_EQ(r.height(), c.height + 1);
                EXPECT_EQ(r.right, testing::kPageWidth - testing::kMargin);
                y += c.height + c.distances[std::size_t(staff)];
            }
        }
    }
}

// The custom height goes in as the score's single staff size, still with five lines, and is not
// added beside a default one.
TEST(NewScore, ACustomSystemTakesTheCustomStaffHeight) {
    for (int staves : {1, 2}) {
        SCOPED_TRACE(staves);
        Document d;
        NewScoreSettings s = newScoreSettings(4, 1, staves);
        s.customStaffHeight = 120;
        buildScore(d, s);
        const StaffSizeTable sizes = d.model->GetStaffSizeTable();
        ASSERT_EQ(sizes.size(), 1);
        EXPECT_EQ(sizes.height(0), 120);
        EXPECT_EQ(sizes.lines(0), 5);
        ASSERT_EQ(d.model->SelectRowPart(3, 0), store::kLevelScorePart);
        EXPECT_EQ(store::CurrentScorePartBlock(*d.ctx, 3).setting1(), staves - 1);  // read as type 0 or 1
    }
}

TEST(NewScore, APianoScoreAsTheStoreHoldsIt) {
    Document d;
    NewScoreSettings s = newScoreSettings(1, 2, 2);
    s.tempo = 96;
    buildScore(d, s);
    EXPECT_EQ(d.ctx->tempo, 96);
    EXPECT_EQ(d.ctx->tempoBeatUnit, 4);
    EXPECT_EQ(d.model->GetTitle(), "Title");
    // Compares a dump of the store with a golden text, so an intended change to what a new piano
    // score holds also needs a new golden file.
    testing_support::expectMatchesGolden(store::dump(*d.ctx), QV_TEST_DATA("data/new_piano_score.golden.txt"));
}

// A page holds 36 systems: the 37th asked for is not inserted, and the system before it keeps its
// own rectangle and staves.
TEST(NewScore, ASystemThatFindsNoRoomLeavesItsNeighbourAlone) {
    Document d;
    NewScoreSettings s = newScoreSettings(0, 37, 1);
    buildScore(d, s);
    ScoreModel& m = *d.model;
    ASSERT_EQ(m.SelectRowPart(3, 0), store::kLevelScorePart);
    ASSERT_EQ(m.SelectRowPage(3, 0), store::kLevelPage);
    EXPECT_EQ(m.GetRowSystemCount(3), 36);
    // Systems count from 0, so 35 is the last that fits. Its staff count must stay 1; a 2 would
    // mean the refused system's staff had landed here.
    selectStaff(m, 3, 0, 35, 0);
    EXPECT_EQ(m.GetRowStaffCount(3), 1);
    platform::Rect system, staff;
    m.GetSystemRect(3, &system);
    m.GetStaffRect(3, &staff);
    // Type 0 has a staff of 100 dots and a distance of 205, so tops are 305 apart and system 35
    // starts 10675 dots below the margin.
    const int pitch = 100 + 205;
    EXPECT_EQ(staff.top, testing::kMargin + 35 * pitch);
    EXPECT_EQ(system.top, staff.top);
}

TEST(NewScore, AnAddedPartMapsItsInstrumentsAndSizesIntoTheScore) {
    Document d;
    buildScore(d, newScoreSettings(0, 1, 1));
    // This table is a view into the score's own data: the edits below are seen by the model, and
    // the entry the model appends can be read back through it.
    PartTable parts = d.model->GetPartTable();
    ASSERT_EQ(parts.size(), 69);
    // The score's table differs from the templates: a new instrument at the front moves them.
    std::memmove(parts.entry(1).data(), parts.entry(0).data(), 68 * store::PartEntryRef::kSize);
    // Moving 68 entries up by one overwrites "Drum" at 68 and leaves "PianoR" at both 0 and 1, so
    // the copy at 0 is renamed.
    parts.entry(0).setLongName("Theremin");
    NewScoreSettings s = newScoreSettings(1, 1, 2);
    s.systemType = 4;
    s.customStaffHeight = 70;
    EXPECT_EQ(d.model->CreatePartsForNewScore(s), 1);
    const StaffLayoutTable layout = s.layout.table();
    // The call rewrites the layout inside the settings, turning template indexes into indexes of
    // the score's table: 0 and 1 become 1 and 2.
    EXPECT_EQ(layout.entry(0).voicePart(0), 1);  // PianoR, now entry 1
    EXPECT_EQ(layout.entry(1).voicePart(0), 2);
    EXPECT_EQ(parts.GetLongName(69), "Drum");  // the template the score had lost, appended
    // The score already uses size 0 for its first part, so the custom height of 70 becomes a
    // second size and the new staves point to it.
    EXPECT_EQ(layout.entry(0).sizeIndex(), 1);
    EXPECT_EQ(d.model->GetStaffSizeTable().height(1), 70);
}

TEST(NewScore, TheDefaultPageFormatHasMarginsOfOneHundredDots) {
    std::array<std::uint8_t, 24> bytes{};
    PageSetupDefaults defaults;
    defaults.paperClass = 2;
    defaults.resolution = 600;
    MakeDefaultPageFormat(store::PageFormatRef(bytes.data()), defaults);
    const store::PageFormatRef f(bytes.data());
    EXPECT_EQ(f.word(0), 1);
    EXPECT_EQ(f.word(2), 2);
    EXPECT_EQ(f.resolution(), 600);
    EXPECT_EQ(f.pageWidth(), 2550);
    // Words 8 to 11 are the four margins and the last words of the 24-byte record.
    for (int w = 8; w < 12; ++w) EXPECT_EQ(f.word(w), 100);
}

}  // namespace
}  // namespace model
