// Link events moved and measures emptied in place: what an update of the linked MIDI after an
// edit does before it makes the edited measures again.
#pragma once

#include <cstdint>

#include "conversion/midi_link/score_link_event.h"
#include "store/score_header.h"

namespace conversion {

// Moves the link event of `linkId` in the staff's track to `tick` (the link events after it
// and their measures move by as much); with `withMeasureLink` its measure link in track 0 too.
// The shift applied to the staff's link; 0 without it.
std::int32_t SetLinkTime(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                         std::int32_t tick, bool withMeasureLink);

// Removes the events of the measures from link `startId` up to link `stopId` (0: the next link)
// in the staff's track, and with `withTrack0` those of the same measure links in track 0; the
// link events stay. Playback stops first. 0 without the start link.
int RemoveEventsBetweenLinks(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t startId,
                             std::uint16_t stopId, bool withTrack0);

// The link events around one system in the staff's track and, with `withTrack0`, in track 0
// (FindSystemLinks; with `remove` the system's links and their measures leave both). Makes the
// track when missing; playback stops first. False without a linked document.
struct StaffSystemLinks {
    SystemLinks staff;
    SystemLinks track0;
};
bool SetSystemLinks(store::ScoreContext& ctx, int scorePart, int layoutIndex, int page, int system, bool remove,
                    bool withTrack0, StaffSystemLinks& out);

}  // namespace conversion
