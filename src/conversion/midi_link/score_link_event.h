// Score-link events: pseudo-events of a score's hidden MIDI document that are never sent or
// written to a file. Every 'sbeg', 'barl' and 'send' record of a staff has a CScoreLinkEvent in
// the staff's track; the events made for the measure that starts there are its children, so
// their times and score-record offsets are relative to it and a played event leads back to its
// record. The first staff of a system also has a CMeasureLinkEvent in track 0 that carries the
// repeats, endings and navigation marks the measure map takes over.
//
// The link events of a track are threaded into chains: in track order (next/previous link), the
// first link event of every system (system heads) and of every page (the track's page heads).
#pragma once

#include <array>
#include <cstdint>

#include "midi/objects/midi_event.h"
#include "midi/objects/midi_object_impl.h"
#include "midi/objects/midi_track.h"

namespace conversion {

// Type codes of the pseudo-events (real events hold a status byte of 0x80 or more).
inline constexpr std::uint8_t kScoreLinkType = 1;
inline constexpr std::uint8_t kSpanStartType = 4;
inline constexpr std::uint8_t kSpanEndType = 5;
inline constexpr std::uint8_t kDynamicRampType = 6;

// part << 24 | page << 16 | system << 8 | n, n counting (from 1) the link event among the
// consecutive link events of its track on the same part, page and system. An ordinal of 0 means
// none, -1 the end.
using LinkCode = std::int32_t;
inline constexpr LinkCode kLinkCodeEnd = -1;
inline constexpr midi::ListKey kLinkKeyEnd = 0xFFFF;

// What a link event carries from bar line to bar line of its staff: the signs in force, the
// spans running over it and the state of trills at the end of its measure.
struct MeasureState {
    int clef = 1;
    bool dynamicsChanged = false;
    std::uint8_t graceFlags = 0;  // bits 6 and 7 as they stand in the state byte
    std::uint8_t hairpinVoices = 0;
    int key = 0;  // flats negative
    int numerator = 4;
    int power = 2;  // of the denominator
    std::uint32_t staffTable = 0;  // one part-entry byte per voice
    std::array<std::uint8_t, 4> slurDepth{};
    std::array<std::uint8_t, 16> slurLegato{};
    std::uint8_t trillVoices = 0;
    bool legatoCrossing = false;
    std::array<std::uint8_t, 4> trillAccidental{};
    std::array<std::uint8_t, 4> trillSetting{};
    std::array<std::uint16_t, 4> trillRemaining{};
    std::array<std::uint8_t, 4> trillPhase{};
    std::uint8_t ottava = 0;  // 2 bits a voice: 1 an octave down, 3 up
};

class CScoreLinkEvent : public midi::MidiImage<CScoreLinkEvent, midi::CMidiEvent> {
public:
    // Bits of the state byte.
    static constexpr std::uint8_t kClefMask = 0x0F;
    static constexpr std::uint8_t kDynamicsChanged = 0x20;
    static constexpr std::uint8_t kGraceFlags = 0xC0;
    // Bit of the legato byte.
    static constexpr std::uint8_t kLegatoCrossing = 0x08;

    CScoreLinkEvent() : MidiImage(kScoreLinkType) {}
    // A copy is never threaded: the chains belong to the image in the track.
    CScoreLinkEvent(const CScoreLinkEvent& other);
    CScoreLinkEvent& operator=(const CScoreLinkEvent& other);

    // ---- CMidiEvent ----
    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    bool IsPlayable() const override { return false; }
    bool IsScoreLink() const override { return true; }
    int GetNavigationMarks() const override { return m_markFlags; }
    int GetScorePosition() const override { return static_cast<int>(GetPosition()); }
    void SetScorePosition(int position) override {
        SetPosition(position >> 24 & 0xFF, position >> 16 & 0xFF, position >> 8 & 0xFF, position & 0xFF);
    }
    // Unthreads (handing its children to the previous link event), then removes as every event.
    int RemoveFromTrack(midi::CMidiTrack* track = nullptr, bool notify = true, const void* view = nullptr) override;

    // ---- kinds ----
    virtual bool IsMeasureLink() const { return false; }
    virtual std::uint8_t GetRepeatFlags() const { return 0; }
    virtual int CountEndings() const { return 0; }
    virtual int HighestEnding() const { return 0; }
    virtual std::uint32_t GetEndingMask() const { return 0; }
    virtual bool HasEnding(int bit) const {
        (void)bit;
        return false;
    }
    std::uint16_t GetMarkFlags() const { return m_markFlags; }
    // A staff's link keeps only the repeat-last-measure bit; a measure link keeps every bit.
    virtual void SetMarkFlags(std::uint16_t flags) { m_markFlags = flags & kRepeatLastMeasure; }
    virtual void SetRepeatFlags(std::uint8_t flags) { (void)flags; }
    virtual int SpreadEndings(int count) {
        (void)count;
        return 0;
    }
    virtual void SetEndingMask(std::uint32_t mask) { (void)mask; }
    virtual void AddEnding(int n) { (void)n; }
    virtual void RemoveEnding(int n) { (void)n; }

