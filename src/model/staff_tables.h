// The two small tables that say how the staves of a score look and stand: the StaffSizeTable of
// a score (line counts and heights of the staff sizes in use) and the StaffLayoutTable of a score
// part or a system (its staves top to bottom with size, distance, instrument parts and grouping),
// with the part staff area that follows a score part's table.
//
// Both tables are byte layouts (store/block_layouts.h) that cross files, the clipboard and undo
// snapshots raw. The classes here are views with the operations; the *Bytes structs own a copy
// (the dialogs' working tables, built-in defaults, merge sources).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "store/block_layouts.h"
#include "store/score_header.h"

namespace model {

// Grouping bits of a staff entry (offset 10). Three kinds of group, each with a member bit and
// the bits of the staves where the group begins and ends. A group is a run of member staves from
// a begin bit to an end bit. Roles: single staff (all three), first, middle, last.
namespace grouping {
inline constexpr std::uint16_t kBarMember = 0x001;
inline constexpr std::uint16_t kBarBegin = 0x002;
inline constexpr std::uint16_t kBarEnd = 0x004;
inline constexpr std::uint16_t kBraceMember = 0x010;
inline constexpr std::uint16_t kBraceBegin = 0x020;
inline constexpr std::uint16_t kBraceEnd = 0x040;
inline constexpr std::uint16_t kGrandMember = 0x100;
inline constexpr std::uint16_t kGrandBegin = 0x200;
inline constexpr std::uint16_t kGrandEnd = 0x400;
inline constexpr std::uint16_t kAllBegin = 0x222;
inline constexpr std::uint16_t kAllEnd = 0x444;
// Bits that are no grouping bits; every grouping operation keeps them.
inline constexpr std::uint16_t kOtherBits = 0xF888;
// The kinds by their member bit: 0x001 bar-line group, 0x010 brace, 0x100 grand staff. A kind's
// begin bit is member << 1, its end bit member << 2.
inline constexpr std::uint16_t kindMask(std::uint16_t member) { return std::uint16_t(member * 7); }
}  // namespace grouping

// Operations on a StaffSizeTable (98 bytes: a count 0..16 and entries {lines, height in dots,
// line-spacing override in dots or 0}).
class StaffSizeTable : public store::StaffSizeTableRef {
public:
    using StaffSizeTableRef::StaffSizeTableRef;
    StaffSizeTable(store::StaffSizeTableRef r) : StaffSizeTableRef(r.data()) {}

    // The count kept within 0..16, as every reader takes it.
    int size() const;
    // Appends {5 lines, height 100, spacing 25}; its index, or -1 when the table is full.
    int AddEntry() const;
    // The first entry equal in all three; a negative argument matches any value; -1 when none.
    int Find(int lines, int height, int spacing) const;
    // -1 when lines or height is not positive; else Find, else the triple appended (a negative
    // spacing stored as 0); -1 when the table is full.
    int FindOrAdd(int lines, int height, int spacing) const;
    // Among the entries with that line count the first one of least height difference; -1 when
    // no entry has that line count.
    int FindClosestHeight(int height, int lines) const;
    // 1 when the counts differ or an entry differs in lines or height (not in spacing), else 0.
    int Differs(store::StaffSizeTableRef other) const;
};

// Operations on a StaffLayoutTable (440 bytes: set mark, left and right indent, count 0..36,
// then 12-byte staff entries). Every adding operation answers -1 and changes nothing at 36.
class StaffLayoutTable : public store::StaffLayoutRef {
public:
    using StaffLayoutRef::StaffLayoutRef;
    StaffLayoutTable(store::StaffLayoutRef r) : StaffLayoutRef(r.data()) {}

    // The count kept within 0..36.
    int size() const;
    // On an empty table the default first entry (all 0 but the staff number and distance 100).
    // Otherwise a copy of the last entry: the old last loses its end bits, the new one its begin
    // bits and takes the staff number; with copyDistance and two or more old entries the old last
    // takes the distance of the one above it (the new last keeps the space below the system).
    int AppendStaff(int staffNumber, bool copyDistance) const;
    // A copy of the entry at `index` opens a place there, with the staff number; below the top it
    // takes the distance and part-staff reference of the staff above, which loses its end bits
    // while the new one loses its begin bits. The new entry loses its end bits and the staff below
    // it its begin bits. An index at or past the end appends (copying distances).
    int InsertStaff(int index, int staffNumber) const;
    // The source entry copied whole to `index` (appended at or past the end); no grouping repair.
    int InsertStaffCopy(int index, store::StaffLayoutRef source, int sourceIndex) const;
    // -1 when out of range; else the later entries move up and every staff number becomes its
    // entry's index.
    int RemoveStaff(int index) const;
    // Writes the default first-entry values into the entry (grouping bits cleared, the other flag
    // bits kept); with a context and a row other than -1 the staff takes the names of PartEntry 0.
    void ResetEntry(store::ScoreContext* ctx, int row, int index, int staffNumber) const;
    // Sum of distance + staff height over the entries, less the last distance when asked; 0
    // without a size table.
    int GetTotalHeight(store::StaffSizeTableRef sizes, bool withoutLastDistance) const;
    // up: every part-staff reference at or above `value` + 1; else every one above it - 1.
    void ShiftStaffRefs(int value, bool up) const;
    // Every part-staff reference above `value` + 1.
    void ShiftRefsAbove(int value) const;
};

// Operations on the staff area of a score part: its staff layout, 36 staff names and 36 x 4
// voice settings, all indexed by the staff.
class PartStaffArea : public store::ScorePartStaffAreaRef {
public:
    using ScorePartStaffAreaRef::ScorePartStaffAreaRef;
    PartStaffArea(store::ScorePartStaffAreaRef r) : ScorePartStaffAreaRef(r.data()) {}

