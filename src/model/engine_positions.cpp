// Packed positions, cursor-row moves and comparisons, rectangles, vertical room, part-staff
// references and whole-part queries of the score engine.
#include <algorithm>

#include "model/cursor_guards.h"
#include "model/row_levels.h"
#include "model/score_engine.h"
#include "store/score_tree.h"
#include "store/structure_edits.h"

namespace model {
namespace {

using store::kLevelPage;
using store::kLevelScore;
using store::kLevelScorePart;
using store::kLevelStaff;
using store::kLevelSystem;

// Outermost first, in the order of the row depths: depth i selects what kLevels[i + 1] names,
// because the score itself has no index in a row. Loops that stop at a given level also rely on
// the values rising.
constexpr int kLevels[] = {kLevelScore, kLevelScorePart, kLevelPage, kLevelSystem, kLevelStaff};
// Answered instead of a level code when a position belongs to a part other than m_nPart or a
// selection fails.
constexpr int kRefused = 0x8000;
constexpr std::uint8_t kSelectedBit = 0x80;

std::uint32_t pack(int part, int page, int system, int staff) {
    // One byte per index, part highest: 1, 2, 3, 4 give 0x01020304. An index of -1 becomes 0xFF
    // and reads back as 255, not as -1.
    return std::uint32_t(part & 0xFF) << 24 | std::uint32_t(page & 0xFF) << 16 | std::uint32_t(system & 0xFF) << 8 |
           std::uint32_t(staff & 0xFF);
}
int partOf(std::uint32_t p) { return int(p >> 24 & 0xFF); }
int pageOf(std::uint32_t p) { return int(p >> 16 & 0xFF); }
int systemOf(std::uint32_t p) { return int(p >> 8 & 0xFF); }
int staffOf(std::uint32_t p) { return int(p & 0xFF); }

platform::Rect widen(const store::ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }
store::ShortRect narrow(const platform::Rect& r) {
    // Keeps the low 16 bits of each edge, so coordinates must lie between -32768 and 32767 to
    // survive the round trip.
    return {std::int16_t(r.left), std::int16_t(r.top), std::int16_t(r.right), std::int16_t(r.bottom)};
}

}  // namespace

// --- packed positions ---

std::uint32_t ScoreEngine::GetPackedCursorPosition(int row) const {
    // The same value as four indices of -1 packed together, so a bad row and a row with nothing
    // selected look alike.
    if (!m_pContext || row < 0 || row >= store::kRowCount) return 0xFFFFFFFFu;
    const store::ScoreCursor& r = m_pContext->rows[row];
    return pack(r.scorePartIndex, r.pageIndex, r.systemIndex, r.staffIndex);
}

std::uint32_t ScoreEngine::GetControllerKey(int row) const {
    // The row takes the top two bits, which belong to the part byte, so parts above 63 lose
    // theirs. Position 0x01020304 on row 2 gives 0x81020304.
    return (GetPackedCursorPosition(row) & 0x3FFFFFFFu) | std::uint32_t(row & 3) << 30;
}

int ScoreEngine::MoveCursorToPackedPosition(int row, std::uint32_t position) {
    if (std::uint32_t(partOf(position)) != m_nPart) return kRefused;
    const int wanted[] = {partOf(position), pageOf(position), systemOf(position), staffOf(position)};
    int changed = 0;
    for (int i = 0; i < kRowDepths; ++i) {
        if (RowIndexAt(*this, row, i) == wanted[i]) continue;
        // Outer levels already moved stay moved when an inner one refuses.
        if (!SelectRowAt(*this, row, i, wanted[i])) return kRefused;
        // Adds up the codes of the levels that had to move; 0 means the row was already there.
        changed += kLevels[i + 1];
    }
    return changed;
}

int ScoreEngine::ComparePackedPosition(int row, std::uint32_t position) const {
    if (std::uint32_t(partOf(position)) != m_nPart) return kRefused;
    const std::uint32_t here = GetPackedCursorPosition(row);
    // The outermost difference decides the code: for positions in one part that differ in page and
    // staff the answer is 448, and the staff is not looked at.
    if (partOf(here) != partOf(position)) return 480;
    if (pageOf(here) != pageOf(position)) return 448;
    if (systemOf(here) != systemOf(position)) return 384;
    if (staffOf(here) != staffOf(position)) return 256;
    return 0;
}

int ScoreEngine::UnpackCursorPosition(int* part, int* page, int* system, int* staff, std::uint32_t position, int row) {
    if (part) *part = partOf(position);
    if (page) *page = pageOf(position);
    if (system) *system = systemOf(position);
    if (staff) *staff = staffOf(position);
    // Row -1 asks for decoding alone.
    if (row == -1) return 1;
    // Only the low five bits of the part byte choose the part, which drops row bits added by
    // GetControllerKey: 0x81 selects part 1, while *part receives 129. The chain stops at the
    // first refusal and leaves the outer levels moved.
    return SelectRowPart(row, partOf(position) & 0x1F) && SelectRowPage(row, pageOf(position)) &&
                   SelectRowSystem(row, systemOf(position)) && SelectRowStaff(row, staffOf(position))
               ? 1
               : 0;
}

int ScoreEngine::SelectPackedPosition(std::uint32_t position, int row) {
    return UnpackCursorPosition(nullptr, nullptr, nullptr, nullptr, position, row);
}

int ScoreEngine::findStaffInNeighbourSystem(std::uint32_t position, std::uint32_t* out, bool byReference, int row,
                                            int step) {
    // With row -1 the search borrows the walk row and returns it to the starting position at the
    // end. With a real row the cursor is left on the found staff, or in the neighbouring system if
    // the staff is not there.
    const int work = row == -1 ? store::kWalkRow : row;
    if (!UnpackCursorPosition(nullptr, nullptr, nullptr, nullptr, position, work)) return 0;
    const int staff = staffOf(position);
    int found = -1;
    StaffLayoutTable layout = GetRowStaffLayout(work);
    if (layout && staff < layout.size()) {
        const int reference = layout.entry(staff).partStaffRef();
        store::ScoreContext* c = current();
        if (c && store::StepSystemOnRow(*c, work, step)) {
            StaffLayoutTable there = GetRowStaffLayout(work);
            // The first match ends the search: the staff with the same part-staff reference, or
            // simply the same index, which fails when the neighbouring system has fewer staves.
            for (int i = 0; there && i < there.size() && found < 0; ++i)
                if (byReference ? there.entry(i).partStaffRef() == reference : i == staff) found = i;
            if (found >= 0) {
                // Page and system are read back from the row, since the step may have changed
                // both.
                if (out) *out = pack(partOf(position), GetRowPageIndex(work), GetRowSystemIndex(work), found);
                SelectRowStaff(work, found);
            }
        }
    }
    if (row == -1) {
        SelectRowPage(work, pageOf(position));
        SelectRowSystem(work, systemOf(position));
        SelectRowStaff(work, staff);
    }
    return found >= 0 ? 1 : 0;
}

int ScoreEngine::FindStaffInPreviousSystem(std::uint32_t position, std::uint32_t* out, bool byReference, int row) {
    return findStaffInNeighbourSystem(position, out, byReference, row, -1);
}

int ScoreEngine::FindStaffInNextSystem(std::uint32_t position, std::uint32_t* out, bool byReference, int row) {
    return findStaffInNeighbourSystem(position, out, byReference, row, store::kSelectNext);
}

// With an offset of 4, measure 1 is shown as 5, and the function below turns 5 back into 1.
int ScoreEngine::ToDisplayMeasureNumber(int n) const { return m_pContext ? n + m_pContext->firstMeasureOffset : n; }
int ScoreEngine::FromDisplayMeasureNumber(int n) const { return m_pContext ? n - m_pContext->firstMeasureOffset : n; }

// --- cursor rows ---

int ScoreEngine::ReleaseCursorToLevel(int row, int level) {
    store::ScoreContext* c = current();
    if (!c) return 0;
    // The level given is the one that stays selected, so what is dropped lies one further in: for
    // a page, the system. A staff has nothing inside it and answers 0.
    switch (level) {
        case kLevelScore: return std::int16_t(store::DeselectScorePart(*c, row));
        case kLevelScorePart: return std::int16_t(store::DeselectPage(*c, row));
        case kLevelPage: return std::int16_t(store::DeselectSystem(*c, row));
        case kLevelSystem: return std::int16_t(store::DeselectStaff(*c, row));
        default: return 0;
    }
}

int ScoreEngine::CopyCursorPosition(int targetRow, int sourceRow, int level) {
    if (level < kLevelScorePart) return 0;
    // Copies outer to inner and stops after the wanted level. A depth not selected in the source,
    // or refused by the target, answers 0 with the outer depths already copied.
    for (int i = 0; i < kRowDepths && kLevels[i + 1] <= level; ++i) {
        const int index = RowIndexAt(*this, sourceRow, i);
        if (index < 0 || !SelectRowAt(*this, targetRow, i, index)) return 0;
    }
    return level;
}

int ScoreEngine::CompareCursorPositions(int rowA, int rowB, int level) {
    if (level < kLevelScorePart) return 0;
    // Called for every column laid out: the context is made current once, not per index.
    store::ScoreContext* c = current();
    if (!c) return 0;
    // Must list the indices in the order of kLevels from its second entry on, as one i runs over
    // both.
    static constexpr int (*kIndexAt[kRowDepths])(store::ScoreContext&, int) = {
        store::CurrentScorePartIndex, store::CurrentPageIndex, store::CurrentSystemIndex, store::CurrentStaffIndex};
    int difference = 0;
    for (int i = 0; i < kRowDepths && kLevels[i + 1] <= level; ++i) {
        // The first depth that differs settles the order: page 3 against page 5 gives -2, whatever
        // the staves. Negative means rowA comes first.
        difference = std::int16_t(kIndexAt[i](*c, rowA)) - std::int16_t(kIndexAt[i](*c, rowB));
        if (difference != 0) break;
    }
    return difference;
}

int ScoreEngine::FindLevelIndex(int level) {
    for (int i = 0; i < 5; ++i)
        if (kLevels[i] == level) return i;
    return -1;
}

int ScoreEngine::GetLevelByIndex(int index) { return kLevels[std::clamp(index, 0, 4)]; }

int ScoreEngine::SetStaffRecordSlotEntry(int previousTopLevel, int column, int stem, int note, int previous,
                                         int current) {
    // Needs this-> because the parameter current hides the method.
    store::ScoreContext* c = this->current();
    store::StaffRecordSlot* slot = c ? store::CurrentStaffSlot(*c, store::kEditRow) : nullptr;
    if (!slot) return 0;
    slot->previousTopLevel = std::int16_t(previousTopLevel);
    slot->column = std::int16_t(column);
    slot->stem = std::int16_t(stem);
    slot->note = std::int16_t(note);
    slot->previous = std::int16_t(previous);
    slot->current = std::int16_t(current);
    // Index and record are set together; changing one alone would leave the slot holding a
    // different record than it names.
    slot->record = store::CurrentStaffBlock(*c, store::kEditRow).record(std::int16_t(current));
    return 1;
}

// --- rectangles ---

int ScoreEngine::GetSystemRect(int row, platform::Rect* out) {
    if (!out) return 0;
    store::ScoreContext* c = current();
    // Without a system the rectangle is cleared, so the caller does not keep an old one beside the
    // answer 0.
    store::ShortRectRef r = c ? store::CurrentSystemRect(*c, row) : store::ShortRectRef();
    *out = r ? widen(r.get()) : platform::Rect{};
    return r ? 1 : 0;
}

int ScoreEngine::GetStaffRect(int row, platform::Rect* out) {
    if (!out) return 0;
    store::ScoreContext* c = current();
    store::ShortRectRef r = c ? store::CurrentStaffRect(*c, row) : store::ShortRectRef();
    *out = r ? widen(r.get()) : platform::Rect{};
    return r ? 1 : 0;
}

void ScoreEngine::GetStaffOrigin(platform::Point& out, int row) {
    platform::Rect r;
    GetStaffRect(row, &r);
    out = {r.left, r.top};
}

int ScoreEngine::SetSystemRect(int row, const platform::Rect& rect) {
    store::ScoreContext* c = current();
    store::ShortRectRef r = c ? store::CurrentSystemRect(*c, row) : store::ShortRectRef();
    if (!r) return 0;
    r.set(narrow(rect));
    return 1;
}

int ScoreEngine::SetStaffRect(int row, const platform::Rect& rect) {
    store::ScoreContext* c = current();
    store::ShortRectRef r = c ? store::CurrentStaffRect(*c, row) : store::ShortRectRef();
    if (!r) return 0;
    r.set(narrow(rect));
    return 1;
}

store::StaffMarginsRef ScoreEngine::GetStaffMargins(int row) {
    store::ScoreContext* c = current();
    return c ? store::CurrentStaffMargins(*c, row) : store::StaffMarginsRef();
}

int ScoreEngine::ComputeSystemRect(platform::Rect& out, int y, store::StaffLayoutRef layout,
                                   store::PageFormatRef format) {
    if (!layout) return 0;
    const StaffLayoutTable table(layout);
    const StaffSizeTable sizes = GetStaffSizeTable();
    const int leftMargin = format ? format.leftMargin() : 0;
    const int width = format ? format.pageWidth() : 0;
    const int rightMargin = format ? format.rightMargin() : 0;
    const int total = table.GetTotalHeight(sizes, true);
    out = {leftMargin + table.leftIndent(), y, width - rightMargin - table.rightIndent(), y + total + 1};
    const int n = table.size();
    const int last = n > 0 ? table.entry(n - 1).sizeIndex() : 0;
    const int lastHeight = n > 0 && sizes && last < store::StaffSizeTableRef::kMaxEntries ? sizes.height(last) : 0;
    // The result lies one staff height below the total: y = 100, a total of 300 and a last staff
    // of 40 give a bottom edge of 401 and a result of 440.
    return y + total + lastHeight;
}

int ScoreEngine::ComputeStaffRect(platform::Rect& out, int y, int staff, int row) {
    const StaffLayoutTable layout = GetRowStaffLayout(row);
    const store::PageFormatRef format = GetRowPageFormat(row);
    const store::StaffBlockRef block = GetRowStaffBlock(row);
    const StaffSizeTable sizes = GetStaffSizeTable();
    // The indents come from the staff the row stands on, the height and distance from the entry
    // numbered staff, so the row must stand on that same staff for the two to agree.
    const int staffLeft = block ? block.leftIndent() : 0;
    const int staffRight = block ? block.rightIndent() : 0;
    const int layoutLeft = layout ? layout.leftIndent() : 0;
    const int layoutRight = layout ? layout.rightIndent() : 0;
    int height = 0, distance = 0;
    if (layout && staff >= 0 && staff < store::StaffLayoutRef::kMaxEntries) {
        const int size = layout.entry(staff).sizeIndex();
        height = sizes && size < store::StaffSizeTableRef::kMaxEntries ? sizes.height(size) : 0;
        distance = layout.entry(staff).distance();
    }
    const int leftMargin = format ? format.leftMargin() : 0;
    const int rightEdge = format ? format.pageWidth() - format.rightMargin() : 0;
    out = {staffLeft + leftMargin + layoutLeft, y, rightEdge - staffRight - layoutRight, y + height + 1};
    // Moves y past the staff and its distance: y = 100, height 40 and distance 60 give a bottom
    // edge of 141 and a result of 200.
    return y + height + distance;
}

int ScoreEngine::GetStaffVerticalRoom(int row, platform::Rect& staffRect, platform::Rect& room) {
    const int system = GetRowSystemIndex(row);
    const int staff = GetRowStaffIndex(row);
    if (system < 0 || staff < 0) return 0;
    GetStaffRect(row, &staffRect);
    const store::PageFormatRef format = GetRowPageFormat(row);
    room = {0, 0, format ? format.pageWidth() : 0, 0};
    // The search below moves the caller's own row, so it is put back after each half. The system
    // is chosen first, because the staff index counts within it.
    auto backToStaff = [&] {
        SelectRowSystem(row, system);
        SelectRowStaff(row, staff);
    };
    platform::Rect r;
    // The nearest neighbour sets the limit: the staff above in this system, else the system above.
    // With neither, room.top keeps its 0.
    if (staff > 0 && SelectRowStaff(row, staff - 1) && GetStaffRect(row, &r)) room.top = r.bottom;
    else if (system > 0 && SelectRowSystem(row, system - 1) && GetSystemRect(row, &r)) room.top = r.bottom;
    // Needed before the next test, which reads the staff count of the system the row stands on.
    backToStaff();
    // The same search downwards, ending at the foot of the page: a page height of 1000 gives 999.
    if (staff + 1 < GetRowStaffCount(row) && SelectRowStaff(row, staff + 1) && GetStaffRect(row, &r))
        room.bottom = r.top;
    else if (system + 1 < GetRowSystemCount(row) && SelectRowSystem(row, system + 1) && GetSystemRect(row, &r))
        room.bottom = r.top;
    else
        room.bottom = (format ? format.pageHeight() : 0) - 1;
    backToStaff();
    return 1;
}

// --- part-staff references ---

int ScoreEngine::GetStaffPartRef(int row, int staff) {
    const StaffLayoutTable layout = GetRowStaffLayout(row);
    if (!layout || staff < 0 || staff >= layout.size()) return -1;
    return layout.entry(staff).partStaffRef();
}

int ScoreEngine::FindStaffByPartRef(int row, int reference) {
    const StaffLayoutTable layout = GetRowStaffLayout(row);
    for (int i = 0; layout && i < layout.size(); ++i)
        if (layout.entry(i).partStaffRef() == reference) return i;
    return -1;
}

int ScoreEngine::SelectStaffByPartRef(int row, int reference) {
    if (GetRowSystemIndex(row) < 0) return -1;
    const int index = FindStaffByPartRef(row, reference);
    // The row moves only on a hit, and the result is then its new staff index.
    if (index < 0 || !SelectRowStaff(row, index)) return -1;
    return index;
}

bool ScoreEngine::IsPartStaffRefUsedElsewhere(int reference, int systemNumber) {
    store::ScoreContext* c = current();
    if (!c) return false;
    store::CopyCursorRow(*c, store::kEditRow, store::kWalkRow);
    // Leaves just the part selected so that the walk begins with its first page.
    ReleaseCursorToLevel(store::kWalkRow, kLevelScorePart);
    int number = 0;
    while (SelectRowPage(store::kWalkRow, store::kSelectNext)) {
        while (SelectRowSystem(store::kWalkRow, store::kSelectNext)) {
            // Systems are numbered through the whole part from 0, and the skipped one is counted
            // too. With three systems on the first page, number 4 is the second on the next page.
            if (number++ == systemNumber) continue;
            const StaffLayoutTable layout = GetRowStaffLayout(store::kWalkRow);
            for (int i = 0; layout && i < layout.size(); ++i)
                if (layout.entry(i).partStaffRef() == reference) return true;
        }
    }
    return false;
}

// --- score-part queries ---

bool ScoreEngine::PartHasName(int row) {
    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, row) : store::ScorePartBlockRef();
    return part && part.longName()[0] != 0;
}

