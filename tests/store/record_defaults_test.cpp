#include <gtest/gtest.h>

#include "platform/app_settings.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/record_defaults.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/spanners.h"
#include "store/stem_edits.h"
#include "store/symbol_records.h"

namespace store {
namespace {

using testing::ScoreFixture;

platform::Point at(int x, int y) { return {testing::kStaffLeft + x, testing::kSystemTop + y}; }
ShortRect pageRect(int left, int top, int right, int bottom) {
    return {std::int16_t(testing::kStaffLeft + left), std::int16_t(testing::kSystemTop + top),
            std::int16_t(testing::kStaffLeft + right), std::int16_t(testing::kSystemTop + bottom)};
}

// What a new record of each kind took.
struct Taken {
    int velocity = 0;  // dynamic code 7
    int bpm = 0;       // tempo word 4
    int slur = 0;      // byte 19
    int hairpin = 0;   // byte 19
    int amounts[4] = {};  // stem bytes 32..35 after a staccato, tenuto, fermata and accent
};

Taken insertEveryKind() {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    ScoreContext& ctx = *f.ctx;
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, kEditRow);
    part.setFlags(std::uint8_t(part.flags() | kPlaceSpannersAsGiven));
    Taken t;
    t.velocity = DynamicRec(f.staff(kEditRow).record(InsertDynamic(ctx, at(1500, 120), 7))).velocity();
    t.bpm = int(TempoWordRec(f.staff(kEditRow).record(InsertTempo(ctx, at(1700, -40), 4))).beatsPerMinute());
    const int slur = InsertLineSymbol(ctx, pageRect(1000, -40, 1300, -30), kTypeSlur, 0, false, false, false);
    t.slur = f.staff(kEditRow).record(slur & 0xFFFF)[19];
    const int hairpin = InsertLineSymbol(ctx, pageRect(1000, 110, 1300, 130), kTypeHairpin, 1, false, false, false);
    t.hairpin = f.staff(kEditRow).record(hairpin & 0xFFFF)[19];
    const int column = f.addColumn(kEditRow, 300, {{StemRec::kUp, {296, 40, 304, 60}, {132}}});
    for (int kind : {kMarkStaccato, kMarkTenuto, kMarkFermata, kMarkAccent}) SetStemMarkAt(ctx, at(300, 45), kind, 0);
    const std::uint8_t* stem = f.staff(kEditRow).record(column + ColumnRec::kLength);
    for (int i = 0; i < 4; ++i) t.amounts[i] = stem[32 + i];
    return t;
}

// The property dialogs change these values "for all future files" in the score-document settings,
// which are saved with the program's settings: a new record takes them from there, and a blob that
// was never loaded stands for the factory values.
TEST(RecordDefaults, NewRecordsTakeTheValuesOfTheSettings) {
    platform::EnfDocumentSettings& settings = platform::programSettings().enfDocument;
    const platform::EnfDocumentSettings saved = settings;

    settings = {};
    const Taken factory = insertEveryKind();
    EXPECT_EQ(factory.velocity, 85);
    EXPECT_EQ(factory.bpm, 120);
    EXPECT_EQ(factory.slur, 25);
    EXPECT_EQ(factory.hairpin, 25);
    EXPECT_EQ(std::vector<int>(factory.amounts, factory.amounts + 4), (std::vector<int>{72, 25, 50, 25}));

    settings.setU8(57 + 7, 90);
    settings.setU16(72 + 2 * 4, 100);
    settings.setU8(99, 0x80 | 10);  // playback off, amount 10
    for (int i = 0; i < 4; ++i) settings.setU8(104 + std::size_t(i), std::uint8_t(60 - 10 * i));
    const Taken loaded = insertEveryKind();
    EXPECT_EQ(loaded.velocity, 90);
    EXPECT_EQ(loaded.bpm, 100);
    EXPECT_EQ(loaded.slur, 0x8A);
    EXPECT_EQ(loaded.hairpin, 0x8A);
    EXPECT_EQ(std::vector<int>(loaded.amounts, loaded.amounts + 4), (std::vector<int>{60, 50, 40, 30}));

    // The setters write the settings, so the values are saved with them.
    SetDynamicVelocity(7, 70);
    SetTempoWordBpm(8, 250);
    EXPECT_EQ(settings.u8(57 + 7), 70);
    EXPECT_EQ(settings.u16(72 + 2 * 8), 250);
    // Tempo word 0 has no value: its word would hold the velocity of dynamic 15.
    SetDynamicVelocity(15, 81);
    SetTempoWordBpm(0, 7);
    EXPECT_EQ(DynamicVelocity(15), 81);
    settings = saved;
}

}  // namespace
}  // namespace store
