// Operations on a score's PartTable: its instrument parts (52-byte PartEntry records after an
// 8-byte header of a count and two name-set words), as the templates and merges use them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "store/block_layouts.h"

namespace model {

class PartTable : public store::PartTableRef {
public:
    using PartTableRef::PartTableRef;
    PartTable(store::PartTableRef r) : PartTableRef(r.data()) {}

    // The count kept within 0..256.
    int size() const;
    // Entry `index` (0..255) becomes a new instrument: id = index, long and short name "Piano"
    // (string 24737), program, transposition and part key 0; its colour is kept. Answers index.
    int InitEntry(int index) const;
    // Appends a new instrument; its index, or -1 when the table holds 256 entries.
    int AddEntry() const;

    // Names read up to their NUL or the field's end (Windows-1252); empty for an index outside
    // 0..255.
    std::string GetLongName(int index) const;
    std::string GetShortName(int index) const;
    // Program and transposition as 16-bit words.
    void setProgramWord(int index, std::int16_t program) const;
    void setTranspositionWord(int index, std::int16_t semitones) const;
};

struct PartTableBytes {
    std::array<std::uint8_t, store::PartTableRef::kSize> bytes{};
    PartTable table() { return PartTable(bytes.data()); }
};

}  // namespace model
