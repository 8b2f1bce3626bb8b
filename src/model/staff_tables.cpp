/*
 * Edits staff-size and staff-layout tables in place as raw bytes: it adds, inserts, copies and
 * removes fixed-size entries, looks sizes up, sums heights and maintains the bits that join
 * neighbouring staves into groups. The table classes are views, so their const methods still write
 * into the bytes they point at. Counts are read through size(), which clamps them before they
 * serve as an index. The part staff area keeps names and voice settings in arrays parallel to the
 * entries, and these have to be moved separately. Insertion repairs group bits around the new
 * staff, while the grouping functions at the end work over a whole table or range.
 */
#include "model/staff_tables.h"
#include "model/field_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "store/voice_tables.h"

namespace model {
namespace {

using store::StaffLayoutEntryRef;
using store::StaffLayoutRef;
using store::StaffSizeTableRef;
constexpr int kMaxSizes = StaffSizeTableRef::kMaxEntries;
constexpr int kMaxStaves = StaffLayoutRef::kMaxEntries;
constexpr std::size_t kEntrySize = StaffLayoutEntryRef::kSize;
constexpr std::uint16_t kDefaultDistance = 100;

// Entries lie back to back, so a block move or copy may start at this address and span several of
// them.
std::uint8_t* entryBytes(StaffLayoutRef t, int i) { return t.entry(i).data(); }

// Moves entries [from, count) one place down; the caller makes sure count < 36.
void openEntry(StaffLayoutRef t, int from, int count) {
    // The ranges overlap, hence memmove. With from 2 and count 5, entries 2..4 land in 3..5 and
    // entry 2 still holds its old bytes, so the opened place starts as a copy of the staff that
    // stood there. InsertStaff relies on that. Nothing moves when from equals count.
    if (from < count) std::memmove(entryBytes(t, from + 1), entryBytes(t, from), kEntrySize * std::size_t(count - from));
}

// The entry is a view passed by value, so the write reaches the table itself.
void clearBits(StaffLayoutEntryRef e, std::uint16_t bits) { e.setGrouping(std::uint16_t(e.grouping() & ~bits)); }
void addBits(StaffLayoutEntryRef e, std::uint16_t bits) { e.setGrouping(std::uint16_t(e.grouping() | bits)); }

void writeDefaultEntry(StaffLayoutEntryRef e, int staffNumber) {
    // Has to be read before the memset, which wipes the whole entry including the flag bits that
    // must survive.
    const std::uint16_t kept = std::uint16_t(e.grouping() & grouping::kOtherBits);
    std::memset(e.data(), 0, kEntrySize);
    e.setStaffNumber(std::uint8_t(staffNumber));
    e.setDistance(kDefaultDistance);
    e.setGrouping(kept);
}

// Voice parts of a staff of another kind: the first PartEntry of that kind, the entry count when
// none has it, 0 without a table.
std::uint8_t firstPartOfKind(store::PartTableRef parts, int kind) {
    if (!parts) return 0;
    // The count comes from raw bytes, so it is clamped to keep the loop inside the table.
    const int n = std::clamp<int>(parts.count(), 0, store::PartTableRef::kMaxEntries);
    for (int i = 0; i < n; ++i)
        if (parts.entry(i).partKey() == kind) return std::uint8_t(i);
    // With 3 entries and no match this is 3, one past the last index, so the result is not always
    // an entry that can be read.
    return std::uint8_t(n);
}

void setKind(StaffLayoutEntryRef e, int kind, int copiedKind, store::PartTableRef parts) {
    e.setStaffKind(std::uint8_t(kind));
    // The entry's own kind is already overwritten here, which is why the caller passes the kind it
    // copied. When both agree, the four voice parts that came with the copied entry stay.
    if (kind == copiedKind) return;
    const std::uint8_t part = firstPartOfKind(parts, kind);
    for (int v = 0; v < 4; ++v) e.setVoicePart(v, part);
}

// Grouping repair of a staff inserted at `index` (count already raised).
void repairInsertedGrouping(StaffLayoutRef t, int index, int count) {
    // The new staff joins the group it lands in. Inserting at 0 above a brace 0x030, 0x050 first
    // gives 0x030, 0x030, 0x050, and clearing the begin bits below the new staff leaves 0x030,
    // 0x010, 0x050. At index 0 the new staff keeps its begin bits, as no staff above could hold
    // them.
    if (index > 0) {
        clearBits(t.entry(index - 1), grouping::kAllEnd);
        clearBits(t.entry(index), grouping::kAllBegin);
    }
    clearBits(t.entry(index), grouping::kAllEnd);
    if (index + 1 < count) clearBits(t.entry(index + 1), grouping::kAllBegin);
}

// The rules of one kind of group, applied top down; see NormalizeStaffGrouping.
void applyGroupRules(StaffLayoutRef t, int count, std::uint16_t member) {
    // For the brace member 0x010 these are 0x020 and 0x040.
    const std::uint16_t begin = std::uint16_t(member << 1), end = std::uint16_t(member << 2);
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        StaffLayoutEntryRef e = t.entry(i);
        // Masking to one kind lets each kind be repaired without regard to the bits of the other
        // two.
        const std::uint16_t role = std::uint16_t(e.grouping() & grouping::kindMask(member));
        if (role == member) {
            // Roles 0x010, 0x010, 0 become 0x030, 0x050, 0: the first member gains the begin bit
            // here, and the non-member below gives the second its end bit. A group still open
            // after the last staff gets no end bit from this loop.
            if (!inside) {
                addBits(e, begin);
                inside = true;
            }
        } else if (role == (member | begin)) {
            // A second first staff means the open group stopped one staff higher, so that one is
            // marked as its end and a new group starts here.
            if (inside && i > 0) addBits(t.entry(i - 1), end);
            inside = true;
        } else if (role == (member | end)) {
            // Without an open group the staff is first and last at once: 0x050 becomes 0x070.
            if (!inside) addBits(e, begin);
            inside = false;
        } else {
            // Non-members, single staves and begin or end bits without a member bit come here.
            // Their own bits stay as they are, but an open group is closed above them.
            if (inside && i > 0) addBits(t.entry(i - 1), end);
            inside = false;
        }
    }
}

void applyBraceAndGrandRules(StaffLayoutRef t, int count) {
    // Braces have to be settled first, since the loop below derives grand-staff bits from the
    // repaired brace bits.
    applyGroupRules(t, count, grouping::kBraceMember);
    for (int i = 0; i < count; ++i) {
        StaffLayoutEntryRef e = t.entry(i);
        if (!(e.grouping() & grouping::kGrandMember)) continue;
        // A grand-staff member that begins a brace goes from 0x130 to 0x330, and one that ends a
        // brace from 0x150 to 0x550. The last pass then repairs grand-staff groups with these bits
        // in place.
        if (e.grouping() & grouping::kBraceBegin) addBits(e, grouping::kGrandBegin);
        if (e.grouping() & grouping::kBraceEnd) addBits(e, grouping::kGrandEnd);
    }
    applyGroupRules(t, count, grouping::kGrandMember);
}

}  // namespace

