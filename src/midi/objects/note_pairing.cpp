/*
 * Stores a track's notes one at a time at the end of its list and joins note-offs to note-ons as
 * they arrive. Note-ons wait in a record for their slot and key, so a note-off looks there instead
 * of walking the list back. Notes must therefore come in list order.
 */
#include "midi/objects/note_pairing.h"

#include <new>

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"

namespace midi {

NotePairing::NotePairing(CMidiTrack& track)
    : m_track(track), m_allowOverlaps(track.GetDocument()->AllowsOverlappingNotes()) {}

// The index holds the record's position plus one: the first record, for slot 2 and key 60, puts 1
// at entry 316.
NotePairing::OpenNotes& NotePairing::addOpenNotes(int slot, int key) {
    m_open.emplace_back();
    m_openIndex[static_cast<std::size_t>((slot & 15) * 128 + (key & 127))] = static_cast<std::uint16_t>(m_open.size());
    return m_open.back();
}

// The list gets a copy and the caller keeps `note`. kNoKey means that no event was stored for it,
// or that its note-off was dropped again.
ListKey NotePairing::Append(CMidiNote& note) {
    // What CMidiEvent::PutIntoTrackList does at the end of the list, without its lookups: a note
    // as a file gives it has no partner, selection or other extras to drop.
    note.SetPartnerLink(nullptr);
    auto copy = [&](std::int32_t tick) -> CMidiNote* {
        CMidiNote* image = nullptr;
        try {
            image = new (std::nothrow) CMidiNote(note);
        } catch (const std::bad_alloc&) {
        }
        if (!image) m_track.NoteLostEvent();
        else image->SetTime(tick);
        return image;
    };
    CMidiNote* image = copy(note.GetTime());
    if (!image) return kNoKey;
    ListKey key = m_track.LinkEventBefore(kNoKey, image);
    if (key == kNoKey) {
        delete image;
        return kNoKey;
    }
    if (image->IsNoteOn()) m_track.AddChannelUse(image->GetChannelSlot(), false);
    OpenNotes& open = openNotesOf(image->GetChannelSlot(), image->GetNoteKey());
    if (image->IsNoteOn()) {
        open.noteOns.push_back(image);
        return key;
    }
    if (open.count() == 0) {
        CMidiObject::FreeMemory(m_track.UnlinkEvent(key));
        return kNoKey;
    }
    const std::span<CMidiNote* const> sounding = open.sounding();
    std::vector<std::int32_t> starts;
    starts.reserve(sounding.size());
    for (const CMidiNote* on : sounding) starts.push_back(on->GetOwnTime());
    const NoteOffRule rule = noteOffRule(starts, image->GetOwnTime(), m_allowOverlaps);
    auto pair = [&](CMidiNote& on, CMidiNote& off) {
        on.SetPartnerLink(&off);
        off.SetPartnerLink(&on);
        m_track.NoteLengthOf(off);
    };
    // Notes struck before the ended one stop where the next starts. With starts 0, 0, 480 and
    // `ended` 2, the first would have no length and is removed; the second gets a copied note-off
    // at 480, linked ahead of the third note-on.
    for (std::size_t i = 0; i < rule.ended; ++i) {
        if (starts[i] == starts[i + 1]) {
            sounding[i]->RemoveFromTrack(&m_track, true);
            continue;
        }
        CMidiNote* cut = copy(starts[i + 1]);
        if (cut && m_track.LinkEventBefore(sounding[i + 1]->GetKey(), cut) != kNoKey) pair(*sounding[i], *cut);
        else delete cut;
    }
    CMidiNote& ended = *sounding[rule.ended];
    open.first += rule.sounding;
    if (rule.moved) {
        CMidiNote& next = *sounding[rule.ended + 1];
        // Equal starts would leave a note without length, so both its events go.
        if (ended.GetOwnTime() == next.GetOwnTime()) {
            CMidiObject::FreeMemory(m_track.UnlinkEvent(key));
            ended.RemoveFromTrack(&m_track, true);
            key = kNoKey;
        } else {
            m_track.MoveEventBefore(next.GetKey(), key);
            pair(ended, *image);
        }
    } else {
        pair(ended, *image);
    }
    // Comes last because `sounding` is a view into `open`.
    open.dropEnded();
    return key;
}

}  // namespace midi