    // ---- score position ----
    std::uint32_t GetPosition() const {
        return std::uint32_t{m_part} << 24 | std::uint32_t{m_page} << 16 | std::uint32_t{m_system} << 8 | m_staff;
    }
    // 255 leaves a byte as it is.
    void SetPosition(int part, int page, int system, int staff);
    int GetPart() const { return m_part; }
    int GetPage() const { return m_page; }
    int GetSystem() const { return m_system; }
    int GetStaff() const { return m_staff; }
    bool SameSystemAs(const CScoreLinkEvent& other) const {
        return m_part == other.m_part && m_page == other.m_page && m_system == other.m_system;
    }

    // ---- chains ----
    CScoreLinkEvent* GetNextLink() const { return m_next; }
    CScoreLinkEvent* GetPreviousLink() const { return m_previous; }
    CScoreLinkEvent* GetNextSystemHead() const { return m_nextSystem; }
    CScoreLinkEvent* GetPreviousSystemHead() const { return m_previousSystem; }
    bool IsSystemHead(const midi::CMidiTrack& track) const {
        return m_nextSystem || m_previousSystem || track.GetFirstSystemHead() == this;
    }
    // Places the event in the track (time order; among link events of one tick by score
    // position), threads it into the chains and makes the following events up to the next link
    // event its children. The key of the image in the track, 0 when it could not be stored.
    midi::ListKey InsertAtScorePosition(midi::CMidiTrack& track);
    // Takes the image out of the chains; with `reparent` its children go to the previous link.
    void Unthread(midi::CMidiTrack& track, bool reparent);

    // ---- measure state ----
    std::uint8_t m_state = 1;  // clef 1 (treble)
    std::uint8_t m_hairpinVoices = 0;
    std::int8_t m_keySignature = 0;
    std::uint8_t m_numerator = 4;
    std::uint8_t m_power = 2;
    std::int32_t m_measureLength = -1;
    std::uint32_t m_staffTable = 0;
    std::array<std::uint8_t, 4> m_slurDepth{};
    std::array<std::uint8_t, 16> m_slurLegato{};
    std::uint8_t m_trillVoices = 0;
    std::uint8_t m_legatoByte = 0;
    std::array<std::uint8_t, 4> m_trillAccidental{};
    std::array<std::uint8_t, 4> m_trillSetting{};
    std::array<std::uint16_t, 4> m_trillRemaining{};
    std::array<std::uint8_t, 4> m_trillPhase{};
    std::uint8_t m_ottava = 0;
    std::int32_t m_measureCount = 1;

    int GetClef() const { return m_state & kClefMask; }
    void CopyStateArrays(const std::uint8_t* depths, const std::uint8_t* legato);
    void GetTimeSignature(int* numerator, int* power) const;
    // The absolute tick (link events have no parent).
    std::int32_t GetStart() const { return GetOwnTime(); }
    // Moves the link event to `tick` (0 when negative) and every later link event of its chain
    // by as much; their measures' events move with them. When moving back, the hairpin and ramp
    // markers of its measure that hang under no moved link follow it. The shift applied.
    std::int32_t ShiftTime(std::int32_t tick);
    // Moves the link event to an absolute record offset and the link events after it on its
    // system by as much (the bar lines behind an inserted or removed record); the change.
    int ShiftRecordOffset(int offset);
    // Distance to the neighbouring link event; INT_MAX where the two do not belong together.
    std::int32_t NeighbourDistance(bool towardPrevious) const;

protected:
    explicit CScoreLinkEvent(std::uint8_t type) : MidiImage(type) {}
    void inheritFrom(const CScoreLinkEvent& previous, bool sameTick);

    std::uint16_t m_markFlags = 0;

private:
    friend class CMeasureLinkEvent;
    CScoreLinkEvent* m_next = nullptr;
    CScoreLinkEvent* m_previous = nullptr;
    CScoreLinkEvent* m_nextSystem = nullptr;
    CScoreLinkEvent* m_previousSystem = nullptr;
    std::uint8_t m_part = 0;
    std::uint8_t m_page = 0;
    std::uint8_t m_system = 0;
    std::uint8_t m_staff = 0;
};

// The link of a bar line in track 0: repeats, endings and navigation marks of its measure.
class CMeasureLinkEvent final : public CScoreLinkEvent {
public:
    // Repeat flags.
    static constexpr std::uint8_t kRepeatStart = 0x01;
    static constexpr std::uint8_t kRepeatEnd = 0x02;
    static constexpr std::uint8_t kEndingNumber = 0x04;
    static constexpr std::uint8_t kEndingHighNibble = 0x08;

    CMeasureLinkEvent() = default;

    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    bool GetMeasureLinkMarks(midi::MeasureLinkMarks& marks) const override;

