/*
 * Lets callers that hold only a part, a layout index and a link id work on the linked MIDI. Nearly
 * every function resolves the id to its link event afresh, acts on it or hands it to the overload
 * that takes the event, and answers a neutral value when the id finds nothing. Work that also
 * concerns the measure links of track 0 reaches them through the staff's link, so that link has to
 * be found first. Functions that can remove events stop playback before they touch a track.
 */
#include "conversion/score_to_midi/link_moves.h"

#include "conversion/score_to_midi/midi_emission.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/player/midi_player.h"

namespace conversion {
namespace {

// Null when the staff's own track is track 0, so that callers which treat both tracks do not work
// through the same one twice.
midi::CMidiTrack* track0Of(midi::CMidDoc& doc, const midi::CMidiTrack* staffTrack) {
    midi::CMidiTrack* t = doc.GetSequence().GetTrack(0);
    return t != staffTrack ? t : nullptr;
}

void stopPlayback(midi::CMidDoc& doc) {
    if (!doc.GetPlayer().IsStopped()) doc.GetPlayer().Stop(false);
}

}  // namespace

std::int32_t SetLinkTime(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                         std::int32_t tick, bool withMeasureLink) {
    CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!link || !doc) return 0;
    // The measure link is found by the staff link's tick before either moves.
    midi::CMidiTrack* track0 = withMeasureLink ? track0Of(*doc, link->GetTrackObject()) : nullptr;
    CScoreLinkEvent* measure = track0 ? ConductorLinkOf(*track0, *link) : nullptr;
    // Both links are sent to the same absolute tick rather than moved by the same distance. Only
    // the staff link's shift is answered; that of the measure link is dropped.
    const std::int32_t shift = link->ShiftTime(tick);
    if (measure) measure->ShiftTime(tick);
    return shift;
}

int RemoveEventsBetweenLinks(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t startId,
                             std::uint16_t stopId, bool withTrack0) {
    CScoreLinkEvent* start = FindScoreLink(ctx, scorePart, layoutIndex, startId);
    midi::CMidDoc* doc = EmissionDocument(ctx);
    midi::CMidiTrack* track = start ? start->GetTrackObject() : nullptr;
    if (!track || !doc) return 0;
    stopPlayback(*doc);
    // An id that finds no link leaves `stop` null just as id 0 does, so the removal then ends at
    // the next link.
    CScoreLinkEvent* stop = stopId != 0 ? FindScoreLink(ctx, scorePart, layoutIndex, stopId) : nullptr;
    // A stop link that does not follow the start would let the walk run on to the track's end.
    if (stop) {
        // The walk begins behind the start link, so a stop equal to the start is refused as well.
        // Refusing happens before either track is changed, though playback has already stopped by
        // then.
        const CScoreLinkEvent* l = start->GetNextLink();
        while (l && l != stop) l = l->GetNextLink();
        if (!l) return 0;
    }
    // Track 0 has its own link events with their own keys, so both ends are translated to measure
    // links first. When the start has no measure link, only the staff's track is emptied.
    if (withTrack0)
        if (midi::CMidiTrack* track0 = track0Of(*doc, track))
            if (CScoreLinkEvent* measure = ConductorLinkOf(*track0, *start)) {
                CScoreLinkEvent* measureStop = stop ? ConductorLinkOf(*track0, *stop) : nullptr;
                // A stop link without a measure link stops at the next link rather than running on.
                RemoveLinkedEvents(*track0, measure->GetKey(), measureStop ? measureStop->GetKey() : 0, -1);
            }
    RemoveLinkedEvents(*track, start->GetKey(), stop ? stop->GetKey() : 0, -1);
    return 1;
}

bool SetSystemLinks(store::ScoreContext& ctx, int scorePart, int layoutIndex, int page, int system, bool remove,
                    bool withTrack0, StaffSystemLinks& out) {
    // The document is taken from the track, which is made here if needed; on failure `out` is left
    // as it was.
    midi::CMidiTrack* track = EnsureStaffTrack(ctx, scorePart, layoutIndex);
    midi::CMidDoc* doc = track ? track->GetDocument() : nullptr;
    if (!doc) return false;
    stopPlayback(*doc);
    out.staff = FindSystemLinks(*track, scorePart, page, system, remove);
    // Cleared first, so that a reused `out` does not keep track 0 links of an earlier call when
    // track 0 is not searched.
    out.track0 = {};
    if (withTrack0)
        if (midi::CMidiTrack* track0 = track0Of(*doc, track))
            out.track0 = FindSystemLinks(*track0, scorePart, page, system, remove);
    return true;
}

