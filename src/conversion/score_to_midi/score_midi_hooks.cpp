/*
 * Answers the store's edit notifications for scores that have a linked MIDI document. Most calls
 * first look up that document and, without one, return a plain answer or pass on to the null
 * hooks. With one, small edits try to patch the MIDI in place and fall back to marking it stale,
 * while wider edits mark it stale straight away, leaving the work to the next creation. A scoped
 * object at the end puts the hooks in place and registers the function that makes the linked MIDI.
 */
#include "conversion/score_to_midi/score_midi_hooks.h"

#include <algorithm>
#include <bit>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "midi/document/mid_doc.h"
#include "midi/ports/device_masks.h"
#include "store/score_header.h"

namespace conversion {

int ScoreMidiStoreHooks::markStale(store::ScoreContext& ctx) {
    if (!FindLinkedMidiDoc(&ctx, ctx.owner)) return 0;
    SetLinkedMidiCreated(ctx.owner, &ctx, false);
    return 1;
}

bool ScoreMidiStoreHooks::EnsureStaffMidiTrack(store::ScoreHeader* header, store::ScoreContext& ctx, int staffIndex,
                                               int partStaffRef) {
    if (!FindLinkedMidiDoc(&ctx, header)) return NullStoreHooks::EnsureStaffMidiTrack(header, ctx, staffIndex, partStaffRef);
    return EnsureStaffTrack(ctx, staffIndex, partStaffRef) != nullptr;
}

std::uint16_t ScoreMidiStoreHooks::InsertScoreLinkEvent(store::ScoreHeader* header, store::ScoreContext& ctx,
                                                        const store::ScoreLinkEvent& event) {
    if (!FindLinkedMidiDoc(&ctx, header)) return NullStoreHooks::InsertScoreLinkEvent(header, ctx, event);
    // The namespace must be spelled out: inside the class the bare name finds this method and
    // hides the free function.
    const std::uint16_t id = conversion::InsertScoreLinkEvent(ctx, event);
    // The id stays valid as the answer; the mark only says that the rest of the MIDI no longer
    // matches the score.
    markStale(ctx);
    return id;
}

int ScoreMidiStoreHooks::RebuildLinkedMeasureMap(store::ScoreHeader* header, store::ScoreContext& ctx) {
    if (!FindLinkedMidiDoc(&ctx, header)) return NullStoreHooks::RebuildLinkedMeasureMap(header, ctx);
    return conversion::RebuildLinkedMeasureMap(header, &ctx);
}

int ScoreMidiStoreHooks::CreateMidiOfStaff(store::ScoreContext& ctx, int row, int, int, int, int) {
    if (!FindLinkedMidiDoc(&ctx, ctx.owner)) return 0;
    // A patch that cannot be done is no error. The stale mark also answers 1 for a linked score,
    // so the caller cannot tell from the result whether the MIDI is already up to date.
    if (PatchMidiOfStaff(ctx, row)) return 1;
    return markStale(ctx);
}

int ScoreMidiStoreHooks::CreateMidiOfScore(store::ScoreContext& ctx, int, int progressText) {
    if (!FindLinkedMidiDoc(&ctx, ctx.owner)) return 0;
    return CreateMidiOfScoreWithProgress(ctx, static_cast<std::uint32_t>(progressText));
}

int ScoreMidiStoreHooks::CreateMidiOfMeasure(store::ScoreContext& ctx, int row, int recordOffset) {
    if (!FindLinkedMidiDoc(&ctx, ctx.owner)) return 0;
    if (PatchMidiOfMeasure(ctx, row, recordOffset)) return 1;
    return markStale(ctx);
}

int ScoreMidiStoreHooks::UpdateMidiFromRecord(store::ScoreContext& ctx, int row, int, int nextOffset) {
    if (!FindLinkedMidiDoc(&ctx, ctx.owner)) return 0;
    if (conversion::UpdateMidiFromRecord(ctx, row, nextOffset)) return 1;
    return markStale(ctx);
}

int ScoreMidiStoreHooks::UpdateScoreLinkEvent(store::ScoreHeader*, store::ScoreContext& ctx, std::uint16_t linkId,
                                              const store::ScoreLinkEvent& event) {
    // The measure map follows the new repeat at once; the rest is made anew before playing.
    if (FindLinkedMidiDoc(&ctx, ctx.owner)) conversion::UpdateScoreLinkEvent(ctx, linkId, event);
    return markStale(ctx);
}

// Takes no event out of the MIDI itself; the stale mark leaves that to the next creation, which
// starts from the score.
int ScoreMidiStoreHooks::DeleteScoreLinkEvent(store::ScoreHeader*, store::ScoreContext& ctx, std::uint16_t, int,
                                              bool) {
    return markStale(ctx);
}

std::int32_t ScoreMidiStoreHooks::LinkEventTime(store::ScoreContext& ctx, int scorePart, int partStaffRef,
                                                std::uint16_t linkId) {
    // -1 stands for no linked document, since 0 is a valid tick.
    if (!FindLinkedMidiDoc(&ctx, ctx.owner)) return -1;
    return LinkTickOf(ctx, scorePart, partStaffRef, linkId);
}

// A part, a page or a system is not patched in place; these three only mark the MIDI stale.
int ScoreMidiStoreHooks::CreateMidiOfScorePart(store::ScoreContext& ctx, int) { return markStale(ctx); }
int ScoreMidiStoreHooks::CreateMidiOfPage(store::ScoreContext& ctx, int) { return markStale(ctx); }
int ScoreMidiStoreHooks::CreateMidiOfSystem(store::ScoreContext& ctx, int) { return markStale(ctx); }

void ScoreMidiStoreHooks::SetMidiLinkTableLocked(bool locked) {
    // The sense is reversed here: a locked table means links are disabled.
    SetMidiLinksEnabled(!locked);
}

int ScoreMidiStoreHooks::RebindContext(store::ScoreContext* from, store::ScoreContext* to) {
    // The link follows the score to its new version.
    if (from && to && from->owner && FindLinkedScoreContext(from->owner) == from) FindLinkedMidiDoc(to, from->owner);
    // Has to follow the lookup above, because the mark only takes effect on a context whose linked
    // document can be found. It is also made when there is no old context.
    if (to) markStale(*to);
    return NullStoreHooks::RebindContext(from, to);
}

// The members are built before this body runs, m_hooks ahead of m_installed, so the hooks are
// already in place when the maker is set.
ScopedScoreMidiHooks::ScopedScoreMidiHooks() { SetLinkedMidiMaker(CreateLinkedMidiOfScore); }

// The maker goes before the previous hooks come back.
ScopedScoreMidiHooks::~ScopedScoreMidiHooks() { SetLinkedMidiMaker(nullptr); }

// Counts the set bits of the mask, but answers 1 even when no device is chosen.
int ScoreMidiStoreHooks::ChosenOutputPortCount() { return std::max(1, std::popcount(unsigned{midi::MidiOutputPortMask()})); }

int ScoreMidiStoreHooks::OutputDeviceOfPort(int port) { return midi::GetDeviceOfPort(port, false); }

// 0 for a device that is not chosen.
int ScoreMidiStoreHooks::PortOfOutputDevice(int device) {
    const unsigned mask = midi::MidiOutputPortMask();
    if (device < 0 || device >= 8 || !(mask >> device & 1u)) return 0;
    // The port is the number of chosen devices below this one. With devices 1, 2 and 5 chosen,
    // device 5 is port 2 and device 1 is port 0, the same answer as for a device not chosen.
    return std::popcount(mask & ((1u << device) - 1));
}

}  // namespace conversion
