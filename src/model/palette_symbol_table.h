// The four tables that tie a palette command to the record it creates: record tag, the subtype
// stored in the record and the glyph that draws it. Insertion looks a command up to learn what to
// make; drawing, the file format, selection and dragging look a record's tag (and subtype) up to
// learn its glyph and class. Every lookup scans from the front and the first match wins, so the
// order of the entries decides which entry a duplicated command or tag finds.
#pragma once

#include <cstdint>
#include <span>

#include "store/record_types.h"

namespace model {

struct PaletteSymbolEntry {
    store::TagWord tag;
    std::uint16_t command;
    std::uint16_t subtype;
    std::uint16_t glyph;  // below 1000 a music-font glyph; 1000 and above a word symbol
};

class CPaletteSymbolTable {
public:
    explicit constexpr CPaletteSymbolTable(std::span<const PaletteSymbolEntry> entries) : m_entries(entries) {}

    int Count() const { return int(m_entries.size()); }
    const PaletteSymbolEntry& Entry(int index) const { return m_entries[std::size_t(index)]; }

    // The first entry whose command equals the low 16 bits of `command`; -1 when none.
    int FindByCommand(int command) const;
    // The first entry with the tag and, unless `subtype` is -1, the subtype; -1 when none.
    int FindByTag(store::TagWord tag, int subtype) const;
    // The first entry whose tag matches in its first three letters (the end records of lines
    // replace the fourth); -1 when none.
    int FindByTagStem(store::TagWord tag) const;

private:
    std::span<const PaletteSymbolEntry> m_entries;
};

// Bowings, breath mark, pedal marks, rehearsal marks and fingerings.
const CPaletteSymbolTable& SingleMarkTable();
// Ottava, ritenuto, accelerando, decelerando and the crescendo text lines.
const CPaletteSymbolTable& LineSymbolTable();
const CPaletteSymbolTable& DynamicsTable();
const CPaletteSymbolTable& RepeatMarkTable();

// Rehearsal marks are stored as 1..10; shown as letters their entries are those of 11..20.
inline constexpr int kRehearsalLetterOffset = 10;

// Whether records of the tag show as reshapable: never without the Edit Shape bit in `editMode`.
bool IsShapeEditableTag(store::TagWord tag, std::uint32_t editMode);

}  // namespace model
