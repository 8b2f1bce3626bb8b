#include "view/score_playback_commands.h"

#include <algorithm>

#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "document/ui/score_frame.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "store/score_levels.h"
#include "view/playback_follow.h"
#include "view/score_view.h"

namespace view {
namespace {
// The controller display byte of the score-view settings (its low four bits the display mode).
constexpr std::size_t kControllerDisplayByte = 104;
}  // namespace

ScoreKey keyOf(CEMFView& view) {
    auto* doc = dynamic_cast<document::CEMFDoc*>(view.document());
    if (!doc || !doc->scoreModel()) return {};
    return {doc->scoreHeader(), doc->scoreModel()->GetContext()};
}

// Play-Pause from a view: a paired window's score side plays alone, its image pane closed until
// playback ends.
void PlayPauseFromView(CEMFView& view) {
    CEMFView* v = &view;
    const ScoreKey k = keyOf(*v);
    model::ScoreModel* m = v->Model();
    if (m) m->ReleaseCursorToLevel(v->cursorRow(), store::kLevelPage);
    // What the controller windows over the staves hold is played too.
    const int controllerDisplay = platform::programSettings().enfView.u8(kControllerDisplayByte) & 0x0F;
    if (m && (controllerDisplay == 2 || controllerDisplay == 3)) m->UpdateControllerPanes(1, nullptr, 1);
    if (conversion::IsLinkedMidiPlaying(k.header, k.ctx)) {
        conversion::PlayPauseLinkedMidi(k.header, k.ctx, midi::kNoTime);
        return;
    }
    // The score side of a paired window plays alone: the image pane closes until playback
    // ends.
    auto* splitter = qobject_cast<document::CEMFSplitter*>(v->parentWidget());
    int imageRow = -1;
    if (splitter && splitter->rowCount() == 2)
        for (int row = 0; row < 2; ++row)
            if (splitter->paneView(row) != v && !dynamic_cast<CEMFView*>(splitter->paneView(row))) imageRow = row;
    if (imageRow >= 0) {
        SetFollowState(kFollowingUnpaired);
        splitter->DeleteView(imageRow);
    } else {
        SetFollowState(kFollowing);
    }
    conversion::SetScoreFollowWindow(k.header, k.ctx, v);
    if (m) m->m_nPart = std::uint32_t(std::max(0, m->GetRowPartIndex(v->cursorRow())));
    conversion::PlayPauseLinkedMidi(k.header, k.ctx, midi::kNoTime);
}

void InstallScorePlaybackCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    commands.on(kCmdScorePlayPause, [v] { PlayPauseFromView(*v); },
        [v](framework::CommandUpdate& u) {
            const ScoreKey k = keyOf(*v);
            u.enable(conversion::HasLinkedMidiDoc(k.header, k.ctx));
            u.setText(conversion::IsLinkedMidiPlaying(k.header, k.ctx) ? QStringLiteral("Pause")
                                                                       : QStringLiteral("Play"));
        });
    // The space bar plays the score of the view with the focus.
    commands.on(kCmdScoreSpacePlay, [v] { PlayPauseFromView(*v); });
    commands.on(
        kCmdScoreStop, [v] { conversion::StopLinkedMidi(keyOf(*v).header, keyOf(*v).ctx); },
        [v](framework::CommandUpdate& u) { u.enable(conversion::CanStopLinkedMidi(keyOf(*v).header, keyOf(*v).ctx)); });
    commands.on(
        kCmdScoreRewind,
        [v] {
            // The editing position goes back to the start of its score part.
            if (model::ScoreModel* m = v->Model();
                m && m->SelectRowPage(store::kEditRow, 0) == store::kLevelPage && m->SelectRowSystem(store::kEditRow, 0) == store::kLevelSystem)
                m->SelectRowStaff(store::kEditRow, 0);
            v->onDocumentUpdate(nullptr, 0, nullptr);
            conversion::RewindLinkedMidi(keyOf(*v).header, keyOf(*v).ctx);
        },
        [v](framework::CommandUpdate& u) { u.enable(conversion::HasLinkedMidiDoc(keyOf(*v).header, keyOf(*v).ctx)); });
    commands.on(
        kCmdScoreMidiDevices, [v] { conversion::OpenLinkedMidiDevices(keyOf(*v).header, keyOf(*v).ctx); },
        [v](framework::CommandUpdate& u) {
            u.enable(conversion::CanOpenLinkedMidiDevices(keyOf(*v).header, keyOf(*v).ctx));
        });
}

}  // namespace view