bool ScoreEngine::PartHasSelection(int row) {
    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, row) : store::ScorePartBlockRef();
    return part && (part.flags() & kSelectedBit);
}

int ScoreEngine::MarkPartSelected(int row, bool flag) {
    const int part = GetRowPartIndex(row);
    if (part < 0 || !SelectRowPart(store::kWalkRow, part)) return 0;
    auto mark = [flag](std::uint8_t flags) {
        // Touches bit 7 alone: flags of 0x05 become 0x85 and go back to 0x05.
        return std::uint8_t(flag ? flags | kSelectedBit : flags & ~kSelectedBit);
    };
    store::ScorePartBlockRef partBlock = store::CurrentScorePartBlock(*current(), store::kWalkRow);
    if (!partBlock) return 0;
    // Part, pages and systems carry the bit; staves are not touched. A missing block ends the walk
    // with 0, and those before it stay marked.
    partBlock.setFlags(mark(partBlock.flags()));
    while (SelectRowPage(store::kWalkRow, store::kSelectNext)) {
        store::PageBlockRef page = GetRowPageBlock(store::kWalkRow);
        if (!page) return 0;
        page.setFlags(mark(page.flags()));
        while (SelectRowSystem(store::kWalkRow, store::kSelectNext)) {
            store::SystemBlockRef system = GetRowSystemBlock(store::kWalkRow);
            if (!system) return 0;
            system.setFlags(mark(system.flags()));
        }
    }
    return 1;
}

