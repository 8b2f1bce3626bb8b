#include "model/store_layout_bridge.h"

#include "model/layout/beam_joining.h"
#include "model/layout/entry_points.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "model/view_services.h"
#include "store/layout_hooks.h"
#include "store/staff_records.h"

namespace model {
namespace {

class StoreLayoutBridge : public store::LayoutHooks {
public:
    int RelayoutColumnForStore(store::ScoreContext* ctx, int column) override {
        return model::RelayoutColumnForStore(ctx, column);
    }
    int AttachBeamSegment(store::ScoreContext& ctx, int row, int beam, int stem, bool stop) override {
        return model::AttachBeamSegment(&ctx, row, beam, stem, stop);
    }
    int JoinFollowingBeam(store::ScoreContext& ctx, int row, int beam, int stem, bool stop) override {
        return model::JoinFollowingBeam(&ctx, row, beam, stem, stop);
    }
    int RemoveTieById(store::ScoreContext* ctx, int tieId) override {
        return model::RemoveTieById(ctx, std::uint16_t(tieId));
    }
    bool IsInsertToneEnabled() override { return model::IsInsertToneEnabled(FindScoreModel(nullptr)); }
    void RelinkLyricSyllablesForStore(store::ScoreContext& ctx, int row) override {
        if (ScoreModel* model = FindScoreModel(&ctx)) recordViewServices().RelinkLyricSyllables(*model, row);
    }
    int PlaceKeySignatureForStore(store::ScoreContext* ctx, int row, int offset, int x) override {
        return model::PlaceKeySignatureForStore(ctx, offset, x, row);
    }
    int PlaceTimeSignatureForStore(store::ScoreContext* ctx, int row, int offset, int x) override {
        return model::PlaceTimeSignatureForStore(ctx, offset, x, row);
    }
    // The alignment of a system's signatures is declared by the staff relayout but not built
    // yet; until it is, signatures keep the places their own layout gave them.
    int AlignSignaturesInSystem(store::ScoreContext&, int) override { return 0; }
    int LayoutColumnForStore(store::ScoreContext* ctx, int column, int direction) override {
        return model::LayoutColumnForStore(ctx, column, direction);
    }
    // Glissandos belong to the score view's editing; until it provides them there are none.
    int FindGlissandoPartner(store::ScoreContext&) override { return 0; }
    int UnlinkGlissando(store::ScoreContext&) override { return 0; }
    int RelinkGlissandos(store::ScoreContext&, int) override { return 0; }
    int SplitCrossStaffArpeggioAtCursor(store::ScoreContext& ctx, int arpeggio) override {
        if (store::SetRecordOffset(ctx, store::kEditRow, arpeggio) == store::kNone) return 0;
        return model::SplitCrossStaffArpeggioAtCursor(&ctx, store::kEditRow);
    }
};

}  // namespace

void installStoreLayoutBridge() {
    static StoreLayoutBridge bridge;
    if (&store::layoutHooks() != &bridge) store::installLayoutHooks(&bridge);
}

}  // namespace model