    StaffLayoutTable layout() const { return StaffLayoutTable(data()); }

    // On an empty area the default first entry; otherwise as StaffLayoutTable::AppendStaff with
    // copied distances, the name entry copied from the last staff and the staff kind set. A kind
    // that differs from the copied one makes the four voice parts the first PartEntry of that
    // kind (the entry count when none has it, 0 without a table).
    int AppendPartStaff(store::ScoreContext* ctx, int row, int staffNumber, store::PartTableRef parts,
                        int staffKind) const;
    // Opens a place at `index`: entries and names from it move down; voice settings move down
    // from the staff above the place (the first staff for index 0), so the new staff keeps the
    // settings of the one above. Its entry and name copy the staff at index + sourceOffset after
    // the move (+1 the staff that stood at the place, -1 the one above it). Staff number, kind and
    // grouping as InsertStaff and AppendPartStaff. An index at or past the end appends.
    int InsertPartStaff(store::ScoreContext* ctx, int row, int index, int staffNumber, store::PartTableRef parts,
                        int sourceOffset, int staffKind) const;
    // The source staff (entry, name, voice settings) copied to `index`; staves moved down take
    // their new index as part-staff reference, and so does the copy. Answers the new count - 1.
    int InsertPartStaffCopy(int index, store::ScorePartStaffAreaRef source, int sourceIndex) const;
    // -1 when out of range; else the later entries and names move up (voice settings stay).
    int RemovePartStaff(int index) const;

    int SetPartStaffPart(int staff, int partEntry, store::PartTableRef parts) const;
    // Own names of the staff (null leaves one as it was); the abbreviation alone.
    int SetPartStaffNames(int staff, const char* abbreviation, const char* name, store::PartTableRef parts) const;
    int SetPartStaffAbbreviation(int staff, const char* abbreviation, store::PartTableRef parts) const;
};

// A staff's own name or abbreviation, or its PartEntry's (Windows-1252); empty without an area.
std::string GetPartStaffName(int staff, store::PartTableRef parts, store::ScorePartStaffAreaRef area);
std::string GetPartStaffAbbreviation(int staff, store::PartTableRef parts, store::ScorePartStaffAreaRef area);
// The abbreviation of the row's score part's staff, when a context and a row other than -1 are given.
int SetStaffAbbreviationFromString(store::ScoreContext* ctx, int row, int staff, const char* abbreviation);

// Copies of the tables, owned.
struct StaffSizeTableBytes {
    std::array<std::uint8_t, store::StaffSizeTableRef::kSize> bytes{};
    StaffSizeTable table() { return StaffSizeTable(bytes.data()); }
};
struct StaffLayoutTableBytes {
    std::array<std::uint8_t, store::StaffLayoutRef::kSize> bytes{};
    StaffLayoutTable table() { return StaffLayoutTable(bytes.data()); }
};
struct PartStaffAreaBytes {
    std::array<std::uint8_t, store::ScorePartStaffAreaRef::kSize> bytes{};
    PartStaffArea area() { return PartStaffArea(bytes.data()); }
};

// Grouping.
//
// Recomputes the begin and end bits of all three kinds from the member bits and roles, top down:
// a member outside a group opens one; a first staff inside a group ends the group above; a last
// staff closes the group (outside one it becomes a single staff); anything else inside a group
// ends it at the staff above. A grand-staff member takes the grand-staff begin and end bits of
// its brace begin and end bits first. The last staff ends its bar-line group.
void NormalizeStaffGrouping(StaffLayoutTable table);
// The brace and grand-staff part of NormalizeStaffGrouping. With apply the rules are applied and
// the index of the last staff changed is answered; without it the table is left alone and the
// first staff that would change is answered. -1 when nothing changes.
int ScanStaffGroupFlags(StaffLayoutTable table, bool apply);
// The grouping of a score part's table carried to a system's table, whose entries refer to the
// part's staves by rising part-staff references: a group whose first or last staff the system
// does not show begins or ends at the nearest staff it shows.
void ApplyPartGroupingToSystemTable(StaffLayoutTable part, StaffLayoutTable system);

// The grouping operations of Edit > Bracketing.
//
// One kind over staves first..last (clamped to the table): kind 0 clears every grouping bit
// there; a member bit (0x001, 0x010, 0x100) makes those staves one group of that kind (first,
// middle, last; single for one staff).
void SetStaffGroup(StaffLayoutTable table, std::uint16_t kind, int first, int last);
// Every staff becomes a bar-line group member; bar-line groups begin at the top staff and where
// brace or grand-staff membership changes or such a group begins; the last staff ends its group.
void RecomputeGroupFlags(StaffLayoutTable table);
// Staves with bar-line roles 0, 1 and 5 (or no member bit) become members, beginning a group at
// the top staff or below a non-member or a group end; roles 3 and 7 end the group above them; the
// last staff ends its group. Answers the staff count.
int NormalizeBarLineGroups(StaffLayoutTable table);

}  // namespace model