// --- StaffSizeTable ---

int StaffSizeTable::size() const { return std::clamp<int>(count(), 0, kMaxSizes); }

// Does not look for an equal entry, so repeated calls add duplicates; FindOrAdd is the one that
// reuses entries.
int StaffSizeTable::AddEntry() const {
    const int n = size();
    if (n >= kMaxSizes) return -1;
    setEntry(n, 5, 100, 25);
    setCount(std::int16_t(n + 1));
    return n;
}

int StaffSizeTable::Find(int lines, int height, int spacing) const {
    for (int i = 0; i < size(); ++i) {
        // The parameters hide the accessors of the same names, hence this->.
        if ((lines < 0 || this->lines(i) == lines) && (height < 0 || this->height(i) == height) &&
            (spacing < 0 || this->spacing(i) == spacing))
            return i;
    }
    return -1;
}

int StaffSizeTable::FindOrAdd(int lines, int height, int spacing) const {
    // This also keeps negative lines or heights from acting as wildcards in Find. A negative
    // spacing still does: (5, 100, -1) accepts any five-line entry of height 100, and only when
    // there is none is one added with spacing 0.
    if (lines <= 0 || height <= 0) return -1;
    const int found = Find(lines, height, spacing);
    if (found >= 0) return found;
    const int n = size();
    // Checked after the lookup, so a full table still answers for a size it already holds.
    if (n >= kMaxSizes) return -1;
    setEntry(n, std::int16_t(lines), std::int16_t(height), std::int16_t(std::max(spacing, 0)));
    setCount(std::int16_t(n + 1));
    return n;
}

