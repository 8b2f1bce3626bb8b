// Drawing of single records and staves through the recording painter: what is drawn, where and in
// which colour, where pixels would be too brittle to compare.
#include <gtest/gtest.h>

#include "framework/shell.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "model/draw/bar_lines.h"
#include "model/draw/chord_symbols.h"
#include "model/chord_symbol_font.h"
#include "model/draw/curves.h"
#include "model/draw/draw_hooks.h"
#include "model/draw/tuplets.h"
#include "model/draw/draw_primitives.h"
#include "model/draw/lyrics.h"
#include "model/draw/measure.h"
#include "model/draw/notes.h"
#include "model/draw/page.h"
#include "model/draw/signs.h"
#include "model/model_hooks.h"
#include "model/music_font.h"
#include "model/recording_painter.h"
#include "model/column_cursor.h"
#include "model/score_fonts.h"
#include "model/sign_glyphs.h"
#include "platform/app_settings.h"
#include "sampler_score.h"
#include "store/byte_fields.h"
#include "model/draw/beams.h"
#include "model/glyph_tables.h"
#include "store/staff_records.h"
#include "store/note_entry.h"
#include "store/score_levels.h"
#include "support/scoped_hooks.h"

namespace model::testing {
namespace {

using draw::DrawMeasureSymbols;

// Reports itself as a printer, so the drawing code takes its printing paths while the test can
// still read what was recorded.
class PrintingRecorder : public RecordingPainter {
public:
    bool isPrinting() const override { return true; }
};

// Counts lines, not matches: a line in which the pattern occurs twice adds one. The search is not
// anchored, so callers put ^ before the operation's name and a blank after a glyph number; "^glyph
// 3 " then leaves out glyph 31.
int countMatching(const RecordingPainter& p, const std::string& pattern) {
    const std::regex re(pattern);
    return int(std::count_if(p.lines.begin(), p.lines.end(), [&](const std::string& l) { return std::regex_search(l, re); }));
}

// One page of one system of two staves, row 1 on the top staff; settings restored afterwards.
class DrawRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CheckConfiguredMusicFont(musicFontFolders()).available) GTEST_SKIP() << "the music font is not installed";
        // The copy must be taken before the two settings blocks are reset, because TearDown writes
        // it back. After the reset a test starts from default view and document options and sets
        // just the ones it is about.
        m_saved = platform::programSettings();
        platform::programSettings().enfView = {};
        platform::programSettings().enfDocument = {};
        buildScore(d, newScoreSettings(0, 1, 2));
        // Both rows go on the same staff: the builder and record() work through row 0, while most
        // drawing calls read through the view row. If the two differed, the tests would draw a
        // staff without their records.
        selectStaff(*d.model, store::kViewRow, 0, 0, 0);
        selectStaff(*d.model, 0, 0, 0, 0);
    }
    void TearDown() override { platform::programSettings() = m_saved; }

    // Computed anew at each call from the view row's present state, at a zoom of 1 to 1. A test
    // that changes a metric, such as isCursorStaff, works on its own copy.
    StaffMetrics metrics() { return ComputeStaffMetrics(*d.model, store::kViewRow, &m_zoom); }
    // Draws the whole staff of row 1 into a recorder.
    void drawStaff(RecordingPainter& p) { DrawMeasureSymbols(*d.model, store::kViewRow, p, metrics()); }
    StaffBuilder builder() { return StaffBuilder(*d.model, 0); }
    // Takes the byte offset of a record in the top staff's block, the same number the builder
    // returns and the draw functions expect.
    std::uint8_t* record(int offset) { return d.model->GetRowStaffBlock(0).record(offset); }

    Document d;
    platform::ZoomRatio m_zoom{1, 1};
    platform::ProgramSettings m_saved;
};

// A score of one system of one staff, row 0 on it.
void buildOneStaff(Document& doc) {
    // Selects row 0 and leaves the view row alone, so tests on such a document pass row 0 to the
    // metrics and to the drawing.
    buildScore(doc, newScoreSettings(0, 1, 1));
    selectStaff(*doc.model, 0, 0, 0, 0);
}

// Places a key change at x 200. The old key goes into bytes 18 and 19 and the new one into 20 and
// 21, each as a kind (1 for flats, 16 for sharps) and a count. From 3 to -1 this stores 16, 3, 1,
// 1; a key without accidentals is stored as kind 16 with count 0.
int keyRecord(StaffBuilder& b, int oldCount, int newCount) {
    const int off = b.at(200, store::kTypeKeySig);
    std::uint8_t* r = b.record(off);
    r[18] = oldCount < 0 ? 1 : 16;
    r[19] = std::uint8_t(std::abs(oldCount));
    r[20] = newCount < 0 ? 1 : 16;
    r[21] = std::uint8_t(std::abs(newCount));
    r[22] = 1;
    setBox(r, 200, -20, 400, 110);
    return off;
}

