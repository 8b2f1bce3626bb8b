#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../../bench/store/dense_score.h"
#include "export_fixture.h"
#include "model/column_cursor.h"
#include "model/score_text.h"
#include "niff/niff_export.h"
#include "niff/niff_validator.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/structure_edits.h"
#include "support/golden.h"

namespace niff_test {
namespace {

using model::testing::StaffBuilder;
using niff::NiffVariant;

// The kind and fixed bytes of a tree line: "tmsl [02 00 01 00 04]".
std::string fixedOf(const std::string& line) {
    const std::size_t open = line.find('['), close = line.find(']');
    std::string kind = line.substr(0, 4);
    return open == std::string::npos ? kind : kind + " " + line.substr(open, close - open + 1);
}
std::vector<std::string> fixedOf(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(fixedOf(l));
    return out;
}
// The tag of a tree line, "22(00 01 00)", or "" when the line has none.
std::string tagOf(const std::string& line, const std::string& id) {
    const std::size_t at = line.find(" " + id + "(");
    if (at == std::string::npos) return "";
    return line.substr(at + 1, line.find(')', at) - at);
}

void stemBytes(StaffBuilder& b, int stem, std::uint8_t duration, std::uint8_t flags, std::uint8_t dots = 0) {
    b.record(stem)[16] = duration;
    b.record(stem)[17] = dots;
    b.record(stem)[18] = flags;
}

// 4/4: a three-note quarter chord, a dotted quarter, a triplet of eighths, an eighth rest and a
// bar line numbered 2.
void notesStaff(StaffBuilder& b) {
    b.clef(40, 1);
    const int time = b.at(80, store::kTypeTimeSig);
    b.record(time)[18] = 4;
    b.record(time)[19] = 4;
    int col;
    int chord = b.columnWithStem(200, 0x38, &col);
    for (int step : {136, 134, 132}) chord = b.note(chord, step);
    const int dotted = b.columnWithStem(300, 0x18);
    stemBytes(b, dotted, 4, 0x18, 1);
    b.note(dotted, 130);
    std::uint16_t index = 0;
    for (int x : {400, 450, 500}) {
        const int stem = b.columnWithStem(x, 0x18);
        stemBytes(b, stem, 5, 0x18);
        const int group = b.groupRecord(stem, true, 7, 3, index);
        if (index == 0) {
            b.record(group)[24] = 3;
            b.record(group)[25] = 2;
        } else {
            b.record(group)[12] = 3;
            b.record(group)[13] = 2;
        }
        b.note(group, 133);
        ++index;
    }
    const int rest = b.columnWithStem(550, 0x00);
    stemBytes(b, rest, 5, 0x00);
    b.record(b.barLine(600, 2))[22] = 0x80;
}

TEST(NiffExport, NotesRestsAndTupletsTakeTheirTimes) {
    ExportScore s;
    StaffBuilder b = s.staff();
    notesStaff(b);
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    const std::vector<std::string> expected = {
        "clef [01 02 00]", "keys [00]", "time [04 04]",
        "tmsl [02 00 00 00 01]", "stem", "note [04 08 00 01 00 04]", "note [04 06 00 01 00 04]",
        "note [04 04 00 01 00 04]",
        "tmsl [02 00 01 00 04]", "stem", "note [04 02 00 03 00 08]", "augd",
        "tmsl [02 00 05 00 08]", "stem", "tupl", "note [04 05 00 01 00 08]",
        "tmsl [02 00 11 00 18]", "stem", "tupl", "note [04 05 00 01 00 08]",
        "tmsl [02 00 13 00 18]", "stem", "tupl", "note [04 05 00 01 00 08]",
        "tmsl [02 00 07 00 08]", "rest [05 04 00 01 00 08]",
        "tmsl [02 00 01 00 01]", "barl [01 01 00 01]", "tmsl [01 00 01 00 01]"};
    std::vector<std::string> lines = staffLines(e.tree, 0);
    lines.erase(lines.begin(), lines.begin() + 3);  // header, name, score tempo
    EXPECT_EQ(fixedOf(lines), expected);
    // The triplet: 3 notes in the time of 2, three nodes under one ID, continued by ID.
    const std::vector<std::string> tuplets = only(lines, "tupl");
    ASSERT_EQ(tuplets.size(), 3u);
    EXPECT_EQ(tagOf(tuplets[0], "45"), "45(00 03 00 01 00 02 00 01 00 00)");
    EXPECT_EQ(tagOf(tuplets[0], "28"), "28(00 03)");
    EXPECT_EQ(tagOf(tuplets[2], "18"), tagOf(tuplets[0], "18"));
    // The triplet's unbeamed eighths carry one flag each, though their flag bit is not set: the
    // flag count is what tells a reader their value.
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(tagOf(only(lines, "stem")[i], "27"), "27(01)") << i;
    EXPECT_EQ(tagOf(only(lines, "stem")[0], "27"), "") << "a quarter has none";
    // An up stem hangs from its top at the right edge: 204 - column left 196 = 8, 0 - 101.
    EXPECT_EQ(tagOf(only(lines, "stem")[0], "1"), "1(00 08 FF 9B)");
    EXPECT_EQ(tagOf(only(lines, "stem")[0], "22"), "22(00 01 00)");
}

TEST(NiffExport, SetupOfTheThreeVariants) {
    ExportScore s;
    const Exported b6 = exportScore(s.model(), NiffVariant::Niff6b);
    const Exported a6 = exportScore(s.model(), NiffVariant::Niff6a);
    const Exported ff = exportScore(s.model(), NiffVariant::Ffin);
    ASSERT_TRUE(b6.valid && a6.valid && ff.valid) << b6.findings << a6.findings << ff.findings;
    // The opening bytes: form, setup list, chunk-length table and its first entry "acdl" 1.
    const std::uint8_t opening[] = {'R', 'I', 'F', 'X'};
    EXPECT_TRUE(std::equal(opening, opening + 4, b6.bytes.begin()));
    EXPECT_EQ(std::string(b6.bytes.begin() + 8, b6.bytes.begin() + 12), "NIFF");
    EXPECT_EQ(std::string(ff.bytes.begin() + 8, ff.bytes.begin() + 12), "FFIN");
    EXPECT_EQ(std::string(b6.bytes.begin() + 12, b6.bytes.begin() + 16), "LIST");
    EXPECT_EQ(std::string(b6.bytes.begin() + 20, b6.bytes.begin() + 28), "setpclt ");
    EXPECT_EQ(std::string(b6.bytes.begin() + 32, b6.bytes.begin() + 36), "acdl");
    EXPECT_NE(b6.tree.find("nnfo size 14 [36 62 "), std::string::npos);
    EXPECT_NE(a6.tree.find("nnfo size 14 [36 61 "), std::string::npos);
    EXPECT_NE(ff.tree.find("nnfo size 14 [31 2E 30 "), std::string::npos);
    // 6b parts: 14 bytes and four verse tags (38 in all); 6a: 10 bytes; FFIN: no names, no tags.
    EXPECT_NE(b6.tree.find("part size 38 id 0 str \"PianoR\""), std::string::npos) << b6.tree.substr(0, 800);
    EXPECT_NE(a6.tree.find("part size 34 id 0 str \"PianoR\""), std::string::npos);
    EXPECT_NE(ff.tree.find("part size 10 id 0 str \"\""), std::string::npos);
    EXPECT_EQ(ff.tree.find(" 23("), std::string::npos);
    EXPECT_NE(b6.tree.find("ICOP size 54 \"NIFF conversion: "), std::string::npos);
    EXPECT_NE(ff.tree.find("ICOP size 54 \"FFIN conversion: "), std::string::npos);
    EXPECT_NE(b6.tree.find("IART size 9 \"Composer\""), std::string::npos);
    EXPECT_NE(b6.tree.find("INAM size 6 \"Title\""), std::string::npos);
}

TEST(NiffExport, SignaturesDynamicsAndLines) {
    ExportScore s;
    StaffBuilder b = s.staff();
    const int clef = b.clef(40, 1);
    store::storeShortRect(b.record(clef) + 8, {30, 10, 50, 60});
    b.keySignature(70, -3);
    const int time = b.at(100, store::kTypeTimeSig);
    b.record(time)[18] = 0;
    b.record(time)[19] = 4;
    b.columnWithStem(200, 0x18);
    const int ffff = b.at(210, store::kTypeDynamic);
    b.record(ffff)[16] = 14;
    const int fp = b.at(220, store::kTypeDynamic);
    b.record(fp)[16] = 15;
    const int pedal = b.at(230, store::kTypePedalLine);
    store::storeU16(b.record(pedal) + 16, 9);
    store::storeU16(b.record(pedal) + 18, 3);
    b.record(pedal)[20] = 16;
    for (int x : {260, 300}) {
        const int node = b.after(pedal, store::kTypePedalLineEnd);
        store::storeU16(b.record(node) + 8, std::uint16_t(x - 226));
        store::storeU16(b.record(node) + 10, 9);
        b.record(node)[14] = 16;
    }
    b.columnWithStem(320, 0x18);
    // "accel." just before the column at 400, far from the last slice: written after it.
    const int accel = b.at(396, store::kTypeAccelerando);
    b.record(accel)[20] = 4;
    b.columnWithStem(400, 0x18);
    const int words = b.at(420, store::kTypeText);
    store::storeShortRect(b.record(words) + 8, {420, 70, 460, 90});
    const int bad = b.at(450, store::kTypeRepeatMark);
    b.record(bad)[16] = 8;
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    std::vector<std::string> lines = staffLines(e.tree, 0);
    // Treble clef boxed 30..50 by 10..60: x its middle 40, y = 10 + int(0.616 x 50) = 40 less the
    // staff height 101.
    EXPECT_EQ(fixedOf(lines[3]), "clef [01 02 00]");
    EXPECT_EQ(tagOf(lines[3], "1"), "1(00 28 FF C3)");
    EXPECT_EQ(fixedOf(lines[4]), "keys [0A]");
    EXPECT_EQ(fixedOf(lines[5]), "time [FF FF]");
    const std::vector<std::string> dynamics = fixedOf(only(lines, "dynm"));
    EXPECT_EQ(dynamics, (std::vector<std::string>{"dynm [0A]", "dynm [14]"}));
    const std::vector<std::string> pedals = only(lines, "pdlp");
    ASSERT_EQ(pedals.size(), 3u);
    EXPECT_EQ(fixedOf(pedals[0]), "pdlp [05]");
    EXPECT_EQ(tagOf(pedals[0], "28"), "28(00 03)");
    EXPECT_EQ(fixedOf(pedals[1]), "pdlp [08]");
    EXPECT_EQ(fixedOf(pedals[2]), "pdlp [04]");
    EXPECT_EQ(tagOf(pedals[2], "18"), tagOf(pedals[0], "18"));
    // The time signature of the common-time symbol measures 4/4: the third slice is at 1/2.
    std::vector<std::string> order = fixedOf(only(lines, "tmsl tmpo rept"));
    EXPECT_EQ(order, (std::vector<std::string>{"tmpo [FF FF FF FF 00 01 00 04 00 78]", "tmsl [02 00 00 00 01]",
                                               "tmsl [02 00 01 00 04]", "tmsl [02 00 01 00 02]",
                                               "tmpo [00 00 04 A5 00 00 00 00 00 00]", "rept [00 02 06]"}));
    EXPECT_NE(e.tree.find("tmpo size 16 str \"accel.\""), std::string::npos) << e.tree;
    // A free text is placed from its time slice like every other sign: the column at 400 (box
    // left 396) and the staff's bottom line, 101.
    std::vector<std::string> texts = only(lines, "text");
    std::erase_if(texts, [](const std::string& l) { return l.find(" 41") != std::string::npos; });
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(tagOf(texts[0], "1"), "1(00 18 FF F5)");
}

// A clef without its own key signature is followed by "keys" 0 only where no key is in force:
// a reader takes it for a change to no accidentals, which lost the flats after a clef change.
TEST(NiffExport, AClefWithoutAKeyKeepsTheKeyInForce) {
    struct Case {
        const char* name;
        int firstKey;   // 0: none
        int secondKey;  // 0: none; 99: a key signature of no accidentals before the change
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"two flats, then a clef change", -2, 0, {"keys [09]"}},
        {"no key: the opening clef and the change are cancels", 0, 0, {"keys [00]", "keys [00]"}},
        {"a key cancelled before the change", 3, 99, {"keys [03]", "keys [00]", "keys [00]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportScore s;
        StaffBuilder b = s.staff();
        b.clef(40, 2);
        if (c.firstKey) b.keySignature(70, c.firstKey);
        b.columnWithStem(200, 0x18);
        b.barLine(300, 2);
        if (c.secondKey == 99) b.keySignature(310, 0);
        b.columnWithStem(400, 0x18);
        b.clef(500, 0x81);
        b.columnWithStem(600, 0x18);
        const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
        ASSERT_TRUE(e.valid) << e.findings;
        EXPECT_EQ(fixedOf(only(staffLines(e.tree, 0), "keys")), c.keys);
    }
}

// A head drawn in the staff above or below is written on its stem's staff at the step that names
// the same pitch under that staff's clef: G4 on the treble staff's second line from a bass stem
// is step 14 there, C2 two steps under the bass staff from a treble stem is step -16.
TEST(NiffExport, HeadsDrawnInANeighbouringStaffKeepTheirPitch) {
    struct Case {
        const char* name;
        int staff;  // of the stem
        int step;   // note byte 9, on the staff the head is drawn in
        std::uint8_t placement;
        int written;
    };
    const Case cases[] = {
        {"in the treble staff above a bass stem", 1, 130, 0x20, 14},
        {"in the bass staff below a treble stem", 0, 124, 0x10, -16},
        {"on its own staff", 1, 130, 0x00, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportScore s(1, 2);
        for (int staff = 0; staff < 2; ++staff) {
            StaffBuilder b = s.staff(0, staff);
            b.clef(40, staff == 0 ? 1 : 2);
            const int stem = b.columnWithStem(200, 0x18);
            b.note(stem, staff == c.staff ? c.step : 130, staff == c.staff ? c.placement : 0);
        }
        const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
        ASSERT_TRUE(e.valid) << e.findings;
        const std::vector<std::string> notes = only(staffLines(e.tree, c.staff), "note");
        ASSERT_EQ(notes.size(), 1u);
        char expected[32];
        std::snprintf(expected, sizeof expected, "note [04 %02X", c.written & 0xFF);
        EXPECT_EQ(fixedOf(notes[0]).substr(0, 11), expected);
    }
}

TEST(NiffExport, ATieAcrossASystemBreakIsFourChunksOfOneId) {
    ExportScore s(2, 1);
    StaffBuilder first = s.staff(0, 0);
    const int stem = first.columnWithStem(200, 0x18);
    const int note = first.note(stem, 132);
    const int tie = first.after(note, store::kTypeTie);
    store::storeU16(first.record(tie) + 16, 5);
    first.record(tie)[18] = 1;
    StaffBuilder second = s.staff(1, 0);
    const int stem2 = second.columnWithStem(200, 0x18);
    const int note2 = second.note(stem2, 132);
    const int end = second.after(note2, store::kTypeTieCont);
    store::storeU16(second.record(end) + 16, 5);
    second.record(end)[18] = 1;
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b);
    ASSERT_TRUE(e.valid) << e.findings;
    std::vector<std::string> ties = only(staffLines(e.tree, 0), "tie");
    for (const std::string& l : only(staffLines(e.tree, 1), "tie")) ties.push_back(l);
    ASSERT_EQ(ties.size(), 4u);
    EXPECT_EQ(tagOf(ties[0], "28"), "28(00 04)");
    EXPECT_NE(ties[1].find(" 25"), std::string::npos);
    EXPECT_NE(ties[2].find(" 26"), std::string::npos);
    for (const std::string& t : ties) EXPECT_EQ(tagOf(t, "18"), tagOf(ties[0], "18"));
}

// A word of four syllables over four columns, the first three hyphenated.
void lyricsStaff(ExportScore& s) {
    StaffBuilder b = s.staff();
    const char* syllables[] = {"Al", "le", "lu", "ia"};
    for (int i = 0; i < 4; ++i) {
        int col;
        b.columnWithStem(200 + 100 * i, 0x18, &col);
        model::CColumnCursor cursor(&s.model(), 0, col);
        model::CScoreText text;
        text.SetText("");
        text.SetLine(0, syllables[i], nullptr);
        text.SetLineStyle(0, i < 3 ? model::CScoreText::kHyphen : model::CScoreText::kEndsWord);
        ASSERT_NE(cursor.SetColumnText(text.Bytes().c_str()), 0);
    }
}

TEST(NiffExport, LyricsJoinInFfinAndSeparateWithOptionC) {
    ExportScore s;
    lyricsStaff(s);
    const Exported ffin = exportScore(s.model(), NiffVariant::Ffin, -1);
    ASSERT_TRUE(ffin.valid) << ffin.findings;
    const std::vector<std::string> joined = only(staffLines(ffin.tree, 0), "lyrc");
    ASSERT_EQ(joined.size(), 4u) << ffin.tree;
    EXPECT_NE(joined[0].find("str \"Al\\-le\\-lu\\-ia\""), std::string::npos) << joined[0];
    EXPECT_EQ(tagOf(joined[0], "28"), "28(00 04)");
    for (int i = 1; i < 4; ++i) {
        EXPECT_NE(joined[std::size_t(i)].find("str none"), std::string::npos) << joined[std::size_t(i)];
        EXPECT_EQ(tagOf(joined[std::size_t(i)], "18"), tagOf(joined[0], "18"));
    }
    niff::CNiffExporter optionC;
    optionC.separateSyllables = true;
    const Exported sep = exportScore(s.model(), NiffVariant::Niff6b, 0, &optionC);
    ASSERT_TRUE(sep.valid) << sep.findings;
    const std::vector<std::string> apart = only(staffLines(sep.tree, 0), "lyrc");
    ASSERT_EQ(apart.size(), 4u);
    for (const std::string& l : apart) EXPECT_EQ(tagOf(l, "18"), "18(FF FF)") << l;
    EXPECT_NE(apart[3].find("str \"ia\""), std::string::npos);
}

struct CountingHooks : niff::NiffExportHooks {
    int multiStaff = 0;
    void multiStaffInstruments() override { ++multiStaff; }
};

TEST(NiffExport, OptionAGivesAnInstrumentOneIdPerStaffAndOptionBOnePartEach) {
    ExportScore s(1, 2);
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*s.model().GetContext(), 0);
    part.staffName(0).setPartEntry(0);
    part.staffName(1).setPartEntry(0);
    CountingHooks hooks;
    niff::CNiffExporter exporter(&hooks);
    exporter.groupStavesByInstrument = exporter.completeSystems = true;
    const Exported e = exportScore(s.model(), NiffVariant::Niff6b, 0, &exporter);
    ASSERT_TRUE(e.valid) << e.findings;
    EXPECT_EQ(hooks.multiStaff, 1);
    const std::size_t prts = e.tree.find("LIST prts"), stbl = e.tree.find("stbl");
    const std::string parts = e.tree.substr(prts, stbl - prts);
    EXPECT_NE(parts.find("part size 38 id 0 str \"PianoR\""), std::string::npos) << parts;
    EXPECT_NE(parts.find("part size 38 id 1 str \"PianoR\""), std::string::npos) << parts;
    EXPECT_EQ(tagOf(staffLines(e.tree, 0)[0], "32"), "32(00 00)");
    EXPECT_EQ(tagOf(staffLines(e.tree, 1)[0], "32"), "32(00 01)");
}

// Option B on two systems of three staves whose second system leaves out the middle one: the
// missing staff comes back as a filler with the bar lines of the staff below it, which moves
// down by a staff height and distance, and every system keeps the same staff ids.
TEST(NiffExport, OptionBFillsAStaffMissingMidSystem) {
    ExportScore s(2, 3);
    model::ScoreModel& m = s.model();
    store::ScoreContext& ctx = *m.GetContext();
    for (int system : {0, 1})
        for (int staff : {0, 1, 2}) {
            StaffBuilder b = s.staff(system, staff);
            b.barLine(600, 2);
            b.columnWithStem(300, 0x18);
        }
    ASSERT_EQ(m.SelectRowSystem(0, 1), store::kLevelSystem);
    std::uint8_t bytes[store::StaffLayoutRef::kSize];
    std::memcpy(bytes, store::EffectiveStaffLayout(ctx, 0).data(), sizeof bytes);
    store::StaffLayoutRef shown(bytes);
    std::memmove(shown.entry(1).data(), shown.entry(2).data(), store::StaffLayoutEntryRef::kSize);
    shown.setCount(2);
    ASSERT_EQ(store::ApplyStaffLayoutToSystem(ctx, 0, shown), 1);
    ASSERT_EQ(store::StaffCount(ctx, 0), 2);
    model::testing::selectStaff(m, 0, 0, 1, 1);
    platform::Rect below;
    m.GetStaffRect(0, &below);
    const int distance = store::EffectiveStaffLayout(ctx, 0).entry(1).distance();

    niff::CNiffExporter exporter;
    exporter.groupStavesByInstrument = exporter.completeSystems = true;
    const Exported e = exportScore(m, NiffVariant::Niff6b, 0, &exporter);
    ASSERT_TRUE(e.valid) << e.findings;
    for (int staff = 0; staff < 6; ++staff)
        EXPECT_EQ(tagOf(staffLines(e.tree, staff)[0], "18"), "18(00 0" + std::to_string(staff % 3) + ")") << staff;
    // The filler's measure starts are those of the staff below, at the same times and places.
    const auto measureStarts = [&](int staff) {
        std::vector<std::string> out;
        for (const std::string& l : only(staffLines(e.tree, staff), "tmsl"))
            if (fixedOf(l).find("[01 ") != std::string::npos) out.push_back(l.substr(l.find('[')));
        return out;
    };
    EXPECT_FALSE(measureStarts(5).empty());
    EXPECT_EQ(measureStarts(4), measureStarts(5));
    EXPECT_TRUE(only(staffLines(e.tree, 4), "stem note text").empty());
    const auto topOf = [&](int staff) {
        const std::string tag = tagOf(staffLines(e.tree, staff)[0], "1");
        unsigned x0, x1, y0, y1;
        std::sscanf(tag.c_str(), "1(%x %x %x %x)", &x0, &x1, &y0, &y1);
        return int(std::int16_t((y0 << 8) | y1));
    };
    EXPECT_EQ(topOf(4), below.top);
    EXPECT_EQ(topOf(5), below.top + below.height() + (distance ? distance : 10));
}

// Three score parts of one system each.
void threeParts(ExportScore& s) {
    model::ScoreModel& m = s.model();
    for (int i = 1; i < 3; ++i) {
        ASSERT_EQ(m.SelectRowPart(0, i - 1), store::kLevelScorePart);
        ASSERT_EQ(m.InsertPartBlock(1, i == 1 ? "Second" : "Third", nullptr), 1);
        ASSERT_EQ(store::InsertPage(*m.GetContext(), 0), 1);
        ASSERT_EQ(m.CreateSystemsForNewScore(model::testing::newScoreSettings(0, 1, 1)), 1);
    }
}

TEST(NiffExport, FfinHoldsEveryScorePartWithItsIndexOnItsFirstPage) {
    ExportScore s;
    threeParts(s);
    const Exported e = exportScore(s.model(), NiffVariant::Ffin, -1);
    ASSERT_TRUE(e.valid) << e.findings;
    EXPECT_NE(e.tree.find("nnfo size 18 [31 2E 30 00 00 00 00 00 02 01 01 2C FF FF] 160(00 03)"), std::string::npos)
        << e.tree.substr(0, 400);
    std::vector<std::string> pages;
    std::istringstream in(e.tree);
    for (std::string l; std::getline(in, l);)
        if (l.find("pghd") != std::string::npos) pages.push_back(l);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].find(" 161(00 00 "), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find(" 161(00 01 "), std::string::npos) << pages[1];
    EXPECT_NE(pages[2].find(" 161(00 02 "), std::string::npos) << pages[2];
}

