// Emission of MIDI events from score objects: the only writer of a score's linked MIDI document
// while its MIDI is made. Each function finds the linked document of the score (answering 0
// without one), the staff's track (one per score part and staff layout index) and the link
// event of the measure, and places its events relative to that link event: their ticks and
// score-record offsets are stored relative to it, so moving a link event moves its measure.
#pragma once

#include <cstdint>
#include <string>

#include "midi/objects/midi_types.h"
#include "store/block_layouts.h"
#include "store/score_header.h"
#include "store/store_hooks.h"

namespace midi {
class CMidDoc;
class CMidiEvent;
class CMidiNote;
class CMidiTrack;
}  // namespace midi

namespace conversion {

class CScoreLinkEvent;

// Ticks of the linked MIDI: 96 a quarter.
inline constexpr int kTicksPerWhole = 384;

// ---- tracks and channels ----
// The track of (score part, layout index), made when missing (a sequence without tracks first
// gets its conductor track with key 0, tempo 500,000 and 4/4). Null without a linked document.
midi::CMidiTrack* EnsureStaffTrack(store::ScoreContext& ctx, int scorePart, int layoutIndex);
// The track's channel slot of (voice, part entry): the slot's display pair; -1 without a track.
int EnsureVoiceChannel(store::ScoreContext& ctx, int scorePart, int layoutIndex, int voice, int partEntry);

// What one voice plays on, as the set-up sends it.
struct VoiceChannelSettings {
    int voice = 0;
    int partEntry = 0;
    int port = 0;
    int channel = 0;
    int program = 0;
    int volume = 100;
    int pan = 0;            // -64..63
    int transposition = 0;  // semitones
    bool mute = false;
    bool solo = false;
    std::string name;
};
// The pan byte sent for a stored pan: pan + 64 within 0..127.
int PanByteOf(int pan);
// Maps the voice's slot onto its channel key and sends what changed of program, volume, pan,
// transposition and mute at once; volume and pan also become control changes at tick 0.
int PartChannelSetUp(store::ScoreContext& ctx, int scorePart, int layoutIndex, const VoiceChannelSettings& settings,
                     bool withVolume);
// The layout entry of a staff of row `row`'s system (the system's own table, else the score
// part's); a null view when neither has one.
store::StaffLayoutEntryRef StaffLayoutEntryOf(store::ScoreContext& ctx, int row, int staff);
// The four voices of row `row`'s staff: their settings from the score, a voice without port and
// channel that has records taking the next free pair of the score's rotation (never channel 9).
int StaffVoiceSetUp(store::ScoreContext& ctx, int row, bool withVolume);
// Every staff of every system of the score.
int SetUpAllTracks(store::ScoreContext& ctx, int row, bool withVolume);

// ---- link events ----
// The link event of a bar line, staff begin or staff end, and for the system's first staff its
// measure link in track 0. Answers its link id (kept in the record's bytes 16-17), 0 on failure;
// `measure`, when given, takes the measure link made (null for none).
std::uint16_t InsertScoreLinkEvent(store::ScoreContext& ctx, const store::ScoreLinkEvent& event,
                                   CScoreLinkEvent** measure = nullptr);
int RemoveScoreLinkEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId,
                         bool withMeasureLink);
// A bar line's repeat type or ending changed: its measure link in track 0 takes the new repeat
// flags, ending and play count (navigation marks cleared) and the measure map is rebuilt. 1 on
// success, 0 without the link events.
int UpdateScoreLinkEvent(store::ScoreContext& ctx, std::uint16_t linkId, const store::ScoreLinkEvent& event);
// Navigation marks (Fine 0x1, Segno 0x2, Coda 0x4, repeat last measure 0x8, al Fine 0x10, al
// Segno 0x20, al Coda 0x40, D.C. 0x80, D.S. 0x100, To Coda 0x200) of a bar line: its staff link
// takes them as they are; its measure link in track 0 keeps the marks other staves gave it. A
// measure count above 1 (a multi-measure rest) goes to the measure link. 1 when the measure
// link's marks changed.
int SetNavigationMarks(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId, int marks,
                       int measureCount);
// The link event of an id in the staff's track; null when none.
CScoreLinkEvent* FindScoreLink(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId);
// Absolute tick of a link event, -1 when none.
std::int32_t LinkTickOf(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t linkId);

