/*
 * Carries layout requests from the store up to the model, so that the store needs to know only the
 * LayoutHooks interface. Most hooks hand their arguments straight to a model function; others
 * first look up the ScoreModel that belongs to the context and answer 0, or do nothing, when there
 * is none. installStoreLayoutBridge has to run before the store can reach these hooks.
 */
#include "model/store_layout_bridge.h"

#include "model/layout/beam_joining.h"
#include "model/layout/entry_points.h"
#include "model/layout/staff_relayout.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "model/staff_metrics.h"
#include "model/view_services.h"
#include "store/byte_fields.h"
#include "store/layout_hooks.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/staff_records.h"

namespace model {
namespace {

// Holds no state of its own, so one instance serves every score context.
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
        // The id is cut to its low 16 bits on the way.
        return model::RemoveTieById(ctx, std::uint16_t(tieId));
    }
    // This hook receives no context, so the model is looked up with a null one.
    bool IsInsertToneEnabled() override { return model::IsInsertToneEnabled(FindScoreModel(nullptr)); }
    void RelinkLyricSyllablesForStore(store::ScoreContext& ctx, int row) override {
        if (ScoreModel* model = FindScoreModel(&ctx)) recordViewServices().RelinkLyricSyllables(*model, row);
    }
    int PlaceKeySignatureForStore(store::ScoreContext* ctx, int row, int offset, int x) override {
        // The model function takes the row last and the store passes it second, so the arguments
        // change places; the time signature hook does the same.
        return model::PlaceKeySignatureForStore(ctx, offset, x, row);
    }
    int PlaceTimeSignatureForStore(store::ScoreContext* ctx, int row, int offset, int x) override {
        return model::PlaceTimeSignatureForStore(ctx, offset, x, row);
    }
    // The staff relayout aligns row 0's system; the store always edits on row 0.
    int AlignSignaturesInSystem(store::ScoreContext& ctx, int row) override {
        // Any other row answers 0 with nothing aligned.
        if (row != store::kEditRow) return 0;
        model::AlignSignaturesInSystem(&ctx);
        return 1;
    }
    int LayoutColumnForStore(store::ScoreContext* ctx, int column, int direction) override {
        return model::LayoutColumnForStore(ctx, column, direction);
    }
    int FindGlissandoPartner(store::ScoreContext& ctx) override {
        ScoreModel* model = FindScoreModel(&ctx);
        return model ? model->FindGlissandoPartner(store::kEditRow) : 0;
    }
    int UnlinkGlissando(store::ScoreContext& ctx) override {
        ScoreModel* model = FindScoreModel(&ctx);
        // The stem comes from the row's current slot, so the cursor must already stand on the
        // right record.
        const store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, store::kEditRow);
        if (!model || !slot) return 0;
        return model->UnlinkGlissando(store::kEditRow, slot->stem);
    }
    int RelinkGlissandos(store::ScoreContext& ctx, int scope) override {
        ScoreModel* model = FindScoreModel(&ctx);
        return model ? model->RelinkGlissandos(scope) : 0;
    }
    int FindGlissandoCrossings(store::ScoreContext* ctx, int row, std::uint32_t position, std::uint32_t* previous,
                               std::uint32_t* next) override {
        ScoreModel* model = FindScoreModel(ctx);
        // Only the low byte of the model's answer is passed on.
        return model ? model->FindGlissandoCrossings(row, position, previous, next) & 0xFF : 0;
    }
    int SplitCrossStaffArpeggioAtCursor(store::ScoreContext& ctx, int arpeggio) override {
        // The split works at the cursor, so the cursor is set to the arpeggio first; an offset it
        // cannot be set to answers 0.
        if (store::SetRecordOffset(ctx, store::kEditRow, arpeggio) == store::kNone) return 0;
        return model::SplitCrossStaffArpeggioAtCursor(&ctx, store::kEditRow);
    }
    // A band of two line spacings, three above the staff's top line or seven below it.
    int PlaceHairpinVertically(store::ScoreContext& ctx, bool above, int begin, int end) override {
        ScoreModel* model = FindScoreModel(&ctx);
        if (!model) return 0;
        StaffMetrics metrics;
        ComputeStaffMetrics(metrics, *model, store::kEditRow, nullptr);
        store::StaffBlockRef b = model->GetRowStaffBlock(store::kEditRow);
        if (!b || begin < 0 || end < 0 || begin > b.sendOffset() || end > b.sendOffset()) return 0;
        const int s = metrics.lineSpacing;
        store::ShortRect box = store::RecordView(b.record(begin)).box();
        // With a line spacing of 8 the band runs from -40 to -24 above the staff, or from 56 to 72
        // below it.
        box.top = std::int16_t(above ? -5 * s : 7 * s);
        box.bottom = std::int16_t(above ? -3 * s : 9 * s);
        store::RecordView(b.record(begin)).setBox(box);
        // Both end records get the same box, with the left and right edges of the begin record.
        store::RecordView(b.record(end)).setBox(box);
        return 1;
    }
};

}  // namespace

void installStoreLayoutBridge() {
    // Static, because the store goes on using the object after this call returns. Calling again
    // changes nothing while the bridge is still the installed one.
    static StoreLayoutBridge bridge;
    if (&store::layoutHooks() != &bridge) store::installLayoutHooks(&bridge);
}

}  // namespace model
