/*
 * Edits a private copy of a staff size table, so the table passed in stays as it is until Ok
 * copies the bytes back. A cell edit runs through OpenCell, which checks and remembers the cell,
 * then CommitCell, which clamps the number and stores it, or CancelCell. The remembered row
 * doubles as the sign that an edit is open, and Ok refuses while it is set.
 */
#include "dialogs/structure/stave_templates.h"

#include <algorithm>
#include <cstring>

namespace dialogs {

StaveTemplates::StaveTemplates(store::StaffSizeTableRef score) : m_score(score) {
    if (score) std::memcpy(m_table.bytes.data(), score.data(), m_table.bytes.size());
}

std::string StaveTemplates::RowText(int row) const {
    const model::StaffSizeTable t = table();
    return std::to_string(row + 1) + "\t" + std::to_string(t.height(row)) + "\t" + std::to_string(t.lines(row)) + "\t" +
           std::to_string(t.spacing(row));
}

bool StaveTemplates::Add() { return addEnabled() && table().AddEntry() >= 0; }

bool StaveTemplates::OpenCell(int row, int column) {
    if (row < 0 || row >= rowCount()) return false;
    if (column != kHeightColumn && column != kLinesColumn && column != kDistanceColumn) return false;
    if (column != kHeightColumn && table().spacing(row) == 0) return false;
    m_row = row;
    m_column = column;
    return true;
}

int StaveTemplates::CommitCell(int typed) {
    if (!editing()) return 0;
    const model::StaffSizeTable t = table();
    int lines = t.lines(m_row), height = t.height(m_row), spacing = t.spacing(m_row), value = 0;
    switch (m_column) {
        case kHeightColumn: value = height = std::clamp(typed, kMinHeight, kMaxHeight); break;
        case kLinesColumn: value = lines = std::clamp(typed, kMinLines, kMaxLines); break;
        // The -1 that the dialog passes for text that is no number ends up as the column's
        // minimum, 1. A typed 140 is stored as 100 here.
        default: value = spacing = std::clamp(typed, kMinDistance, kMaxDistance); break;
    }
    t.setEntry(m_row, std::int16_t(lines), std::int16_t(height), std::int16_t(spacing));
    CancelCell();
    return value;
}

bool StaveTemplates::Ok() {
    if (editing() || !m_score) return false;
    std::memcpy(m_score.data(), m_table.bytes.data(), m_table.bytes.size());
    return true;
}

}  // namespace dialogs
