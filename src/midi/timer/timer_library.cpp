/*
 * Picks the clock library that callers talk to, anew on each call: the override if set, else the
 * bound clock layer if it is a TimerLibrary, else a shared null library.
 */
#include "midi/timer/timer_library.h"

#include <atomic>

#include "platform/midi_clock.h"

namespace midi {
namespace {

std::atomic<TimerLibrary*> g_override{nullptr};

}  // namespace

RingHandle TimerLibrary::allocRing(int capacity) const { return std::make_shared<EventRing>(capacity); }

TimerLibrary& timerLibrary() {
    if (TimerLibrary* library = g_override.load()) return *library;
    if (auto* bound = dynamic_cast<TimerLibrary*>(platform::midiClock())) return *bound;
    static NullTimerLibrary null;
    return null;
}

void setTimerLibraryOverride(TimerLibrary* library) { g_override.store(library); }

}  // namespace midi
