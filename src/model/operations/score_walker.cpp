#include "model/operations/score_walker.h"

#include <algorithm>

#include "model/cursor_guards.h"
#include "model/layout/entry_points.h"
#include "model/score_model.h"
#include "platform/progress.h"
#include "store/byte_fields.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model {
namespace {

constexpr std::uint32_t kProcessingText = 268;
constexpr int kMaxTieRemovals = 8;

}  // namespace

CScoreWalker::CScoreWalker(ScoreModel* model, int row) : m_model(model), m_row(row), m_scanner(model, row) {}

int CScoreWalker::Walk() {
    platform::CProgressDlg progress(kProcessingText, false);
    const int staves = m_scanner.CountAllStaves();
    platform::SetProgressRange(0, std::clamp(staves, 0, 32767));
    platform::SetProgressStep(1);
    CursorPositionGuard keep(m_model, m_row, false);
    m_model->ReleaseCursorToLevel(m_row, store::kLevelScore);
    int result = 1;
    ScoreModel& m = *m_model;
    for (int p = m.SelectRowPart(m_row, 0); p && result; p = m.SelectRowPart(m_row, store::kSelectNext)) {
        for (int g = m.SelectRowPage(m_row, 0); g && result; g = m.SelectRowPage(m_row, store::kSelectNext)) {
            for (int s = m.SelectRowSystem(m_row, 0); s && result; s = m.SelectRowSystem(m_row, store::kSelectNext)) {
                for (int t = m.SelectRowStaff(m_row, 0); t && result; t = m.SelectRowStaff(m_row, store::kSelectNext)) {
                    platform::StepProgress();
                    result = VisitStaff();
                }
            }
        }
    }
    return result;
}

int CTransposeTiesPass::findInRing(std::uint16_t id) const {
    for (int i = 1; i < 32; ++i) {
        const int slot = (m_write - i + 32) % 32;
        if (m_ring[std::size_t(slot)] == id) return slot;
    }
    return -1;
}

int CTransposeTiesPass::VisitStaff() {
    int removalsLeft = kMaxTieRemovals;
    int off = 0;
    for (;;) {
        off = m_scanner.ScanToTagFamily(off, store::tagWord("tie?"));
        if (off < 0) break;
        const std::uint8_t* r = m_model->GetRowStaffBlock(m_row).record(off);
        const std::uint16_t id = store::loadU16(r + 16);
        const int slot = findInRing(id);
        if (store::loadTag(r) == store::tagWord("tieb")) {
            if (slot < 0) {
                m_ring[std::size_t(m_write)] = id;
                m_write = (m_write + 1) % 32;
            }
        } else if (store::loadTag(r) == store::tagWord("tie-")) {
            if (slot >= 0) {
                m_ring[std::size_t(slot)] = 0;
                if (slot == (m_write + 31) % 32) m_write = slot;
            } else if (removalsLeft > 0) {
                RemoveTieById(m_model->GetContext(), id);
                --removalsLeft;
                off = 0;
            }
        }
    }
    return 1;
}

}  // namespace model
