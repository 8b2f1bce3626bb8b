#include "model/apply_to_all.h"

#include <cstdint>
#include <functional>

#include "model/cursor_guards.h"
#include "model/record_cursor.h"
#include "model/score_model.h"
#include "store/byte_fields.h"

namespace model {
namespace {

using store::tagWord;
using Record = std::uint8_t*;
using Test = std::function<bool(const std::uint8_t*)>;
using Change = std::function<void(Record)>;

// Calls `visit` on row 0 standing on each staff of the score in turn; row 0 is put back.
void forEveryStaff(ScoreModel& model, const std::function<void()>& visit) {
    ScorePositionMark keep(&model, store::kEditRow, true);
    const int row = store::kEditRow;
    for (int p = model.SelectRowPart(row, 0); p; p = model.SelectRowPart(row, store::kSelectNext)) {
        for (int g = model.SelectRowPage(row, 0); g; g = model.SelectRowPage(row, store::kSelectNext)) {
            for (int s = model.SelectRowSystem(row, 0); s; s = model.SelectRowSystem(row, store::kSelectNext)) {
                for (int t = model.SelectRowStaff(row, 0); t; t = model.SelectRowStaff(row, store::kSelectNext)) visit();
            }
        }
    }
}

void applyToRecords(ScoreModel& model, store::TagWord tag, const Test& qualifies, const Change& change) {
    forEveryStaff(model, [&] {
        CRecordCursor c(&model, store::kEditRow, -1);
        while (c.FindNext(tag) >= 0) {
            if (qualifies(c.GetData())) change(c.GetData());
        }
    });
}

// Line symbols: the start and its partner (the first record of `partnerTag` after it whose word
// at `partnerIdOffset` is the start's id at 16) change together.
void applyToLines(ScoreModel& model, store::TagWord beginTag, store::TagWord partnerTag, int partnerIdOffset,
                  const Test& qualifies, const Change& changeBegin, const Change& changePartner) {
    forEveryStaff(model, [&] {
        CRecordCursor c(&model, store::kEditRow, -1);
        while (c.FindNext(beginTag) >= 0) {
            if (!qualifies(c.GetData())) continue;
            const std::uint16_t id = store::loadU16(c.GetData() + 16);
            CRecordCursor partner(c);
            if (partner.FindNextLinked(partnerTag, partnerIdOffset, id) < 0) return;  // the rest of the staff stays
            changeBegin(c.GetData());
            changePartner(partner.GetData());
        }
    });
}

Change setByte(int offset, int value) {
    return [=](Record r) { r[offset] = std::uint8_t(value); };
}
Change setWord(int offset, int value) {
    return [=](Record r) { store::storeU16(r + offset, std::uint16_t(value)); };
}
Test always() {
    return [](const std::uint8_t*) { return true; };
}
Test bitEquals(int offset, std::uint8_t bit, int flag) {
    return [=](const std::uint8_t* r) { return ((r[offset] & bit) != 0) == (flag != 0); };
}

}  // namespace

int SetAllHairpinValues(ScoreModel& model, int a, int b, int flag) {
    applyToLines(model, tagWord("dyna"), tagWord("dyn-"), 16, bitEquals(18, 0x01, flag), setByte(19, a), setByte(19, b));
    return 0;
}

int SetAllCrescendoValues(ScoreModel& model, int a, int b, int flag) {
    applyToLines(model, tagWord("cres"), tagWord("cre^"), 10, bitEquals(20, 0x01, flag), setWord(22, a), setWord(16, b));
    return 0;
}

int SetAllAccelerandoValues(ScoreModel& model, int a, int b, int flag) {
    applyToLines(model, tagWord("acct"), tagWord("acc^"), 10, bitEquals(20, 0x08, flag), setWord(22, a), setWord(16, b));
    return 0;
}

int SetAllRitardandoValues(ScoreModel& model, int a, int b) {
    applyToLines(model, tagWord("ritt"), tagWord("rit^"), 10, always(), setWord(22, a), setWord(16, b));
    return 0;
}

int SetAllTrillValues(ScoreModel& model, int value) {
    applyToRecords(model, tagWord("tril"), always(), setByte(19, value));
    return 0;
}

int SetAllTempoValues(ScoreModel& model, int value, int kind) {
    applyToRecords(
        model, tagWord("temp"), [=](const std::uint8_t* r) { return r[16] == std::uint8_t(kind); },
        [=](Record r) { store::storeU32(r + 18, std::uint32_t(value)); });
    return 0;
}

int SetAllDynamicValues(ScoreModel& model, int value, int kind) {
    applyToRecords(
        model, tagWord("dyns"), [=](const std::uint8_t* r) { return r[16] == std::uint8_t(kind); }, setByte(17, value));
    return 0;
}

int SetAllArpeggioValues(ScoreModel& model, int value) {
    applyToRecords(
        model, tagWord("arpg"), [](const std::uint8_t* r) { return r[4] == 24; }, setWord(22, value));
    return 0;
}

int SetAllSlurValues(ScoreModel& model, int value, int flag) {
    const int stored = flag ? value : value | 0x80;
    applyToLines(model, tagWord("slur"), tagWord("slu-"), 16, always(), setByte(19, stored), setByte(19, stored));
    return 0;
}

}  // namespace model
