/*
 * Registers the handlers for the playback options in the view's command map. A command first hands
 * the new value to the conversion side, along with the view's score context, and then writes the
 * matching bit of the option word in the document settings. The update callbacks read the live
 * options, not the stored word, so menu marks follow what conversion uses. The handlers capture
 * the view by pointer, so it must outlive them.
 */
#include "view/playback_option_commands.h"

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/playback_options.h"
#include "document/score_document.h"
#include "framework/command_target.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "view/score_playback_commands.h"
#include "view/score_view.h"

namespace view {
namespace {

constexpr int kOptionWord = 44;  // the document settings' option word, low byte
constexpr std::uint32_t kTrillsUpBit = 0x01, kLockBit = 0x02, kGraceBeforeBit = 0x04, kSwingBit = 0x40;

// Reads, changes and writes back one word, so the other options' bits survive: from 0x05, setting
// 0x40 gives 0x45, and clearing 0x04 then gives 0x41.
void keep(std::uint32_t bit, bool on) {
    platform::EnfDocumentSettings& s = platform::programSettings().enfDocument;
    const std::uint32_t v = s.u32(kOptionWord);
    s.setU32(kOptionWord, on ? v | bit : v & ~bit);
}

// Null while the view has no model; the handlers pass that on as it is.
store::ScoreContext* contextOf(CEMFView& view) {
    model::ScoreModel* m = view.Model();
    return m ? m->GetContext() : nullptr;
}

}  // namespace

void InstallPlaybackOptionCommands(CEMFView& view, framework::CommandMap& commands) {
    CEMFView* v = &view;
    const auto& options = conversion::GetPlaybackOptions;
    commands.on(
        kCmdSwing,
        [v] {
            // Read before the setter changes it; the same value goes to both places, so they
            // agree.
            const bool on = !conversion::GetPlaybackOptions().swing;
            conversion::SetSwing(on, contextOf(*v));
            keep(kSwingBit, on);
        },
        [options](framework::CommandUpdate& u) {
            u.enable();
            u.setCheck(options().swing);
        });
    // Each item captures its own direction, so choosing the checked one sets it again instead of
    // toggling.
    for (const bool up : {true, false})
        commands.on(
            up ? kCmdTrillsUp : kCmdTrillsDown,
            [v, up] {
                conversion::SetTrillDirection(up, contextOf(*v));
                keep(kTrillsUpBit, up);
            },
            [options, up](framework::CommandUpdate& u) {
                u.enable();
                u.setRadio(options().trillsUp == up);
            });
    for (const bool before : {false, true})
        commands.on(
            before ? kCmdGraceBeforeTheBeat : kCmdGraceOnTheBeat,
            [v, before] {
                conversion::SetGraceNoteTiming(before, contextOf(*v));
                keep(kGraceBeforeBit, before);
            },
            [options, before](framework::CommandUpdate& u) {
                u.enable();
                u.setRadio(options().graceBeforeTheBeat == before);
            });
    // The view's play range is given again: its measures may have changed length.
    commands.on(
        kCmdLockToTimeSignature,
        [v] {
            const bool on = !conversion::GetPlaybackOptions().lockToTimeSignature;
            conversion::SetLockToTimeSignature(on, contextOf(*v));
            keep(kLockBit, on);
            // With no context the key names no score, and the range is left alone.
            const ScoreKey k = keyOf(*v);
            if (k.ctx) conversion::SetLinkedMidiPlayRange(k.header, k.ctx, v->PlayRange().first, v->PlayRange().last);
        },
        [options](framework::CommandUpdate& u) {
            u.enable();
            u.setCheck(options().lockToTimeSignature);
        });
}

}  // namespace view
