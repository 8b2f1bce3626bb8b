/*
 * Renders a track as text that a test can compare with an expected string. One walk keeps the
 * note-ons that pass its filters, a line for each; the other writes every event on a single line.
 */
#include "midi_fixture.h"

#include <sstream>

namespace midi::testing_midi {

std::string dumpNotes(const CMidiTrack& track, int slot, int noteKey) {
    std::ostringstream out;
    const CEventList& list = track.GetEvents();
    // StepEvent moves key on as it returns the event, so the loop needs no step of its own and
    // continue cannot stall it.
    for (ListKey key = list.GetFirstKey(); key != kNoKey;) {
        auto* e = static_cast<CMidiEvent*>(list.StepEvent(key, true));
        const CMidiNote* n = e->AsNoteEvent();
        if (!n || !n->IsNoteOn() || (slot >= 0 && n->GetChannelSlot() != slot) ||
            (noteKey >= 0 && n->GetNoteKey() != noteKey))
            continue;
        out << n->GetOwnTime() << "-";
        if (n->GetPartner()) out << n->GetPartner()->GetOwnTime();
        else out << "?";
        out << " k" << n->GetNoteKey() << "\n";
    }
    return out.str();
}

std::string dumpTrack(const CMidiTrack& track) {
    std::ostringstream out;
    const CEventList& list = track.GetEvents();
    for (ListKey key = list.GetFirstKey(); key != kNoKey;) {
        auto* e = static_cast<CMidiEvent*>(list.StepEvent(key, true));
        if (const CMidiNote* n = e->AsNoteEvent()) out << (n->IsNoteOn() ? "on" : "off") << n->GetNoteKey();
        else if (e->IsEndOfTrack()) out << "eot";
        else if (const CMidiMetaEvent* m = e->AsMetaEvent()) out << "meta" << m->GetMetaType();
        else out << std::hex << int{e->GetStatus()} << std::dec;
        // The hex base would stick to the stream, so it is back to decimal before the tick is
        // written.
        out << "@" << e->GetOwnTime() << " ";
    }
    return out.str();
}

}  // namespace midi::testing_midi
