// Transposition: the pitch tables and spelling, then whole staves moved by key, pitch and clef,
// with the inverse moves giving back the exact bytes, and the stem pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "model/operations/transpose_context.h"
#include "model/operations/score_walker.h"
#include "model/tie_insertion.h"
#include "model/operations/transposer.h"
#include "model/selected_measures.h"
#include "staff_builder.h"
#include "store/block_layouts.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_tree.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "support/golden.h"
#include "support/test_paths.h"

namespace model {
namespace {

using namespace transpose;
using testing::StaffBuilder;

TEST(TransposeTables, KeysAndTonics) {
    const int flats[7] = {-1, 1, 3, 4, 6, 8, 10};
    const int sharps[7] = {1, 3, 5, 6, 8, 10, 12};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(KeyScale(-7, i), flats[i]) << i;
        EXPECT_EQ(KeyScale(7, i), sharps[i]) << i;
    }
    EXPECT_EQ(NormaliseKey(8), -4);
    EXPECT_EQ(NormaliseKey(7), 7);
    EXPECT_EQ(NormaliseKey(-9), -9);
    EXPECT_EQ(WrapKey(-8), 4);
    EXPECT_EQ(WrapKey(8), -4);
    EXPECT_EQ(WrapKey(-7), -7);
    // Change Pitch: letters moved for 0..12 half steps, and the same downwards.
    const int steps[13] = {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7};
    for (int a = -12; a <= 12; ++a) {
        TransposeContext k, j;
        k.mode = j.mode = 2;
        ComputeShift(k, j, 1, a);
        EXPECT_EQ(k.semitoneShift, a);
        EXPECT_EQ(k.stepShift, a < 0 ? -steps[-a] : steps[a]) << a;
    }
}

TEST(TransposeTables, KeyChangeShifts) {
    struct Row {
        int from, to, direction, semitones, steps;
    } rows[] = {
        {0, 7, 1, 13, 7},   {0, 7, -1, -11, -7}, {0, 7, 2, 1, 0},     // C to C sharp major
        {0, -7, -1, -13, -7}, {0, -7, 1, 11, 7},                       // C to C flat major
        {0, 0, 1, 12, 7},   {0, 0, -1, -12, -7}, {0, 0, 0, 0, 0},     // same key
        {0, 1, 1, 7, 4},    {0, 1, 2, -5, -3},   {0, -1, 2, 5, 3},    // to G and F
        {-3, 2, 2, -1, -1}, {2, -3, -1, -11, -6},                      // E flat to D and back
    };
    for (const Row& r : rows) {
        TransposeContext k, j;
        k.mode = j.mode = 1;
        k.oldKey = j.oldKey = r.from;
        k.newKey = j.newKey = r.to;
        ComputeShift(k, j, r.direction, r.to - r.from);
        EXPECT_EQ(k.semitoneShift, r.semitones) << r.from << "->" << r.to << " dir " << r.direction;
        EXPECT_EQ(k.stepShift, r.steps) << r.from << "->" << r.to << " dir " << r.direction;
    }
}

TEST(TransposeTables, SpellingGivesThePitchBack) {
    for (int key = -7; key <= 7; ++key) {
        for (int clef = 1; clef <= 5; ++clef) {
            for (int pitch = -24; pitch < 24; ++pitch) {
                const SpelledNote n = Spell(clef, key, pitch);
                EXPECT_EQ(AbsPitch(clef, key, n.position, n.code), pitch)
                    << "key " << key << " clef " << clef << " pitch " << pitch;
            }
        }
    }
    EXPECT_EQ(Spell(2, 0, 0).position, 138);  // middle C under the bass clef
}

// One note moved by Change Pitch from C major (treble): its position and code.
SpelledNote pitchMove(int position, int code, int halfSteps, int strategy, int key = 0) {
    TransposeContext k, j;
    k.mode = j.mode = 2;
    k.oldKey = j.oldKey = k.newKey = j.newKey = key;
    ComputeShift(k, j, 0, halfSteps);
    j.LoadKey(key);
    k.LoadKey(key);
    return TransposeNote(k, j, position, code, strategy);
}

TEST(TransposeTables, IntervalsAndSpelling) {
    struct Row {
        const char* what;
        int position, code, halfSteps, strategy, key;
        int wantPosition, wantCode;
    } rows[] = {
        {"C up a minor third is E flat", 126, 0, 3, 0, 0, 128, kCodeFlat},
        {"C up six is F sharp", 126, 0, 6, 0, 0, 129, kCodeSharp},
        {"C up one is C sharp", 126, 0, 1, 0, 0, 126, kCodeSharp},
        {"D up a fifth is A", 127, 0, 7, 0, 0, 131, kCodeNone},
        {"E up one keeps the line as E sharp", 128, 0, 1, 0, 0, 128, kCodeSharp},
        {"E up one linked to the key is F", 128, 0, 1, 1, 0, 129, kCodeNone},
        {"B up one linked to the key is C", 132, 0, 1, 1, 0, 133, kCodeNone},
        {"a sharp in a flat key becomes a flat", 126, 0, 1, 1, -3, 127, kCodeFlat},
        {"A flat down twelve stays on its letter", 131, kCodeFlat, -12, 0, 0, 124, kCodeFlat},
        {"far below the tables: unchanged", 20, kCodeSharp, 5, 0, 0, 20, kCodeSharp},
    };
    for (const Row& r : rows) {
        const SpelledNote n = pitchMove(r.position, r.code, r.halfSteps, r.strategy, r.key);
        EXPECT_EQ(n.position, r.wantPosition) << r.what;
        EXPECT_EQ(n.code, r.wantCode) << r.what;
    }
}

// A one-staff score whose staff holds what the tests put there.
class TransposeStaffTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 1, 1), 1);
        testing::selectStaff(engine(), 0, 0, 0, 0);
        // Start every staff from its opening clef alone.
        for (const char* tag : {"kysg", "tmsg", "barl"}) {
            for (;;) {
                const std::vector<int> found = find(tag);
                if (found.empty()) break;
                ASSERT_GT(store::RemoveRecordAt(engine().GetRowStaffBlock(0), found[0]), 0);
            }
        }
    }
    ScoreModel& engine() { return *doc.model; }
    store::ScoreContext& ctx() { return *engine().GetContext(); }
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    std::vector<int> find(const char* tag) {
        std::vector<int> out;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (std::string(reinterpret_cast<const char*>(b.record(off)), 4) == tag) out.push_back(off);
        return out;
    }
    void setClef(int code) {
        std::vector<int> clefs = find("clef");
        if (clefs.empty()) clefs.push_back(StaffBuilder(engine(), 0).clef(10, code));
        rec(clefs[0])[16] = std::uint8_t(code);
    }
    // A stem with notes at the positions (accidental codes alongside) at x; its offset.
    int chord(int x, std::vector<std::pair<int, int>> notes, int voice = 0, std::uint8_t direction = 0x08) {
        StaffBuilder b(engine(), 0);
        const int stem = b.columnWithStem(x, std::uint8_t(direction | (notes.size() << 4)));
        rec(stem)[19] = std::uint8_t(voice);
        int after = stem;
        for (const auto& [position, code] : notes) {
            after = b.note(after, position);
            rec(after)[12] = std::uint8_t(code);
        }
        return stem;
    }
    // Positions and codes of the notes, clef codes and keys, in stream order.
    std::string notes() {
        std::string out;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            const std::uint8_t* r = b.record(off);
            const std::string tag(reinterpret_cast<const char*>(r), 4);
            if (tag == "not~") out += std::to_string(r[9]) + (r[12] ? "/" + std::to_string(r[12]) : "") + " ";
            else if (tag == "clef") out += "clef" + std::to_string(r[16]) + " ";
            else if (tag == "kysg") out += "key" + std::to_string(r[20] == 1 ? -r[21] : r[21]) + " ";
            else if (tag == "barl") out += "| ";
        }
        return out;
    }
    int run(int mode, int first, int second, int currentKey, int targetKey, int strategy = 0, int clef = 1) {
        Transposer t(&engine(), 0, -1, -1, currentKey, targetKey, -1, -1, 0, 0, mode, strategy, clef, 0);
        return t.Run(first, second, 0);
    }

    testing::Document doc;
};

