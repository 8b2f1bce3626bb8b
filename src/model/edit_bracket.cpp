#include "model/score_model.h"
#include "model/view_services.h"
#include "store/undo_history.h"

namespace model {

int ScoreEngine::CommitControllerEdits(int rebind) {
    if (rebind) RebindTempoBuffer();
    return m_Pane ? m_Pane->CommitEdits() : 0;
}

void ScoreEngine::RebindTempoBuffer() {
    if (m_pTempoBuffer) m_pTempoBuffer->AttachToScore(this, true);
}

int ScoreModel::IsDragInProgress() { return recordViewServices().IsDragInProgress(*this); }

int ScoreModel::BeginUndoStep(int level) {
    if (const int drag = IsDragInProgress()) return drag;
    current();
    m_nUndoLevel = 0;
    switch (level) {
        case store::kStepSnapshot:
            m_nUndoLevel = std::uint32_t(level);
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
    m_nUndoLevel = 0;
    if (!commit) return store::DiscardOpenStep(m_pHeader);
    switch (level) {
        case store::kStepSnapshot: return store::RecordSnapshotUndoStep(m_pHeader);
        case store::kStepStaff: {
            store::SetUndoRecording(m_pHeader, 1);
            const int result = store::RecordCurrentStaffStep(m_pHeader);
            store::SetUndoRecording(m_pHeader, 0);
            return result;
        }
        default: {
            store::SetUndoRecording(m_pHeader, 1);
            const int result = store::RecordSystemStep(m_pHeader, level);
            store::SetUndoRecording(m_pHeader, 0);
            return result;
        }
    }
}

}  // namespace model
