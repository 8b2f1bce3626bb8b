// CMidiNote: one half of a note. A note is a note-on and a note-off in the same track, linked
// as partners; the note-on is never later than its note-off. Notes made from a score may be
// tied: the note-off of one note and the note-on of the next note of the same key and slot at
// the same tick are both marked tied, and the chain plays and saves as one long note.
#pragma once

#include "midi/objects/channel_events.h"

namespace midi {

class CMidiNote final : public MidiImage<CMidiNote, CMidiChannelEvent> {
public:
    // Flag bits.
    static constexpr std::uint8_t kNoteOn = 0x01;
    static constexpr std::uint8_t kTied = 0x02;
    static constexpr std::uint8_t kAccent = 0x04;
    static constexpr std::uint8_t kFixedVelocity = 0x08;
    static constexpr int kFixedVelocityValue = 110;

    CMidiNote(bool noteOn = true, int voice = kNoVoice);
    // As a file gives it: status 0x90 or 0x80; status 0x90 with velocity 0 is a note-off that
    // keeps its status.
    static CMidiNote FromMessage(std::uint8_t status, int slot, int key, int velocity);
    // FromMessage(status, status & 0x0F, key, velocity) at `tick`, stored in the track numbered
    // `track` under `listKey`: inline for file readers, which make millions of notes.
    CMidiNote(std::uint8_t status, int key, int velocity, std::int32_t tick, int track, ListKey listKey) noexcept
        : MidiImage(static_cast<std::uint8_t>(status & 0xF0), status & 0x0F, key, velocity, tick, track, listKey),
          m_flags((status & 0xF0) == 0x90 && (velocity & 0x7F) > 0 ? kNoteOn : 0) {}

