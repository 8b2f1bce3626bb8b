// The MIDI clock as the player, the MIDI document and the consoles call it: start, re-time, stop
// and reposition the clock that plays an event ring, send messages at once, and re-arm the
// progress messages it posts (0x506 play position, 0x508 events taken). The bound layer plays
// through the synthesiser and the sequencer ports on its own thread; with none bound a null
// library takes every call and plays nothing.
#pragma once

#include <cstdint>

#include "midi/ports/midi_output.h"
#include "midi/timer/event_ring.h"

class QObject;

namespace midi {

// The exact tempo the clock counts ticks with.
struct TempoState {
    int ticksPerWhole = 384;
    std::int32_t microsecondsPerQuarter = 500000;
    bool smpte = false;
    int tickRate = 192;  // ticks per second; the timing itself with SMPTE timing

    bool operator==(const TempoState&) const = default;
};

struct TimerStart {
    // The millisecond values of measure, beat and MIDI clock (reported, never used for timing).
    std::uint32_t msPerTick = 5;
    std::uint32_t measureMs = 0;
    std::uint32_t beatMs = 0;
    std::uint32_t midiClockMs = 0;
    std::int32_t startTick = 0;
    QObject* window = nullptr;  // receives the progress messages
    RingHandle ring;
    std::uint16_t flagWord = 0;
    std::uint32_t outputMask = 1;
    TempoState tempo;
};

class TimerLibrary {
public:
    virtual ~TimerLibrary() = default;

    // Starts the clock at the start tick (or where it was stopped or placed on the same ring, or at
    // the ring's start marker, whichever is latest).
    virtual void startTimer(const TimerStart& start) = 0;
    // Re-times a running clock, or primes a stopped one without starting it.
    virtual void setTimerData(const TimerStart& start) = 0;
    // Places the clock at the tick.
    virtual void goToTime(std::int32_t tick) = 0;
    // Stops the clock where it is; every sounding note ends.
    virtual void stopTimer() = 0;
    virtual void enableSound(std::uint32_t outputMask) = 0;
    virtual void disableSound() = 0;
    // A note on or off at once on the channel of the key (port << 4 | channel), to the devices of
    // the mask (0: the key's port).
    virtual void startNote(int key, int velocity, int channelKey, std::uint32_t mask) = 0;
    virtual void stopNote(int key, int channelKey, std::uint32_t mask) = 0;
    // A word at once: a short message to its port, to the devices of `parameter` (top byte 0x7F),
    // or a command.
    virtual void midiMessage(std::uint32_t word, std::uint32_t parameter) = 0;
    virtual void rearmPeriod() = 0;
    virtual void rearmTaken() = 0;

    RingHandle allocRing(int capacity = EventRing::kDefaultCapacity) const;
};

class NullTimerLibrary final : public TimerLibrary {
public:
    void startTimer(const TimerStart&) override {}
    void setTimerData(const TimerStart&) override {}
    void goToTime(std::int32_t) override {}
    void stopTimer() override {}
    void enableSound(std::uint32_t) override {}
    void disableSound() override {}
    void startNote(int, int, int, std::uint32_t) override {}
    void stopNote(int, int, std::uint32_t) override {}
    void midiMessage(std::uint32_t, std::uint32_t) override {}
    void rearmPeriod() override {}
    void rearmTaken() override {}
};

// The library of the bound clock layer, the one set for a test, or the null library.
TimerLibrary& timerLibrary();
// A library used instead of the bound one (tests, offline renders); null restores the default.
void setTimerLibraryOverride(TimerLibrary* library);

}  // namespace midi

namespace midi {

// What a MIDI document sends at once goes to the MIDI clock of the moment.
class ClockMidiOutput final : public MidiOutput {
public:
    void MidiMessage(std::uint32_t word, std::uint32_t parameter) override {
        timerLibrary().midiMessage(word, parameter);
    }
};

}  // namespace midi
