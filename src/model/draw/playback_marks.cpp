/*
 * Tells the drawing code which stem sounds and which lyric line is marked, by asking m_NoteEvents
 * at the row's packed cursor position once showsMarks has let the row and painter through.
 */
#include "model/draw/playback_marks.h"

#include "model/score_model.h"
#include "store/score_levels.h"

namespace model::draw {
namespace {

// Only the rows of the document's views show playback.
bool showsMarks(int row, const Painter& p) {
    return !p.isPrinting() && (row == store::kViewRow || row == store::kSecondViewRow);
}

}  // namespace

bool IsStemSounding(ScoreModel& model, int row, const Painter& p, int stem) {
    // Equal head and tail mean an empty queue, which spares the position lookup.
    if (!showsMarks(row, p) || model.m_NoteEvents.Head() == model.m_NoteEvents.Tail()) return false;
    return model.m_NoteEvents.IsSounding(stem, model.GetPackedCursorPosition(row));
}

int MarkedLyricLine(ScoreModel& model, int row, const Painter& p, int column) {
    if (!showsMarks(row, p)) return -1;
    const std::uint32_t position = model.GetPackedCursorPosition(row);
    const int staff = model.GetStaffPartRef(row, model.GetRowStaffIndex(row));
    return model.m_NoteEvents.CellVoice(column, position, staff);
}

}  // namespace model::draw
