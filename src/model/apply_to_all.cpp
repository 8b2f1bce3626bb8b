/*
 * Sets playback values throughout a score, each setter handing a record tag, a test and a change
 * to one of two walkers: applyToRecords for symbols changed in one record, applyToLines for those
 * changed in a start and its partner. Both walkers run inside forEveryStaff, which moves the edit
 * row from staff to staff, and both open their cursors on that row, so a visit must leave the row
 * where it found it. The values arrive as int and are cut to the width of the field when stored.
 */
#include "model/apply_to_all.h"

#include <cstdint>
#include <functional>

#include "model/cursor_guards.h"
#include "model/record_cursor.h"
#include "model/score_model.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/sign_records.h"

namespace model {
namespace {

using store::LinkField;
using store::tagWord;
using Record = std::uint8_t*;
using Test = std::function<bool(const std::uint8_t*)>;
using Change = std::function<void(Record)>;

// Calls `visit` on row 0 standing on each staff of the score in turn; row 0 is put back.
void forEveryStaff(ScoreModel& model, const std::function<void()>& visit) {
    // Has to be made before the first selection below, which already moves the row away from its
    // place.
    ScorePositionMark keep(&model, store::kEditRow, true);
    const int row = store::kEditRow;
    // At each level 0 picks the first item and kSelectNext the following one, and an answer of 0
    // ends the level. The inner levels begin again at 0 for each new parent.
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
        // The cursor begins at -1, ahead of the first record, so that a match at offset 0 is found
        // too. The changes overwrite fields in place and leave record lengths alone, which keeps
        // the walk valid.
        CRecordCursor c(&model, store::kEditRow, -1);
        while (c.FindNext(tag) >= 0) {
            if (qualifies(c.GetData())) change(c.GetData());
        }
    });
}

// The link id of a line symbol's start: a hairpin, a slur or a form-2 line.
std::uint16_t startLinkId(Record r) {
    // The tag decides the layout, and with it where the id is read. What is neither a hairpin nor
    // a curve is taken as a line start, as with "cres", "acct" and "ritt".
    const store::TagWord t = store::loadTag(r);
    if (store::HairpinRec::accepts(t)) return store::HairpinRec(r).linkId();
    if (store::CurveRec::accepts(t)) return store::CurveRec(r).linkId();
    return store::LineStartRec(r).linkId();
}

// Line symbols: the start and its partner (the first record of `partnerTag` after it whose link
// id in `partnerField` is the start's id) change together.
void applyToLines(ScoreModel& model, store::TagWord beginTag, store::TagWord partnerTag, LinkField partnerField,
                  const Test& qualifies, const Change& changeBegin, const Change& changePartner) {
    forEveryStaff(model, [&] {
        CRecordCursor c(&model, store::kEditRow, -1);
        while (c.FindNext(beginTag) >= 0) {
            // A start that fails the test is passed over before its partner is looked for, so a
            // missing partner matters only for starts that qualify.
            if (!qualifies(c.GetData())) continue;
            const std::uint16_t id = startLinkId(c.GetData());
            // The copy searches onward from the start while `c` keeps its place, so lines that
            // begin before this one ends are still visited.
            CRecordCursor partner(c);
            // The partner is found before anything is written, so a line is never half changed.
            // The return leaves only the lambda, and the walk goes on with the next staff.
            if (partner.FindNextLinked(partnerTag, partnerField, id) < 0) return;  // the rest of the staff stays
            changeBegin(c.GetData());
            changePartner(partner.GetData());
        }
    });
}

Test always() {
    return [](const std::uint8_t*) { return true; };
}
// Line starts of the kind bit: set when flag is non-zero, clear when it is zero.
Test valueLineKindBit(std::uint16_t bit, int flag) {
    // Both sides are reduced to true or false, so any non-zero flag means set: kind 0x09 with bit
    // 0x08 and flag 2 qualifies. The const_cast is there because the record class takes a writable
    // pointer; the test only reads.
    return [=](const std::uint8_t* r) {
        return ((store::ValueLineStartRec(const_cast<std::uint8_t*>(r)).kind() & bit) != 0) == (flag != 0);
    };
}
Change setStartValue(int value) {
    return [=](Record r) { store::ValueLineStartRec(r).setStartValue(std::int16_t(value)); };
}
Change setEndValue(int value) {
    return [=](Record r) { store::ValueLineEndRec(r).setEndValue(std::int16_t(value)); };
}

}  // namespace

