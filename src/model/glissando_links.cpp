// The glissando links of a staff as the editing operations keep them: the unlinking of a stem
// that goes, the partner search that chooses an edit's undo reach, and the relinking of every
// glissando in a scope after an edit that may have moved or deleted a partner stem.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "model/column_cursor.h"
#include "model/cursor_guards.h"
#include "model/layout/glissando.h"
#include "model/score_model.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model {
namespace {

bool hasGlissandoMark(store::StemRec stem) {
    return stem.glissando() == store::StemRec::kGlissandoStarts || stem.glissando() == store::StemRec::kGlissandoEnds;
}

// The offsets of the stems of the row's staff that carry a glissando mark.
std::vector<int> markedStems(ScoreModel& m, int row) {
    std::vector<int> stems;
    store::StaffBlockRef b = m.GetRowStaffBlock(row);
    if (!b) return stems;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("stem") && hasGlissandoMark(store::StemRec(b.record(off))))
            stems.push_back(off);
    return stems;
}

}  // namespace

int ScoreModel::UnlinkGlissando(int row, int stem) {
    CStemCursor cursor(this, row, stem);
    const store::StemRec s(cursor.StemRecord());
    if (!s || cursor.GetOffset() != stem || !hasGlissandoMark(s)) return 0;
    return cursor.RemoveGlissando(false);
}

int ScoreModel::FindGlissandoPartner(int row) {
    const std::vector<int> stems = markedStems(*this, row);
    if (stems.empty()) return 0;
    int smallest = kGlissandoSameStaff;
    for (int stem : stems) {
        CStemCursor cursor(this, row, stem);
        if (!cursor.IsSingleNoteColumn()) continue;
        const int code = cursor.FindGlissandoPartner();
        if (code > 0) smallest = std::min(smallest, code);
    }
    return smallest;
}

int ScoreModel::MinGlissandoPartnerInSystem(int row) {
    ScorePositionMark keep(this, row, true);
    int smallest = 0;
    for (int staff = 0; SelectRowStaff(row, staff) == store::kLevelStaff; ++staff)
        if (const int code = FindGlissandoPartner(row); code > 0) smallest = smallest ? std::min(smallest, code) : code;
    return smallest;
}

int ScoreModel::ValidateStaffGlissandos(int row) {
    int checked = 0;
    for (int stem : markedStems(*this, row)) {
        CStemCursor cursor(this, row, stem);
        cursor.ValidateGlissando();
        ++checked;
    }
    return checked;
}

int ScoreModel::RelinkGlissandos(int scope) {
    store::ScoreContext* ctx = GetContext();
    if (!ctx) return 0;
    using store::kEditRow;
    // The deepest level the scope keeps: every staff below it is visited.
    int fixed;
    switch (scope) {
        case store::kLevelScorePart: fixed = store::kLevelScore; break;
        case store::kLevelPage: fixed = store::kLevelScorePart; break;
        case store::kLevelSystem: fixed = store::kLevelPage; break;
        case store::kLevelStaff: fixed = store::kLevelSystem; break;
        default: return 0;
    }
    if (store::CursorLevel(*ctx, kEditRow) < fixed) return 0;
    ScorePositionMark keep(this, kEditRow, true);
    int checked = 0;
    // Visits every child of the level below `level` in turn, and below each the next level down.
    auto visit = [&](auto& self, int level) -> void {
        if (level == store::kLevelStaff) {
            checked += ValidateStaffGlissandos(kEditRow);
            return;
        }
        const int child = level * 2;
        int (*select)(store::ScoreContext&, int, int) = child == store::kLevelScorePart ? store::SelectScorePart
                                                         : child == store::kLevelPage   ? store::SelectPage
                                                         : child == store::kLevelSystem ? store::SelectSystem
                                                                                        : store::SelectStaff;
        for (int i = 0; select(*ctx, kEditRow, i); ++i) self(self, child);
    };
    visit(visit, fixed);
    return checked;
}

bool ScoreModel::FindGlissandoCrossings(int row, std::uint32_t position, std::uint32_t* previous, std::uint32_t* next) {
    constexpr std::uint32_t kNoStaff = 0xFFFFFFFF;
    if (previous) *previous = kNoStaff;
    if (next) *next = kNoStaff;
    ScorePositionMark keep(this, row, true);
    if (!SelectPackedPosition(position, row)) return false;
    // The first and the last stem of each voice, in stream order.
    std::map<int, std::pair<int, int>> voices;
    store::StaffBlockRef b = GetRowStaffBlock(row);
    if (!b) return false;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        if (store::loadTag(b.record(off)) != store::tagWord("stem")) continue;
        const auto [it, fresh] = voices.try_emplace(store::StemRec(b.record(off)).colourVoice(), off, off);
        if (!fresh) it->second.second = off;
    }
    const auto mark = [&](int stem) { return store::StemRec(GetRowStaffBlock(row).record(stem)).glissando(); };
    bool stayed = false, crossing = false;
    std::uint32_t found = kNoStaff;
    for (const auto& [voice, stems] : voices) {
        const int first = stems.first;
        if (mark(first) != store::StemRec::kGlissandoEnds) {
            stayed = true;
            continue;
        }
        CStemCursor(this, row, first).ValidateGlissando();
        if (mark(first) != store::StemRec::kGlissandoEnds) continue;  // its start is gone
        stayed = true;
        if (FindStaffInPreviousSystem(position, &found, true, -1) == 1) {
            crossing = true;
            if (previous) *previous = found;
        }
    }
    // Voices with more than one stem were seen beyond their first.
    for (const auto& [voice, stems] : voices)
        if (stems.second != stems.first) stayed = true;
    for (const auto& [voice, stems] : voices) {
        if (mark(stems.second) != store::StemRec::kGlissandoStarts) continue;
        CStemCursor(this, row, stems.second).ValidateGlissando();
        if (mark(stems.second) != store::StemRec::kGlissandoStarts) continue;
        if (FindStaffInNextSystem(position, &found, true, -1) == 1) {
            crossing = true;
            if (next) *next = found;
        }
        break;
    }
    if (!crossing) {
        if (previous) *previous = kNoStaff;
        if (next) *next = kNoStaff;
    }
    return crossing || stayed;
}

}  // namespace model
