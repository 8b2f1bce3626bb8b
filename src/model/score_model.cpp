/*
 * Starts a score model with its edit-shape flag, layout bridge and registration, and forwards the
 * drawing origin to the pane.
 */
#include "model/score_model.h"

#include "model/model_registry.h"
#include "model/store_layout_bridge.h"

namespace model {

ScoreModel::ScoreModel(store::ScoreHeader* header, store::ScoreContext* context) : ScoreEngine(header, context) {
    m_bEditShape = (modelHooks().EditModeWord() & kEditShapeBit) ? 1 : 0;
    installStoreLayoutBridge();
    RegisterScoreModel(this);
}

void ScoreModel::SetDrawOrigin(std::int32_t x, std::int32_t y) {
    // Without a pane the origin is dropped, not remembered.
    if (m_Pane) m_Pane->SetOrigin(x, y);
}

}  // namespace model