// A key of the same kind with fewer accidentals cancels the difference: 5 sharps to 3 gives 5 - 3
// = 2 naturals before the 3 sharps. A change of kind cancels the whole old key, so 3 sharps to 1
// flat gives 3 naturals and 1 flat. Growing keys need no naturals.
TEST_F(DrawRecordsTest, KeyChangesCancelWhatTheNewKeyDrops) {
    struct Case {
        const char* name;
        int from, to, naturals, sharps, flats;
    };
    const Case cases[] = {
        {"3 sharps to 5", 3, 5, 0, 5, 0},
        {"5 sharps to 3", 5, 3, 2, 3, 0},
        {"3 sharps to 1 flat", 3, -1, 3, 0, 1},
        {"none to 7 flats", 0, -7, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case keeps the key record of the case before out of the staff.
        Document doc;
        buildOneStaff(doc);
        StaffBuilder b(*doc.model, 0);
        const int off = keyRecord(b, c.from, c.to);
        RecordingPainter p;
        const StaffMetrics m = ComputeStaffMetrics(*doc.model, 0, &m_zoom);
        // The draw function is called directly and not through DrawMeasureSymbols, so the test
        // itself has to select the music font at the staff's line spacing.
        ScoreFontSelector font(p, kMusicFontKind, m.zoomedLineSpacing, 0, BackgroundMode::Transparent);
        draw::DrawKeySignature(*doc.model, 0, p, off, m);
        EXPECT_EQ(countMatching(p, "^glyph 39 "), c.naturals);
        EXPECT_EQ(countMatching(p, "^glyph 31 "), c.sharps);
        EXPECT_EQ(countMatching(p, "^glyph 35 "), c.flats);
    }
    // The naturals of 5 sharps to 3 stand on the fourth and fifth sharp positions.
    EXPECT_EQ(draw::KeyAccidentalPosition(1, 4), 134);
    // Positions are staff steps that grow upwards, so the fifth sharp, at 131, stands three steps
    // below the fourth, at 134.
    EXPECT_EQ(draw::KeyAccidentalPosition(1, 5), 131);
}

// A clef code without a row of its own, such as 12 or 0x82, maps to row 0. A position asked for
// such a clef, or for an eighth accidental, comes back as 0, which callers can tell from a real
// staff step.
TEST_F(DrawRecordsTest, KeyPositionRowsFollowTheClefAndUnknownClefsTakeTreble) {
    EXPECT_EQ(draw::KeyPositionRow(2), 1);
    EXPECT_EQ(draw::KeyPositionRow(5), 4);
    EXPECT_EQ(draw::KeyPositionRow(12), 0);
    EXPECT_EQ(draw::KeyPositionRow(0x82), 0);
    EXPECT_EQ(draw::KeyAccidentalPosition(2, -1), 130);
    EXPECT_EQ(draw::KeyAccidentalPosition(12, 1), 0);
    EXPECT_EQ(draw::KeyAccidentalPosition(1, 8), 0);
    // A key record whose clef byte has no row draws in the treble positions without failing.
    StaffBuilder b = builder();
    const int off = keyRecord(b, 0, 2);
    record(off)[22] = 200;
    RecordingPainter p;
    // Goes through the whole staff's drawing, so the odd clef byte passes the same path as in a
    // real page.
    drawStaff(p);
    EXPECT_EQ(countMatching(p, "^glyph 31 "), 2);
}

// The small 8 of an octave clef stands over (6, 8) or under (7, 9) the clef glyph, wherever the
// record's box ends: a box read narrower than the glyph moves it no more.
TEST_F(DrawRecordsTest, OctaveMarksGoWithTheClefGlyphNotItsBox) {
    // Reads the position of the first recorded drawing of a glyph. A missing glyph is reported as
    // a failure along with the recorded text, and the zero point returned then merely lets the
    // rest of the case run on.
    const auto originOf = [](const RecordingPainter& p, int glyph) {
        const std::regex re("^glyph " + std::to_string(glyph) + " at (-?\\d+),(-?\\d+)");
        for (const std::string& l : p.lines) {
            std::smatch match;
            if (std::regex_search(l, match, re)) return platform::Point{std::stoi(match[1]), std::stoi(match[2])};
        }
        ADD_FAILURE() << "no glyph " << glyph << " in\n" << p.text();
        return platform::Point{};
    };
    // Codes 6 and 7 share one clef glyph and 8 and 9 another, so the side of the small 8 has to
    // come from the code and cannot be told from the glyph.
    const struct {
        int code, glyph;
        bool above;
    } cases[] = {{6, 24, true}, {7, 24, false}, {8, 25, true}, {9, 25, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Document doc;
        buildOneStaff(doc);
        StaffBuilder b(*doc.model, 0);
        const int off = b.clef(40, c.code);
        const StaffMetrics m = ComputeStaffMetrics(*doc.model, 0, &m_zoom);
        // Left and top stay at 40 and -30 while right and bottom vary. If the small 8 moves
        // between two calls, its place must have been taken from the right or bottom edge of the
        // box.
        const auto drawn = [&](int right, int bottom) {
            setBox(b.record(off), 40, -30, right, bottom);
            RecordingPainter p;
            ScoreFontSelector font(p, kMusicFontKind, m.zoomedLineSpacing, 0, BackgroundMode::Transparent);
            draw::DrawClef(*doc.model, 0, p, off, m);
            return p;
        };
        // The boxes are 70 and 8 units wide; the second stands for a box narrower than the clef
        // glyph itself.
        const RecordingPainter wide = drawn(110, 150), narrow = drawn(48, 90);
        const platform::Point clef = originOf(wide, c.glyph), eight = originOf(wide, glyph::kOctaveMark);
        EXPECT_EQ(originOf(narrow, glyph::kOctaveMark), eight);
        // Page y grows downwards, so a smaller y means that the mark is above the clef.
        EXPECT_EQ(c.above, eight.y < clef.y);
        EXPECT_GT(eight.x, clef.x) << "not at the clef's left edge";
    }
}

// Heads are drawn where note entry and the layout put them: inside the stem's box, for both stem
// directions and for a second pushed across the stem. (Drawn on the other side, a down-stemmed
// chord's heads ran into the arpeggio placed before its column.)
TEST_F(DrawRecordsTest, NoteHeadsAreDrawnInsideTheirStemsBox) {
    // The steps 134 and 130 leave room for both heads on one side of the stem; 132 and 131 are
    // neighbours, so one of them has to go across.
    const struct {
        const char* name;
        std::uint8_t direction;
        std::vector<int> steps;  // stream order: highest first
    } cases[] = {{"down", 0x04, {134, 130}}, {"down with a second", 0x04, {132, 131}},
                 {"up", 0x08, {134, 130}},   {"up with a second", 0x08, {132, 131}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        buildOneStaff(doc);
        StaffBuilder b(*doc.model, 0);
        // The stream order is column, stem, notes. Each record is placed after the offset returned
        // for the one before, so at the end of the loop below "last" is the offset of the lowest
        // note.
        const int column = b.at(300, store::kTypeColumn);
        const int stem = b.after(column, store::kTypeStem);
        b.record(column)[16] = 1;
        b.record(stem)[16] = 4;
        // The low bits of byte 18 hold the direction and the high nibble the number of notes: a
        // down stem with two notes is 0x04 | 2 << 4 = 0x24.
        b.record(stem)[18] = std::uint8_t(c.direction | c.steps.size() << 4);
        int last = stem;
        for (int step : c.steps) last = b.note(last, step);
        // The sides note entry gives the heads, then the stem's layout.
        ASSERT_EQ(store::SetCursorToNote(*doc.ctx, 0, column, stem, last), column);
        // The order of these calls counts. The cursor is set to the chord first, as this call is
        // given no offset of its own, and the stem's layout comes last because it depends on the
        // sides the heads have received.
        ASSERT_EQ(store::LayoutNoteHeadSides(*doc.ctx, 0), 1);
        ASSERT_EQ(CStemCursor(doc.model.get(), 0, stem).Layout(300, 0, column, 0), stem);
        const StaffMetrics m = ComputeStaffMetrics(*doc.model, 0, &m_zoom);
        RecordingPainter p;
        ScoreFontSelector font(p, kMusicFontKind, m.zoomedLineSpacing, 0, BackgroundMode::Transparent);
        const std::uint8_t* s = b.record(stem);
        // The test sets no box for the stem, so the rectangle at byte 8 is the one the layout has
        // just worked out.
        const store::ShortRect box = store::loadShortRect(s + 8);
        const int head = draw::GlyphsOfDuration(4, false).head;
        // The word at byte 6 is the stem's distance from the left edge of its box, so the edge is
        // added before the x is handed on. The head's width is measured through the same painter
        // that the heads are then placed with.
        const int x = StemSideX(s, box.left + store::loadI16(s + 6), GlyphPainter(m).GetMeasuredWidth(&p, head));
        // The drawn glyph's measured width may pass the layout's table width by a pixel or two.
        const int slack = (box.right - box.left) / 10;
        CStemCursor walk(doc.model.get(), 0, stem);
        int notes = 0;
        // NoteRecord positions the cursor on the first note and NextNote moves on from there until
        // it returns null.
        for (const std::uint8_t* n = walk.NoteRecord(0); n; n = walk.NextNote(), ++notes) {
            const platform::Rect r = draw::NoteHeadRect(n, p, m, head, x);
            EXPECT_GE(r.left, box.left - slack) << "step " << int(n[9]);
            EXPECT_LE(r.right, box.right + slack) << "step " << int(n[9]);
        }
        // Without this count, a walk that found no notes would skip the checks in the loop and the
        // case would pass.
        EXPECT_EQ(notes, int(c.steps.size()));
    }
}

// Chord symbols: the text of a symbol with root, texts and bass, in the chord symbols' colour;
// a diagram read from a guitar score as its grid with dots, open-string rings and a barre.
TEST_F(DrawRecordsTest, ChordSymbolsAreWrittenAndDiagramsDrawn) {
    // The same record type serves for written symbols and for diagrams, so the test fills in one
    // of each and draws the staff before and after the diagram is added.
    StaffBuilder b = builder();
    const int symbol = b.at(200, store::kTypeGuitarChord);
    std::uint8_t* r = record(symbol);
    // The low bits number the root from C as 1, so 4 is F and 7 is B; 0x40 raises it and 0x80
    // lowers it. Byte 17 holds the bass in the same form.
    r[16] = 4 | 0x40;  // F sharp
    r[17] = 1 | 0x40;  // over C sharp
    // Two bytes are copied so that the terminating zero comes along and ends the text inside its
    // field.
    std::memcpy(r + 18, "m", 2);
    std::memcpy(r + 22, "7", 2);
    setBox(r, 200, -120, 320, -60);
    EXPECT_EQ(draw::ChordSymbolText(r), QStringLiteral("F#m7/C#"));
    // 7 | 0x80 is B flat. With a bass byte of 0 the slash and the bass name are left out, while
    // the two texts stay: "Bbm7".
    r[16] = 7 | 0x80;
    r[17] = 0;
    EXPECT_EQ(draw::ChordSymbolText(r), QStringLiteral("Bbm7"));
    r[16] = 0;
    EXPECT_EQ(draw::ChordSymbolText(r), QString()) << "no root: no text";
    // Root and bass are put back after the empty case, since the drawing below needs a symbol that
    // has text.
    r[16] = 4 | 0x40;
    r[17] = 1 | 0x40;
    platform::programSettings().enfView.setU32(std::size_t(kChordColourOffset), 0x0000C0);
    RecordingPainter p;
    drawStaff(p);
    EXPECT_EQ(countMatching(p, "^text \"F#m7/C#\""), 1) << p.text();

    // A six-string diagram of five fret lines: a ring over the first string, dots in spaces 2
    // and 3, a barre in space 1 from the fifth string to the sixth.
    const int diagram = b.at(600, store::kTypeGuitarChord);
    std::uint8_t* g = record(diagram);
    // The high nibble is the number of strings and the low one the number of fret lines, so the
    // byte is 0x65.
    g[38] = 6 << 4 | 5;
    // One 16-bit word for each string, from byte 40 on, so the fifth string's word is at 48. The
    // low nibble is the space: 0x12 and 0x13 are the dots in spaces 2 and 3, 0x10 is the ring with
    // no space, and 0x5091 is the barre in space 1.
    const int entries[6] = {0x10, 0x12, 0x13, 0, 0x5091, 0};
    for (int s = 0; s < 6; ++s) store::storeU16(g + 40 + 2 * s, std::uint16_t(entries[s]));
    setBox(g, 600, -200, 700, -80);
    RecordingPainter q;
    drawStaff(q);
    // The ring is the one polygon drawn without a brush, which tells it from the filled dots.
    EXPECT_EQ(countMatching(q, "^polygon .*no brush|^polygon .*brush none"), 1) << q.text();
    // The recorder p took the same staff before the diagram was inserted, so its fills are the
    // base count and the one added is the barre.
    EXPECT_EQ(countMatching(q, "^fill "), countMatching(p, "^fill ") + 1) << "the barre";
}

// A numerator of 0 asks for a sign in place of digits, and the denominator picks it: 4 for common
// time, 2 for cut time. The third record, 3 over 4, shows that an ordinary signature still draws
// its digits, whose glyph numbers are the digits themselves.
TEST_F(DrawRecordsTest, TimeSignaturesWithoutNumeratorDrawCommonOrCutTime) {
    StaffBuilder b = builder();
    for (auto [x, den] : {std::pair{100, 4}, std::pair{300, 2}}) {
        const int off = b.at(x, store::kTypeTimeSig);
        record(off)[18] = 0;
        record(off)[19] = std::uint8_t(den);
        setBox(record(off), x, 0, x + 40, 90);
    }
    const int digits = b.at(500, store::kTypeTimeSig);
    record(digits)[18] = 3;
    record(digits)[19] = 4;
    setBox(record(digits), 500, 0, 540, 90);
    RecordingPainter p;
    drawStaff(p);
    // The blank that closes these patterns matters: without it the search for glyph 4 would find
    // glyphs 41 and 42 too.
    EXPECT_EQ(countMatching(p, "^glyph 41 "), 1);
    EXPECT_EQ(countMatching(p, "^glyph 42 "), 1);
    EXPECT_EQ(countMatching(p, "^glyph 3 "), 1);
    EXPECT_EQ(countMatching(p, "^glyph 4 "), 1);
}

// The settings are switched on one after the other and stay on, so each new expectation shows
// which rule wins over those before it: plain symbol colour, greying, selection, then the
// controller display.
TEST_F(DrawRecordsTest, ColourPrecedenceOfRecords) {
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    view.setU32(16, 0x111111);  // symbol colour
    view.setU32(20, 0x222222);  // behind the controllers
    StaffBuilder b = builder();
    const int clef = b.clef(20, 1);
    std::uint8_t* r = record(clef);
    StaffMetrics m = metrics();
    // Greying applies to staves other than the cursor's, so this copy of the metrics is marked as
    // one of those. The test would otherwise see the symbol colour where it expects grey.
    m.isCursorStaff = 0;
    EXPECT_EQ(draw::GetRecordDrawColor(*d.model, store::kViewRow, r, m), 0x111111u);
    view.setU16(0, 0x40);  // grey the other staves
    EXPECT_EQ(draw::GetRecordDrawColor(*d.model, store::kViewRow, r, m), 0xC0C0C0u);
    // The flag is added with an or, so other bits of the byte are kept, and it stays set for the
    // remaining checks.
    r[5] |= draw::kSelectedFlag;
    EXPECT_EQ(draw::GetRecordDrawColor(*d.model, store::kViewRow, r, m), 0xFF00FFu) << "selection comes after greying";
    view.setU8(104, 0x12);  // the velocity controller over the staves
    EXPECT_EQ(draw::GetRecordDrawColor(*d.model, store::kViewRow, r, m), 0x222222u);
    // Greying, selection and the controller are all still in force here, yet row 3 gets the plain
    // symbol colour; the uniform colour flag below makes it follow the controller display again.
    EXPECT_EQ(draw::GetRecordDrawColor(*d.model, 3, r, m), 0x111111u) << "row 3 draws plain";
    d.model->m_bUniformColour = 1;
    EXPECT_EQ(draw::GetRecordDrawColor(*d.model, 3, r, m), 0x222222u);
}

TEST_F(DrawRecordsTest, VoiceColoursByModeAndHiddenVoices) {
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    view.setU16(0, 1);  // colour by voice
    view.setU32(68, 0x0A0A0A);
    // Four voice colours are stored at 72, 76, 80 and 84, from 0x100000 for voice 0 to 0x400000
    // for voice 3.
    for (int v = 0; v < 4; ++v) view.setU32(72 + 4 * std::size_t(v), 0x100000u * std::uint32_t(v + 1));
    // Voice numbers wrap round after four, so voice 5 takes the colour of voice 1, 0x200000. Voice
    // -1 has no slot among the four and takes the colour stored at 68.
    EXPECT_EQ(draw::GetVoiceColor(*d.model, store::kViewRow, 5, 0, -1), 0x200000u);
    EXPECT_EQ(draw::GetVoiceColor(*d.model, store::kViewRow, -1, 0, -1), 0x0A0A0Au);
    view.setU16(0, 0);
    // With the mode off, the colour handed in by the caller comes back unchanged, whatever the
    // voice colours are.
    EXPECT_EQ(draw::GetVoiceColor(*d.model, store::kViewRow, 2, 0x123456, -1), 0x123456u);
}

// Three drawings of one clef separate the two flags: selection brings a hidden record back on the
// screen, does not do so on a printer, and without it the record is missing from the screen as
// well.
TEST_F(DrawRecordsTest, HiddenRecordsAreNeverPrinted) {
    StaffBuilder b = builder();
    const int clef = b.clef(20, 1);
    setBox(record(clef), 20, -27, 76, 126);
    record(clef)[5] = draw::kHiddenFlag | draw::kSelectedFlag;
    RecordingPainter screen;
    drawStaff(screen);
    EXPECT_EQ(countMatching(screen, "^glyph 24 "), 1) << "a selected hidden record shows on the screen";
    PrintingRecorder printer;
    drawStaff(printer);
    EXPECT_EQ(countMatching(printer, "^glyph 24 "), 0);
    // The whole flag byte is overwritten, which drops the selection and leaves the hidden flag
    // alone.
    record(clef)[5] = draw::kHiddenFlag;
    RecordingPainter unselected;
    drawStaff(unselected);
    EXPECT_EQ(countMatching(unselected, "^glyph 24 "), 0);
}

// A box whose y values are exchanged is empty: the record is skipped, not drawn unplaced at the
// page's origin.
TEST_F(DrawRecordsTest, AHairpinIsDrawnOnItsStaffAndSkippedWithAnEmptyBox) {
    const StaffMetrics m = metrics();
    StaffBuilder b = builder();
    const int hairpin = b.at(300, store::kTypeHairpin);
    record(hairpin)[18] = 1;
    setBox(record(hairpin), 300, 110, 500, 140);
    RecordingPainter placed;
    draw::DrawHairpin(*d.model, store::kViewRow, placed, hairpin, m);
    ASSERT_EQ(countMatching(placed, "^line "), 2) << placed.text();
    // The box reaches from y 110 to 140, so the tip lies at its middle, (110 + 140) / 2 = 125. The
    // staff's left and top are added because the recorder holds page coordinates.
    const std::string apex = std::to_string(m.zoomedLeft + 300) + "," + std::to_string(m.zoomedTop + 125);
    EXPECT_EQ(countMatching(placed, apex), 2) << "both lines meet at the left end, on the staff:\n" << placed.text();
    // Top and bottom change places and nothing else does, so the exchanged box is the one reason
    // for the missing lines.
    setBox(record(hairpin), 300, 140, 500, 110);
    RecordingPainter empty;
    draw::DrawHairpin(*d.model, store::kViewRow, empty, hairpin, m);
    EXPECT_EQ(countMatching(empty, "^line "), 0) << empty.text();
}

// The two bar lines are drawn by direct calls, one at a time, so the rectangles counted belong to
// the record under test.
TEST_F(DrawRecordsTest, BarLinesAtTheStaffEndAndUnknownStyles) {
    const StaffMetrics m = metrics();
    StaffBuilder b = builder();
    const int odd = b.barLine(600, 1);
    record(odd)[22] = 200;
    setBox(record(odd), 600, 0, 604, 90);
    // The box is two units wide and ends at the staff's end, though the strokes of this style need
    // more room than that.
    const int end = b.barLine(m.width - 2, 2);
    record(end)[22] = 132;  // thin, gap 2, thick 3
    setBox(record(end), m.width - 2, 0, m.width, 90);
    RecordingPainter p;
    ScoreFontSelector font(p, kMusicFontKind, m.zoomedLineSpacing, 0, BackgroundMode::Transparent);
    draw::DrawBarLine(*d.model, store::kViewRow, p, odd, m);
    EXPECT_EQ(countMatching(p, "^rect "), 1) << "style 200 draws one thin line:\n" << p.text();
    // The recorder goes on being used, so the first bar line's rectangle has to be removed before
    // the second one is counted.
    p.lines.clear();
    draw::DrawBarLine(*d.model, store::kViewRow, p, end, m);
    // The thin stroke is one rectangle and the thick one three, a column each; the gap between
    // them draws nothing, hence 1 + 3 = 4.
    ASSERT_EQ(countMatching(p, "^rect "), 4) << p.text();
    const int e = m.zoomedLineThickness;
    // The comma ends the number, so an x of 120 cannot match a recorded 1204.
    const std::string lastColumn = "^rect " + std::to_string(m.zoomedLeft + m.zoomedWidth) + "," ;
    EXPECT_EQ(countMatching(p, lastColumn), 1) << "the thick stroke's last column starts at the staff end (" << e
                                                << "):\n" << p.text();
}

TEST_F(DrawRecordsTest, MeasureNumbersAndEndingTexts) {
    platform::programSettings().enfView.setU8(2, 1);  // numbers at the start of each staff
    StaffBuilder b = builder();
    // The second argument is the measure's number. Measure 7 begins the staff and gets its number;
    // measure 8 starts at x 900, in the middle of it, and must stay without one.
    const int first = b.barLine(10, 7);
    setBox(record(first), 10, 0, 14, 90);
    const int later = b.barLine(900, 8);
    setBox(record(later), 900, 0, 904, 90);
    RecordingPainter p;
    drawStaff(p);
    EXPECT_EQ(countMatching(p, "^text \"7\""), 1) << p.text();
    EXPECT_EQ(countMatching(p, "^text \"8\""), 0);

    record(later)[24] = 0x01;  // first ending
    record(later)[25] = 2;     // two endings
    RecordingPainter q;
    drawStaff(q);
    // A count of two, starting at the first ending, is written out as "1. 2."; the points are
    // escaped because the pattern is a regular expression.
    EXPECT_EQ(countMatching(q, "^text \"1\\. 2\\.\""), 1) << q.text();
}

// The last value given to addStem asks for one dot. Step 132 is the middle line and 131 the space
// below it, so the two stems cover both cases of the dot's placement.
TEST_F(DrawRecordsTest, DotsOfNotesOnLinesGoToTheSpaceAbove) {
    const int onLine = addStem(*d.model, 0, {300, 3, 0x08, {132}, 1});
    const int inSpace = addStem(*d.model, 0, {600, 3, 0x08, {131}, 1});
    const StaffMetrics m = metrics();
    // Draws one stem alone and returns the y of its first dot, or -1 if no dot was recorded.
    auto dotY = [&](int stem) {
        RecordingPainter p;
        ScoreFontSelector font(p, kMusicFontKind, m.zoomedLineSpacing, 0, BackgroundMode::Transparent);
        draw::DrawNote(*d.model, store::kViewRow, p, stem, m, 0, 0, false);
        for (const std::string& l : p.lines) {
            std::smatch match;
            if (std::regex_search(l, match, std::regex("^glyph 52 at -?\\d+,(-?\\d+)"))) return std::stoi(match[1]);
        }
        return -1;
    };
    const int s = m.zoomedLineSpacing;
    const int middleLine = m.zoomedTop + m.PositionToY(132, 1);
    // The dot's baseline origin lies at its bottom: in the space above the line, within the space.
    EXPECT_LT(dotY(onLine), middleLine);
    // Together with the check before it, this leaves a window one line spacing high, from the
    // middle line up to the next line, with both lines excluded.
    EXPECT_GT(dotY(onLine), middleLine - s);
    const int spaceCentre = m.zoomedTop + m.PositionToY(131, 1);
    // Half a spacing and one pixel are allowed, as the recorded y is the glyph's baseline and not
    // its centre: with a spacing of 8 the dot may lie up to 5 from the centre.
    EXPECT_NEAR(dotY(inSpace), spaceCentre, s / 2 + 1);
}

// Byte 18 carries the note count in its high nibble, and that byte decides what is drawn. Once it
// is zero, the rest glyph appears and the head does not, although the note record still follows
// the stem.
TEST_F(DrawRecordsTest, AStemWithoutNoteFlagsDrawsARest) {
    const int stem = addStem(*d.model, 0, {300, 4, 0x08, {132}});
    record(stem)[18] = 0;  // notes follow, but byte 18 says rest
    RecordingPainter p;
    drawStaff(p);
    EXPECT_EQ(countMatching(p, "^glyph 46 "), 1) << p.text();
    EXPECT_EQ(countMatching(p, "^glyph 13 "), 0);
}

TEST_F(DrawRecordsTest, LyricConnectors) {
    // Lyrics are attached to columns and not to stems, so addStem also hands back the offset of
    // the column it made.
    int c1 = -1, c2 = -1, c3 = -1;
    addStem(*d.model, 0, {300, 4, 0x08, {132}}, &c1);
    addStem(*d.model, 0, {700, 4, 0x08, {132}}, &c2);
    addStem(*d.model, 0, {1100, 4, 0x08, {132}}, &c3);
    // A syllable starts with byte 4 and a code: 14 joins it to the next one with a hyphen, 11
    // draws an extender line, and 13 does neither here. The literals are split after the code
    // since a hex escape takes in all hex digits that follow; the e of "end" would otherwise
    // become part of it.
    CColumnCursor(d.model.get(), 0, c1).SetColumnText("\x04\x0E" "ly");
    CColumnCursor(d.model.get(), 0, c2).SetColumnText("\x04\x0D" "ric");
    CColumnCursor(d.model.get(), 0, c3).SetColumnText("\x04\x0B" "end");
    const StaffMetrics m = metrics();
    RecordingPainter p;
    draw::DrawStaffLyrics(*d.model, store::kViewRow, p, m);
    EXPECT_EQ(countMatching(p, "^text \"-\""), 1) << "code 14 hyphen:\n" << p.text();
    // No syllable follows the last one, so its extender runs on towards the staff's end and stops
    // five line thicknesses before it.
    const int end = m.zoomedLeft + m.zoomedWidth - 5 * m.zoomedLineThickness;
    EXPECT_EQ(countMatching(p, "^line \\d+,\\d+ " + std::to_string(end) + ","), 1) << "code 11 extender:\n" << p.text();
}

TEST_F(DrawRecordsTest, LyricLinesBeyondEightVersesAreIgnored) {
    int column = -1;
    addStem(*d.model, 0, {300, 4, 0x08, {132}}, &column);
    std::string text;
    // Builds twelve verses, "a" to "l", each with its own lead bytes, so there are four more than
    // the drawing has slots for.
    for (int v = 0; v < 12; ++v) text += std::string("\x04\x0D") + char('a' + v);
    CColumnCursor(d.model.get(), 0, column).SetColumnText(text.c_str());
    RecordingPainter p;
    draw::DrawStaffLyrics(*d.model, store::kViewRow, p, metrics());
    EXPECT_EQ(countMatching(p, "^text "), draw::kVerseSlots);
}

// Two ways of marking a line are read: byte 4 followed by a style byte, and an older one in which
// a single lead byte stands for the style, 3 giving style 15. A mark with no text after it makes
// no line, and a null pointer gives an empty list.
TEST_F(DrawRecordsTest, ScoreTextLines) {
    const auto lines = draw::ParseScoreText("\x04\x0E" "ly\x04\x1D" "ric");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ly");
    EXPECT_EQ(lines[0].style, 14);
    EXPECT_EQ(lines[1].style, 0x1D);
    const auto old = draw::ParseScoreText("\x02" "la\x03" "lo");
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[1].style, 15);
    EXPECT_EQ(old[1].text, "lo");
    EXPECT_TRUE(draw::ParseScoreText("\x04\x0D").empty());
    EXPECT_TRUE(draw::ParseScoreText(nullptr).empty());
}

// With the tempo-mark-only bit set, the page writes the score's tempo mark over its old box (erased
// first) and nothing else of the header, systems or page number, and clears the bit: the next
// page is drawn whole.
TEST_F(DrawRecordsTest, ATempoMarkOnlyPageDrawsTheMarkAloneOnce) {
    d.model->GetContext()->tempo = 96;
    // The mark needs room above the first staff.
    const store::ShortRectRef staff = store::CurrentStaffRect(*d.model->GetContext(), store::kViewRow);
    // The rectangle is moved as a copy and then written back, which shifts the staff down by 200
    // and keeps its size.
    store::ShortRect lower = staff.get();
    store::OffsetShortRect(lower, 0, 200);
    staff.set(lower);
    platform::ZoomRatio zoom(1, 1);
    // Draws into a new recorder at each call. The three calls below depend on their order: a full
    // page for comparison, the page with the bit set, and a page after the bit should be gone.
    const auto drawn = [&] {
        RecordingPainter p;
        draw::DrawPage(*d.model, store::kViewRow, p, zoom, false);
        return p;
    };
    const RecordingPainter whole = drawn();
    // The bit lives in the program's global state, so it is set right before the drawing that is
    // to use it up.
    framework::AppStateFlags() |= framework::state::kTempoMarkOnly;
    const RecordingPainter mark = drawn();
    EXPECT_EQ(framework::AppStateFlags() & framework::state::kTempoMarkOnly, 0u);
    const RecordingPainter again = drawn();
    // Comparing the complete recordings shows that the short drawing left nothing changed in the
    // score, and not just that the header is back.
    EXPECT_EQ(again.lines, whole.lines);
    for (const char* header : {"^text \"Title\"", "^text \"Composer\"", "^text \"- 1 -\""}) {
        EXPECT_EQ(countMatching(whole, header), 1) << header;
        EXPECT_EQ(countMatching(mark, header), 0) << header;
    }
    // The mark as the whole page draws it, after its box is erased; no staff lines.
    EXPECT_EQ(countMatching(mark, "^fill " + std::to_string(lower.left) + ","), 0) << mark.text();
    // An assertion that stops the test, as the lines below read the first entry and copy all that
    // follow it.
    ASSERT_GE(mark.lines.size(), 2u);
    EXPECT_EQ(mark.lines[0].rfind("fill ", 0), 0u) << "the old mark erased first";
    const std::vector<std::string> drawnMark(mark.lines.begin() + 1, mark.lines.end());
    // The first line, the erasing, belongs to the short drawing alone. The remaining lines must be
    // found in the full page as one unbroken run in the same order, so position, font and text of
    // the mark are all compared.
    const auto at = std::search(whole.lines.begin(), whole.lines.end(), drawnMark.begin(), drawnMark.end());
    EXPECT_NE(at, whole.lines.end()) << mark.text();
    EXPECT_EQ(countMatching(mark, "= 96"), 1) << mark.text();
}

TEST_F(DrawRecordsTest, PageHeaderTitleComposerAndPartLine) {
    platform::ZoomRatio zoom(1, 1);
    RecordingPainter p;
    selectStaff(*d.model, store::kViewRow, 0, 0, 0);
    draw::DrawPage(*d.model, store::kViewRow, p, zoom, false);
    // The value -1 means not found, and the assertions after the loop stop the test before the two
    // heights are compared.
    int titleY = -1, composerY = -1;
    for (const std::string& l : p.lines) {
        std::smatch match;
        if (std::regex_search(l, match, std::regex("^text \"Title\" at -?\\d+,(-?\\d+)"))) titleY = std::stoi(match[1]);
        if (std::regex_search(l, match, std::regex("^text \"Composer\" at -?\\d+,(-?\\d+)")))
            composerY = std::stoi(match[1]);
    }
    ASSERT_GE(titleY, 0) << p.text();
    ASSERT_GE(composerY, 0) << p.text();
    EXPECT_GT(composerY, titleY);
    EXPECT_EQ(countMatching(p, "^text \"- 1 -\""), 1) << "page numbers on every page by default";

    // A first system close under the title: the composer's line (its baseline recorded) moves up
    // out of the staves, no higher than the title's own line.
    const auto composerAt = [&] {
        // Draws the page again and returns the composer's baseline. A missing line gives -1, which
        // the check for a y above 0 catches.
        RecordingPainter r;
        draw::DrawPage(*d.model, store::kViewRow, r, zoom, false);
        for (const std::string& l : r.lines) {
            std::smatch match;
            if (std::regex_search(l, match, std::regex("^text \"Composer\" at -?\\d+,(-?\\d+)")))
                return std::stoi(match[1]);
        }
        return -1;
    };
    platform::Rect first;
    // The system has to be selected in the row before its rectangle can be read; the returned
    // level tells whether a system was reached.
    ASSERT_EQ(d.model->SelectRowSystem(store::kViewRow, 0), store::kLevelSystem);
    ASSERT_TRUE(d.model->GetSystemRect(store::kViewRow, &first));
    // The height is kept so that the system is moved and not stretched.
    const int height = first.bottom - first.top;
    // The first position leaves 150 units below the title's baseline, the second just 20, too
    // little for a line of its own beneath the title.
    for (const int top : {titleY + 150, titleY + 20}) {
        SCOPED_TRACE(top);
        first.top = top;
        first.bottom = top + height;
        // Selected again in each pass, since the page drawing of the pass before works on the same
        // row.
        ASSERT_EQ(d.model->SelectRowSystem(store::kViewRow, 0), store::kLevelSystem);
        d.model->SetSystemRect(store::kViewRow, first);
        const int y = composerAt();
        EXPECT_LT(y, top);
        EXPECT_GT(y, 0);
        if (top == titleY + 20) {
            EXPECT_LE(y, titleY) << "on the title's line, in a smaller font";
        }
    }

    platform::programSettings().enfView.setU16(108, 1);  // no number on the first page
    RecordingPainter q;
    draw::DrawPage(*d.model, store::kViewRow, q, zoom, false);
    EXPECT_EQ(countMatching(q, "^text \"- 1 -\""), 0);
}

// Thickness chooses the method: 1 draws a single bezier, 2 fills a band as a polygon, and 0 draws
// nothing and returns 0.
TEST_F(DrawRecordsTest, CurvesOfThicknessOneAndTwo) {
    BezierCurve c;
    c.p0 = {0, 0};
    c.p3 = {200, 0};
    // The test gives just the two end points; the control points between them have to be worked
    // out before the curve is drawn.
    ComputeCurveControlPoints(&c, 0);
    RecordingPainter one;
    EXPECT_EQ(draw::DrawCurve(one, &c, 1, true), 1);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.lines[0].rfind("bezier 0,0 ", 0), 0u) << one.lines[0];
    RecordingPainter two;
    EXPECT_EQ(draw::DrawCurve(two, &c, 2, true), 1);
    ASSERT_EQ(countMatching(two, "^polygon "), 1);
    const std::string band = two.lines.back();
    // A recorded point is written as x,y, so the commas stand for the number of points. A straight
    // band would do with four corners, and more than twenty commas mean that the outline is bent.
    EXPECT_GT(std::count(band.begin(), band.end(), ','), 20) << "the band follows the curve: " << band;
    EXPECT_EQ(countMatching(two, "^bezier"), 0);
    // Both ends of a default curve are the same point.
    BezierCurve flat;
    EXPECT_EQ(draw::DrawCurve(two, &flat, 2, true), 0) << "equal ends draw nothing";
    EXPECT_EQ(draw::DrawCurve(two, &c, 0, true), 0);
}

// The middle of three eighths has its note moved to the next staff, so it has a neighbour on
// either side and two lines are due, one to each.
TEST_F(DrawRecordsTest, NotesOnTheNextStaffAreJoinedToTheirVoice) {
    addStem(*d.model, 0, {300, 3, 0x08, {132}});
    const int cross = addStem(*d.model, 0, {500, 3, 0x08, {132}});
    addStem(*d.model, 0, {700, 3, 0x08, {132}});
    // The first note follows its stem directly, so its offset is the stem's plus the length of a
    // stem record. The tag is checked before the byte is changed, as a wrong offset would alter
    // some other record.
    const int note = cross + store::typeLength(store::kTypeStem);
    ASSERT_EQ(store::loadTag(record(note)), store::tagWord("not~"));
    record(note)[10] |= 0x10;
    RecordingPainter p;
    ScoreFontSelector font(p, kMusicFontKind, metrics().zoomedLineSpacing, 0, BackgroundMode::Transparent);
    EXPECT_EQ(draw::DrawNoteConnectingLines(*d.model, store::kViewRow, p, note, metrics()), 1);
    // A line is drawn as several strokes side by side, one for each unit of thickness and at least
    // one. With a thickness of 3, the two lines give 2 * 3 = 6 recorded strokes.
    const int perLine = std::max(1, metrics().zoomedLineThickness);
    EXPECT_EQ(countMatching(p, "^line .* dotted$"), 2 * perLine) << p.text();
    // This bit of the document settings turns the dotted lines into solid ones; their number stays
    // the same.
    platform::programSettings().enfDocument.setU8(38, 0x20);
    RecordingPainter solid;
    ScoreFontSelector font2(solid, kMusicFontKind, metrics().zoomedLineSpacing, 0, BackgroundMode::Transparent);
    draw::DrawNoteConnectingLines(*d.model, store::kViewRow, solid, note, metrics());
    EXPECT_EQ(countMatching(solid, "^line .* width 0$"), 2 * perLine) << solid.text();
    // A beamed stem draws no lines.
    record(cross)[18] |= 0x02;
    EXPECT_EQ(draw::DrawNoteConnectingLines(*d.model, store::kViewRow, solid, note, metrics()), 0);
}

// Plays the user of the step dialog: the first stop answers true and drawing goes on step by step,
// the second answers false, which is the cancel. Both calls are counted for the test.
class CountingStepHooks : public draw::NullDrawHooks {
public:
    bool StepDrawingOn(ScoreModel&) override { return true; }
    bool StepDrawingStop(ScoreModel&, int, int) override { return ++stops < 2; }
    void EndStepDrawing(ScoreModel&) override { ++ended; }
    int stops = 0, ended = 0;
};

TEST_F(DrawRecordsTest, StepDrawingStopsAfterRecordsUntilCancelled) {
    StaffBuilder b = builder();
    // Four records are needed so that two are still to be drawn after the cancel at the second
    // stop.
    for (int x : {100, 300, 500, 700}) {
        const int off = b.barLine(x, 1);
        setBox(record(off), x, 0, x + 4, 90);
    }
    CountingStepHooks hooks;
    RecordingPainter p;
    {
        // The guard lives in a block of its own, so the hooks are in place for this one drawing
        // and for nothing after it.
        test::ScopedHooks hooksGuard(draw::installDrawHooks, &hooks);
        drawStaff(p);
    }
    EXPECT_EQ(hooks.stops, 2) << "the cancelled dialog stops no further record";
    EXPECT_EQ(hooks.ended, 1);
    EXPECT_EQ(countMatching(p, "^rect "), 4) << "drawing goes on after the cancel";
}

TEST_F(DrawRecordsTest, LedgerLinePreviewInvertsAndRestores) {
    const StaffMetrics m = metrics();
    draw::LedgerLinePreview preview;
    RecordingPainter p;
    // Three line spacings below the bottom line, far enough out for at least two ledger lines.
    const platform::Point below{m.left + 300, m.top + m.height + 3 * m.lineSpacing};
    EXPECT_EQ(preview.Invert(&p, below, &m_zoom, &m, 0, 0), 1);
    const int bands = countMatching(p, "^invert ");
    EXPECT_GE(bands, 2) << p.text();
    EXPECT_EQ(preview.Invert(&p, below, &m_zoom, &m, 0, 0), 1);
    // Inverting twice restores the picture, so a second call first repeats the old bands to remove
    // them and then adds the new ones. With 3 bands that makes 3, then 3 + 3 more, 9 in all.
    EXPECT_EQ(countMatching(p, "^invert "), 3 * bands) << "the old bands are inverted away, the new ones in";
    RecordingPainter inside;
    draw::LedgerLinePreview fresh;
    // Inside the staff no ledger lines are needed, so a new preview, with no old bands to remove,
    // records nothing.
    fresh.Invert(&inside, {m.left + 300, m.top + m.height / 2}, &m_zoom, &m, 0, 0);
    EXPECT_TRUE(inside.lines.empty());
    EXPECT_EQ(fresh.Invert(&inside, below, &m_zoom, nullptr, 0, 0), 0);
    PrintingRecorder printer;
    // Works on a copy of the preview that has bands showing, so not even the removal of old bands
    // may reach the printer.
    draw::LedgerLinePreview(preview).Invert(&printer, below, &m_zoom, &m, 0, 0);
    EXPECT_TRUE(printer.lines.empty()) << "no inversions on paper";
}

// The last argument is a distance from the frame's left edge: with 10 and 5 the dotted line stands
// at x 15 and runs the full height, from 10 to 50.
TEST_F(DrawRecordsTest, RecordFramesOnlyWithTheOption) {
    RecordingPainter p;
    draw::DrawRecordFrame(p, {10, 10, 50, 50}, 5);
    EXPECT_TRUE(p.lines.empty());
    platform::programSettings().enfView.setU16(0, 0x2000);
    draw::DrawRecordFrame(p, {10, 10, 50, 50}, 5);
    EXPECT_EQ(countMatching(p, "^invert 10,10,50,50 FF0000"), 1) << p.text();
    EXPECT_EQ(countMatching(p, "^rect 10,10,50,50"), 1);
    EXPECT_EQ(countMatching(p, "^line 15,10 15,50 pen 0000FF width 0 dotted"), 1);
}

TEST_F(DrawRecordsTest, HeaderOfAScoreWithFewerStylesUsesTheDefaults) {
    // A list cut down to a single style cannot hold separate entries for title and composer, yet
    // both must still be written.
    d.model->m_TextStyles.SetSize(1);
    RecordingPainter p;
    draw::DrawPage(*d.model, store::kViewRow, p, m_zoom, false);
    EXPECT_EQ(countMatching(p, "^text \"Title\""), 1) << p.text();
    EXPECT_EQ(countMatching(p, "^text \"Composer\""), 1);
}

TEST_F(DrawRecordsTest, TupletNumbersAreCentredOnTheirText) {
    const int stem = addStem(*d.model, 0, {400, 5, 0x09, {132}});
    StaffBuilder b = builder();
    const int t = b.groupRecord(stem, true, 9, 1, 0);
    std::uint8_t* r = record(t);
    r[24] = 5;
    r[25] = 3;
    setBox(r, 380, -80, 560, -20);
    const StaffMetrics m = metrics();
    RecordingPainter p;
    draw::DrawTuplet(*d.model, store::kViewRow, p, t, m);
    // A second recorder measures the text in the same font, so the expected place is worked out
    // without touching the recording under test.
    RecordingPainter measure;
    ScoreFontSelector font(measure, 2, m.zoomedLineSpacing, 0, BackgroundMode::Transparent);
    const int width = measure.textExtent(QStringLiteral("5:3")).width();
    // The text's left edge is half the free width into the box: for a width of 40, (380 + 560 -
    // 40) / 2 = 450, to which the staff's left edge is added.
    const int x = m.zoomedLeft + (380 + 560 - width) / 2;
    EXPECT_EQ(countMatching(p, "^text \"5:3\" at " + std::to_string(x) + ","), 1) << p.text();
}

TEST(DrawPrimitives, ArithmeticHelpers) {
    // The value 128 stands for no distance, and 13 units in either direction change it by one: 100
    // - 87 = 13 gives 129.
    EXPECT_EQ(draw::PackRelativeOffset(100, 100), 128);
    EXPECT_EQ(draw::PackRelativeOffset(100, 87), 129);
    EXPECT_EQ(draw::PackRelativeOffset(100, 113), 127);
    std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    // The two counts are the lengths of neighbouring blocks that change places: the first 2 bytes
    // go behind the next 3. An empty block leaves nothing to do and returns 0.
    EXPECT_EQ(draw::RotateBytes(bytes, 2, 3), 1);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 5), (std::vector<int>{3, 4, 5, 1, 2}));
    EXPECT_EQ(draw::RotateBytes(bytes, 0, 3), 0);
    std::uint8_t six[] = {1, 2, 3, 4, 5, 6};
    draw::RotateBytes(six, 4, 2);
    EXPECT_EQ(std::vector<int>(six, six + 6), (std::vector<int>{5, 6, 1, 2, 3, 4}));
    // The high byte is the number of beats: 0x0402 has 4 and is accepted, 0x0302 has 3 and is not.
    EXPECT_EQ(draw::IsFourFourTime(0x0402), 1);
    EXPECT_EQ(draw::IsFourFourTime(0x0302), 0);
    // The functions are given no length, so the key list has to end with 0 and the list of columns
    // with a null pointer.
    const std::int16_t keys[] = {5, 9, 2, 0};
    const std::int16_t glyphs[] = {50, 90, 20, 0};
    const std::int16_t* lists[] = {keys, glyphs, nullptr};
    int out = 0;
    EXPECT_EQ(draw::FindShortInList(9, keys), 1);
    EXPECT_EQ(draw::FindShortInList(7, keys), -1);
    EXPECT_EQ(draw::LookupShortTableColumn(2, lists, &out), 2);
    EXPECT_EQ(out, 20);
    // An unknown key falls back to the first entry: the index is 0 and the value 50. The result
    // looks the same as a hit on key 5, so a caller who must know the difference has to use
    // FindShortInList, which returns -1.
    EXPECT_EQ(draw::LookupShortTableColumn(7, lists, &out), 0);
    EXPECT_EQ(out, 50);
}

// The dashes are placed by the size of the selected font, so one with a fixed pixel size is
// selected first. A gap of 2 pixels has no room for a dash; one of 300 gets a row of them.
TEST(DrawPrimitives, HyphensBetweenCloseSyllablesDrawNothing) {
    RecordingPainter p;
    PainterFont f;
    f.text = QFont(QStringLiteral("Liberation Serif"));
    f.text.setPixelSize(20);
    p.selectFont(f);
    draw::DrawTextHyphens(p, 100, 102, 0, false);
    EXPECT_TRUE(p.lines.empty());
    draw::DrawTextHyphens(p, 100, 400, 0, false);
    ASSERT_FALSE(p.lines.empty());
    EXPECT_NE(p.lines.back().find(" 400,"), std::string::npos) << "the last dash ends at x2: " << p.lines.back();
}

}  // namespace
}  // namespace model::testing
