// The engine's wrappers over the record slot of a row's staff, for the record cursors.
#include "model/score_engine.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/staff_records.h"

namespace model {

// Returns -1 both when no score is open and when the row has no current record, so callers can't
// tell the two apart.
int ScoreEngine::GetCurrentRecordType(int row) {
    store::ScoreContext* c = current();
    const std::uint8_t* record = c ? store::CurrentRecord(*c, row) : nullptr;
    return record ? store::RecordTypeIndex(record) : -1;
}

int ScoreEngine::SetStaffRecordSlot(int row, int column, int stem, int note) {
    store::ScoreContext* c = current();
    // The cast keeps the low 16 bits with their sign, so a store result of 0xFFFF comes back as
    // -1, the same value as for no score. The three wrappers below narrow their results in the
    // same way.
    return c ? std::int16_t(store::SetCursorToNote(*c, row, column, stem, note)) : -1;
}

int ScoreEngine::GetCursorColumn(int row) {
    store::ScoreContext* c = current();
    return c ? std::int16_t(store::CurrentColumnOffset(*c, row)) : -1;
}

int ScoreEngine::GetCursorStem(int row) {
    store::ScoreContext* c = current();
    return c ? std::int16_t(store::CurrentStemOffset(*c, row)) : -1;
}

int ScoreEngine::SelectNote(int row, int index) {
    store::ScoreContext* c = current();
    return c ? std::int16_t(store::SelectNote(*c, row, index)) : -1;
}

}  // namespace model
