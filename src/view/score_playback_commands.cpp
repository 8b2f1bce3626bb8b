#include "view/score_playback_commands.h"

#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "model/score_model.h"
#include "view/score_view.h"

namespace view {
namespace {

struct ScoreKey {
    store::ScoreHeader* header = nullptr;
    store::ScoreContext* ctx = nullptr;
};

ScoreKey keyOf(CEMFView& view) {
    auto* doc = dynamic_cast<document::CEMFDoc*>(view.document());
    if (!doc || !doc->scoreModel()) return {};
    return {doc->scoreHeader(), doc->scoreModel()->GetContext()};
}

}  // namespace

void InstallScorePlaybackCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    commands.on(
        kCmdScorePlayPause,
        [v] {
            const ScoreKey k = keyOf(*v);
            conversion::SetScoreFollowWindow(k.header, k.ctx, v);
            conversion::PlayPauseLinkedMidi(k.header, k.ctx, midi::kNoTime);
        },
        [v](framework::CommandUpdate& u) {
            const ScoreKey k = keyOf(*v);
            u.enable(conversion::HasLinkedMidiDoc(k.header, k.ctx));
            u.setText(conversion::IsLinkedMidiPlaying(k.header, k.ctx) ? QStringLiteral("Pause")
                                                                       : QStringLiteral("Play"));
        });
    commands.on(
        kCmdScoreStop, [v] { conversion::StopLinkedMidi(keyOf(*v).header, keyOf(*v).ctx); },
        [v](framework::CommandUpdate& u) { u.enable(conversion::CanStopLinkedMidi(keyOf(*v).header, keyOf(*v).ctx)); });
    commands.on(
        kCmdScoreRewind, [v] { conversion::RewindLinkedMidi(keyOf(*v).header, keyOf(*v).ctx); },
        [v](framework::CommandUpdate& u) { u.enable(conversion::HasLinkedMidiDoc(keyOf(*v).header, keyOf(*v).ctx)); });
}

}  // namespace view
