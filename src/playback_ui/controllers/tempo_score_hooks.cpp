/*
 * Links the tempo controller to playback and measure numbering through two callbacks. One attaches
 * a temporary tempo buffer to the score and returns its ramp points and ramp ends; the other loads
 * the tempo block into a temporary buffer and renumbers it.
 */
#include "playback_ui/controllers/tempo_score_hooks.h"

#include "model/score_engine.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "store/measure_renumbering.h"

namespace playback_ui {

std::vector<conversion::RampTempo> DeriveTempoRamps(store::ScoreContext& ctx) {
    std::vector<conversion::RampTempo> out;
    model::ScoreEngine engine(ctx.owner, &ctx);
    ScoreTempoBuffer tempo(engine);
    tempo.AttachToScore(&engine, true);
    const CGrCtTempoBuffer& buffer = tempo.Buffer();
    for (const TempoPoint& p : buffer.Entries())
        if (TempoKind(p) == kTempoRampPoint || buffer.IsRampEnd(p)) out.push_back({p.measure, p.dX, p.value});
    return out;
}

void RenumberTempoPoints(store::ScoreContext& ctx, int scorePart, const std::map<int, int>& oldToNew) {
    if (scorePart != 0 || !ctx.tempoBlock || ctx.tempoBlockSize <= 0) return;
    CGrCtTempoBuffer buffer;
    buffer.AttachToContext(&ctx);
    // The buffer is local: the new numbers reach the score through the write-back inside
    // RenumberMeasures.
    buffer.RenumberMeasures(oldToNew);
}

void InstallTempoControllerHooks() {
    conversion::SetTempoRampsOfScore(DeriveTempoRamps);
    store::SetMeasureRenumberObserver(RenumberTempoPoints);
}

}  // namespace playback_ui
