// The Stave Templates list: a working copy of the score's staff sizes, one row per size, cells
// edited one at a time with their values clamped; OK copies the table back.
#pragma once

#include <string>

#include "model/staff_tables.h"

namespace dialogs {

class StaveTemplates {
public:
    // Columns: 0 number, 1 height, 2 line count, 3 line distance.
    static constexpr int kHeightColumn = 1, kLinesColumn = 2, kDistanceColumn = 3;
    static constexpr int kMinHeight = 1, kMaxHeight = 300;
    static constexpr int kMinLines = 1, kMaxLines = 8;
    static constexpr int kMinDistance = 1, kMaxDistance = 100;

    explicit StaveTemplates(store::StaffSizeTableRef score);

    int rowCount() const { return table().size(); }
    // "number\theight\tlines\tline distance".
    std::string RowText(int row) const;
    bool addEnabled() const { return rowCount() < 16; }
    // Appends {5 lines, height 100, distance 25}; false at 16.
    bool Add();
    // Opens a cell: false (nothing opens) for column 0, rows outside the table, and the line
    // count and distance of a size whose distance is 0 (derived from its height).
    bool OpenCell(int row, int column);
    bool editing() const { return m_row >= 0; }
    // OK with the editor open: the typed value clamped by column is stored and the editor closes;
    // the dialog stays open. Answers the stored value.
    int CommitCell(int typed);
    // Cancel with the editor open closes only the editor.
    void CancelCell() { m_row = m_column = -1; }
    // OK without an editor: the working table into the score's. False while an editor is open.
    bool Ok();

    model::StaffSizeTable table() const { return const_cast<model::StaffSizeTableBytes&>(m_table).table(); }

private:
    store::StaffSizeTableRef m_score;
    model::StaffSizeTableBytes m_table;
    int m_row = -1;
    int m_column = -1;
};

}  // namespace dialogs
