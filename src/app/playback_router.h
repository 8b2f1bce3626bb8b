// The main window's handling of the MIDI clock's messages: each goes to the current MIDI document,
// and every played event that is linked to the score is posted on to the score view that follows
// playback.
#pragma once

#include <cstdint>

#include "platform/window_messages.h"

namespace app {

class PlaybackRouter {
public:
    // True for the message ids of the MIDI clock (0x506-0x50E, 0x510).
    static bool isPlaybackMessage(std::uint32_t id);
    // Handles one message; answers 1 when handled, 0 when dropped (no current MIDI document, a
    // handler of 0x507-0x509 already running, or a track index out of range).
    int handle(const platform::WindowMessage& m);

private:
    int onEventPlayed(std::uintptr_t wParam, std::intptr_t lParam);
    // 0x507, 0x508 and 0x509 are not re-entered: a dialog's message pump inside one of them may
    // deliver the next.
    bool m_busy = false;
};

}  // namespace app
