// Link events of a staff's track named by their ids: moved, their measures emptied in place,
// their state read and written, and the neighbouring measures found along the link chain. What
// an update of the linked MIDI after an edit does around the measures it makes again.
#pragma once

#include <array>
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

// Moves the link event to an absolute score-record offset, with the link events after it on its
// system (ShiftRecordOffset); the change, 0 without the link.
int SetLinkRecordOffset(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId, int offset);

// Where a link event's record lies in the score.
struct LinkPosition {
    int scorePart = 0;
    int page = 0;
    int system = 0;
    int staff = 0;
    int recordOffset = 0;  // in the staff block's records
};
bool GetLinkPosition(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                     LinkPosition& out);

// The MeasureState of a link event; writing also gives the measure link in track 0 of a
// system's first staff its clef, key and time signature. False (0) without the link.
bool ReadMeasureState(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                      MeasureState& out);
int WriteMeasureState(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                      const MeasureState& state);

// The trills of the four voices as they stand at a measure's end.
struct VoiceTrillState {
    std::array<std::uint8_t, 4> accidental{};
    std::array<std::uint8_t, 4> setting{};
    std::array<std::uint16_t, 4> remaining{};  // ticks still to trill
    std::array<std::uint8_t, 4> phase{};
};
// Into the measure's end link; 0 without it.
int StoreVoiceState(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t endLinkId,
                    const VoiceTrillState& state);
// The staff table word of the four voices' part entries: voice v's in byte v.
constexpr std::uint32_t StaffTableWord(const int partEntries[4]) {
    std::uint32_t word = 0;
    for (int v = 0; v < 4; ++v) word |= static_cast<std::uint32_t>(partEntries[v] & 0xFF) << (8 * v);
    return word;
}
// Sets a link's staff table word; 0 without the link.
int SetLinkStaffTable(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                      std::uint32_t staffTable);

// Grace-before-the-beat bits (CScoreLinkEvent::kGraceFlags) of a link event, 0 without it.
int GetGraceFlag(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId);
// Sets or clears them on the link and the links that stand with it at its tick; the bits
// before, -1 without the link.
int SetGraceFlag(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId, int bits, bool on);

// Ids of the neighbouring measures' links (0 for none), as FindNextMeasureLink, FindForwardLink
// and FindBackwardLink of the link chain find them.
std::uint16_t FindNextMeasureLink(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId);
std::uint16_t FindForwardLink(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId);
std::uint16_t FindBackwardLink(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId);

// The time signature (numerator, power of the denominator) and start tick of the measure after
// the link's; 0, leaving the outputs, when none follows.
int ReadNextMeasureSignature(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                             int& numerator, int& power, std::int32_t& tick);

// The clef and key in force at a tick on a staff (another staff's notes drawn into it read
// them): those of its last link event at or before the tick. 0 when none starts by then.
int FindStateAtTick(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::int32_t tick, int& clef, int& key);

// Clears the legato-crossing bits from the link on while they are set; how many links had it.
int ApplyVoiceSpans(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId);

}  // namespace conversion
