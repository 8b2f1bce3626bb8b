/*
 * Ties a working list of tempo points to a score engine: stored points come from the score's tempo
 * block, derived ones from walking its staves. A display curve is made by binding a row's staff,
 * refreshing its derived points and placing the list on the curve; a commit goes the other way and
 * ends in the block. The methods share the engine's row positions, so AttachToScore and StaffAt
 * guard the row they walk with. An undoable commit runs inside the document's edit bracket.
 */
#include "playback_ui/controllers/score_tempo_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "document/score_document.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/score_engine.h"
#include "playback_ui/controllers/controller_pane.h"
#include "playback_ui/controllers/staff_bar_range.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/score_tree.h"

namespace playback_ui {

ScoreTempoBuffer::ScoreTempoBuffer(model::ScoreEngine& engine) { AttachToScore(&engine, false); }

namespace {

// A whole note in column ticks gives a 4/4 measure until the staff's time signature says otherwise.
constexpr std::uint32_t kOpeningMeasureLength = kTempoTicksPerWhole;

}  // namespace

std::string ScoreTempoBuffer::DumpText() const {
    const store::ScoreContext* ctx = m_buffer.Context();
    char head[320];
    std::snprintf(head, sizeof head,
                  "CGrCtTempoBuffer:\n  m_hBuffer = %X\n  m_pBuffer = %llX\n  m_pScore = %llX\n  m_lpStave = %X\n"
                  "  m_dwScorePos = %X\n  m_nFirstBarLn = %d    m_nLastBarLn = %d\n",
                  ctx ? unsigned(ctx->tempoBlock) : 0u,
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(ctx ? ctx->tempoBlockData : nullptr)),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(m_engine)), 0u, 0xFFFFFFFFu, -1, -1);
    return head + m_buffer.Dump();
}

// Starts the list over from the score, so points derived earlier are gone unless rederive makes
// them again. The value copies go too, since they match the entries by index.
void ScoreTempoBuffer::AttachToScore(model::ScoreEngine* engine, bool rederive) {
    m_engine = engine;
    store::ScoreContext* ctx = engine ? engine->GetContext() : nullptr;
    m_buffer.AttachToContext(ctx);
    m_values.clear();
    if (!rederive || !ctx) return;
    // The loop below selects staff after staff on row 0; the guard puts the caller's position
    // back.
    const model::CursorPositionGuard guard(engine, 0, true);
    for (const store::StaffPlace& place : store::StaffPlacesOf(*ctx)) {
        if (store::SelectScorePart(*ctx, 0, place.scorePart) == 0 || store::SelectPage(*ctx, 0, place.page) == 0 ||
            store::SelectSystem(*ctx, 0, place.system) == 0 || store::SelectStaff(*ctx, 0, place.staff) == 0)
            continue;
        // A negative reference becomes 0, here and in RefreshStaffTempoPoints alike, so a refresh
        // finds the points this loop derived.
        const int staffRef = std::max(engine->GetStaffPartRef(0, place.staff), 0);
        DeriveStaffTempoPoints(*ctx, StaffAt(0), m_buffer, staffRef, false, -1, -1, false);
    }
    m_buffer.RebuildMeasureIndex();
}

TempoStaff ScoreTempoBuffer::StaffAt(int row) {
    TempoStaff staff;
    staff.row = row;
    staff.measureLength = kOpeningMeasureLength;
    store::ScoreContext* ctx = m_engine ? m_engine->GetContext() : nullptr;
    if (!ctx || !store::CurrentStaffBlock(*ctx, row)) return staff;
    const store::ShortRect rect = store::CurrentStaffRect(*ctx, row).get();
    staff.width = rect.right - rect.left;
    const StaffBarRange range = ComputeStaffBarRange(*ctx, row);
    staff.firstMeasure = range.first;
    staff.lastMeasure = range.last;
    if (range.first >= 0) return staff;
    // A staff without bar lines continues the measures of the same staff in the systems before
    // it: one measure for each system stepped back past the last one that numbers its measures.
    int first = 1;
    {
        const model::CursorPositionGuard guard(m_engine, 3, true);
        std::uint32_t at = m_engine->GetPackedCursorPosition(row);
        // With 12 as the last measure two systems back and no bar line in the system between, the
        // second step gives 12 + 2 = 14. Where no system before has a bar line, a staff in the
        // second system gets 2.
        for (int steps = 1;; ++steps) {
            std::uint32_t previous = 0;
            if (m_engine->FindStaffInPreviousSystem(at, &previous, false, 3) != 1 ||
                m_engine->SelectPackedPosition(previous, 3) != 1) {
                // No system before numbers its measures: they count from the score's first.
                first = steps;
                break;
            }
            const StaffBarRange before = ComputeStaffBarRange(*ctx, 3);
            if (before.last >= 0) {
                first = before.last + steps;
                break;
            }
            at = previous;
        }
    }
    staff.firstMeasure = first;
    staff.lastMeasure = first + 1;
    return staff;
}

