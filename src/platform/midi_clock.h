// The MIDI clock and output layer, bound at start-up and released at exit. It plays the event
// buffer on its own clock and posts its progress messages to the main window, and it owns the MIDI
// input devices. The playback side registers the real layer (synthesiser and sequencer ports);
// when nothing can play, or nothing is registered, a silent layer stands in, so the program always
// starts.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class MidiClockLayer {
public:
    virtual ~MidiClockLayer() = default;
    // What the user is told when the layer fails, e.g. "FluidSynth".
    virtual QString name() const = 0;
    // Stops every playback and recording at once (the critical-error handler calls it).
    virtual void stopAll() = 0;
    virtual int inputDeviceCount() const = 0;
    // Opens exactly the input devices of the mask (bit i = device i); answers the mask now open.
    virtual std::uint32_t openInputDevices(std::uint32_t mask) = 0;
    virtual void closeInputDevices() = 0;
    // The input mask kept in the settings.
    virtual std::uint32_t storedInputMask() const = 0;
    // Starts making, in the background, what the first playback would otherwise wait for.
    virtual void preload() {}
};

// The silent layer: plays nothing and has no input devices.
std::unique_ptr<MidiClockLayer> makeSilentMidiClock();

// The playback side registers how to build its layer. The factory may answer null (nothing can
// play); the silent layer is then used.
using MidiClockFactory = std::function<std::unique_ptr<MidiClockLayer>()>;
void setMidiClockFactory(MidiClockFactory factory);

// Builds the layer. Answers 1; 0 only when no layer at all could be made, after showing message
// 1002 with the layer's name when `report` is set.
int BindTimerLibrary(int report);
// Releases the layer; does nothing when none is bound, so it may run twice.
void UnbindTimerLibrary();
// The bound layer, or null.
MidiClockLayer* midiClock();
// Lets the bound layer prepare its outputs in the background (once the program's window is up).
void PreloadMidiClock();

// The input devices of the bound layer; each does nothing without one.
int midiInputDeviceCount();
void OpenMidiInDevices(std::uint32_t mask);
void CloseMidiInDevices();
std::uint32_t GetMidiInDeviceMask();

}  // namespace platform