TEST(NiffExport, EveryScorePartGetsItsFileAndAFailureStopsTheRest) {
    ExportScore s;
    threeParts(s);
    const std::filesystem::path dir = testing_support::testTempDir();
    const std::filesystem::path x = dir / "x.nif";
    ASSERT_EQ(niff::ExportNiff(s.model(), x, {}), niff::kExportWritten);
    for (const char* name : {"x_part1.nif", "x_part2.nif", "x_part3.nif"}) {
        std::ifstream in(dir / name, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(niff::validateNiff(bytes).valid()) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(x));

    // The second file cannot be written: the first is kept, nothing of the second or third.
    const std::filesystem::path other = dir / "other";
    std::filesystem::create_directory(other);
    std::filesystem::create_directory(other / "y_part2.nif");
    std::string error;
    EXPECT_EQ(niff::ExportNiff(s.model(), other / "y.nif", {}, nullptr, &error), niff::kExportFileError);
    EXPECT_NE(error.find("y_part2.nif"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(other / "y_part1.nif"));
    EXPECT_FALSE(std::filesystem::exists(other / "y_part3.nif"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(other)) ++entries;
    EXPECT_EQ(entries, 2);  // y_part1.nif and the folder in the way, no temporary file
}

TEST(NiffExport, AFailedBuildLeavesThePreviousFile) {
    ExportScore s;
    StaffBuilder b = s.staff();
    notesStaff(b);
    const std::filesystem::path file = testing_support::testTempDir() / "kept.nif";
    { std::ofstream(file) << "previous"; }
    for (int n : {1, 5, 40, 120}) {
        niff::CNiffExporter exporter;
        exporter.failAllocationAfter = n;
        EXPECT_EQ(exporter.Export(&s.model(), 0, file, NiffVariant::Niff6b, 0), niff::kExportBuildFailed) << n;
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "previous");
    }
    // A crescendo line of an unknown kind fails the export too.
    const int cres = b.at(620, store::kTypeCrescendo);
    store::storeU16(b.record(cres) + 20, 3);
    niff::CNiffExporter exporter;
    EXPECT_EQ(exporter.Export(&s.model(), 0, file, NiffVariant::Niff6b, 0), niff::kExportBuildFailed);
}

TEST(NiffExport, TheDenseScoreExportsAndValidates) {
    model::testing::Document d;
    store::bench::buildDenseScore(*d.ctx);
    for (NiffVariant v : {NiffVariant::Niff6b, NiffVariant::Niff6a}) {
        const Exported e = exportScore(*d.model, v);
        EXPECT_TRUE(e.valid) << e.findings.substr(0, 2000);
        EXPECT_GT(e.bytes.size(), 1000000u);
    }
}

}  // namespace
}  // namespace niff_test
