/*
 * Writes the pedal marks of one kind into the score. The palette id gives the record tag and
 * value, the marks are grouped by stave through sorting, and each group shares one staff selection
 * before its records are inserted.
 */
#include "recognition/signs/dynamics/pedal_emission.h"

#include <algorithm>

#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "model/tag_cursors.h"
#include "recognition/signs/select_page_staff.h"

namespace recognition::signs {

int emitPedalMarks(model::ScoreModel& model, int row, const PedalKind& kind, std::vector<PedalMark> marks) {
    store::ScoreContext* ctx = model.GetContext();
    const model::CPaletteSymbolTable& table = model::SingleMarkTable();
    const int entry = table.FindByCommand(kind.paletteId);
    // An id the table lacks ends the call before any staff is selected.
    if (!ctx || entry < 0) return 0;
    const store::TagWord tag = table.Entry(entry).tag;
    const int value = table.Entry(entry).subtype;
    std::stable_sort(marks.begin(), marks.end(), [](const PedalMark& a, const PedalMark& b) {
        return a.stave != b.stave ? a.stave < b.stave : a.box.left > b.box.left;
    });
    int written = 0, selected = -1;
    bool ok = false;
    for (const PedalMark& m : marks) {
        if (m.stave != selected) {
            selected = m.stave;
            ok = selectPageStaff(*ctx, row, m.stave) != 0;
        }
        if (!ok) continue;
        model::CTagCursor cursor(tag, &model, row, -1);
        const int offset = cursor.Insert(m.box, value);
        if (offset < 0) continue;
        // The block is fetched after the insertion, since the offset refers to the block that now
        // holds the new record.
        model.GetRowStaffBlock(row).record(offset)[16] = std::uint8_t(value);
        ++written;
    }
    return written;
}

}  // namespace recognition::signs
