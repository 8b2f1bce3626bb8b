#include "conversion/score_to_midi/link_moves.h"

#include "conversion/score_to_midi/midi_emission.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/player/midi_player.h"

namespace conversion {
namespace {

midi::CMidiTrack* track0Of(midi::CMidDoc& doc, const midi::CMidiTrack* staffTrack) {
    midi::CMidiTrack* t = doc.GetSequence().GetTrack(0);
    return t != staffTrack ? t : nullptr;
}

// The measure link in track 0 that stands for a staff's link: the one with its link code.
CScoreLinkEvent* measureLinkOf(midi::CMidiTrack& track0, const CScoreLinkEvent& link) {
    const midi::CMidiTrack* track = link.GetTrackObject();
    if (!track) return nullptr;
    return AsScoreLinkEvent(track0.GetEventAt(FindLinkByCode(track0, GetLinkCode(*track, link.GetKey()))));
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
    // The measure link is found by the staff link's code before either moves.
    midi::CMidiTrack* track0 = withMeasureLink ? track0Of(*doc, link->GetTrackObject()) : nullptr;
    CScoreLinkEvent* measure = track0 ? measureLinkOf(*track0, *link) : nullptr;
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
    CScoreLinkEvent* stop = stopId != 0 ? FindScoreLink(ctx, scorePart, layoutIndex, stopId) : nullptr;
    // A stop link that does not follow the start would let the walk run on to the track's end.
    if (stop) {
        const CScoreLinkEvent* l = start->GetNextLink();
        while (l && l != stop) l = l->GetNextLink();
        if (!l) return 0;
    }
    if (withTrack0)
        if (midi::CMidiTrack* track0 = track0Of(*doc, track))
            if (CScoreLinkEvent* measure = measureLinkOf(*track0, *start)) {
                CScoreLinkEvent* measureStop = stop ? measureLinkOf(*track0, *stop) : nullptr;
                // A stop link without a measure link stops at the next link rather than running on.
                RemoveLinkedEvents(*track0, measure->GetKey(), measureStop ? measureStop->GetKey() : 0, -1);
            }
    RemoveLinkedEvents(*track, start->GetKey(), stop ? stop->GetKey() : 0, -1);
    return 1;
}

bool SetSystemLinks(store::ScoreContext& ctx, int scorePart, int layoutIndex, int page, int system, bool remove,
                    bool withTrack0, StaffSystemLinks& out) {
    midi::CMidiTrack* track = EnsureStaffTrack(ctx, scorePart, layoutIndex);
    midi::CMidDoc* doc = track ? track->GetDocument() : nullptr;
    if (!doc) return false;
    stopPlayback(*doc);
    out.staff = FindSystemLinks(*track, scorePart, page, system, remove);
    out.track0 = {};
    if (withTrack0)
        if (midi::CMidiTrack* track0 = track0Of(*doc, track))
            out.track0 = FindSystemLinks(*track0, scorePart, page, system, remove);
    return true;
}

}  // namespace conversion