int StaffSizeTable::FindClosestHeight(int height, int lines) const {
    int best = -1;
    for (int i = 0; i < size(); ++i) {
        if (this->lines(i) != lines) continue;
        // The strict comparison keeps the earlier entry on a tie: for height 100, entries of 90
        // and 110 are equally close and the first of them wins.
        if (best < 0 || std::abs(this->height(i) - height) < std::abs(this->height(best) - height)) best = i;
    }
    return best;
}

// Entries are compared position by position, so the same sizes in another order count as
// different.
int StaffSizeTable::Differs(store::StaffSizeTableRef other) const {
    const StaffSizeTable o(other);
    if (size() != o.size()) return 1;
    for (int i = 0; i < size(); ++i)
        if (lines(i) != o.lines(i) || height(i) != o.height(i)) return 1;
    return 0;
}

// --- StaffLayoutTable ---

int StaffLayoutTable::size() const { return std::clamp<int>(count(), 0, kMaxStaves); }

int StaffLayoutTable::AppendStaff(int staffNumber, bool copyDistance) const {
    const int n = size();
    if (n >= kMaxStaves) return -1;
    if (n == 0) {
        StaffLayoutEntryRef e = entry(0);
        // Clears the flag bits outside the grouping too, unlike writeDefaultEntry, which keeps
        // them.
        std::memset(e.data(), 0, kEntrySize);
        e.setStaffNumber(std::uint8_t(staffNumber));
        e.setDistance(kDefaultDistance);
        setCount(1);
        return 0;
    }
    std::memcpy(entryBytes(*this, n), entryBytes(*this, n - 1), kEntrySize);
    // The group of the last staff grows by one. A last staff 0x050 becomes 0x010 and the new one
    // keeps 0x050; a single staff 0x070 splits into 0x030 and 0x050.
    clearBits(entry(n - 1), grouping::kAllEnd);
    clearBits(entry(n), grouping::kAllBegin);
    entry(n).setStaffNumber(std::uint8_t(staffNumber));
    // With distances 80 and 200, the old last staff takes 80 and the new one keeps the copied 200.
    if (copyDistance && n >= 2) entry(n - 1).setDistance(entry(n - 2).distance());
    setCount(std::uint16_t(n + 1));
    return n;
}

int StaffLayoutTable::InsertStaff(int index, int staffNumber) const {
    const int n = size();
    if (index < 0) index = 0;
    // Comes before the test for a full table because AppendStaff makes that test itself.
    if (index >= n) return AppendStaff(staffNumber, true);
    if (n >= kMaxStaves) return -1;
    openEntry(*this, index, n);
    setCount(std::uint16_t(n + 1));
    StaffLayoutEntryRef e = entry(index);
    e.setStaffNumber(std::uint8_t(staffNumber));
    // At index 0 there is no staff above, so the distance and reference stay those of the staff
    // that stood there, left in place by openEntry.
    if (index > 0) {
        e.setDistance(entry(index - 1).distance());
        e.setPartStaffRef(entry(index - 1).partStaffRef());
    }
    repairInsertedGrouping(*this, index, n + 1);
    return index;
}

