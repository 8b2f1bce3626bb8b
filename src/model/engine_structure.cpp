// Structure edits through the engine, left offsets of systems and the merges of foreign score
// data into a score.
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/cursor_guards.h"
#include "model/layout/staff_relayout.h"
#include "model/score_engine.h"
#include "platform/text_encoding.h"
#include "store/score_tree.h"
#include "store/structure_edits.h"

namespace model {
namespace {

using store::kEditRow;
// Unit codes for ConvertUnits, which takes the source unit before the target unit.
constexpr int kInches = 1;
constexpr int kDots = 0;

// A null rectangle yields a default ShortRect. Coordinates are narrowed to 16 bits, so they must
// lie between -32768 and 32767.
store::ShortRect shortRectOf(const platform::Rect* r) {
    if (!r) return {};
    return {std::int16_t(r->left), std::int16_t(r->top), std::int16_t(r->right), std::int16_t(r->bottom)};
}

}  // namespace

// --- structure edits ---

int ScoreEngine::InsertPartBlock(int position, const char* longName, const char* shortName) {
    store::ScoreContext* c = current();
    if (!c) return 0;
    const int r = store::InsertScorePart(*c, position, longName ? longName : "", shortName ? shortName : "");
    // The follow-up runs only if the store reports a change, so a refused edit leaves the engine's
    // state alone. The other insert and delete methods here keep to the same rule.
    if (r) AfterStructureEdit();
    return std::int16_t(r);
}

int ScoreEngine::InsertSystemBlock(int position, const platform::Rect* rect) {
    store::ScoreContext* c = current();
    if (!c) return 0;
    const int r = store::InsertSystem(*c, position, shortRectOf(rect));
    if (r) AfterStructureEdit();
    return std::int16_t(r);
}

int ScoreEngine::InsertStaffBlock(int position, const platform::Rect* rect) {
    store::ScoreContext* c = current();
    if (!c) return 0;
    const int r = store::InsertStaff(*c, position, shortRectOf(rect));
    if (r) AfterStructureEdit();
    return std::int16_t(r);
}

int ScoreEngine::RemoveScorePart() {
    store::ScoreContext* c = current();
    if (!c) return 0;
    const int r = store::DeleteScorePart(*c);
    if (r) AfterStructureEdit();
    return std::int16_t(r);
}

// The block deleted is the current system, whatever deeper level the cursor is on.
int ScoreEngine::DeleteCurrentBlock() {
    store::ScoreContext* c = current();
    if (!c) return 0;
    const int r = store::DeleteSystem(*c);
    if (r) AfterStructureEdit();
    return std::int16_t(r);
}

int ScoreEngine::ApplyPageFormat(store::PageFormatRef format, int level) {
    if (!current()) return 0;
    // The level sets how far up the cursor goes first, and so how much of the score the format is
    // applied down to.
    ReleaseCursorToLevel(kEditRow, level);
    return std::int16_t(store::ApplyPageFormatDown(*current(), kEditRow, format));
}

int ScoreEngine::SetSystemStaffLayout(store::StaffLayoutRef table, int level) {
    // Levels above the system are refused with 0. At the system level itself any staff selection
    // is dropped first; for deeper levels the cursor stays where it is.
    if (level < store::kLevelSystem || !current()) return 0;
    if (level == store::kLevelSystem) ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
    return std::int16_t(store::ApplyStaffLayoutToSystem(*current(), kEditRow, table));
}

// --- left offsets ---

double ScoreEngine::GetSystemLeftOffset(int row) {
    platform::Rect r;
    GetSystemRect(row, &r);
    const store::PageFormatRef format = GetRowPageFormat(row);
    if (!format) return 0;
    // The offset is measured from the left margin, so it is negative for a system that starts left
    // of it. At 300 dots per inch, left 400 and margin 100 give 1 inch.
    return ConvertUnits(r.left - format.leftMargin(), kDots, kInches, format.resolution());
}

// Moves the left edge of the edit row's system and of all its staves, while their right edges stay
// put. The cursor must be on a system, and the staff selection is lost.
int ScoreEngine::SetSystemLeftOffset(double inches) {
    const store::PageFormatRef format = GetRowPageFormat(kEditRow);
    platform::Rect system;
    if (!format || !GetSystemRect(kEditRow, &system)) return 0;
    // The cast drops fractions of a dot. At 300 dots per inch, 0.5 inch with a margin of 100 gives
    // 150 + 100 = 250.
    const int left = int(ConvertUnits(inches, kInches, kDots, format.resolution())) + format.leftMargin();
    system.left = left;
    SetSystemRect(kEditRow, system);
    // Without this a selected staff would be the starting point of the walk, and the staves up to
    // it would keep their old left edge.
    ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
    int result;
    while ((result = SelectRowStaff(kEditRow, store::kSelectNext)) != 0) {
        platform::Rect staff;
        GetStaffRect(kEditRow, &staff);
        // The old width has to be read before left changes. Moving left from 100 to 250 shortens a
        // staff by 150, and SqueezeStaff receives -150.
        const int oldWidth = staff.width();
        staff.left = left;
        SetStaffRect(kEditRow, staff);
        // Records are placed relative to the staff's left edge: spread them over the new width.
        if (staff.width() != oldWidth) SqueezeStaff(GetContext(), staff.width() - oldWidth);
    }
    return result;
}

// Indents the first system of the part's first page and sets the other systems of that page back
// to the margin. Later pages aren't touched. The cursor ends up elsewhere, so callers who need the
// old position must save it, as ApplyFirstSystemIndent does.
void ScoreEngine::SetFirstSystemIndent(double inches) {
    if (!SelectRowPage(kEditRow, 0) || !SelectRowSystem(kEditRow, 0)) return;
    SetSystemLeftOffset(inches);
    const int systems = GetRowSystemCount(kEditRow);
    for (int s = 1; s < systems; ++s)
        if (SelectRowSystem(kEditRow, s)) SetSystemLeftOffset(0);
}

double ScoreEngine::GetFirstSystemOffset(int row) {
    // -1.0 marks a row that isn't on the first system of the first page. It isn't a measured
    // offset.
    if (GetRowPageIndex(row) != 0 || GetRowSystemIndex(row) != 0) return -1.0;
    return GetSystemLeftOffset(row);
}

void ScoreEngine::ApplyFirstSystemIndent(int level, double inches) {
    ScorePositionMark mark(this, kEditRow, true);
    // Any level but the score's changes only the part the edit cursor is in. The score level goes
    // through the parts until one can't be selected or the limit is reached.
    if (level != store::kLevelScore) {
        SetFirstSystemIndent(inches);
        return;
    }
    for (int part = 0; part < store::kMaxScoreParts && SelectRowPart(kEditRow, part); ++part)
        SetFirstSystemIndent(inches);
}

// --- merges ---

int ScoreEngine::MergeStaffSizes(store::StaffSizeTableRef source, std::array<int, 16>& map,
                                 UnplacedStaffSizes* unplaced) {
    // The map leads from source indexes to this score's size indexes, and -1 stands for a size
    // that found no place.
    map.fill(-1);
    const StaffSizeTable sizes = GetStaffSizeTable();
    const StaffSizeTable from(source);
    if (!sizes || !from) return 0;
    std::vector<int> noted;
    for (int i = 0; i < from.size(); ++i) {
        const int found = sizes.Find(from.lines(i), from.height(i), -1);
        if (found >= 0) {
            map[std::size_t(i)] = found;
        } else if (sizes.size() < store::StaffSizeTableRef::kMaxEntries) {
            const int n = sizes.size();
            // The source's spacing isn't carried over: added entries get spacing 0. Sizes added
            // here are found by later source entries too, so equal sizes share one entry.
            sizes.setEntry(n, from.lines(i), from.height(i), 0);
            sizes.setCount(std::int16_t(n + 1));
            map[std::size_t(i)] = n;
        } else {
            noted.push_back(i);
        }
    }
    if (noted.empty()) return 0;
    int largest = 0;
    for (int j = 0; j < sizes.size(); ++j) largest = std::max<int>(largest, sizes.height(j));
    // When the table is full, a size of the same line count may stand in if its height differs by
    // less than a quarter of the largest height. With a largest height of 120 a difference of 29
    // is accepted and 30 isn't. Between equally close sizes the first wins.
    const int tolerance = largest >> 2;
    int count = 0;
    for (int i : noted) {
        int best = -1, bestDifference = 0;
        for (int j = 0; j < sizes.size(); ++j) {
            if (sizes.lines(j) != from.lines(i)) continue;
            const int difference = std::abs(sizes.height(j) - from.height(i));
            if (difference < tolerance && (best < 0 || difference < bestDifference)) {
                best = j;
                bestDifference = difference;
            }
        }
        if (best >= 0) {
            map[std::size_t(i)] = best;
            continue;
        }
        if (unplaced && unplaced->count < int(unplaced->sizes.size()))
            unplaced->sizes[std::size_t(unplaced->count++)] = {from.lines(i), from.height(i)};
        // The count includes sizes that no longer fit in the caller's list, so it can exceed
        // unplaced->count.
        ++count;
    }
    return count;
}

// Entries are matched by long name regardless of case, and the first match wins. Unmatched ones
// are copied to the end while there is room. Since the search covers copies made earlier in the
// same run, source entries with equal names end up on one entry. The result counts those left at
// -1.
int ScoreEngine::MergePartEntries(store::PartTableRef source, std::array<int, 256>& map,
                                  std::vector<UnplacedPartEntry>* unplaced) {
    map.fill(-1);
    const PartTable parts = GetPartTable();
    const PartTable from(source);
    if (!parts || !from) return 0;
    int count = 0;
    for (int i = 0; i < from.size(); ++i) {
        const QString name = platform::cp1252ToQString(from.GetLongName(i));
        int found = -1;
        for (int j = 0; j < parts.size() && found < 0; ++j)
            if (name.compare(platform::cp1252ToQString(parts.GetLongName(j)), Qt::CaseInsensitive) == 0) found = j;
        if (found >= 0) {
            map[std::size_t(i)] = found;
        } else if (parts.size() < store::PartTableRef::kMaxEntries) {
            const int n = parts.size();
            std::memcpy(parts.entry(n).data(), from.entry(i).data(), store::PartEntryRef::kSize);
            // The copied bytes still hold the source's id, which must become the entry's index in
            // this table.
            parts.entry(n).setId(std::int16_t(n));
            parts.setCount(std::int16_t(n + 1));
            map[std::size_t(i)] = n;
        } else {
            ++count;
            if (unplaced && unplaced->size() < std::size_t(store::PartTableRef::kMaxEntries)) {
                UnplacedPartEntry u;
                u.index = i;
                std::memcpy(u.entry.data(), from.entry(i).data(), u.entry.size());
                unplaced->push_back(u);
            }
        }
    }
    return count;
}

// First pairs source staves with equal target staves, then inserts copies of the rest. Voice parts
// of both sides are compared as numbers and named through this score's part table, so the source
// must already use this table's numbering, such as the map from MergePartEntries gives.
int ScoreEngine::MergePartStaves(store::ScorePartStaffAreaRef source, std::array<int, 36>& map) {
    map.fill(-1);
    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, kEditRow) : store::ScorePartBlockRef();
    if (!part || !source) return 0;
    const int page = GetRowPageIndex(kEditRow);
    const int system = GetRowSystemIndex(kEditRow);
    const PartStaffArea target(part.staffArea());
    const PartStaffArea from(source);
    const store::PartTableRef parts = c->partTable();
    const int n = from.layout().size();