    bool IsMeasureLink() const override { return true; }
    std::uint8_t GetRepeatFlags() const override { return m_repeatFlags; }
    int CountEndings() const override;
    int HighestEnding() const override;
    std::uint32_t GetEndingMask() const override { return m_endingMask; }
    bool HasEnding(int bit) const override { return bit >= 0 && bit < 32 && (m_endingMask >> bit & 1); }
    void SetMarkFlags(std::uint16_t flags) override { m_markFlags = flags; }
    void SetRepeatFlags(std::uint8_t flags) override { m_repeatFlags = flags; }
    // Widens the lowest ending of the mask to `count` consecutive endings (0 counts as 1); the
    // number of the ending after the last one set, 1 for an empty mask.
    int SpreadEndings(int count) override;
    void SetEndingMask(std::uint32_t mask) override { m_endingMask = mask; }
    void AddEnding(int n) override {
        if (n > 0 && n <= 32) m_endingMask |= 1u << (n - 1);
    }
    void RemoveEnding(int n) override {
        if (n > 0 && n <= 32) m_endingMask &= ~(1u << (n - 1));
    }

    midi::CMidiObject* CloneObject() const override;
    bool AssignObject(const midi::CMidiObject& from) override;

private:
    std::uint32_t m_endingMask = 0;
    std::uint8_t m_repeatFlags = 0;
};

CScoreLinkEvent* AsScoreLinkEvent(midi::CMidiEvent* event);
const CScoreLinkEvent* AsScoreLinkEvent(const midi::CMidiEvent* event);

// ---- lookups along a track's chains ----
LinkCode GetLinkCode(const midi::CMidiTrack& track, midi::ListKey key);
// The key of the link event of the code; kLinkKeyEnd for kLinkCodeEnd; 0 for none.
midi::ListKey FindLinkByCode(const midi::CMidiTrack& track, LinkCode code);
// The first link event whose code (counted on the way) is not below the code.
midi::ListKey FindLinkAtOrAfterCode(const midi::CMidiTrack& track, LinkCode code);
// The link of the conductor track that stands for a staff track's link: of its system, at its
// tick, the same in order among that system's links there. Null when there is none.
CScoreLinkEvent* ConductorLinkOf(const midi::CMidiTrack& conductor, const CScoreLinkEvent& link);
// The number of link events on the code's page and system.
int CountLinksInSystem(const midi::CMidiTrack& track, LinkCode code);
// The last link event that starts at or before the tick; 0 when none.
midi::ListKey FindLinkAtTick(const midi::CMidiTrack& track, std::int32_t tick);
// Removes the events after the start key up to the stop key (0: the next link event) whose
// current link belongs to the staff (-1: any staff); link events themselves stay.
void RemoveLinkedEvents(midi::CMidiTrack& track, midi::ListKey start, midi::ListKey stop, int staff);

// The link events of a track around one system (part, page, system): the last before it, the
// first and last on it and the first after it (0 for none), and the tick where the system
// starts: that of the first event after the last link on it (else after the last link before
// it, else the first link after it; the document's length without links, 0 without a
// document). With `remove` the system's link events and every event from its first to its last
// link leave the track.
struct SystemLinks {
    midi::ListKey before = 0;
    midi::ListKey first = 0;
    midi::ListKey last = 0;
    midi::ListKey after = 0;
    std::int32_t startTick = 0;
};
SystemLinks FindSystemLinks(midi::CMidiTrack& track, int part, int page, int system, bool remove);

// ---- measure state ----
MeasureState ReadMeasureState(const CScoreLinkEvent& link);
// Writes the state into the link; the measure link in track 0 of a system's first staff takes
// its clef, key and time signature too.
void WriteMeasureState(CScoreLinkEvent& link, const MeasureState& state);
// As above with the link's measure link (null for none) given by a caller that holds it: the
// search for it walks the conductor track's links.
void WriteMeasureState(CScoreLinkEvent& link, const MeasureState& state, CScoreLinkEvent* measure);
// Sets (or clears) grace-before-the-beat bits (of kGraceFlags) on the link and on the link events
// that belong together with it at its tick (a staff's end and the next system's begin); the
// link's bits before.
std::uint8_t SetGraceFlag(CScoreLinkEvent& link, std::uint8_t bits, bool on);
// Clears the legato-crossing bit of the link and of the links after it while they have it; the
// number of links cleared.
int ApplyVoiceSpans(CScoreLinkEvent* from);

// ---- neighbouring measures ----
// Link events belong together when they stand at one tick with no measure between them
// (NeighbourDistance 0): a staff's end and the next system's begin. A link starts a measure when
// the emission gave it a measure length.
// The link the measure at `from`'s place hangs under: `from`, or the one of its group that
// starts a measure. Null when nothing follows a staff's last end.
CScoreLinkEvent* FindNextMeasureLink(CScoreLinkEvent* from);
// The start link of the measure after the one at `link`; null after the last.
CScoreLinkEvent* FindForwardLink(CScoreLinkEvent* link);
// The start link of the measure before the one at `link`; null before the first.
CScoreLinkEvent* FindBackwardLink(CScoreLinkEvent* link);

}  // namespace conversion