int StaffLayoutTable::InsertStaffCopy(int index, store::StaffLayoutRef source, int sourceIndex) const {
    const int n = size();
    if (n >= kMaxStaves || !source || sourceIndex < 0 || sourceIndex >= kMaxStaves) return -1;
    index = std::clamp(index, 0, n);
    // The source may be this very table, where opening the place would shift the entry: with
    // sourceIndex 3 and index 1 it would stand at 4 by then. The bytes are therefore taken out
    // first.
    std::uint8_t copy[kEntrySize];
    std::memcpy(copy, source.entry(sourceIndex).data(), kEntrySize);
    openEntry(*this, index, n);
    std::memcpy(entryBytes(*this, index), copy, kEntrySize);
    setCount(std::uint16_t(n + 1));
    return index;
}

int StaffLayoutTable::RemoveStaff(int index) const {
    const int n = size();
    if (index < 0 || index >= n) return -1;
    std::memmove(entryBytes(*this, index), entryBytes(*this, index + 1), kEntrySize * std::size_t(n - 1 - index));
    // After the move the old last slot still holds a duplicate of the last staff, so it is zeroed
    // before the count drops.
    std::memset(entryBytes(*this, n - 1), 0, kEntrySize);
    setCount(std::uint16_t(n - 1));
    for (int i = 0; i < n - 1; ++i) entry(i).setStaffNumber(std::uint8_t(i));
    return index;
}

void StaffLayoutTable::ResetEntry(store::ScoreContext* ctx, int row, int index, int staffNumber) const {
    // The limit is the capacity, not the count, so that an entry can be prepared before the count
    // covers it, as AppendPartStaff does on an empty area.
    if (index < 0 || index >= kMaxStaves) return;
    writeDefaultEntry(entry(index), staffNumber);
    if (ctx && row != -1) store::SetStaffPart(*ctx, row, index, 0);
}

int StaffLayoutTable::GetTotalHeight(store::StaffSizeTableRef sizes, bool withoutLastDistance) const {
    if (!sizes) return 0;
    const int n = size();
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const int s = entry(i).sizeIndex();
        // A size index at or past kMaxSizes adds no height, but the distance still counts. Two
        // staves of height 100 and distance 100 make 400, or 300 without the last distance.
        total += entry(i).distance() + (s < kMaxSizes ? sizes.height(s) : 0);
    }
    if (withoutLastDistance && n > 0) total -= entry(n - 1).distance();
    return total;
}

void StaffLayoutTable::ShiftStaffRefs(int value, bool up) const {
    for (int i = 0; i < size(); ++i) {
        StaffLayoutEntryRef e = entry(i);
        // Going up includes the value itself, going down does not. With value 3, up turns 3 and 4
        // into 4 and 5, making room at 3; down turns 4 into 3 and leaves an existing 3 alone.
        if (up && e.partStaffRef() >= value) e.setPartStaffRef(std::uint8_t(e.partStaffRef() + 1));
        else if (!up && e.partStaffRef() > value) e.setPartStaffRef(std::uint8_t(e.partStaffRef() - 1));
    }
}

void StaffLayoutTable::ShiftRefsAbove(int value) const {
    for (int i = 0; i < size(); ++i) {
        StaffLayoutEntryRef e = entry(i);
        // Unlike ShiftStaffRefs going up, a reference equal to the value stays: with 3, a 3 is
        // kept and a 4 becomes 5.
        if (e.partStaffRef() > value) e.setPartStaffRef(std::uint8_t(e.partStaffRef() + 1));
    }
}

// --- PartStaffArea ---

namespace {
constexpr std::size_t kNameSize = store::StaffNameEntryRef::kSize;
// The four voice settings of a staff are moved as one block that starts at voice 0.
constexpr std::size_t kVoicesSize = 4 * store::VoiceSettingsRef::kSize;
std::uint8_t* nameBytes(const PartStaffArea& a, int staff) { return a.staffName(staff).data(); }
std::uint8_t* voiceBytes(const PartStaffArea& a, int staff) { return a.voiceSettings(staff, 0).data(); }
}  // namespace

