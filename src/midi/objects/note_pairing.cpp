#include "midi/objects/note_pairing.h"

#include <new>

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"

namespace midi {

NotePairing::NotePairing(CMidiTrack& track)
    : m_track(track), m_allowOverlaps(track.GetDocument()->AllowsOverlappingNotes()) {}

NotePairing::OpenNotes& NotePairing::addOpenNotes(int slot, int key) {
    m_open.emplace_back();
    m_openIndex[static_cast<std::size_t>((slot & 15) * 128 + (key & 127))] = static_cast<std::uint16_t>(m_open.size());
    return m_open.back();
}

// A note-off pairs with the nearest unpaired note-on of its key and slot before it. The paired
// note-ons it passes lie inside the note it completes: without overlapping notes allowed they go
// with their note-offs; with overlaps allowed they no longer matter to any later note-off, so they
// leave the table, as does the note-on just paired.
ListKey NotePairing::Append(CMidiNote& note) {
    // What CMidiEvent::PutIntoTrackList does at the end of the list, without its lookups: a note
    // as a file gives it has no partner, selection or other extras to drop.
    note.SetPartnerLink(nullptr);
    CMidiNote* image = nullptr;
    try {
        image = new (std::nothrow) CMidiNote(note);
    } catch (const std::bad_alloc&) {
    }
    if (!image) {
        m_track.NoteLostEvent();
        return kNoKey;
    }
    const ListKey key = m_track.LinkEventBefore(kNoKey, image);
    if (key == kNoKey) {
        delete image;
        return kNoKey;
    }
    if (image->IsNoteOn()) m_track.AddChannelUse(image->GetChannelSlot(), false);
    OpenNotes& open = openNotesOf(image->GetChannelSlot(), image->GetNoteKey());
    if (image->IsNoteOn()) {
        open.noteOns.push_back(image);
        ++open.unpaired;
        return key;
    }
    if (open.unpaired == 0) {
        CMidiObject::FreeMemory(m_track.UnlinkEvent(key));
        return kNoKey;
    }
    std::size_t i = open.noteOns.size() - 1;
    while (open.noteOns[i]->GetPartner()) --i;
    CMidiNote* on = open.noteOns[i];
    on->SetPartnerLink(image);
    image->SetPartnerLink(on);
    m_track.NoteLengthOf(*image);
    --open.unpaired;
    if (m_allowOverlaps) {
        open.noteOns.resize(i);
        return key;
    }
    std::vector<CMidiNote*> inside(open.noteOns.begin() + static_cast<std::ptrdiff_t>(i) + 1, open.noteOns.end());
    open.noteOns.resize(i + 1);
    for (CMidiNote* n : inside)
        if (m_track.GetEventAt(n->GetKey()) == n) n->RemoveFromTrack(&m_track, true);
    return key;
}

}  // namespace midi