int SetAllHairpinValues(ScoreModel& model, int a, int b, int flag) {
    const Test crescendo = [=](const std::uint8_t* r) {
        return ((store::HairpinRec(const_cast<std::uint8_t*>(r)).direction() & 0x01) != 0) == (flag != 0);
    };
    // Makes a change for a given amount, so that the start can take `a` and its continuation `b`.
    auto setAmount = [](int value) { return [=](Record r) { store::HairpinRec(r).setAmount(std::uint8_t(value)); }; };
    // The link field follows the layout of the partner: "dyn-" is a full record, whereas the
    // "cre^", "acc^" and "rit^" partners below are matched through LineEnd.
    applyToLines(model, tagWord("dyna"), tagWord("dyn-"), LinkField::FullRecord, crescendo, setAmount(a),
                 setAmount(b));
    return 0;
}

int SetAllCrescendoValues(ScoreModel& model, int a, int b, int flag) {
    applyToLines(model, tagWord("cres"), tagWord("cre^"), LinkField::LineEnd, valueLineKindBit(0x01, flag),
                 setStartValue(a), setEndValue(b));
    return 0;
}

int SetAllAccelerandoValues(ScoreModel& model, int a, int b, int flag) {
    applyToLines(model, tagWord("acct"), tagWord("acc^"), LinkField::LineEnd, valueLineKindBit(0x08, flag),
                 setStartValue(a), setEndValue(b));
    return 0;
}

int SetAllRitardandoValues(ScoreModel& model, int a, int b) {
    applyToLines(model, tagWord("ritt"), tagWord("rit^"), LinkField::LineEnd, always(), setStartValue(a),
                 setEndValue(b));
    return 0;
}

int SetAllTrillValues(ScoreModel& model, int value) {
    // Only the "tril" record is written; no partner is looked up, so a trill counts here whether
    // or not it is continued.
    applyToRecords(model, tagWord("tril"), always(), [=](Record r) { store::TrillRec(r).setPlayback(std::uint8_t(value)); });
    return 0;
}

int SetAllTempoValues(ScoreModel& model, int value, int kind) {
    // The kind is cut to a byte before it is compared with the code of the record; tempo words of
    // other codes keep their value.
    applyToRecords(
        model, tagWord("temp"),
        [=](const std::uint8_t* r) { return store::TempoWordRec(const_cast<std::uint8_t*>(r)).code() == std::uint8_t(kind); },
        [=](Record r) { store::TempoWordRec(r).setBeatsPerMinute(std::uint32_t(value)); });
    return 0;
}

int SetAllDynamicValues(ScoreModel& model, int value, int kind) {
    applyToRecords(
        model, tagWord("dyns"),
        [=](const std::uint8_t* r) { return store::DynamicRec(const_cast<std::uint8_t*>(r)).code() == std::uint8_t(kind); },
        [=](Record r) { store::DynamicRec(r).setVelocity(std::uint8_t(value)); });
    return 0;
}

int SetAllArpeggioValues(ScoreModel& model, int value) {
    applyToRecords(
        model, tagWord("arpg"),
        [](const std::uint8_t* r) {
            // The spread word occupies bytes 22 and 23, so in a shorter record the write would
            // land beyond its end.
            return store::ArpeggioRec(const_cast<std::uint8_t*>(r)).length() == store::ArpeggioRec::kLength;
        },
        [=](Record r) { store::ArpeggioRec(r).setSpreadWord(std::uint16_t(value)); });
    return 0;
}

int SetAllSlurValues(ScoreModel& model, int value, int flag) {
    // Bit 7 marks the cleared flag: a value of 40 is stored as 40 when the flag is set and as 168
    // when it is not. The value itself must stay below 128 for the two cases to differ.
    const int stored = flag ? value : value | 0x80;
    const Change setPlayback = [=](Record r) { store::SlurRec(r).setPlaybackByte(std::uint8_t(stored)); };
    applyToLines(model, tagWord("slur"), tagWord("slu-"), LinkField::FullRecord, always(), setPlayback,
                 setPlayback);
    return 0;
}

}  // namespace model
