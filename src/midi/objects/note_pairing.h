// Pairing of notes as a file reader appends them to a track in time order.
//
// Appending each note with CMidiNote::PutIntoTrackList walks back from every note-off to its
// note-on, which costs the whole track for a note-off that ends nothing. This table gives the same
// result (the same partners, the same notes removed when the document does not allow overlapping
// notes, stray note-offs dropped) in amortised constant time, by keeping the note-ons of each key
// and slot that a later note-off can still reach.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "midi/objects/midi_types.h"

namespace midi {

class CMidiNote;
class CMidiTrack;

class NotePairing {
public:
    explicit NotePairing(CMidiTrack& track);
    NotePairing(const NotePairing&) = delete;
    NotePairing& operator=(const NotePairing&) = delete;

    // Stores an image of the note at the end of the track and pairs it. The key, kNoKey when
    // nothing was kept (the list is full, or a note-off that ends no note).
    ListKey Append(CMidiNote& note);

private:
    struct OpenNotes {
        std::vector<CMidiNote*> noteOns;  // in list order; paired ones only while they matter
        int unpaired = 0;
    };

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