// ---- notes and controllers ----
struct NoteEmission {
    int voice = 0;
    int partEntry = 0;
    int key = 60;
    int velocity = 85;
    std::int32_t offset = 0;    // ticks after the start link
    std::int32_t duration = 0;  // ticks; kWholeMeasure: the measure's length
    int accentPercent = 0;
    bool fixedVelocity = false;
    int legatoPercent = 0;
    bool tiedFromPrevious = false;
    bool startsTie = false;
    bool nextMeasure = false;   // a grace note of the next measure sounding before its bar line
    int recordOffset = -1;
    // The note was just entered with the insert tone on: it sounds at once while the document's
    // player is stopped.
    bool soundNow = false;
};
inline constexpr std::int32_t kWholeMeasure = 1 << 30;
// While one lives (a whole creation, whose tracks hold no notes when first met), InsertNoteEvent
// keeps for each track, channel slot and key the latest tick a note it placed may start and end
// at, and leaves out the search for notes the new one overlaps where those ticks show there are
// none: the common case of notes following one another.
class NoteOverlapBounds {
public:
    NoteOverlapBounds();
    ~NoteOverlapBounds();
    NoteOverlapBounds(const NoteOverlapBounds&) = delete;
    NoteOverlapBounds& operator=(const NoteOverlapBounds&) = delete;

private:
    bool m_owner = false;  // an inner one leaves the outer one's bounds alone
};
// While one lives (the emission of one measure), InsertNoteEvent hangs the notes it makes alone
// under their link events only at AttachPendingNotes or its end: until then a note's stored time
// is its tick, so linking the next notes among them reads no parent. Anything that looks for notes
// by more than their ticks (ties, overlaps, cuts, other events' searches) attaches them first.
class DeferredNoteAttach {
public:
    DeferredNoteAttach();
    ~DeferredNoteAttach();
    DeferredNoteAttach(const DeferredNoteAttach&) = delete;
    DeferredNoteAttach& operator=(const DeferredNoteAttach&) = delete;

private:
    bool m_owner = false;
};
void AttachPendingNotes();
// Inserts the note-on and note-off; the note-on, or null.
midi::CMidiNote* InsertNoteEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t startLink,
                                 std::uint16_t endLink, const NoteEmission& note);
// Control change 64: 127 down, 0 up.
int InsertPedalController(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int voice,
                          int partEntry, bool down, std::int32_t offset, int recordOffset);
int InsertDynamicController(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int voice,
                            int partEntry, int value, std::int32_t offset, int recordOffset);
// The pedal changes of a 'pedl', 'pedd' or 'ped^' record at the offset of row `row`'s staff,
// on each voice's part entry; the number of changes inserted per voice.
int EmitPedal(store::ScoreContext& ctx, int row, int scorePart, int layoutIndex, std::uint16_t link,
              int recordOffset, std::int32_t offset, const int partEntries[4]);
// Control change 7 with the velocity of a dynamic ('dyns' codes 3-15).
int EmitDynamic(store::ScoreContext& ctx, int row, int scorePart, int layoutIndex, std::uint16_t link,
                int recordOffset, std::int32_t offset, const int partEntries[4]);

// Writes the velocity a note plays with into its note record (the working velocity, byte 13),
// found through the score position of the link event the note hangs under and the note's
// record offset, using cursor row `row` (restored). The offset comes from the event, so it is
// used only when it starts a note record of that staff's stream; 0 otherwise.
int StoreNoteVelocityInScore(store::ScoreContext& ctx, int row, const midi::CMidiEvent& event, int velocity);

// ---- meta events ----
// A tempo of the first score part only; without a link at tick 0.
int InsertTempoEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int beatsPerMinute,
                     std::int32_t offset);
int InsertTimeSignatureEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link,
                             int numerator, int denominator);
int InsertKeySignatureEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link, int key);

// A lyric (meta type 5) at the link's tick plus offset in the staff's track; the track's first
// lyric also gets an empty one at tick 0.
int InsertLyricEvent(store::ScoreContext& ctx, int scorePart, int layoutIndex, std::uint16_t link,
                     const std::string& text, std::int32_t offset);

// The document the emission writes: the score's linked one, made current.
midi::CMidDoc* EmissionDocument(store::ScoreContext& ctx);

}  // namespace conversion
