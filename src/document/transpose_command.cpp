/*
 * Runs a transposition over the score as a single undo step. TransposeScore turns the user's
 * choices into a measure range, a staff filter and the key and clef found at the starting point,
 * builds the transposer from them, and hands it to RunTransposition with arguments that depend on
 * the mode. RunTransposition brackets the edit, and either keeps it and rebuilds the MIDI, or
 * takes it back when the run was cancelled or failed. The starting key and clef must be read
 * before the run, since the transposer is constructed with them.
 */
#include "document/transpose_command.h"

#include <algorithm>

#include "document/score_document.h"
#include "model/operations/score_walker.h"
#include "model/operations/transposer.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/selected_measures.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "store/midi_sync.h"
#include "store/staff_records.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/store_hooks.h"
#include "store/undo_history.h"

namespace document {
namespace {

constexpr std::uint32_t kTranspositionText = 261;
constexpr std::uint32_t kTranspositionFailed = 24744;
constexpr int kMidiProgressText = 256;

// The measure the editing position stands in: the number of the last bar line before it, or the
// staff's first measure.
int editingMeasure(model::ScoreModel& m) {
    model::ScoreScanner scanner(&m, store::kEditRow);
    const int at = store::CurrentRecordOffset(*m.GetContext(), store::kEditRow);
    // At offset 0 or below there is nothing to search, so -1 stands for "no bar line" and the
    // answer is measure 1.
    const int bar = at > 0 ? scanner.FindLastTagBefore(at, store::tagWord("barl")) : -1;
    if (bar < 0) return 1;
    const store::BarLineRec r(m.GetRowStaffBlock(store::kEditRow).record(bar));
    // A stored number may be negative, so its magnitude counts: -7 gives 7, and 0 is raised to 1.
    return std::max(1, std::abs(int(r.measureNumber())));
}

// Undoes the step just closed and moves the model to the context the undo reports, or to the
// header's current one if it reports none. Dropping the redo steps afterwards keeps the abandoned
// transposition from being redone.
void takeBack(model::ScoreModel& m, store::ScoreHeader* header) {
    store::ScoreContext* current = nullptr;
    if (store::UndoStep(header, &current)) {
        m.AttachScoreContext(current ? current : store::CurrentScoreContext(header));
        store::DiscardRedoSteps(header);
    }
}

}  // namespace

TransposeStart FindTransposeStart(model::ScoreModel& model, int partChoice, int from) {
    TransposeStart s;
    s.measure = editingMeasure(model);
    s.partStaff = std::max(0, model.GetStaffPartRef(store::kEditRow, model.GetRowStaffIndex(store::kEditRow)));
    // An explicit part choice counts from 1 and replaces both defaults: choice 3 looks up index 2,
    // and a `from` of -1 (whole score) becomes measure 1.
    if (partChoice > 0) {
        s.partStaff = model.GetStaffPartRef(store::kEditRow, partChoice - 1);
        s.measure = std::max(1, from);
    }
    model::ScoreScanner scanner(&model, store::kEditRow);
    s.currentKey = scanner.KeySignatureAtMeasure(s.measure, s.partStaff);
    s.currentClef = scanner.ClefAtMeasure(s.measure, s.partStaff);
    return s;
}

// Answers false with both measures 0 when there is no current part or it cannot be selected. The
// search uses the walk row, so the editing position stays put, and that row is released to score
// level before and after.
bool FindSelectedMeasures(model::ScoreModel& model, int& first, int& last) {
    first = last = 0;
    const int part = model.GetRowPartIndex(store::kEditRow);
    model.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
    if (part < 0 || !model.SelectRowPart(store::kWalkRow, part)) return false;
    const std::uint32_t range = model::SelectedMeasureRangeOfPart(model, store::kWalkRow);
    model.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
    first = model::FirstSelectedMeasure(range);
    last = model::LastSelectedMeasure(range);
    return range != 0;
}

TransposeOutcome RunTransposition(CEMFDoc& doc, model::Transposer& transposer, int first, int second, int ask) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return TransposeOutcome::kRefused;
    // MIDI sync is off during the edit. The earlier state is remembered so that each exit turns it
    // back on only if it was on before.
    const int wasOn = store::EnableMidiSync(0);
    if (!m->BeginUndoStep(store::kStepSnapshot)) {
        if (wasOn) store::EnableMidiSync(1);
        return TransposeOutcome::kRefused;
    }
    {
        // The tie pass runs inside the undo step, so taking the transposition back also reverts
        // its changes.
        model::CTransposeTiesPass ties(m, store::kEditRow);
        ties.Walk();
    }
    platform::BeginProgress(kTranspositionText, true);
    model::ScoreScanner scanner(m, store::kEditRow);
    // The staff count is held within 0 to 32767; 40000 staves would give a range of 32767.
    platform::SetProgressRange(0, std::min(std::max(scanner.CountPartStaves(-1), 0), 32767));
    platform::SetProgressStep(1);
    transposer.Run(first, second, ask);
    const bool cancelled = transposer.Cancelled();
    if (!cancelled) platform::EndProgress();
    // The step is closed even after a cancel or failure, because takeBack needs a finished step to
    // undo.
    m->EndUndoStep(1);
    if (wasOn) store::EnableMidiSync(1);

    if (cancelled || transposer.Failed()) {
        takeBack(*m, doc.scoreHeader());
        doc.updateAllViews(nullptr, 0, nullptr);
        if (cancelled) return TransposeOutcome::kCancelled;
        platform::MessageBoxById(kTranspositionFailed, platform::MessageIcon::Warning);
        return TransposeOutcome::kFailed;
    }
    doc.setModifiedFlag(true);
    // The linked MIDI is rebuilt in one go from the finished score, and only on success.
    store::storeHooks().CreateMidiOfScore(*m->GetContext(), 1, kMidiProgressText);
    doc.updateAllViews(nullptr, 0, nullptr);
    return TransposeOutcome::kDone;
}

TransposeOutcome TransposeScore(CEMFDoc& doc, const TransposeChoice& c) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return TransposeOutcome::kRefused;
    // Range 0 leaves both ends at -1, passed on as they are; other ranges use the caller's
    // measures.
    int from = -1, through = -1;
    if (c.range != 0) {
        from = c.from;
        through = c.through;
    }
    const TransposeStart start = FindTransposeStart(*m, c.partChoice, from);
    int partFilter = model::Transposer::kAllParts;
    // A chosen part takes precedence over the selection: range 1 filters by selected staves only
    // when partChoice is not positive.
    if (c.partChoice > 0) partFilter = start.partStaff;
    else if (c.range == 1) partFilter = model::Transposer::kSelectedStaves;
    const model::TransposeOptions& o = c.options;
    model::Transposer t(m, m->GetRowPartIndex(store::kEditRow), from, through, start.currentKey, c.targetKey, partFilter,
                        c.voiceChoice - 1, o.adjustStems, o.transposeSymbols, o.mode, o.strategy, start.currentClef,
                        o.moveRests);
    // The first two run arguments change meaning with the mode: target clef and octaves, key
    // difference and direction, or half steps and direction. Going from key 2 to key -1 passes -3.
    switch (o.mode) {
        case model::Transposer::kChangeClef: return RunTransposition(doc, t, c.targetClef, o.octaves, o.askNewChordSymbol);
        case model::Transposer::kChangeKey:
            return RunTransposition(doc, t, c.targetKey - start.currentKey, o.direction, o.askNewChordSymbol);
        default: return RunTransposition(doc, t, o.halfSteps, o.direction, o.askNewChordSymbol);
    }
}

}  // namespace document