TEST_F(TransposeStaffTest, PitchThereAndBackRestoresTheBytes) {
    setClef(1);
    StaffBuilder b(engine(), 0);
    b.barLine(600, 2);
    chord(300, {{130, 0}, {126, kCodeSharp}});
    chord(400, {{126, 0}});
    chord(700, {{131, kCodeFlat}});
    chord(800, {{133, 0}, {131, kCodeNatural}});
    const std::string before = notes();
    for (int a = -12; a <= 12; ++a) {
        run(2, a, 0, 0, 0);
        run(2, -a, 0, 0, 0);
        EXPECT_EQ(notes(), before) << a << " half steps";
    }
    run(2, 3, 0, 0, 0);
    // Up a minor third: G C# | C# (the sharp holds) becomes B flat E | E; A flat, C and A natural
    // become C flat, E flat and C natural.
    EXPECT_EQ(notes(), "clef1 132/32 128 128 | 133/32 135/32 133/8 ");
}

// A tight run up a half step takes a sharp on every note: each column then stands clear of the bar
// line or note before it, and each sharp is drawn (the stem's x less its offset) where the column's
// layout put it, left of its head, for stems up and down alike.
TEST_F(TransposeStaffTest, SharpsAddedByTheTranspositionGetRoomBeforeTheirNotes) {
    setClef(1);
    StaffBuilder b(engine(), 0);
    const int bar = b.barLine(200, 1);
    store::storeShortRect(rec(bar) + 8, {198, 0, 206, 100});
    b.barLine(1200, 2);
    for (int i = 0; i < 6; ++i) chord(216 + 36 * i, {{126 + 2 * i, 0}}, 0, i < 3 ? 0x08 : 0x04);
    const int closingBar = store::loadShortRect(rec(find("barl")[1]) + 8).left;
    run(2, 1, 0, 0, 0);
    EXPECT_EQ(notes(), "clef1 | 126/128 128/128 130/128 132/128 134/128 136/128 | ");

    int previousRight = store::loadShortRect(rec(find("barl")[0]) + 8).right;
    const std::vector<int> stems = find("stem"), noteRecords = find("not~");
    const std::vector<int> columns = find("vrte");
    ASSERT_EQ(columns.size(), 6u);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(i);
        const store::ShortRect column = store::loadShortRect(rec(columns[i]) + 8);
        EXPECT_GT(column.left, previousRight);
        const std::uint8_t* stem = rec(stems[i]);
        const int stemX = store::loadShortRect(stem + 8).left + store::loadI16(stem + 6);
        EXPECT_EQ(stemX - store::loadI16(rec(noteRecords[i]) + 16), column.left) << "the sharp is drawn where laid out";
        previousRight = column.right;
    }
    EXPECT_EQ(store::loadShortRect(rec(find("barl")[1]) + 8).left, closingBar);
}

