/*
 * Manages the tempo and velocity controllers of a score view and brackets edits into undo steps.
 * The engine's methods pass work on to two optional parts, the controller pane and the tempo
 * buffer, and do without whichever is null; the display byte in the program settings steers
 * colours, removal and the warning. BeginUndoStep and EndUndoStep are a pair joined by
 * m_nUndoLevel, which holds the level of the open step and is 0 when none is open.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "model/controller_colours.h"
#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/view_services.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "platform/services.h"
#include "store/score_versions.h"
#include "store/undo_history.h"

namespace model {
namespace {

constexpr std::uint32_t kTempoTextId = 122;
// The controller display byte of the score-view settings: kind in the high nibble (1 velocity,
// 2 tempo), display state in the low one (0 hidden, 1 a band under the staff, 2 and 3 over the
// staves).
constexpr std::size_t kControllerModeByte = 104;
constexpr int kVelocityKind = 1;
constexpr int kControllerTypes = 4;
constexpr std::uint8_t kTempoBandMode = 0x21;
constexpr int kSlowestTempo = 30;
constexpr int kFastestTempo = 200;

std::uint8_t controllerMode() { return platform::programSettings().enfView.u8(kControllerModeByte); }

}  // namespace

// Pulls the values towards the midpoint of their lowest and highest, by the given share of each
// distance. With 60 and 120 and a factor of 0.5 the middle is 90: 60 moves by trunc(15.5) to 75,
// 120 by trunc(-14.5) to 106. Answers 0 and changes nothing for an empty span, equal values or a
// factor not strictly between 0 and 1.
int NormalizeTempoValues(std::span<std::int32_t> values, double factor) {
    if (values.empty() || !(factor > 0.0 && factor < 1.0)) return 0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    if (*low == *high) return 0;
    // Taken before the loop, as low and high point into the values it overwrites.
    const int middle = (*low + *high) / 2;
    for (std::int32_t& v : values)
        v = std::clamp(v + int(std::trunc(factor * (middle - v) + 0.5)), kSlowestTempo, kFastestTempo);
    return 1;
}

int ScoreEngine::RemoveControllersAt(int row, int velocity) {
    const int mode = controllerMode();
    const int kind = mode >> 4, state = mode & 0x0F;
    // The velocity argument must fit the display: 1 goes with the velocity band under the staff, 0
    // with either display over the staves. Other combinations remove nothing.
    const bool band = kind == kVelocityKind && state == 1 && velocity == 1;
    const bool over = (state == 2 || state == 3) && velocity == 0;
    if (!m_Pane || !(band || over)) return 0;
    const std::uint32_t position = GetPackedCursorPosition(row);
    for (int type = 0; type < kControllerTypes; ++type) m_Pane->RemoveControllers(position, type);
    return kControllerTypes;
}

void ScoreEngine::SetActiveStaffDisplay(int value) {
    if (m_Pane && m_Pane->DisplayOption() != value) m_Pane->SetDisplayOption(value);
}

int ScoreEngine::ResetTempoController() {
    if (m_pTempoBuffer && !m_pTempoBuffer->Values().empty()) m_pTempoBuffer->DropEntries();
    if (store::ScoreContext* ctx = current()) store::FreeTempoBlock(*ctx);
    return 1;
}

int ScoreEngine::NormalizeTempoController(double factor) {
    if (!m_pTempoBuffer) return 0;
    // Attached first so that the values belong to this score. They are changed in place, and go
    // back to the score only when the result is 1.
    m_pTempoBuffer->AttachToScore(this, false);
    const std::span<std::int32_t> values = m_pTempoBuffer->Values();
    if (values.empty()) return 0;
    const int result = NormalizeTempoValues(values, factor);
    if (result == 1) m_pTempoBuffer->WriteToScore();
    return result;
}

void ScoreEngine::SetTempoBufferOption(std::uint32_t value) {
    if (m_pTempoBuffer) m_pTempoBuffer->SetOption(value);
}

int ScoreEngine::WarnTempoControllerStale() {
    platform::ApplicationSettings& app = platform::programSettings().application;
    if (controllerMode() != kTempoBandMode || !app.option(platform::option_bits::kWarnTempoControllerStale)) return 0;
    int dontShow = 0;
    platform::ShowCheckMessageBox(platform::kAppTitleStringId, kTempoTextId, platform::kDoNotDisplayInformationStringId,
                                  platform::kMbOk | platform::kMbIconInformation, &dontShow);
    // Ticking the box turns the option off, so later calls answer 0 without showing it.
    if (dontShow) app.setOption(platform::option_bits::kWarnTempoControllerStale, false);
    return 1;
}

void ScoreEngine::ApplyControllerSettings() {
    if (m_pTempoBuffer) m_pTempoBuffer->AttachToScore(this, true);
    if (m_Pane) m_Pane->CommitEdits();
    GiveControllerColours();
}

void ScoreEngine::GiveControllerColours() {
    if (!m_Pane) return;
    const ControllerPaneColours c = PaneColoursFor(controllerMode());
    m_Pane->SetBackgroundColors(c.backgroundPlot, c.backgroundCurve);
    m_Pane->SetColors(1, c.plotActive, c.curve);
    m_Pane->SetColors(0, c.plotInactive, c.curve);
}

int ScoreEngine::UpdateControllerPanes(int midi, ScoreEngine* engine, int clear) {
    if (!m_Pane) return 0;
    ScoreEngine& target = engine ? *engine : *this;
    // The guard is on the target's edit row, not on this engine's, and lives until the commit has
    // returned.
    const CursorPositionGuard keep(&target, store::kEditRow, false);
    return m_Pane->CommitWindows(target, midi != 0, clear != 0);
}

void ScoreEngine::RebuildControllerMidi() {
    if (!m_Pane) return;
    const CursorPositionGuard keep(this, store::kEditRow, false);
    m_Pane->RecreateMidiOfEdited(*this);
}

int ScoreEngine::ReloadControllerWindows(ScoreEngine* engine) {
    if (m_Pane) m_Pane->RefreshAllWindows(engine ? *engine : *this);
    return 0;
}

void ScoreEngine::DumpTempoBuffer() {
    if (m_pTempoBuffer)
        platform::MessageBoxText(QString::fromStdString(m_pTempoBuffer->DumpText()), platform::MessageIcon::Information);
}

int ScoreEngine::CommitControllerEdits(int rebind) {
    if (rebind) RebindTempoBuffer();
    return m_Pane ? m_Pane->CommitEdits() : 0;
}

void ScoreEngine::RebindTempoBuffer() {
    if (m_pTempoBuffer) m_pTempoBuffer->AttachToScore(this, true);
}

int ScoreModel::IsDragInProgress() {
    if (m_DragState.draggedRecord >= 0) return 1;  // a symbol drag holds its own step
    return recordViewServices().IsDragInProgress(*this);
}

int ScoreModel::BeginUndoStep(int level) {
    // A drag's answer is passed on without opening a step, so a result other than 0 does not prove
    // that one is open.
    if (const int drag = IsDragInProgress()) return drag;
    current();
    m_nUndoLevel = 0;
    switch (level) {
        case store::kStepSnapshot:
            m_nUndoLevel = std::uint32_t(level);
            // A snapshot is recorded both here and on commit; the other levels switch recording on
            // just around the store call.
            return store::RecordSnapshotUndoStep(m_pHeader);
        case store::kStepSystem:
        case store::kStepTwoSystems:
        case store::kStepStaff: {
            m_nUndoLevel = std::uint32_t(level);
            store::SetUndoRecording(m_pHeader, 1);
            const int result = store::RecordEditStart(m_pHeader, level);
            store::SetUndoRecording(m_pHeader, 0);
            return result;
        }
        default: return 0;
    }
}

int ScoreModel::EndUndoStep(int commit) {
    if (const int drag = IsDragInProgress()) return drag;
    if (m_nUndoLevel == 0) return 0;
    current();
    const int level = int(m_nUndoLevel);
    // Cleared before the work, so a second call finds no open step and answers 0.
    m_nUndoLevel = 0;
    if (!commit) return store::DiscardOpenStep(m_pHeader);
    // Runs before the recording below so that what the pass changes belongs to the same step.
    RunCommitPass();
    switch (level) {
        case store::kStepSnapshot: return store::RecordSnapshotUndoStep(m_pHeader);
        case store::kStepStaff: {
            store::SetUndoRecording(m_pHeader, 1);
            const int result = store::RecordCurrentStaffStep(m_pHeader);
            store::SetUndoRecording(m_pHeader, 0);
            return result;
        }
        // Takes both kStepSystem and kStepTwoSystems, with the level passed on to the store.
        default: {
            store::SetUndoRecording(m_pHeader, 1);
            const int result = store::RecordSystemStep(m_pHeader, level);
            store::SetUndoRecording(m_pHeader, 0);
            return result;
        }
    }
}

}  // namespace model
