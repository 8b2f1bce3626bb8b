/*
 * Edits the part table in place: the methods are const yet write, because the object refers to
 * bytes held elsewhere. Index checks go by the table's capacity and not by its count, which lets
 * AddEntry fill the slot just past the last counted entry.
 */
#include "model/part_table.h"
#include "model/field_text.h"

#include <algorithm>
#include <cstring>

#include "platform/strings.h"

namespace model {
namespace {

constexpr std::uint32_t kNewPartNameId = 24737;
constexpr int kMax = store::PartTableRef::kMaxEntries;

}  // namespace

int PartTable::size() const { return std::clamp<int>(count(), 0, kMax); }

int PartTable::InitEntry(int index) const {
    if (index < 0 || index >= kMax) return -1;
    store::PartEntryRef e = entry(index);
    const std::string name = platform::loadString(kNewPartNameId);
    e.setId(std::int16_t(index));
    e.setShortName(name.c_str());
    e.setLongName(name.c_str());
    setProgramWord(index, 0);
    setTranspositionWord(index, 0);
    e.setPartKey(0);
    return index;
}

// Fills the entry before the count takes it in. The bounded size decides the slot, so a stored
// count of -3 is read as 0 and the new entry becomes index 0 with a count of 1.
int PartTable::AddEntry() const {
    const int n = size();
    if (n >= kMax) return -1;
    InitEntry(n);
    setCount(std::int16_t(n + 1));
    return n;
}

std::string PartTable::GetLongName(int index) const {
    if (index < 0 || index >= kMax) return {};
    return fieldText(entry(index).longName(), store::PartEntryRef::kLongNameSize);
}

std::string PartTable::GetShortName(int index) const {
    if (index < 0 || index >= kMax) return {};
    return fieldText(entry(index).shortName(), store::PartEntryRef::kShortNameSize);
}

void PartTable::setProgramWord(int index, std::int16_t program) const {
    if (index >= 0 && index < kMax) entry(index).setProgramWord(program);
}

void PartTable::setTranspositionWord(int index, std::int16_t semitones) const {
    if (index >= 0 && index < kMax) entry(index).setTranspositionWord(semitones);
}

}  // namespace model