TEST_F(TransposeStaffTest, AccidentalsHoldToTheBarLine) {
    setClef(1);
    StaffBuilder b(engine(), 0);
    b.barLine(600, 2);
    chord(300, {{126, kCodeSharp}});
    chord(400, {{126, 0}});
    chord(700, {{126, 0}});
    run(2, 2, 0, 0, 0);
    // C# C | C up a whole step: D# D# | D.
    EXPECT_EQ(notes(), "clef1 127/128 127 | 127 ");
}

TEST_F(TransposeStaffTest, KeyChangeMovesSignaturesAndNotes) {
    setClef(1);
    StaffBuilder b(engine(), 0);
    const int key = b.keySignature(150, -1);
    store::storeShortRect(rec(key) + 8, {150, 0, 170, 80});
    b.barLine(600, 2);
    chord(300, {{129, 0}, {126, 0}});  // F and C in F major
    chord(700, {{132, 0}});            // B flat
    const std::string before = notes();
    EXPECT_EQ(before, "clef1 key-1 129 126 | 132 ");
    run(1, 3, 2, -1, 2);  // F major to D major, closest: down a minor third
    EXPECT_EQ(notes(), "clef1 key2 127 124 | 130 ");
    run(1, -3, 2, 2, -1);
    EXPECT_EQ(notes(), before);
}

