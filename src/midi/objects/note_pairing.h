// Pairing of notes as a file reader appends them to a track in time order.
//
// A note-off ends the oldest sounding note of its key and slot (first in, first out): a sequencer
// that strikes a sounding key again writes "on, off" at one tick as often as "off, on", and both
// notes are meant. Without overlapping notes allowed only one note of a key sounds at a time: a
// note struck again ends where the next starts, and a note-off ends the note sounding, except one
// at the very tick the key was struck again, which ends the note struck over (NoteOffRule).
//
// Appending each note with CMidiNote::PutIntoTrackList walks back from every note-off to its
// note-on, which costs the whole track for a note-off that ends nothing. This table gives the same
// result (the same partners, the same note-offs added, moved or dropped) in amortised constant
// time, by keeping the sounding note-ons of each key and slot in the order they were struck.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "midi/objects/midi_types.h"

namespace midi {

class CMidiNote;
class CMidiTrack;

// What a note-off does to the sounding notes of its key and slot, given their starts (oldest
// first, at least one) and its own tick.
struct NoteOffRule {
    std::size_t ended = 0;  // the note the note-off ends
    // The note-off stands at the tick of note `ended` + 1 and moves before it; the ended note
    // goes with it when it starts there too.
    bool moved = false;
    // The notes before `ended` were struck again: each ends where the next one starts (a copy of
    // the note-off there, before it), or goes when the next starts with it.
    std::size_t sounding = 1;  // the first note still sounding afterwards
};

inline NoteOffRule noteOffRule(std::span<const std::int32_t> starts, std::int32_t offTick, bool allowOverlaps) {
    const std::size_t m = starts.size();
    if (allowOverlaps) return {0, false, 1};
    if (m >= 2 && starts[m - 1] == offTick) return {m - 2, true, m - 1};
    return {m - 1, false, m};
}

// The sounding note-ons of one key and slot, in the order they were struck: those from `first`
// on. The ended ones are forgotten once they are most of the list, so a key struck again and
// again before its note-offs keeps its list short.
template <class NoteOn>
struct SoundingNotes {
    std::vector<NoteOn> noteOns;
    std::size_t first = 0;
    std::size_t count() const { return noteOns.size() - first; }
    std::span<const NoteOn> sounding() const { return {noteOns.data() + first, count()}; }
    void dropEnded() {
        if (first == noteOns.size()) {
            noteOns.clear();
            first = 0;
        } else if (first >= 16 && 2 * first >= noteOns.size()) {
            noteOns.erase(noteOns.begin(), noteOns.begin() + static_cast<std::ptrdiff_t>(first));
            first = 0;
        }
    }
};

class NotePairing {
public:
    explicit NotePairing(CMidiTrack& track);
    NotePairing(const NotePairing&) = delete;
    NotePairing& operator=(const NotePairing&) = delete;

    // Stores an image of the note at the end of the track and pairs it. The key, kNoKey when
    // nothing was kept (the list is full, or a note-off that ends no note).
    ListKey Append(CMidiNote& note);

private:
    using OpenNotes = SoundingNotes<CMidiNote*>;

    OpenNotes& openNotesOf(int slot, int key) {
        const std::uint16_t index = m_openIndex[static_cast<std::size_t>((slot & 15) * 128 + (key & 127))];
        return index != 0 ? m_open[index - 1u] : addOpenNotes(slot, key);
    }
    OpenNotes& addOpenNotes(int slot, int key);

    CMidiTrack& m_track;
    bool m_allowOverlaps;
    // Per slot and key (16 x 128) the index + 1 of its entry in m_open, 0 while it has none: a
    // track uses a few dozen keys, and most tracks of a file hold no notes at all.
    std::array<std::uint16_t, 16 * 128> m_openIndex{};
    std::vector<OpenNotes> m_open;
};

}  // namespace midi
