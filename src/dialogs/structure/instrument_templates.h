// The Instrument Templates list: a working copy of a score's instrument parts (names, program or
// drum sound, transposition, colour) edited one cell at a time, the name lists the score uses, and
// the template file behind "Default", "Reset Default" and the keep-for-future box.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/part_table.h"

namespace model {
class ScoreModel;
}

namespace dialogs {

// Opens the instrument settings of the score's MIDI; installed by the MIDI side, none by default.
std::function<void(model::ScoreModel&)>& InstrumentSettingsOpener();

class InstrumentTemplates {
public:
    static constexpr int kNameColumn = 0, kShortColumn = 1, kProgramColumn = 2, kTranspositionColumn = 3;
    static constexpr int kMaxEntries = 256;
    static constexpr int kLongNameLimit = 25, kShortNameLimit = 11;
    static constexpr int kMaxTransposition = 24;

    // `table`: the table to edit (copied); `hasScore`: opened on a score (else from the System
    // Manager, where "Instrument Settings" is disabled).
    InstrumentTemplates(store::PartTableRef table, bool hasScore, int initialRow);

    int rowCount() const { return table().size(); }
    // The four column texts: long name, short name, program (or drum sound) name, transposition
    // (empty for a drum entry).
    std::array<std::string, 4> RowTexts(int row) const;
    bool isDrum(int row) const { return table().entry(row).data()[kDrumOffset] != 0; }
    std::uint32_t colour(int row) const { return m_colours[std::size_t(row)]; }
    // Colours chosen in the strip stay here until OK.
    void SetColour(int row, std::uint32_t colour);

    void SetInstrumentNameSet(int set);
    // 128 program names of the table's list, or the drum key names of its drum list.
    std::vector<std::string> ProgramNames() const;
    std::vector<std::string> DrumNames() const;

    int selectedRow() const { return m_selected; }
    void Select(int row) { m_selected = row >= 0 && row < rowCount() ? row : -1; }

    bool addEnabled() const { return !editing() && rowCount() < kMaxEntries; }
    bool instrumentSettingsEnabled() const { return m_hasScore; }
    // A new "Piano"/"Pia" entry, selected, with its name editor open; false at 256.
    bool Add();

    // Opens the cell editor: false for a drum entry's transposition and rows outside the table.
    bool OpenCell(int row, int column);
    bool editing() const { return m_editRow >= 0; }
    int editColumn() const { return m_editColumn; }
    // The editor's text at opening (names), or the selected combo item (program; 24 -
    // transposition).
    QString editText() const;
    int editIndex() const;
    // Commits names (cut to 25 or 11 characters) or combo selections; the editor closes.
    void CommitText(const QString& text);
    void CommitIndex(int index);
    void CancelCell() { m_editRow = m_editColumn = -1; }

    // "Default": the template file, or the built-in set written back when it is missing or
    // damaged. "Reset Default": the built-in set, written. False with `error` naming the file and
    // the reason when the write failed (the table is loaded either way).
    bool Default(QString* error);
    bool ResetDefault(QString* error);

    // OK: false while an editor is open (it is committed instead) or when the keep-for-future
    // write failed (error names the file and reason; nothing else changes). Else the colours go
    // into the table and the chosen row is noted.
    bool Ok(bool keepForFuture, QString* error);
    bool hasChoice() const { return m_hasChoice; }
    const std::string& chosenName() const { return m_chosenName; }

    model::PartTable table() const { return const_cast<model::PartTableBytes&>(m_table).table(); }

private:
    static constexpr int kDrumOffset = 48;
    static constexpr int kProgramOffset = 40;
    static constexpr int kTranspositionOffset = 42;
    void TakeColours();
    bool WriteBack(QString* error);

    model::PartTableBytes m_table;
    std::vector<std::uint32_t> m_colours;
    bool m_hasScore;
    int m_selected = -1;
    int m_editRow = -1;
    int m_editColumn = -1;
    bool m_hasChoice = false;
    std::string m_chosenName;
};

}  // namespace dialogs