TEST_F(TransposeStaffTest, ClefChangeKeepsThePitch) {
    setClef(1);
    chord(300, {{126, 0}, {130, kCodeSharp}});
    Transposer t(&engine(), 0, -1, -1, 0, 0, -1, -1, 0, 0, Transposer::kChangeClef, 0, 1, 0);
    t.Run(2, 0, 0);
    EXPECT_EQ(notes(), "clef2 138 142/128 ");
    Transposer back(&engine(), 0, -1, -1, 0, 0, -1, -1, 0, 0, Transposer::kChangeClef, 0, 2, 0);
    back.Run(1, -1, 0);
    EXPECT_EQ(notes(), "clef1 119 123/128 ");
}

TEST_F(TransposeStaffTest, TieFollowsAndFlipsToTheNotesSide) {
    setClef(1);
    const int stem = chord(300, {{130, 0}});
    StaffBuilder b(engine(), 0);
    const int note = find("not~")[0];
    const int tie = b.after(note, store::kTypeTie);
    // A tie curving above a G (below the middle line: its tie belongs below).
    std::uint8_t* t = rec(tie);
    const int ys[4] = {40, 30, 30, 40};
    for (int i = 0; i < 4; ++i) {
        store::storeI16(t + 22 + 4 * i, std::int16_t(300 + 20 * i));
        store::storeI16(t + 24 + 4 * i, std::int16_t(ys[i]));
    }
    store::storeShortRect(t + 8, {300, 30, 360, 40});
    (void)stem;
    run(2, 12, 0, 0, 0);  // up an octave: the note ends above the middle line, the tie goes above
    t = rec(tie);
    EXPECT_EQ(rec(note)[9], 137);
    EXPECT_LT(store::loadI16(t + 28), store::loadI16(t + 24)) << "the curve bends upwards";
    run(2, -12, 0, 0, 0);
    t = rec(tie);
    EXPECT_GT(store::loadI16(t + 28), store::loadI16(t + 24)) << "below the note again";
}

TEST_F(TransposeStaffTest, StemPassSetsDirectionsFromTheMean) {
    setClef(1);
    StaffBuilder b(engine(), 0);
    const int middle = chord(200, {{134, 0}, {130, 0}}, 0, 0x08);  // mean 132: stem down
    const int low = chord(300, {{128, 0}}, 0, 0x04);                // below: stem up
    const int rest = chord(400, {}, 0, 0x04);
    b.barLine(500, 2);
    const int twoVoicesA = chord(600, {{128, 0}}, 0, 0x04);  // the measure of two voices stays
    const int twoVoicesB = chord(700, {{136, 0}}, 1, 0x08);
    Transposer t(&engine(), 0, -1, -1, 0, 0, -1, -1, 1, 0, Transposer::kChangePitch, 0, 1, 0);
    t.AdjustStems();
    EXPECT_EQ(rec(middle)[18] & 0x0C, 0x04);
    EXPECT_EQ(rec(low)[18] & 0x0C, 0x08);
    EXPECT_EQ(rec(rest)[18] & 0x0C, 0x04);
    EXPECT_EQ(rec(twoVoicesA)[18] & 0x0C, 0x04);
    EXPECT_EQ(rec(twoVoicesB)[18] & 0x0C, 0x08);
}