int PartStaffArea::AppendPartStaff(store::ScoreContext* ctx, int row, int staffNumber, store::PartTableRef parts,
                                   int staffKind) const {
    StaffLayoutTable t = layout();
    const int n = t.size();
    if (n == 0) {
        // The first staff takes the defaults, so staffKind and parts play no role for it. The
        // context and row matter on this path alone.
        t.ResetEntry(ctx, row, 0, staffNumber);
        t.setCount(1);
        return 0;
    }
    const int copiedKind = t.entry(n - 1).staffKind();
    const int index = t.AppendStaff(staffNumber, true);
    if (index < 0) return -1;
    // AppendStaff copies just the layout entry, so the parallel name entry has to follow here.
    std::memcpy(nameBytes(*this, index), nameBytes(*this, n - 1), kNameSize);
    setKind(t.entry(index), staffKind, copiedKind, parts);
    return index;
}

int PartStaffArea::InsertPartStaff(store::ScoreContext* ctx, int row, int index, int staffNumber,
                                   store::PartTableRef parts, int sourceOffset, int staffKind) const {
    StaffLayoutTable t = layout();
    const int n = t.size();
    if (index < 0) index = 0;
    if (index >= n) return AppendPartStaff(ctx, row, staffNumber, parts, staffKind);
    if (n >= kMaxStaves) return -1;
    openEntry(t, index, n);
    std::memmove(nameBytes(*this, index + 1), nameBytes(*this, index), kNameSize * std::size_t(n - index));
    // With 4 staves and index 2, the settings of staves 1..3 move to 2..4. Slot 1 keeps its bytes,
    // so staff 1 and the new staff 2 both hold the settings of the old staff 1.
    const int voicesFrom = std::max(index - 1, 0);
    std::memmove(voiceBytes(*this, voicesFrom + 1), voiceBytes(*this, voicesFrom),
                 kVoicesSize * std::size_t(n - voicesFrom));
    t.setCount(std::uint16_t(n + 1));
    // Positions are counted after the move, when n is the last valid index. Offset +1 means the
    // staff that stood at the place, and offset 0 keeps the bytes the move left there. Offset -1
    // at index 0 clamps to 0, which again keeps those bytes.
    const int source = std::clamp(index + sourceOffset, 0, n);
    if (source != index) {
        std::memcpy(entryBytes(t, index), entryBytes(t, source), kEntrySize);
        std::memcpy(nameBytes(*this, index), nameBytes(*this, source), kNameSize);
    }
    StaffLayoutEntryRef e = t.entry(index);
    // Read after the source is copied in and before setKind overwrites it, so that the comparison
    // is with the kind the voice parts came from. Distance and part-staff reference stay as
    // copied, unlike in InsertStaff.
    const int copiedKind = e.staffKind();
    e.setStaffNumber(std::uint8_t(staffNumber));
    setKind(e, staffKind, copiedKind, parts);
    repairInsertedGrouping(t, index, n + 1);
    return index;
}

int PartStaffArea::InsertPartStaffCopy(int index, store::ScorePartStaffAreaRef source, int sourceIndex) const {
    StaffLayoutTable t = layout();
    const int n = t.size();
    if (n >= kMaxStaves || !source || sourceIndex < 0 || sourceIndex >= kMaxStaves) return -1;
    index = std::clamp(index, 0, n);
    // All three pieces are taken out before anything moves, as the source may be this same area.
    std::uint8_t entry[kEntrySize], name[kNameSize], voices[kVoicesSize];
    std::memcpy(entry, source.staffLayout().entry(sourceIndex).data(), kEntrySize);
    std::memcpy(name, source.staffName(sourceIndex).data(), kNameSize);
    std::memcpy(voices, source.voiceSettings(sourceIndex, 0).data(), kVoicesSize);
    if (index < n) {
        openEntry(t, index, n);
        std::memmove(nameBytes(*this, index + 1), nameBytes(*this, index), kNameSize * std::size_t(n - index));
        std::memmove(voiceBytes(*this, index + 1), voiceBytes(*this, index), kVoicesSize * std::size_t(n - index));
        // Staves above the place keep their references; each one moved down refers to its own new
        // index.
        for (int i = index + 1; i <= n; ++i) t.entry(i).setPartStaffRef(std::uint8_t(i));
    }
    std::memcpy(entryBytes(t, index), entry, kEntrySize);
    std::memcpy(nameBytes(*this, index), name, kNameSize);
    std::memcpy(voiceBytes(*this, index), voices, kVoicesSize);
    t.entry(index).setPartStaffRef(std::uint8_t(index));
    t.setCount(std::uint16_t(n + 1));
    // With 5 staves and index 2 this answers 5, the index of the last staff now, not the place of
    // the copy.
    return n;
}

