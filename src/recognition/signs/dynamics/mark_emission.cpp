/*
 * Turns the marks of one kind into score records. Both entry points pass a symbol table and
 * palette id to one shared routine, which looks up the record tag and value, orders the marks,
 * selects each stave's staff and inserts the records. Dynamics also get a velocity derived from
 * the value.
 */
#include "recognition/signs/dynamics/mark_emission.h"

#include <algorithm>

#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "model/tag_cursors.h"
#include "recognition/common/select_page_staff.h"
#include "store/sign_records.h"
#include "store/symbol_records.h"

namespace recognition::signs {

namespace {

// `velocity`: the records are dynamics and also take the velocity of their value.
int emitMarks(model::ScoreModel& model, int row, const model::CPaletteSymbolTable& table, int paletteId,
              std::vector<PedalMark> marks, bool velocity) {
    store::ScoreContext* ctx = model.GetContext();
    const int entry = table.FindByCommand(paletteId);
    if (!ctx || entry < 0) return 0;
    const store::TagWord tag = table.Entry(entry).tag;
    const int value = table.Entry(entry).subtype;
    // Lefts 50 and 300 on stave 0 and left 10 on stave 1 come out as 300, 50, then 10.
    std::stable_sort(marks.begin(), marks.end(), [](const PedalMark& a, const PedalMark& b) {
        return a.stave != b.stave ? a.stave < b.stave : a.box.left > b.box.left;
    });
    int written = 0, selected = -1;
    bool ok = false;
    for (const PedalMark& m : marks) {
        // Relies on the sort: the staff is selected once per run of equal staves, and a failed
        // selection skips the rest of that run.
        if (m.stave != selected) {
            selected = m.stave;
            ok = common::selectPageStaff(*ctx, row, m.stave) != 0;
        }
        if (!ok) continue;
        model::CTagCursor cursor(tag, &model, row, -1);
        const int offset = cursor.Insert(m.box, value);
        if (offset < 0) continue;
        std::uint8_t* record = model.GetRowStaffBlock(row).record(offset);
        if (velocity) {
            const store::DynamicRec dynamic(record);
            dynamic.setCode(std::uint8_t(value));
            dynamic.setVelocity(std::uint8_t(store::DynamicVelocity(value)));
        } else {
            store::SignCodeRec(record).setCode(std::uint8_t(value));
        }
        ++written;
    }
    return written;
}

}  // namespace

int emitPedalMarks(model::ScoreModel& model, int row, const PedalKind& kind, std::vector<PedalMark> marks) {
    // The value written is the table entry's subtype; kind.recordValue is not read here.
    return emitMarks(model, row, model::SingleMarkTable(), kind.paletteId, std::move(marks), false);
}

int emitDynamicMarks(model::ScoreModel& model, int row, const DynamicKind& kind, std::vector<PedalMark> marks) {
    return emitMarks(model, row, model::DynamicsTable(), kind.paletteId, std::move(marks), true);
}

}  // namespace recognition::signs