bool ScoreEngine::IsLastSystemOfPart(int row) {
    const int page = GetRowPageIndex(row);
    const int system = GetRowSystemIndex(row);
    // Both tests are needed, as the last system of an earlier page passes the second.
    return page >= 0 && system >= 0 && page == GetRowPageCount(row) - 1 && system == GetRowSystemCount(row) - 1;
}

int ScoreEngine::CountSystemsInPart(int row) {
    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, row) : store::ScorePartBlockRef();
    if (!part) return 0;
    int count = 0;
    store::forEachSystemOf(part, [&](store::SystemBlockRef, int, int) { ++count; });
    return count;
}

bool ScoreEngine::PartHasPageImages(int row) {
    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, row) : store::ScorePartBlockRef();
    if (!part) return false;
    for (int p = 0; p < std::clamp<int>(part.pageCount(), 0, store::kMaxPages); ++p) {
        // Held for one pass of the loop; a page that cannot be locked counts as having no image.
        platform::BlockLock page(part.pageHandle(p));
        if (page && store::PageBlockRef(page.data()).imagePath()[0] != 0) return true;
    }
    return false;
}

// Answers 2 for a row out of range, 1 when no space has to be kept, 0 when it was added and -1 on
// failure. The system must still be in place, as its own layout gives the height.
int ScoreEngine::KeepSpaceOfRemovedSystem(int row) {
    if (row < 0 || row >= store::kRowCount) return 2;
    if (IsLastSystemOfPart(row) || !PartHasPageImages(row)) return 1;
    CursorPositionGuard guard(this, row, false);
    const StaffLayoutTable layout = GetRowStaffLayout(row);
    if (!layout) return -1;
    const int height = layout.GetTotalHeight(GetStaffSizeTable(), false);
    const int system = GetRowSystemIndex(row);
    if (system > 0) {
        if (!SelectRowSystem(row, system - 1)) return -1;
        const StaffLayoutTable previous = GetRowStaffLayout(row);
        if (!previous || previous.size() == 0) return -1;
        store::StaffLayoutEntryRef last = previous.entry(previous.size() - 1);
        // The gap after the last staff above takes over the height: a distance of 60 and a height
        // of 300 give 360.
        last.setDistance(std::uint16_t(last.distance() + height));
        return 0;
    }
    // The first system of a page has none above it on that page, so the height is added to the top
    // margin instead.
    store::PageFormatRef format = GetRowPageFormat(row);
    if (!format) return -1;
    format.setWord(8, std::int16_t(format.topMargin() + height));
    return 0;
}

}  // namespace model