int PartStaffArea::RemovePartStaff(int index) const {
    StaffLayoutTable t = layout();
    const int n = t.size();
    if (index < 0 || index >= n) return -1;
    // Entries and names are closed up by the same distance so that they keep matching by index.
    // Staff numbers keep their values here, whereas RemoveStaff renumbers them.
    std::memmove(entryBytes(t, index), entryBytes(t, index + 1), kEntrySize * std::size_t(n - 1 - index));
    std::memset(entryBytes(t, n - 1), 0, kEntrySize);
    std::memmove(nameBytes(*this, index), nameBytes(*this, index + 1), kNameSize * std::size_t(n - 1 - index));
    std::memset(nameBytes(*this, n - 1), 0, kNameSize);
    t.setCount(std::uint16_t(n - 1));
    return index;
}

int PartStaffArea::SetPartStaffPart(int staff, int partEntry, store::PartTableRef parts) const {
    if (!parts || staff < 0 || staff >= kMaxStaves) return 0;
    return store::SetStaffPartIn(staffName(staff), parts, partEntry);
}

int PartStaffArea::SetPartStaffNames(int staff, const char* abbreviation, const char* name,
                                     store::PartTableRef parts) const {
    if (staff < 0 || staff >= kMaxStaves) return 0;
    // The store function takes the full name before the abbreviation, the reverse of this method's
    // order.
    return store::StoreStaffNames(staffName(staff), parts, name, abbreviation);
}

int PartStaffArea::SetPartStaffAbbreviation(int staff, const char* abbreviation, store::PartTableRef parts) const {
    return SetPartStaffNames(staff, abbreviation, nullptr, parts);
}

namespace {
std::string partStaffText(int staff, store::PartTableRef parts, store::ScorePartStaffAreaRef area, bool name) {
    if (!area || staff < 0 || staff >= kMaxStaves) return {};
    store::StaffNameEntryRef entry = area.staffName(staff);
    // A part entry of -1 marks a staff with its own text, which can be read without a part table.
    // Any other value is an index into that table.
    if (entry.partEntry() == -1)
        return name ? fieldText(entry.name(), std::size_t(store::StaffNameEntryRef::kNameSize))
                    : fieldText(entry.abbreviation(), std::size_t(store::StaffNameEntryRef::kAbbreviationSize));
    const int ref = entry.partEntry();
    // Negative values other than -1 and indices past the clamped count give an empty string.
    if (!parts || ref < 0 || ref >= std::min<int>(parts.count(), store::PartTableRef::kMaxEntries)) return {};
    return name ? fieldText(parts.entry(ref).longName(), std::size_t(store::PartEntryRef::kLongNameSize))
                : fieldText(parts.entry(ref).shortName(), std::size_t(store::PartEntryRef::kShortNameSize));
}
}  // namespace

std::string GetPartStaffName(int staff, store::PartTableRef parts, store::ScorePartStaffAreaRef area) {
    return partStaffText(staff, parts, area, true);
}

std::string GetPartStaffAbbreviation(int staff, store::PartTableRef parts, store::ScorePartStaffAreaRef area) {
    return partStaffText(staff, parts, area, false);
}

int SetStaffAbbreviationFromString(store::ScoreContext* ctx, int row, int staff, const char* abbreviation) {
    if (!ctx || row == -1) return 0;
    return store::SetStaffNames(*ctx, row, staff, nullptr, abbreviation);
}