namespace {

// Ids have 16 bits while list keys can be larger. A key of 0x10005 would be cut to 5 and name
// another link, so keys from 0xFFFF up become 0, like a null link.
std::uint16_t idOf(const CScoreLinkEvent* link) {
    const midi::ListKey key = link ? link->GetKey() : 0;
    return key != midi::kNoKey && key < 0xFFFF ? static_cast<std::uint16_t>(key) : 0;
}

}  // namespace

int SetLinkRecordOffset(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId, int offset) {
    CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    return link ? link->ShiftRecordOffset(offset) : 0;
}

bool GetLinkPosition(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                     LinkPosition& out) {
    const CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    if (!link) return false;
    out.scorePart = link->GetPart();
    out.page = link->GetPage();
    out.system = link->GetSystem();
    out.staff = link->GetStaff();
    out.recordOffset = link->GetScoreRecordOffset();
    return true;
}

bool ReadMeasureState(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                      MeasureState& out) {
    const CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    if (!link) return false;
    out = ReadMeasureState(*link);
    return true;
}

int WriteMeasureState(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                      const MeasureState& state) {
    CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    if (!link) return 0;
    WriteMeasureState(*link, state);
    // Tells that the link was found and written, not that its state was different before.
    return 1;
}

int StoreVoiceState(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t endLinkId,
                    const VoiceTrillState& state) {
    CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, endLinkId);
    if (!link) return 0;
    // All four voices are replaced together, so the caller has to fill in the voices that have no
    // trill too.
    link->m_trillAccidental = state.accidental;
    link->m_trillSetting = state.setting;
    link->m_trillRemaining = state.remaining;
    link->m_trillPhase = state.phase;
    return 1;
}

int SetLinkStaffTable(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                      std::uint32_t staffTable) {
    CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    if (!link) return 0;
    // Replaces the word for all four voices at once: part entries 1, 2, 3 and 4 arrive as
    // 0x04030201, voice 0 in the lowest byte.
    link->m_staffTable = staffTable;
    return 1;
}

int GetGraceFlag(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId) {
    const CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    // The other bits of the state are masked out. A 0 can mean a missing link or cleared bits;
    // SetGraceFlag tells these apart with -1.
    return link ? link->m_state & CScoreLinkEvent::kGraceFlags : 0;
}

int SetGraceFlag(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId, int bits, bool on) {
    CScoreLinkEvent* link = FindScoreLink(ctx, scorePart, layoutIndex, linkId);
    return link ? SetGraceFlag(*link, static_cast<std::uint8_t>(bits), on) : -1;
}

std::uint16_t FindNextMeasureLink(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId) {
    // The inner call passes a link pointer and so picks the link chain's overload, not this
    // function again; the two functions below work the same way.
    return idOf(FindNextMeasureLink(FindScoreLink(ctx, scorePart, layoutIndex, linkId)));
}

std::uint16_t FindForwardLink(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId) {
    return idOf(FindForwardLink(FindScoreLink(ctx, scorePart, layoutIndex, linkId)));
}

std::uint16_t FindBackwardLink(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId) {
    return idOf(FindBackwardLink(FindScoreLink(ctx, scorePart, layoutIndex, linkId)));
}

int ReadNextMeasureSignature(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                             int& numerator, int& power, std::int32_t& tick) {
    const CScoreLinkEvent* next = FindForwardLink(FindScoreLink(ctx, scorePart, layoutIndex, linkId));
    if (!next) return 0;
    // Read from the following link itself, since each link carries the signature of the measure it
    // opens.
    next->GetTimeSignature(&numerator, &power);
    tick = next->GetStart();
    return 1;
}

int FindStateAtTick(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::int32_t tick, int& clef, int& key) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return 0;
    // There is no link id to start from here, so the track is looked up by staff, and a missing
    // one is not created.
    const midi::CMidiTrack* track = doc->GetSequence().GetTrack(doc->TrackOfStaffVoice(scorePart, layoutIndex));
    // With links at ticks 0, 384 and 768, tick 500 reads the one at 384. The cast gives null when
    // the key found names no link event, and clef and key then stay unset.
    const CScoreLinkEvent* link = track ? AsScoreLinkEvent(track->GetEventAt(FindLinkAtTick(*track, tick))) : nullptr;
    if (!link) return 0;
    clef = link->GetClef();
    key = link->m_keySignature;
    return 1;
}

int ApplyVoiceSpans(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId) {
    // The clearing and counting along the chain happen in the overload that takes the link.
    return ApplyVoiceSpans(FindScoreLink(ctx, scorePart, layoutIndex, linkId));
}

}  // namespace conversion