    // Each target staff is paired only once, so two identical source staves don't collapse into
    // one.
    std::array<bool, 36> taken{};
    auto sameStaff = [&](int j, int k) {
        for (int v = 0; v < 4; ++v)
            if (from.layout().entry(j).voicePart(v) != target.layout().entry(k).voicePart(v)) return false;
        return GetPartStaffName(j, parts, from) == GetPartStaffName(k, parts, target) &&
               GetPartStaffAbbreviation(j, parts, from) == GetPartStaffAbbreviation(k, parts, target);
    };
    int lastMatched = -1;
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < target.layout().size(); ++k) {
            if (taken[std::size_t(k)] || !sameStaff(j, k)) continue;
            map[std::size_t(j)] = k;
            taken[std::size_t(k)] = true;
            lastMatched = j;
            break;
        }
    }

    for (int j = 0; j < n; ++j) {
        if (map[std::size_t(j)] >= 0) continue;
        const int count = target.layout().size();
        if (count >= store::StaffLayoutRef::kMaxEntries) continue;  // no room: the staff stays unmapped
        int position = count;
        // Staves after the last match are appended; earlier ones go right behind their
        // predecessor. For target A, C and source A, B, C the map starts as 0, -1, 1, and B goes
        // to 0 + 1 = 1.
        if (j <= lastMatched) position = j == 0 ? 0 : std::clamp(map[std::size_t(j - 1)] + 1, 0, count);
        // The systems refer to part staves by index, so references from the insert position on
        // have to move up to keep meaning the same staves.
        store::forEachSystemOf(part, [&](store::SystemBlockRef s, int, int) {
            StaffLayoutTable(s.staffLayout()).ShiftStaffRefs(position, true);
        });
        if (target.InsertPartStaffCopy(position, source, j) < 0) continue;
        // Mapped staves at or behind the position moved up by one, while -1 is never reached. This
        // comes before the new entry is stored, which would otherwise be raised as well. In the
        // example C goes from 1 to 2, giving 0, 1, 2.
        for (int& m : map)
            if (m >= position) ++m;
        map[std::size_t(j)] = position;
    }

    if (page >= 0) SelectRowPage(kEditRow, page);
    // The result is that of selecting the old system again, so it is 0 if no system was selected
    // on entry, even when staves were merged.
    return system >= 0 ? SelectRowSystem(kEditRow, system) : 0;
}

}  // namespace model