    int GetSize() const override { return 38; }
    bool ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) override;
    // Tied notes write nothing; a key that transposition moves outside 0-127 neither.
    bool WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int pass) const override;
    // The same for a writer that has found the MIDI channel and the written key already.
    bool WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int channel, int key) const;
    // The key as written to a file of `document`: the key plus the transposition of its MIDI
    // channel there (the channel state of port 0); -1 when that lies outside 0-127.
    int GetWrittenKey(const CMidDoc& document, int midiChannel) const;
    std::string GetKindText() const override;
    std::string GetDurationText() const override;
    std::string GetParam2Text() const override;
    std::int32_t GetColumnValue(int column) const override;
    bool IsValidColumnText(int column, std::string_view text) const override;
    bool IsValidColumnValue(int column, std::int32_t value) const override;
    int SetColumnText(int column, std::string_view text) override;
    int SetColumnValue(int column, std::int32_t value) override;
    ListKey GetKey(int which = 0) const override;  // which < 0: the partner's key
    std::uint32_t GetShortMessage(int which = 0) const override;
    bool SetFromShortMessage(std::uint32_t word) override;
    std::uint8_t GetVoice() const override { return extras().voice; }
    void SetVoice(int voice) {
        if (m_extra || static_cast<std::uint8_t>(voice) != kNoVoice) writableExtras().voice = static_cast<std::uint8_t>(voice);
    }
    void SetSelected(bool select, bool notify = true, const void* view = nullptr) override;
    void ResetLinks() override;
    void Notify(int hint, const void* view = nullptr, int value = 0) override;
    int RemoveFromTrack(CMidiTrack* track = nullptr, bool notify = true, const void* view = nullptr) override;
    ListKey PutIntoTrackList(CMidiTrack& track, bool atStart, ListKey nearKey) override;

    int GetNoteKey() const override { return m_data1; }
    void SetKey(int key) override;
    int GetVelocity() const override { return m_data2; }
    // With the accent flag v + v * percentage / 100 (at most 127); with the fixed-velocity flag 110.
    void SetVelocity(int velocity) override;
    int GetReleaseVelocity() const override { return extras().releaseVelocity; }
    void SetReleaseVelocity(int velocity) override {
        const auto v = static_cast<std::uint8_t>(velocity & 0x7F);
        if (m_extra || v != event_extras::kDefaults.releaseVelocity) writableExtras().releaseVelocity = v;
    }
    // Ticks between note and partner; kNoTime without partner.
    std::int32_t GetDuration() const override;
    std::int32_t GetTiedDuration() const override;
    // Moves the partner (recorded) to the note's tick + d (note-on) or - d (note-off).
    void SetDuration(std::int32_t duration) override;
    void SetNoteOn(bool on) override;

    bool IsPlayable() const override { return !IsTied(); }
    bool IsNote() const override { return true; }
    bool IsNoteOn() const override { return (m_flags & kNoteOn) != 0; }
    bool IsNoteOff() const override { return (m_flags & kNoteOn) == 0; }
    void SetTied(bool tied) override;
    bool IsTied() const override { return (m_flags & kTied) != 0; }
    bool IsAccented() const override { return (m_flags & kAccent) != 0; }
    bool MatchesKindMask(std::uint32_t mask) const override {
        return (mask & (IsNoteOn() ? kKindNoteOn : kKindNoteOff)) != 0;
    }
    void SetAccent(bool accent, int percentage = 0);
    int GetAccentPercentage() const { return extras().accentPercentage; }
    void SetFixedVelocity(bool fixed);
    bool IsFixedVelocity() const { return (m_flags & kFixedVelocity) != 0; }
    std::uint8_t GetFlags() const { return m_flags; }

    CMidiNote* GetNoteOffPartner() const override { return IsNoteOn() ? m_partner : nullptr; }
    CMidiNote* GetNoteOnPartner() const override { return IsNoteOff() ? m_partner : nullptr; }
    CMidiNote* GetPartner() const override { return m_partner; }
    void SetPartner(CMidiNote* partner) override;
    // SetPartner for a caller that holds the note's track: no lookup of the track, and the
    // caller tells the track of the note's length (CMidiTrack::NoteLengthOf).
    void SetPartnerLink(CMidiNote* partner) { m_partner = partner; }
    CMidiNote* FindTieNext(bool wantNoteOn, int key = 0, int slot = kNoChannelSlot) const override;
    CMidiNote* FindTiePrevious(bool wantNoteOn, int key = 0, int slot = kNoChannelSlot) const override;
    CMidiNote* FindTied(int direction, int key = 0, int slot = kNoChannelSlot) const override;

    // Note-ons give their partner the new parent as well.
    void SetParent(CMidiEvent* parent, bool record, bool keepAbsolute) override;
    // Tied note-on: the tick of the first note-on of its chain; tied note-off: of the chain's
    // last note-off.
    std::int32_t GetAbsoluteTime() const override;

    // Inserts the note with a partner made for it (or, when it has one, by the base rule);
    // duration 0 means the document's snap grid. The note-on's key, 0 when nothing was kept.
    ListKey InsertWithNoteOff(CMidiTrack& track, bool forward, bool replace, ListKey startKey,
                              std::int32_t duration, bool select, bool notify);
    // The same for a new note the caller knows to overlap no note of its key and slot in the
    // track (every one starts before it and ends by its start): the overlap search is skipped.
    ListKey InsertWithNoteOffNoOverlap(CMidiTrack& track, ListKey startKey, std::int32_t duration);
    // InsertWithNoteOffNoOverlap of a note-on the caller made with new: it is stored itself (one
    // image less to copy) with a partner cloned from it, and freed when it cannot be.
    static ListKey InsertImageWithNoteOffNoOverlap(CMidiTrack& track, CMidiNote* on, std::int32_t duration);
    // Without overlapping notes allowed: removes a zero-length or unpaired note, else settles
    // the overlaps of the note-on under `key` with the notes of its key and slot. Returns the
    // hint of what happened: 22 removed, 19 others changed, 0 nothing.
    static int FixOverlaps(CMidiTrack& track, ListKey key);
    // Settles one overlap of an earlier note-on E with a new note-on N; the hint, or 0.
    static int ResolveOverlap(CMidiTrack& track, CMidiNote& earlier, CMidiNote& added);
    // Before the note is edited on its own: removes the rest of its tie chain and pairs the note
    // with the chain's last note-off (both recorded).
    void MergeTieChain();

private:
    // The pair made for a note without partner, linked in time order; the note-on's key.
    ListKey insertPair(CMidiTrack& track, ListKey startKey, std::int32_t duration, bool select, bool notify,
                       bool fixOverlaps);
    // Its second half: links the images on and off of a note (`forward`: off follows on).
    static ListKey linkPair(CMidiTrack& track, CMidiNote* on, CMidiNote* off, bool forward, ListKey startKey,
                            std::int32_t duration, bool select, bool notify, bool fixOverlaps);
    // Pairs a note-off just stored with the oldest sounding note-on of its key and slot before
    // it (NotePairing gives the rule); kNoNoteOn when there is none (the note-off is then removed
    // again by the caller), kRemovedWithNote when the note it ended started where the next note
    // of its key starts and went with it.
    enum class Pairing { kPaired, kNoNoteOn, kRemovedWithNote };
    Pairing pairWithNoteOn(CMidiTrack& track);
    // The tied note of the same key and slot (key 0, slot above 15: this note's) at this note's
    // tick: forward a note-on, backward a note-off.
    CMidiNote* findTiedAtTick(bool forward, int key, int slot) const;
    bool sameKeyAndSlot(const CMidiNote& other) const {
        return other.m_data1 == m_data1 && other.m_slot == m_slot;
    }

    // The flags fill the last byte of the channel event's fields; voice, accent percentage and
    // release velocity are kept in the event's extras, which a note read from a file has none of.
    std::uint8_t m_flags = 0;
    CMidiNote* m_partner = nullptr;
};

}  // namespace midi
