/*
 * Puts clefs, edge bar lines and a time signature on staves by moving the edit row to a staff,
 * measuring it and inserting records at points worked out from its metrics. The single-system
 * functions work where the row stands, and the part-wide ones run them through a shared walk over
 * pages and systems. Guards put the row back at the end. The functions answer 1 even when there
 * was nothing to do, so the result does not tell whether a sign was inserted.
 */
#include "model/start_signs.h"

#include <array>
#include <cstdint>

#include "model/barline_layout.h"
#include "model/cursor_guards.h"
#include "model/layout/sign_layout.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/bar_lines.h"
#include "store/score_levels.h"
#include "store/signatures.h"

namespace model {
namespace {

using store::kEditRow;

// The opening clef of each staff of a new system, by system type: solo (treble), piano and
// SA/TB (treble, bass), duet (treble, treble); the custom type gives every staff the treble
// clef. A staff past its type's list gets none. No type opens with a key signature.
constexpr int kTypes = 5;
constexpr std::array<std::array<std::uint8_t, 2>, kTypes> kStartClefs{{{1, 0}, {1, 2}, {1, 2}, {1, 1}, {1, 0}}};
constexpr int kCustomType = 4;
constexpr int kBarSingle = 129;
constexpr int kCommonTimeNumerator = 0, kCommonTimeDenominator = 4;

// Answers 0 for an unknown type or a staff without a clef. Type 1 gives 1, 2, 0 for staves 0, 1,
// 2, while the custom type repeats its first entry however many staves there are.
int startClef(int kind, int staff) {
    if (kind < 0 || kind >= kTypes) return 0;
    if (kind == kCustomType) return kStartClefs[std::size_t(kind)][0];
    return staff < 2 ? kStartClefs[std::size_t(kind)][std::size_t(staff)] : 0;
}

// Calls `each` with row 0 on every system of every page of its score part; row 0 is put back.
template <class Fn>
void forEachSystemOfPart(ScoreModel& m, Fn&& each) {
    const CursorPositionGuard keep(&m, kEditRow, false);
    if (m.GetRowPartIndex(kEditRow) < 0) return;
    m.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    // Both loops end at the first index that cannot be selected, so no counts are needed and a
    // page without systems is passed over.
    for (int page = 0; m.SelectRowPage(kEditRow, page) == store::kLevelPage; ++page)
        for (int system = 0; m.SelectRowSystem(kEditRow, system) == store::kLevelSystem; ++system) {
            each();
            // `each` may leave the row on a staff, as the bar line walk does, so it is brought
            // back to system level before the next system is selected.
            m.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
        }
}

}  // namespace

int SetStartClefsOfSystem(ScoreModel& model, int kind) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 1;
    const CursorPositionGuard keep(&model, kEditRow, false);
    if (model.GetRowSystemIndex(kEditRow) < 0) return 1;
    model.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
    const int staves = model.GetRowStaffCount(kEditRow);
    for (int b = 0; b < staves; ++b) {
        if (model.SelectRowStaff(kEditRow, b) != store::kLevelStaff) break;
        const int code = startClef(kind, b);
        if (code == 0) continue;
        const StaffMetrics m = ComputeStaffMetrics(model, kEditRow, nullptr);
        // A special staff (tablature, percussion) keeps its clef close to the start.
        const int x = m.specialStaff ? m.left + 20 : m.left + m.lineSpacing;
        // The insertion takes the full x, the layout one relative to the staff's left edge: with
        // left 100 and line spacing 8 these are 108 and 8. A negative offset means there is no
        // record to lay out.
        const int offset = store::InsertClef(*ctx, {x, m.top}, code);
        if (offset >= 0) LayoutClefRecord(model, offset, x - m.left, kEditRow);
    }
    return 1;
}

int SetStartClefsEverySystem(ScoreModel& model, int kind) {
    forEachSystemOfPart(model, [&] { SetStartClefsOfSystem(model, kind); });
    return 1;
}

int RelayoutEdgeBarlines(ScoreModel& model) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 1;
    const CursorPositionGuard keep(&model, kEditRow, false);
    // A staff already selected is kept and measured; staff 0 is chosen only when the row stands on
    // none.
    if (model.GetRowStaffIndex(kEditRow) < 0 && model.SelectRowStaff(kEditRow, 0) != store::kLevelStaff) return 1;
    const StaffMetrics m = ComputeStaffMetrics(model, kEditRow, nullptr);
    // The right line is moved in by its own thickness so that it ends at the staff's edge: left
    // 100, width 500 and thickness 2 give 100 and 598.
    for (const int x : {m.left, m.left + m.width - m.lineThickness}) {
        const int offset = store::InsertBarLineAllStaves(*ctx, {x, m.top}, kBarSingle);
        if (offset >= 0) LayoutBarlineRecord(model, offset);
    }
    return 1;
}

int RelayoutEdgeBarlinesEverywhere(ScoreModel& model) {
    forEachSystemOfPart(model, [&] {
        // Staff 0 is selected explicitly so that each system is measured at its first staff; a
        // system without staves is skipped.
        if (model.SelectRowStaff(kEditRow, 0) == store::kLevelStaff) RelayoutEdgeBarlines(model);
    });
    return 1;
}

int InsertDefaultTimeSignature(ScoreModel& model) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 1;
    const CursorPositionGuard keep(&model, kEditRow, false);
    if (model.GetRowPartIndex(kEditRow) < 0) return 1;
    model.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    // The order matters, as each selection is made within the level chosen before it; the first
    // failure ends the work with nothing inserted.
    if (model.SelectRowPage(kEditRow, 0) != store::kLevelPage || model.SelectRowSystem(kEditRow, 0) != store::kLevelSystem ||
        model.SelectRowStaff(kEditRow, 0) != store::kLevelStaff)
        return 1;
    const StaffMetrics m = ComputeStaffMetrics(model, kEditRow, nullptr);
    // Four line spacings leave room for the start clef, which ordinarily stands one spacing in:
    // with left 100 and spacing 8, x is 132 against 108.
    store::InsertTimeSignatureAllStaves(*ctx, {m.left + 4 * m.lineSpacing, m.top}, kCommonTimeNumerator,
                                        kCommonTimeDenominator, 0);
    return 1;
}

}  // namespace model