// --- grouping ---

void NormalizeStaffGrouping(StaffLayoutTable table) {
    const int n = table.size();
    applyBraceAndGrandRules(table, n);
    applyGroupRules(table, n, grouping::kBarMember);
    // applyGroupRules closes a group when it meets a later staff, so one that reaches the bottom
    // is still open. Bar roles 1, 1 become 3, 1 in the pass and 3, 5 here.
    if (n > 0 && (table.entry(n - 1).grouping() & grouping::kBarMember)) addBits(table.entry(n - 1), grouping::kBarEnd);
}

int ScanStaffGroupFlags(StaffLayoutTable table, bool apply) {
    const int n = table.size();
    // The rules run on an owned copy, so the original bits remain for comparison and the table
    // stays untouched unless apply is set.
    StaffLayoutTableBytes copy;
    std::memcpy(copy.bytes.data(), table.data(), copy.bytes.size());
    applyBraceAndGrandRules(copy.table(), n);
    int found = -1;
    for (int i = 0; i < n; ++i) {
        if (copy.table().entry(i).grouping() == table.entry(i).grouping()) continue;
        // Overwritten at each difference, so a full pass leaves the last changed staff, while the
        // break below leaves the first.
        found = i;
        if (!apply) break;
    }
    if (apply) std::memcpy(table.data(), copy.bytes.data(), copy.bytes.size());
    return found;
}

void ApplyPartGroupingToSystemTable(StaffLayoutTable part, StaffLayoutTable system) {
    const int partCount = part.size();
    const int count = system.size();
    // Braces must come first: their pass resets each system entry's grouping to the flag bits plus
    // the brace role, and the later passes just add to it. Another order would wipe bits already
    // written.
    for (std::uint16_t member : {grouping::kBraceMember, grouping::kGrandMember, grouping::kBarMember}) {
        const std::uint16_t begin = std::uint16_t(member << 1), end = std::uint16_t(member << 2);
        const std::uint16_t mask = grouping::kindMask(member);
        // Ends the group of the system entry above j when that entry is a member.
        auto closeAbove = [&](int j) {
            if (j > 0 && (system.entry(j - 1).grouping() & member)) addBits(system.entry(j - 1), end);
        };
        // Walks down the part once per kind. Each system entry folds in the part staves after the
        // previous reference up to its own, so references have to rise; an entry that adds no part
        // staff gets role 0.
        int running = 0;
        for (int j = 0; j < count; ++j) {
            // A reference past the part's end counts as its last staff. An empty part gives -1, so
            // the roles stay 0.
            const int ref = std::min<int>(system.entry(j).partStaffRef(), partCount - 1);
            std::uint16_t role = 0;
            for (; running <= ref; ++running) {
                const std::uint16_t r = std::uint16_t(part.entry(running).grouping() & mask);
                if (r == member) {
                    // Or-ing keeps a begin bit from a hidden staff above. For a brace 0x030,
                    // 0x010, 0x050 of which the system shows the last two, the first one shown
                    // gets 0x030 and the next 0x050.
                    role |= member;
                } else if (r == (member | begin)) {
                    // The group above may have ended on a hidden staff, so its end goes to the
                    // nearest shown member. The role is then assigned afresh, dropping what hidden
                    // staves of that group had gathered.
                    closeAbove(j);
                    role = std::uint16_t(member | begin);
                } else if (r == (member | end)) {
                    // When the first staff of the group is hidden and this is the only one shown,
                    // begin and end meet: 0x030 and 0x050 make 0x070, a single staff.
                    role |= std::uint16_t(member | end);
                } else if (r == mask) {
                    closeAbove(j);
                    role = mask;
                } else {
                    closeAbove(j);
                    role = 0;
                }
            }
            StaffLayoutEntryRef e = system.entry(j);
            if (member == grouping::kBraceMember)
                e.setGrouping(std::uint16_t((e.grouping() & grouping::kOtherBits) | role));
            else
                addBits(e, role);
        }
        // A group whose end lies below the last shown staff is ended there.
        if (count > 0 && (system.entry(count - 1).grouping() & member)) addBits(system.entry(count - 1), end);
    }
}

