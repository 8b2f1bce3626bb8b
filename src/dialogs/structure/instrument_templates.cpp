/*
 * Edits a private copy of an instrument table one cell at a time, so nothing here changes the
 * table passed in. OpenCell marks the cell, CommitText or CommitIndex writes it into the copy and
 * closes it, and Add ends with the new row's name cell open. Colours live apart in m_colours, one
 * per row, and enter the table only in Ok, so whatever changes the row count must keep that list
 * in step. Default and ResetDefault replace the whole table and then reload the colours.
 */
#include "dialogs/structure/instrument_templates.h"

#include <algorithm>
#include <cstring>

#include "model/new_score.h"
#include "store/byte_fields.h"

namespace dialogs {
namespace {

constexpr int kNames = 128;
// The short name of a new entry: the first three characters of its long name.
constexpr std::size_t kNewShortName = 3;

}  // namespace

std::function<void(model::ScoreModel&)>& InstrumentSettingsOpener() {
    static std::function<void(model::ScoreModel&)> opener;
    return opener;
}

InstrumentTemplates::InstrumentTemplates(store::PartTableRef table, bool hasScore, int initialRow) : m_hasScore(hasScore) {
    // Must run before TakeColours and Select, since both depend on the row count of the copied
    // table.
    if (table) std::memcpy(m_table.bytes.data(), table.data(), m_table.bytes.size());
    TakeColours();
    Select(initialRow);
}

void InstrumentTemplates::TakeColours() {
    m_colours.clear();
    for (int i = 0; i < rowCount(); ++i) m_colours.push_back(table().entry(i).colour());
}

std::array<std::string, 4> InstrumentTemplates::RowTexts(int row) const {
    const model::PartTable t = table();
    // The same signed word selects a drum sound or an instrument program; the row's drum flag
    // decides which name list it is looked up in.
    const std::int16_t program = store::loadI16(t.entry(row).data() + kProgramOffset);
    if (isDrum(row)) return {t.GetLongName(row), t.GetShortName(row), model::FormatDrumSoundName(program, t.drumNameSet()), ""};
    return {t.GetLongName(row), t.GetShortName(row), model::FormatInstrumentName(program, t.instrumentNameSet()),
            std::to_string(store::loadI16(t.entry(row).data() + kTranspositionOffset))};
}

void InstrumentTemplates::SetColour(int row, std::uint32_t colour) {
    if (row >= 0 && row < int(m_colours.size())) m_colours[std::size_t(row)] = colour;
}

void InstrumentTemplates::SetInstrumentNameSet(int set) { table().setInstrumentNameSet(std::int16_t(std::clamp(set, 0, 5))); }

std::vector<std::string> InstrumentTemplates::ProgramNames() const {
    std::vector<std::string> out;
    for (int p = 0; p < kNames; ++p) out.push_back(model::FormatInstrumentName(p, table().instrumentNameSet()));
    return out;
}

std::vector<std::string> InstrumentTemplates::DrumNames() const {
    std::vector<std::string> out;
    for (int k = 0; k < kNames; ++k) out.push_back(model::FormatDrumSoundName(k, table().drumNameSet()));
    return out;
}

bool InstrumentTemplates::Add() {
    if (!addEnabled()) return false;
    const model::PartTable t = table();
    const int row = t.AddEntry();
    if (row < 0) return false;
    // Derived from the long name that AddEntry gave the row, so "Piano" becomes "Pia".
    t.entry(row).setShortName(t.GetLongName(row).substr(0, kNewShortName).c_str());
    t.entry(row).setPartKey(0);
    // Keeps one colour per row; Ok indexes m_colours by row without a bounds check.
    m_colours.push_back(0);
    Select(row);
    return OpenCell(row, kNameColumn);
}

bool InstrumentTemplates::OpenCell(int row, int column) {
    if (row < 0 || row >= rowCount() || column < kNameColumn || column > kTranspositionColumn) return false;
    if (column == kTranspositionColumn && isDrum(row)) return false;
    m_editRow = row;
    m_editColumn = column;
    m_selected = row;
    return true;
}

QString InstrumentTemplates::editText() const {
    if (!editing()) return {};
    const std::string text = m_editColumn == kNameColumn ? table().GetLongName(m_editRow) : table().GetShortName(m_editRow);
    return QString::fromLatin1(text.c_str());
}

int InstrumentTemplates::editIndex() const {
    if (!editing()) return -1;
    const std::uint8_t* e = table().entry(m_editRow).data();
    if (m_editColumn == kProgramColumn) return store::loadI16(e + kProgramOffset);
    // The list runs from the highest transposition down: +24 is index 0, 0 is index 24 and -24 is
    // index 48.
    return kMaxTransposition - store::loadI16(e + kTranspositionOffset);
}

void InstrumentTemplates::CommitText(const QString& text) {
    if (!editing()) return;
    const store::PartEntryRef e = table().entry(m_editRow);
    const std::string latin = text.toLatin1().toStdString();
    // Latin-1 uses one byte per character, so cutting bytes cuts whole characters.
    if (m_editColumn == kNameColumn) e.setLongName(latin.substr(0, kLongNameLimit).c_str());
    else if (m_editColumn == kShortColumn) e.setShortName(latin.substr(0, kShortNameLimit).c_str());
    CancelCell();
}

void InstrumentTemplates::CommitIndex(int index) {
    if (!editing()) return;
    // An index out of range, such as -1 for no selection, writes nothing, but the editor still
    // closes.
    if (m_editColumn == kProgramColumn && index >= 0 && index < kNames)
        table().setProgramWord(m_editRow, std::int16_t(index));
    else if (m_editColumn == kTranspositionColumn && index >= 0 && index <= 2 * kMaxTransposition)
        table().setTranspositionWord(m_editRow, std::int16_t(kMaxTransposition - index));
    CancelCell();
}

bool InstrumentTemplates::WriteBack(QString* error) {
    QString why;
    if (model::WriteInstrumentTemplateFile(table(), &why)) return true;
    if (error)
        *error = QStringLiteral("The instrument templates could not be saved to %1: %2")
                     .arg(model::UserInstrumentTemplateFilePath(), why);
    return false;
}

bool InstrumentTemplates::Default(QString* error) {
    // The reload may leave fewer rows, so an open cell could point past the end of the new table.
    CancelCell();
    bool written = true;
    // When the file is read, nothing is written and the result stays true; only the built-in
    // fallback can report a failed write.
    if (!model::ReadInstrumentTemplateFile(table())) {
        model::LoadDefaultInstrumentTemplates(table());
        written = WriteBack(error);
    }
    // Colours set since the last Ok are dropped here, along with the old rows.
    TakeColours();
    // A selection past the new end moves to row 0, while "none" (-1) stays as it is.
    if (m_selected >= rowCount()) m_selected = 0;
    return written;
}

bool InstrumentTemplates::ResetDefault(QString* error) {
    CancelCell();
    model::LoadDefaultInstrumentTemplates(table());
    const bool written = WriteBack(error);
    TakeColours();
    if (m_selected >= rowCount()) m_selected = 0;
    return written;
}

bool InstrumentTemplates::Ok(bool keepForFuture, QString* error) {
    if (editing()) return false;
    // Colours go into a second copy first, so a failed write returns with m_table and the noted
    // choice unchanged.
    model::PartTableBytes withColours = m_table;
    for (int i = 0; i < rowCount(); ++i) withColours.table().entry(i).setColour(m_colours[std::size_t(i)]);
    if (keepForFuture) {
        QString why;
        if (!model::WriteInstrumentTemplateFile(withColours.table(), &why)) {
            if (error)
                *error = QStringLiteral("The instrument templates could not be saved to %1: %2")
                             .arg(model::UserInstrumentTemplateFilePath(), why);
            return false;
        }
    }
    m_table = withColours;
    m_hasChoice = m_selected >= 0;
    m_chosenName = m_hasChoice ? table().GetLongName(m_selected) : std::string();
    return true;
}

}  // namespace dialogs
