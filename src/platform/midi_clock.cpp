/*
 * Owns the one bound MIDI layer and forwards the program's device calls to it. BindTimerLibrary
 * fills g_layer from the registered factory, or with the silent layer when that yields nothing. A
 * factory registered while a layer is bound takes effect only at the first bind after
 * UnbindTimerLibrary. Without a layer the forwarding functions do nothing or answer a default.
 */
#include "platform/midi_clock.h"

#include <new>

#include "platform/services.h"
#include "platform/strings.h"

namespace platform {
namespace {

constexpr std::uint32_t kLoadErrorStringId = 1002;

class SilentMidiClock final : public MidiClockLayer {
public:
    QString name() const override { return QStringLiteral("silent output"); }
    void stopAll() override {}
    int inputDeviceCount() const override { return 0; }
    std::uint32_t openInputDevices(std::uint32_t) override { return 0; }
    void closeInputDevices() override {}
    // The same mask that GetMidiInDeviceMask answers when no layer is bound.
    std::uint32_t storedInputMask() const override { return 1; }
};

MidiClockFactory g_factory;
std::unique_ptr<MidiClockLayer> g_layer;

}  // namespace

std::unique_ptr<MidiClockLayer> makeSilentMidiClock() { return std::make_unique<SilentMidiClock>(); }

void setMidiClockFactory(MidiClockFactory factory) { g_factory = std::move(factory); }

int BindTimerLibrary(int report) {
    if (g_layer) return 1;
    QString failed;
    if (g_factory) {
        try {
            g_layer = g_factory();
        } catch (const std::exception& e) {
            // A factory that throws a std::exception counts as one that answers null: the silent
            // layer is tried next, and this text is shown only if that fails too.
            failed = QString::fromUtf8(e.what());
        }
    }
    if (!g_layer) {
        try {
            g_layer = makeSilentMidiClock();
        } catch (const std::bad_alloc&) {
        }
    }
    if (g_layer) return 1;
    if (report)
        MessageBoxText(formatString(kLoadErrorStringId, failed.isEmpty() ? QStringLiteral("MIDI output") : failed),
                       MessageIcon::Error);
    return 0;
}

void UnbindTimerLibrary() {
    if (!g_layer) return;
    // Both calls come before the reset, so midiClock() still answers the layer while they run.
    g_layer->stopAll();
    g_layer->closeInputDevices();
    g_layer.reset();
}

MidiClockLayer* midiClock() { return g_layer.get(); }

void PreloadMidiClock() {
    if (g_layer) g_layer->preload();
}

int midiInputDeviceCount() { return g_layer ? g_layer->inputDeviceCount() : 0; }

void OpenMidiInDevices(std::uint32_t mask) {
    if (g_layer) g_layer->openInputDevices(mask);
}

void CloseMidiInDevices() {
    if (g_layer) g_layer->closeInputDevices();
}

std::uint32_t GetMidiInDeviceMask() { return g_layer ? g_layer->storedInputMask() : 1; }

}  // namespace platform
