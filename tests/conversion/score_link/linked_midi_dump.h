// The linked MIDI of a score as text, for tests that compare a patch after an edit with a whole
// creation of the edited score.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "conversion/midi_link/score_link_event.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"

namespace conversion::testing {

// One line per event of every track, in list order: what it is, where it sounds and which
// record and link event it belongs to. Link ids are list keys and are left out: a patch keeps the
// link events it found, so their keys need not be those a new creation hands out.
inline std::vector<std::string> dumpMidi(const midi::CMidDoc& doc) {
    std::vector<std::string> out;
    auto linkText = [](const CScoreLinkEvent* l) {
        if (!l) return std::string("-");
        return "L" + std::to_string(l->GetPosition()) + "/" + std::to_string(l->GetScoreRecordOffset()) + "@" +
               std::to_string(l->GetStart());
    };
    const midi::CMidiSequence& seq = doc.GetSequence();
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        const midi::CMidiTrack* track = seq.GetTrack(t);
        const midi::CEventList& list = track->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track->GetEventAt(k);
            std::string s = std::to_string(t) + " " + std::to_string(e->GetOwnTime()) + " ";
            if (const CScoreLinkEvent* l = AsScoreLinkEvent(e)) {
                s += linkText(l) + " state " + std::to_string(l->m_state) + " key " +
                     std::to_string(l->m_keySignature) + " meter " + std::to_string(l->m_numerator) + "/" +
                     std::to_string(l->m_power) + " length " + std::to_string(l->m_measureLength) + " marks " +
                     std::to_string(l->GetMarkFlags()) + " legato " + std::to_string(l->m_legatoByte) + " hairpins " +
                     std::to_string(l->m_hairpinVoices) + (l->IsMeasureLink() ? " measure" : "");
            } else {
                s += "status " + std::to_string(e->GetStatus()) + " slot " + std::to_string(e->GetChannelSlot()) +
                     " key " + std::to_string(e->GetNoteKey()) + " velocity " + std::to_string(e->GetVelocity()) +
                     " voice " + std::to_string(e->GetVoice()) + (e->IsTied() ? " tied" : "") + " record " +
                     std::to_string(e->GetScoreRecordOffset());
                if (e->IsNoteOn()) s += " duration " + std::to_string(e->GetDuration());
                for (int m : {midi::CMidiMetaEvent::kTempo, midi::CMidiMetaEvent::kKeySignature,
                              midi::CMidiMetaEvent::kTimeSignature, midi::CMidiMetaEvent::kLyric})
                    if (e->IsMetaType(m)) s += " meta " + std::to_string(m);
                const CScoreLinkEvent* parent = nullptr;
                for (const midi::CMidiEvent* p = e->GetParent(); p && !parent; p = p->GetParent())
                    parent = AsScoreLinkEvent(p);
                s += " under " + linkText(parent);
            }
            out.push_back(s);
        }
    }
    return out;
}

// The first line where two dumps part, or "" when they are equal.
inline std::string firstDifference(const std::vector<std::string>& patched, const std::vector<std::string>& made) {
    for (std::size_t i = 0; i < std::max(patched.size(), made.size()); ++i) {
        const std::string a = i < patched.size() ? patched[i] : "(none)";
        const std::string b = i < made.size() ? made[i] : "(none)";
        if (a != b) return "event " + std::to_string(i) + ":\n  patched " + a + "\n  created " + b;
    }
    return "";
}

}  // namespace conversion::testing