// One staff with accidentals, a tie, a slur, a rest and a chord symbol, transposed by Change Key
// from every key to C major (up, down and closest), by Change Pitch from -12 to 12 half steps and
// by Change Clef to every clef; each result is dumped and the step undone before the next.
TEST_F(TransposeStaffTest, GoldenDumpsOverKeysIntervalsAndClefs) {
    setClef(1);
    StaffBuilder b(engine(), 0);
    const int key = b.keySignature(150, 0);
    store::storeShortRect(rec(key) + 8, {150, 0, 170, 80});
    b.barLine(900, 2);
    chord(300, {{126, 0}, {130, kCodeSharp}});
    chord(400, {{128, 0}});
    chord(500, {{128, 0}});
    chord(550, {}, 0, 0x04);  // a rest
    chord(700, {{131, kCodeFlat}});
    chord(1000, {{129, kCodeNatural}});
    const std::vector<int> notesAt = find("not~");
    const auto curve = [&](int off, std::uint16_t link, int x0, int y) {
        store::CurveRec c(rec(off));
        c.setLinkId(link);
        c.setPoint(0, std::int16_t(x0), std::int16_t(y)), c.setPoint(1, std::int16_t(x0 + 20), std::int16_t(y + 10));
        c.setPoint(2, std::int16_t(x0 + 80), std::int16_t(y + 10)), c.setPoint(3, std::int16_t(x0 + 100), std::int16_t(y));
        c.setBox({std::int16_t(x0), std::int16_t(y), std::int16_t(x0 + 100), std::int16_t(y + 10)});
    };
    curve(b.after(notesAt[3], store::kTypeTieCont), 5, 400, 60);  // the end first: offsets after it move
    curve(b.after(notesAt[2], store::kTypeTie), 5, 400, 60);
    rec(find("not~")[2])[11] = 0xC0;
    rec(find("not~")[3])[11] = 0x0C;
    curve(b.at(310, store::kTypeSlur), 6, 310, 20);
    curve(b.at(720, store::kTypeSlurCont), 6, 310, 20);
    const int symbol = b.at(690, store::kTypeGuitarChord);
    rec(symbol)[16] = 1, rec(symbol)[17] = 5;
    store::storeShortRect(rec(symbol) + 8, {690, -60, 740, -30});

    // Notes as position/code, clefs, keys, bar lines; then the curves' first y, the rest's and the
    // chord symbol's box tops and the symbol's letters.
    const auto dump = [&] {
        std::string out = notes();
        store::StaffBlockRef staff = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(staff, off)) {
            const std::uint8_t* r = staff.record(off);
            const std::string tag(reinterpret_cast<const char*>(r), 4);
            if (tag == "tieb" || tag == "slur") out += tag + "@" + std::to_string(store::loadI16(r + 24)) + " ";
            else if (tag == "stem" && (r[18] >> 4) == 0) out += "rest@" + std::to_string(store::loadI16(r + 10)) + " ";
            else if (tag == "guch")
                out += "chord" + std::to_string(r[16]) + "," + std::to_string(r[17]) + "@" + std::to_string(store::loadI16(r + 10)) + " ";
        }
        return out;
    };
    std::string table;
    const auto row = [&](const std::string& label, int currentKey, int targetKey, int mode, int currentClef, int first,
                         int second) {
        {
            std::uint8_t* k = rec(find("kysg")[0]);
            k[20] = currentKey < 0 ? 1 : 16;
            k[21] = std::uint8_t(std::abs(currentKey));
        }
        const store::StaffBlockRef staff = engine().GetRowStaffBlock(0);
        const std::vector<std::uint8_t> saved(staff.data(), staff.data() + staff.allocatedSize());
        Transposer t(&engine(), 0, -1, -1, currentKey, targetKey, -1, -1, 0, 1, mode, 1, currentClef, 1);
        t.Run(first, second, 0);
        table += label + (t.Failed() ? " (failed)" : "") + ": " + dump() + "\n";
        testing::selectStaff(engine(), 0, 0, 0, 0);
        store::StaffBlockRef after = engine().GetRowStaffBlock(0);
        ASSERT_EQ(after.allocatedSize(), int(saved.size())) << label;
        std::copy(saved.begin(), saved.end(), after.data());
    };
    table += "before: " + dump() + "\n";
    for (int from = -7; from <= 7; ++from)
        for (const auto& [name, direction] : {std::pair{"up", 1}, {"down", -1}, {"closest", 2}})
            row("key " + std::to_string(from) + " to 0 " + name, from, 0, Transposer::kChangeKey, 1, -from, direction);
    for (int halfSteps = -12; halfSteps <= 12; ++halfSteps)
        row("pitch " + std::to_string(halfSteps), 0, 0, Transposer::kChangePitch, 1, halfSteps, 0);
    for (int clef = 1; clef <= 9; ++clef)
        row("clef 1 to " + std::to_string(clef), 0, 0, Transposer::kChangeClef, 1, clef, 0);
    testing_support::expectMatchesGolden(table, QV_TEST_DATA("data/transpose_table.golden.txt"));
}

