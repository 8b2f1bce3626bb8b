/*
 * Hands the MIDI clock's window messages to the current playback document and, while that document
 * is being followed, turns played events into messages for the follow window. handle() picks the
 * call by message id; a played event goes on to onEventPlayed, which decodes it, posts the follow
 * message and then tells the document that the events were taken. One busy flag covers the three
 * messages that must not nest.
 */
#include "app/playback_router.h"

#include "framework/playback_messages.h"

namespace app {
namespace {

using namespace framework;

// Clears the flag on every way out, exceptions included. It does not remember an earlier value, so
// callers must test the flag before making a guard.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }

private:
    bool& m_flag;
};

// An event with a key gives a note message, one without a key a span message. Zero means there is
// nothing to post.
std::uint32_t followMessageOf(const PlayedEvent& e) {
    switch (e.kind) {
        case PlayedEvent::Kind::Start: return e.key ? kMsgFollowNoteOn : kMsgFollowSpanOn;
        case PlayedEvent::Kind::End: return e.key ? kMsgFollowNoteOff : kMsgFollowSpanOff;
        case PlayedEvent::Kind::Lyric: return kMsgFollowLyric;
        case PlayedEvent::Kind::Other: break;
    }
    return 0;
}

}  // namespace

bool PlaybackRouter::isPlaybackMessage(std::uint32_t id) {
    return (id >= kMsgPlayPosition && id <= kMsgLibraryPan) || id == kMsgLibraryChannel;
}

int PlaybackRouter::handle(const platform::WindowMessage& m) {
    PlaybackDocument* doc = CurrentPlaybackDocument();
    if (!doc) return 0;
    switch (m.id) {
        case kMsgPlayPosition: doc->OnPlayPosition(m.wParam, m.lParam); return 1;
        case kMsgEventPlayed: {
            // The flag is shared, so any one of the three guarded messages also drops the other
            // two while it runs. Position and library messages pass regardless.
            if (m_busy) return 0;
            BusyGuard guard(m_busy);
            return onEventPlayed(m.wParam, m.lParam);
        }
        case kMsgEventsTaken: {
            if (m_busy) return 0;
            BusyGuard guard(m_busy);
            doc->OnEventsTaken(1);
            return 1;
        }
        case kMsgRecordedInput: {
            if (m_busy) return 0;
            BusyGuard guard(m_busy);
            doc->OnRecordedInput(m.wParam, m.lParam);
            return 1;
        }
        case kMsgLibraryPosition: doc->OnLibraryPosition(m.wParam, m.lParam); return 1;
        case kMsgLibraryTempo: doc->OnLibraryTempo(m.wParam, m.lParam); return 1;
        case kMsgLibraryProgram: doc->OnLibraryProgram(m.wParam, m.lParam); return 1;
        case kMsgLibraryVolume: doc->OnLibraryVolume(m.wParam, m.lParam); return 1;
        case kMsgLibraryPan: doc->OnLibraryPan(m.wParam, m.lParam); return 1;
        case kMsgLibraryChannel: doc->OnLibraryChannel(m.wParam, m.lParam); return 1;
        default: return 0;
    }
}

// lParam: track << 24 | event index (the track a signed byte), or -1 after a reset. wParam: the
// lyric line of a lyric event.
int PlaybackRouter::onEventPlayed(std::uintptr_t wParam, std::intptr_t lParam) {
    // Not tested for null here because handle() has just done so.
    PlaybackDocument* doc = CurrentPlaybackDocument();
    // Narrowing to 32 bits first lets the -1 test below work whether or not a 64-bit lParam was
    // sign-extended.
    const std::uint32_t packed = std::uint32_t(lParam);
    if (doc->isFollowing()) {
        if (std::int32_t(packed) == -1) {
            platform::postWindowMessage(doc->followWindow(), kMsgFollowHalted, 0,
                                        std::intptr_t(doc->lastFollowPosition()));
        } else {
            // 0x02000005 gives track 2, event 5. A top byte of 0xFF gives track -1, which is
            // rejected below.
            const int track = std::int8_t(packed >> 24);
            const int index = int(packed & 0xFFFFFF);
            if (track < 0 || track >= doc->trackCount() || !doc->hasTrack(track)) return 0;
            const std::optional<PlayedEvent> e = doc->eventAt(track, index);
            const std::uint32_t msg = e ? followMessageOf(*e) : 0;
            // A nonzero msg implies that e holds an event, so it must be tested before e is read.
            // An offset of 0 marks an event with no link to the score.
            if (msg && doc->followPosting() && e->scoreRecordOffset != 0) {
                const int top = e->scorePart >= 0 ? e->scorePart : doc->staffOfTrack(track);
                // With top 2 and position bytes 1, 2 and 3 the result is 0x02010203.
                const std::uint32_t position = std::uint32_t(top & 0xFF) << 24 |
                                               std::uint32_t(e->position[0]) << 16 |
                                               std::uint32_t(e->position[1]) << 8 | e->position[2];
                // Saved before the lyric line is mixed in, so the halted message later carries a
                // plain position.
                doc->setLastFollowPosition(position);
                std::uint32_t value = position;
                if (msg == kMsgFollowLyric) value |= std::uint32_t(wParam) << 29;
                platform::postWindowMessage(doc->followWindow(), msg, e->scoreRecordOffset,
                                            std::intptr_t(value));
                doc->OnFollowPosted();
            }
        }
    }
    doc->OnEventsTaken(0);
    return 1;
}

}  // namespace app
