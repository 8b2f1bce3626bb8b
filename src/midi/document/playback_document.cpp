/*
 * Adapts a CMidDoc to the framework's playback interface. A clock message enters through
 * DispatchClockMessage, which picks a handler by id; the handler passes the raw parameters on,
 * narrowed or dropped where the document has no use for them. Playback and follow state stay in
 * the document, and the adapter holds just a reference, so the document must outlive it. Lookups
 * run the other way: eventAt finds a track's event by key and copies what following needs into a
 * PlayedEvent returned by value.
 */
#include "midi/document/playback_document.h"

#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"

namespace midi {

void MidDocPlayback::OnPlayPosition(std::uintptr_t wParam, std::intptr_t lParam) {
    // The position travels in the low 32 bits of the pointer-sized lParam; the cast drops the
    // rest.
    m_doc.OnPlayPosition(wParam, static_cast<std::int32_t>(lParam));
}
void MidDocPlayback::OnEventsTaken(int rearm) { m_doc.OnEventsTaken(rearm); }
void MidDocPlayback::OnLibraryPosition(std::uintptr_t, std::intptr_t lParam) {
    m_doc.OnLibraryPosition(static_cast<std::int32_t>(lParam));
}
void MidDocPlayback::OnLibraryTempo(std::uintptr_t wParam, std::intptr_t lParam) { m_doc.OnLibraryTempo(wParam, lParam); }
void MidDocPlayback::OnLibraryProgram(std::uintptr_t wParam, std::intptr_t lParam) {
    m_doc.OnLibraryProgram(wParam, lParam);
}
void MidDocPlayback::OnLibraryVolume(std::uintptr_t wParam, std::intptr_t lParam) {
    m_doc.OnLibraryVolume(wParam, lParam);
}
void MidDocPlayback::OnLibraryPan(std::uintptr_t wParam, std::intptr_t lParam) { m_doc.OnLibraryPan(wParam, lParam); }
void MidDocPlayback::OnLibraryChannel(std::uintptr_t wParam, std::intptr_t) { m_doc.OnLibraryChannel(wParam); }

// Both are needed: a score link without a window to follow in counts as not following.
bool MidDocPlayback::isFollowing() const { return m_doc.IsScoreLinked() && m_doc.GetFollowWindow(); }
QObject* MidDocPlayback::followWindow() const { return m_doc.GetFollowWindow(); }
bool MidDocPlayback::followPosting() const { return m_doc.IsFollowActive(); }
std::uint32_t MidDocPlayback::lastFollowPosition() const { return m_doc.GetLastFollowValue(); }
void MidDocPlayback::setLastFollowPosition(std::uint32_t position) { m_doc.SetLastFollowValue(position); }
void MidDocPlayback::OnFollowPosted() { m_doc.OnFollowPosted(); }

int MidDocPlayback::trackCount() const { return m_doc.GetSequence().GetTrackArraySize(); }
bool MidDocPlayback::hasTrack(int track) const { return m_doc.GetSequence().GetTrack(track) != nullptr; }

std::optional<framework::PlayedEvent> MidDocPlayback::eventAt(int track, int index) const {
    const CMidiTrack* t = m_doc.GetSequence().GetTrack(track);
    // Zero and negative indexes are refused before the cast, so they never reach GetEventAt as a
    // key.
    if (!t || index <= 0) return std::nullopt;
    const CMidiEvent* e = t->GetEventAt(static_cast<ListKey>(index));
    if (!e) return std::nullopt;
    framework::PlayedEvent played;
    // Events that are neither notes nor lyrics leave kind at its default but still get the score
    // fields below.
    if (e->IsNote()) {
        played.kind = e->IsNoteOn() ? framework::PlayedEvent::Kind::Start : framework::PlayedEvent::Kind::End;
        // The key is the second byte of the word: 0x643C90 >> 8 is 0x643C, and the mask leaves
        // 0x3C, key 60.
        played.key = (e->GetShortMessage(1) >> 8) & 0x7F;
    } else if (e->IsMetaType(CMidiMetaEvent::kLyric)) {
        played.kind = framework::PlayedEvent::Kind::Lyric;
    }
    // A note-off names the note its note-on started: it may hang under the link of a later
    // measure (a note ending on a bar line) while its note-on stays under the note's own.
    const CMidiEvent* linked = e;
    // A note-off without a partner keeps its own link.
    if (e->IsNote() && !e->IsNoteOn())
        if (const CMidiNote* on = e->GetPartner()) linked = on;
    played.scoreRecordOffset = static_cast<std::uint16_t>(linked->GetScoreRecordOffset());
    // The staff the event belongs to is its score-link parent's.
    if (const int position = linked->GetScorePosition(); position != -1) {
        // Four bytes packed into one int: 0x02010305 gives part 2 and position 1, 3, 5. The mask
        // also strips the sign bits that the shift brings in when the top byte is 0x80 or more. At
        // -1 there is no position and these fields keep their defaults.
        played.scorePart = position >> 24 & 0xFF;
        played.position[0] = static_cast<std::uint8_t>(position >> 16);
        played.position[1] = static_cast<std::uint8_t>(position >> 8);
        played.position[2] = static_cast<std::uint8_t>(position);
    }
    return played;
}

int MidDocPlayback::staffOfTrack(int) const { return 0; }

void MidDocPlayback::Rewind() { m_doc.Rewind(); }
void MidDocPlayback::TogglePlay(int refresh) { m_doc.TogglePlay(refresh != 0); }

void DispatchClockMessage(framework::PlaybackDocument& doc, std::uint32_t id, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    using namespace framework;
    switch (id) {
        case kMsgPlayPosition: doc.OnPlayPosition(wParam, lParam); break;
        // This message and the next share one handler and differ in the rearm flag alone.
        case kMsgEventPlayed: doc.OnEventsTaken(0); break;
        case kMsgEventsTaken: doc.OnEventsTaken(1); break;
        case kMsgLibraryPosition: doc.OnLibraryPosition(wParam, lParam); break;
        case kMsgLibraryTempo: doc.OnLibraryTempo(wParam, lParam); break;
        case kMsgLibraryProgram: doc.OnLibraryProgram(wParam, lParam); break;
        case kMsgLibraryVolume: doc.OnLibraryVolume(wParam, lParam); break;
        case kMsgLibraryPan: doc.OnLibraryPan(wParam, lParam); break;
        case kMsgLibraryChannel: doc.OnLibraryChannel(wParam, lParam); break;
        // Other ids are ignored, so a caller need not filter messages first.
        default: break;
    }
}

}  // namespace midi