TEST_F(TransposeStaffTest, UndoStepGivesTheScoreBack) {
    setClef(1);
    chord(300, {{126, 0}, {130, kCodeSharp}});
    ASSERT_EQ(store::PushUndoSnapshot(doc.header), 1);
    const std::string before = store::dump(ctx());
    ASSERT_EQ(engine().BeginUndoStep(32), 1);
    run(2, 5, 0, 0, 0);
    ASSERT_EQ(engine().EndUndoStep(1), 1);
    EXPECT_NE(store::dump(ctx()), before);
    store::ScoreContext* current = nullptr;
    ASSERT_NE(store::UndoStep(doc.header, &current), 0);
    engine().AttachScoreContext(current);
    EXPECT_EQ(store::dump(*engine().GetContext()), before);
}

}  // namespace
}  // namespace model

namespace model {
namespace {

using testing::StaffBuilder;

TEST_F(TransposeStaffTest, JoinVoicesMarksCloseOffsetVoices) {
    setClef(1);
    // Columns at 300 and 310 (stem boxes 296..304 and 306..314: a gap of 2) in voices 1 and 2,
    // and a lone pair further on whose second stem is already selected.
    const int a = chord(300, {{130, 0}}, 0);
    const int b = chord(310, {{126, 0}}, 1, 0x04);
    const int c = chord(500, {{130, 0}}, 0);
    const int d = chord(506, {{126, 0}}, 1, 0x04);
    rec(d)[5] |= 0x01;
    const int far = chord(700, {{126, 0}}, 0, 0x04);
    CJoinVoicesPass pass(&engine(), 0);
    EXPECT_EQ(pass.SetDistance(4, 0), 4);
    EXPECT_EQ(pass.SetHeadWidth(0), 0);
    EXPECT_EQ(pass.Walk(), 1);
    EXPECT_EQ(rec(a)[5] & 1, 1);
    EXPECT_EQ(rec(b)[5] & 1, 1);
    EXPECT_EQ(rec(c)[5] & 1, 0);
    EXPECT_EQ(rec(far)[5] & 1, 0);
    EXPECT_EQ(engine().GetRowStaffBlock(0).flags() & 0x80, 0x80);
    // By direction: two stems up with notes are never joined.
    for (int s : {a, b}) rec(s)[5] &= ~1;
    rec(b)[18] = std::uint8_t((rec(b)[18] & 0xF0) | 0x08);
    CJoinVoicesPass byDirection(&engine(), 0);
    byDirection.SetDistance(4, CJoinVoicesPass::kByDirection);
    byDirection.Walk();
    EXPECT_EQ(rec(a)[5] & 1, 0);
}

TEST_F(TransposeStaffTest, TiesPassRemovesEndsWithoutABeginning) {
    setClef(1);
    StaffBuilder b(engine(), 0);
    chord(300, {{130, 0}});
    const int tieEnd = b.after(find("not~")[0], store::kTypeTieCont);
    store::storeU16(rec(tieEnd) + 16, 77);
    chord(400, {{130, 0}});
    const int tie = b.after(find("not~")[1], store::kTypeTie);
    store::storeU16(rec(tie) + 16, 78);
    chord(500, {{130, 0}});
    const int kept = b.after(find("not~")[2], store::kTypeTieCont);
    store::storeU16(rec(kept) + 16, 78);
    CTransposeTiesPass pass(&engine(), 0);
    EXPECT_EQ(pass.Walk(), 1);
    EXPECT_EQ(find("tie-").size(), 1u) << "the end of tie 77 goes, tie 78 stays whole";
    EXPECT_EQ(find("tieb").size(), 1u);
}

TEST_F(TransposeStaffTest, TiesPassRemovesAtMostEightOrphansAStaff) {
    setClef(1);
    StaffBuilder b(engine(), 0);
    for (int i = 0; i < 10; ++i) {
        chord(300 + 60 * i, {{130, 0}});
        const int end = b.after(find("not~")[std::size_t(i)], store::kTypeTieCont);
        store::storeU16(rec(end) + 16, std::uint16_t(100 + i));
    }
    EXPECT_EQ(CTransposeTiesPass(&engine(), 0).Walk(), 1);
    EXPECT_EQ(find("tie-").size(), 2u);
}

// The tie partner search: the next note of the pitch in the start's voice, another voice's only
// where the start's voice has no note, never past the start voice's next note of another pitch nor
// beyond the next measure.
TEST(TiePartnerSearch, FindNextSamePitchNoteFollowsTheVoiceAndTheMeasures) {
    struct Note {
        int x, step, voice;
    };
    struct Case {
        const char* name;
        std::vector<Note> notes;  // the first is the start; one stem each
        std::vector<int> bars;    // bar lines at these x
        int expected;             // index of the note found, -1 none
        int counter = -1;         // a voice whose counter is set
    };
    const Case cases[] = {
        {"the next note of the voice", {{300, 130, 0}, {500, 130, 0}}, {}, 1},
        {"its voice goes on with another pitch", {{300, 130, 0}, {500, 132, 0}, {700, 130, 0}}, {}, -1},
        {"another voice where the voice has none", {{300, 130, 0}, {500, 130, 1}}, {}, 1},
        {"the voice's own note before another voice's", {{300, 130, 0}, {500, 130, 1}, {500, 130, 0}}, {}, 2},
        {"into the next measure", {{300, 130, 0}, {700, 130, 0}}, {600}, 1},
        {"not two measures on", {{300, 130, 0}, {900, 130, 1}}, {600, 800}, -1},
        {"a counted voice is passed over", {{300, 130, 0}, {500, 130, 1}}, {}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Document doc;
        testing::buildScore(doc, testing::newScoreSettings(0, 1, 1), 1);
        ScoreModel& m = *doc.model;
        testing::selectStaff(m, 0, 0, 0, 0);
        StaffBuilder b(m, 0);
        for (int x : c.bars) b.barLine(x, 2);
        std::vector<int> xs;
        for (const Note& n : c.notes) {
            // Notes at one x share a column: a second stem after the first's notes.
            int stem = -1;
            if (!xs.empty() && xs.back() == n.x) {
                int last = -1;
                store::StaffBlockRef blk = m.GetRowStaffBlock(0);
                for (int off = 0; off >= 0; off = store::streams::nextRecord(blk, off))
                    if (store::loadTag(blk.record(off)) == store::tagWord("not~")) last = off;
                stem = b.after(last, store::kTypeStem);
                b.record(stem)[18] = 0x18;
            } else {
                stem = b.columnWithStem(n.x, 0x18);
            }
            b.record(stem)[19] = std::uint8_t(n.voice);
            b.note(stem, n.step);
            xs.push_back(n.x);
        }
        std::vector<int> notes;
        store::StaffBlockRef blk = m.GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(blk, off))
            if (store::loadTag(blk.record(off)) == store::tagWord("not~")) notes.push_back(off);
        ASSERT_EQ(notes.size(), c.notes.size());
        std::array<int, 4> counters{};
        if (c.counter >= 0) counters[std::size_t(c.counter)] = 1;
        int found = -1;
        const int answer = FindNextSamePitchNote(m, notes[0], found, counters, false);
        EXPECT_EQ(answer, c.expected >= 0 ? 1 : 0);
        if (c.expected >= 0) {
            EXPECT_EQ(found, notes[std::size_t(c.expected)]);
        }
        if (c.counter >= 0) {
            EXPECT_EQ(counters[std::size_t(c.counter)], 2) << "the passed note counted";
        }
    }
}

// A tie running into the next system, and an orphan end after its end there: the orphan's
// removal restarts the scan, which must not take the matched end for another orphan.
TEST(TransposeTiesPassTest, ATieFromThePreviousSystemSurvivesARemovalAfterIt) {
    testing::Document doc;
    testing::buildScore(doc, testing::newScoreSettings(0, 2, 1), 1);
    ScoreModel& m = *doc.model;
    const auto noteWithTie = [&](int system, int x, int type, std::uint16_t id) {
        testing::selectStaff(m, 0, 0, system, 0);
        StaffBuilder b(m, 0);
        const int note = b.note(b.columnWithStem(x, 0x18), 130);
        m.GetRowStaffBlock(0).record(note)[11] = type == store::kTypeTie ? 0x80 : 0x08;
        store::storeU16(m.GetRowStaffBlock(0).record(b.after(note, type)) + 16, id);
    };
    const auto count = [&](int system, const char* tag) {
        testing::selectStaff(m, 0, 0, system, 0);
        int n = 0;
        store::StaffBlockRef b = m.GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            n += std::string(reinterpret_cast<const char*>(b.record(off)), 4) == tag;
        return n;
    };
    noteWithTie(0, 900, store::kTypeTie, 5);
    noteWithTie(1, 300, store::kTypeTieCont, 5);
    noteWithTie(1, 500, store::kTypeTieCont, 9);  // its beginning is missing
    EXPECT_EQ(CTransposeTiesPass(&m, 0).Walk(), 1);
    EXPECT_EQ(count(0, "tieb"), 1);
    EXPECT_EQ(count(1, "tie-"), 1) << "the orphan goes, the end of tie 5 stays";
}

// Two pages of two one-staff systems whose bar lines open measures 2 and 3, 4 and 5, 6 and 7.
TEST(SelectedMeasuresTest, RangesOfPagePartAndStaff) {
    testing::Document doc;
    testing::buildScore(doc, testing::newScoreSettings(0, 2, 1), 2);
    ScoreModel& m = *doc.model;
    // The column at 300 and the one at 700 of each staff.
    std::array<std::array<std::array<int, 2>, 2>, 2> columns{};
    int number = 2;
    for (int page = 0; page < 2; ++page)
        for (int system = 0; system < 2; ++system) {
            testing::selectStaff(m, 0, page, system, 0);
            StaffBuilder b(m, 0);
            b.barLine(600, number++);
            b.barLine(1000, number++);
            auto& c = columns[std::size_t(page)][std::size_t(system)];
            b.columnWithStem(300, 0x18, &c[0]);
            b.columnWithStem(700, 0x18, &c[1]);
        }
    const auto range = [](std::uint32_t r) { return std::to_string(FirstSelectedMeasure(r)) + ".." + std::to_string(LastSelectedMeasure(r)); };
    const auto select = [&](int page, int system, int x) {
        testing::selectStaff(m, 0, page, system, 0);
        m.GetRowStaffBlock(0).record(columns[std::size_t(page)][std::size_t(system)][x > 600 ? 1 : 0])[5] |= 1;
    };
    testing::selectStaff(m, 0, 0, 0, 0);
    EXPECT_EQ(SelectedMeasureRangeOfPage(m, 0), 0u) << "nothing selected";
    select(0, 1, 700);  // after the second system's first bar line: measure 4
    testing::selectStaff(m, 0, 0, 1, 0);
    EXPECT_EQ(range(SelectedMeasureRangeOfStaff(m, 0)), "4..4");
    EXPECT_EQ(range(SelectedMeasureRangeOfPage(m, 0)), "4..4");
    // Before page 1's first bar line: the page alone counts from 1, the part runs on to 5.
    select(1, 0, 300);
    testing::selectStaff(m, 0, 1, 0, 0);
    EXPECT_EQ(range(SelectedMeasureRangeOfPage(m, 0)), "1..1");
    EXPECT_EQ(range(SelectedMeasureRangeOfPart(m, 0)), "4..5");
    // A selected system covers its measures, not the one its closing bar line opens.
    testing::selectStaff(m, 0, 0, 0, 0);
    const store::SystemBlockRef first = store::CurrentSystemBlock(*m.GetContext(), 0);
    first.setFlags(std::uint8_t(first.flags() | 0x80));
    EXPECT_EQ(range(SelectedMeasureRangeOfPage(m, 0)), "1..4");
    EXPECT_EQ(range(SelectedMeasureRangeOfStaff(m, 0)), "1..3") << "bar lines only count on the staff";
}

TEST(ScoreWalkerTest, AScoreWithoutStavesIsWalkedToTheEnd) {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    {
        ScoreModel model(header, ctx);
        EXPECT_EQ(CTransposeTiesPass(&model, 0).Walk(), 1);
        EXPECT_EQ(CScoreWalker(&model, 0).Walk(), 1);
    }
    store::DestroyScoreHeader(header);
}

}  // namespace
}  // namespace model