void ScoreTempoBuffer::RefreshStaffTempoPoints(int row, int first, int end, bool callerFlag) {
    store::ScoreContext* ctx = m_engine ? m_engine->GetContext() : nullptr;
    if (!ctx) return;
    if (m_buffer.Context() != ctx) AttachToScore(m_engine, false);
    const TempoStaff staff = StaffAt(row);
    if (staff.firstMeasure < 0) return;
    // A ramp's points are spread over measures, so a narrower range would replace some of them and
    // leave the others from the earlier derivation.
    if (ComputeStaffBarRange(*ctx, row).rampBegins) {
        first = staff.firstMeasure;
        end = staff.lastMeasure + 1;
    }
    const int staffRef = std::max(m_engine->GetStaffPartRef(row, m_engine->GetRowStaffIndex(row)), 0);
    m_buffer.RemoveDerived(first, end, staffRef, callerFlag);
    DeriveStaffTempoPoints(*ctx, staff, m_buffer, staffRef, callerFlag, first, end);
}

int ScoreTempoBuffer::PrepareStaffCurve(int row, CGrCtCurve& curve) {
    store::ScoreContext* ctx = m_engine ? m_engine->GetContext() : nullptr;
    if (!ctx) return 0;
    const TempoStaff staff = StaffAt(row);
    if (staff.firstMeasure < 0) return 0;
    // The refresh has to precede TempoStartIndex, because removing and adding points shifts the
    // list's indices.
    RefreshStaffTempoPoints(row, staff.firstMeasure, staff.lastMeasure + 1, false);
    PlaceStaffTempoPoints(*ctx, staff, m_buffer, TempoStartIndex(m_buffer, staff.firstMeasure), curve);
    return 1;
}

int ScoreTempoBuffer::CommitStaffCurve(int row, const CGrCtCurve& curve) {
    store::ScoreContext* ctx = m_engine ? m_engine->GetContext() : nullptr;
    if (!ctx) return 0;
    // A list bound to another context holds that context's points and must not be written into
    // this one.
    if (m_buffer.Context() != ctx) AttachToScore(m_engine, true);
    const TempoStaff staff = StaffAt(row);
    if (staff.firstMeasure < 0) return 0;
    // A refused block leaves the score as it was; the working list is taken from it again.
    const bool committed = CommitStaffTempoCurve(*ctx, staff, m_buffer, curve);
    if (!committed) AttachToScore(m_engine, true);
    return committed ? 1 : 0;
}

// Hands out a copy: changes reach the entries in WriteToScore, and a further call here discards
// them.
std::span<std::int32_t> ScoreTempoBuffer::Values() {
    m_values.clear();
    for (const TempoPoint& p : m_buffer.Entries()) m_values.push_back(p.value);
    return m_values;
}

void ScoreTempoBuffer::WriteToScore() {
    const std::vector<TempoPoint>& entries = m_buffer.Entries();
    // The copies are matched by index, so after the entry count has changed they are ignored and
    // the block is written from the entries as they are.
    if (m_values.size() == entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            TempoPoint p = entries[i];
            p.value = static_cast<std::int16_t>(m_values[i]);
            m_buffer.InsertOrReplace(p);
        }
    }
    // Changed values of derived points stay in the list, as WriteBack stores user points only.
    m_buffer.WriteBack();
}

void ScoreTempoBuffer::DropEntries() {
    m_buffer.FreeEntries();
    m_values.clear();
}

std::unique_ptr<model::ControllerPane> ControllerModelHooks::CreateControllerPane() {
    return std::make_unique<CGrCtPane>();
}

std::unique_ptr<model::TempoBuffer> ControllerModelHooks::CreateTempoBuffer(model::ScoreEngine& engine) {
    return std::make_unique<ScoreTempoBuffer>(engine);
}


int CommitTempoCurve(document::CEMFDoc& doc, int row, const CGrCtCurve& curve,
                     std::span<const PendingTempoCurve> others) {
    if (!doc.scoreModel() || !doc.scoreModel()->GetContext()) return 0;
    model::ScoreEngine engine(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&engine)) return 0;
    // Built after the bracket opens, so the list is read from the context the engine has inside
    // the edit.
    ScoreTempoBuffer tempo(engine);
    if (tempo.CommitStaffCurve(row, curve) != 1) {
        doc.AbandonScoreEdit(&engine);  // no empty step for Undo
        return 0;
    }
    using store::kWalkRow;
    // These commits use the same list, so each builds on the ones before. Their results are not
    // checked: the row's own curve is already in, and a refusal makes CommitStaffCurve reread the
    // list before the next one.
    for (const PendingTempoCurve& other : others)
        if (other.curve && engine.SelectPackedPosition(other.position & 0x3FFFFFFFu, kWalkRow))
            tempo.CommitStaffCurve(kWalkRow, *other.curve);
    // The block lives in the score's tables, which only a new version keeps for Undo.
    const bool ended = doc.EndScoreEdit(&engine, 1, nullptr) != 0;
    return ended && !doc.editCancelled() ? 1 : 0;
}

}  // namespace playback_ui