void SetStaffGroup(StaffLayoutTable table, std::uint16_t kind, int first, int last) {
    const int n = table.size();
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    // Also covers an empty table, where last becomes -1.
    if (first > last) return;
    if (kind == 0) {
        for (int i = first; i <= last; ++i) {
            StaffLayoutEntryRef e = table.entry(i);
            e.setGrouping(std::uint16_t(e.grouping() & grouping::kOtherBits));
        }
        return;
    }
    const std::uint16_t begin = std::uint16_t(kind << 1), end = std::uint16_t(kind << 2);
    for (int i = first; i <= last; ++i) {
        StaffLayoutEntryRef e = table.entry(i);
        std::uint16_t role = kind;
        if (i == first) role |= begin;
        if (i == last) role |= end;
        // Replaces the three bits of this kind and leaves the other kinds alone. Brace 0x010 over
        // staves 2..4 writes 0x030, 0x010 and 0x050.
        e.setGrouping(std::uint16_t((e.grouping() & ~grouping::kindMask(kind)) | role));
    }
}

void RecomputeGroupFlags(StaffLayoutTable table) {
    const int n = table.size();
    for (int i = 0; i < n; ++i) {
        StaffLayoutEntryRef e = table.entry(i);
        const std::uint16_t g = e.grouping();
        // The begin bits separate two adjacent groups of the same kind, whose membership bits are
        // equal; the comparison below finds the edge between a group and staves outside it.
        bool begins = i == 0 || (g & grouping::kAllBegin & ~grouping::kBarBegin) != 0;
        if (i > 0) {
            const std::uint16_t membership = grouping::kBraceMember | grouping::kGrandMember;
            begins = begins || (g & membership) != (table.entry(i - 1).grouping() & membership);
        }
        // Bar-line bits are rebuilt from nothing, going down, so an end bit added to the staff
        // above is not erased later. A brace 0x030, 0x050 over a plain staff 0 becomes 0x033,
        // 0x055, 0x007.
        e.setGrouping(std::uint16_t((g & ~grouping::kindMask(grouping::kBarMember)) | grouping::kBarMember));
        if (begins) {
            addBits(e, grouping::kBarBegin);
            if (i > 0) addBits(table.entry(i - 1), grouping::kBarEnd);
        }
    }
    if (n > 0) addBits(table.entry(n - 1), grouping::kBarEnd);
}

int NormalizeBarLineGroups(StaffLayoutTable table) {
    const int n = table.size();
    const std::uint16_t barMask = grouping::kindMask(grouping::kBarMember);
    for (int i = 0; i < n; ++i) {
        StaffLayoutEntryRef e = table.entry(i);
        const int role = e.grouping() & barMask;
        // Roles 3 and 7 are a first and a single staff: existing group starts that are kept.
        if (role == 3 || role == 7) {
            if (i > 0 && (table.entry(i - 1).grouping() & grouping::kBarMember))
                addBits(table.entry(i - 1), grouping::kBarEnd);
            continue;
        }
        // A last staff, role 5, loses its end bit here, so its group runs on until a 3 or 7
        // follows or the table ends: 3, 5, 0 becomes 3, 1, 5.
        e.setGrouping(std::uint16_t((e.grouping() & ~barMask) | grouping::kBarMember));
        const std::uint16_t above = i > 0 ? table.entry(i - 1).grouping() : 0;
        // The staff above is already in its new state. After a single staff a new group therefore
        // begins: roles 7, 0, 0 become 7, 3, 5.
        if (i == 0 || !(above & grouping::kBarMember) || (above & grouping::kBarEnd)) addBits(e, grouping::kBarBegin);
    }
    if (n > 0) addBits(table.entry(n - 1), grouping::kBarEnd);
    return n;
}

}  // namespace model
