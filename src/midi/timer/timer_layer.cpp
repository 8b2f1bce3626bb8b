/*
 * Turns calls from other threads into closures on a queue and runs them, together with the due
 * ring events, on one clock thread. post() appends under the mutex and notifies; run() takes the
 * queue, lets the engine play what is due and sleeps until the time dispatchDue() returned. A put
 * into a watched ring also ends that sleep, through wake(). Calls whose effect must be complete on
 * return use runOnClockThread(). In the program's own layer the engine sends to a router over
 * synthesiser and sequencer, and registerTimerLayer() hooks the layer into the platform.
 */
#include "midi/timer/timer_layer.h"

#include <pthread.h>

#include <QStringList>
#include <future>
#include <mutex>
#include <thread>

#include "midi/ports/alsa_sequencer.h"
#include "midi/ports/fluid_synth_output.h"
#include "midi/document/mid_doc.h"
#include "midi/midi_log.h"
#include "midi/player/midi_recorder.h"
#include "midi/timer/deferred_output.h"
#include "platform/app_settings.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace midi {
namespace {

constexpr std::uint32_t kInputMaskSettingId = 63170;
constexpr std::uint32_t kOutputMaskSettingId = 63171;
constexpr std::uint32_t kInputNamesSettingId = 63172;
constexpr std::uint32_t kOutputNamesSettingId = 63173;

// Empty parts stay in the list, so a name keeps its position: two line breaks in a row leave an
// empty name between them, and an empty setting gives one empty name.
std::vector<std::string> storedNames(std::uint32_t id) {
    std::vector<std::string> names;
    for (const QString& n : platform::GetSettingString(id).split(QLatin1Char('\n'))) names.push_back(n.toStdString());
    return names;
}

// The built-in synthesiser. Said once, on the terminal, when it cannot sound: a machine without
// sound still starts and plays silently.
std::unique_ptr<DeviceOutput> makeSynthesiser() {
    FluidSynthOutput::Options options;
    options.audio = true;
    std::string error;
    std::unique_ptr<FluidSynthOutput> synth = FluidSynthOutput::create(options, &error);
    if (!synth) qCWarning(lcMidi) << "MIDI output:" << error.c_str();
    else if (!synth->hasAudio()) qCWarning(lcMidi) << "MIDI output: no audio output: the synthesiser plays silently";
    return synth;
}

// Device 0 the synthesiser, devices 1-31 the sequencer's ports. Only a note-on waits for the
// synthesiser, so a program that plays nothing never waits.
class DeviceRouter final : public DeviceOutput {
public:
    std::unique_ptr<DeferredOutput> synth;
    std::unique_ptr<AlsaSequencer> sequencer;

    bool isOpen(int device) const override {
        if (device == 0) return synth && synth->isOpen(0);
        return sequencer && sequencer->isOpen(device);
    }
    void send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) override {
        if (device == 0) {
            if (synth) synth->send(0, bytes, dueNs);
        } else if (sequencer) {
            sequencer->send(device, bytes, dueNs);
        }
    }
    // Balance reaches the synthesiser alone; for a sequencer device the call does nothing.
    void setSideGains(int device, float left, float right) override {
        if (device == 0 && synth) synth->setSideGains(0, left, right);
    }
};

class SequencerInputs final : public MidiInputBackend {
public:
    explicit SequencerInputs(AlsaSequencer& seq) : m_seq(seq) {}
    std::vector<std::string> deviceNames() const override {
        std::vector<std::string> names;
        for (const SeqPortName& p : m_seq.sources())
            if (p.client != m_seq.clientId()) names.push_back(p.name);
        return names;
    }
    bool connect(const std::string& name) override { return m_seq.connectInput(name); }
    void disconnect(const std::string& name) override { m_seq.disconnectInput(name); }

private:
    AlsaSequencer& m_seq;
};

}  // namespace

// The engine gets router and sink by reference, so both must live until the clock thread has
// ended. m_owned is the layer's first member and thus destroyed last. In here, inputs refers to
// the router's sequencer and, being declared later, is destroyed before it.
struct TimerLayer::Owned {
    DeviceRouter router;
    WindowMessageSink sink;
    std::unique_ptr<SequencerInputs> inputs;
};

TimerLayer::TimerLayer(std::unique_ptr<TimerClock> clock, DeviceOutput& output, MessageSink& sink,
                       MidiInputBackend* input)
    : m_clock(std::move(clock)), m_engine(*m_clock, output, sink),
      m_inputs(std::make_unique<MidiInputDevices>(input)) {
    m_thread = std::thread([this] { run(); });
}

// The order matters. Input stops first, since its callback queues calls through this object.
// m_stop is set under the mutex, so the clock thread cannot miss it between its check and its
// wait. The join then lets run() end the sounding notes while the outputs still exist.
TimerLayer::~TimerLayer() {
    if (m_owned && m_owned->router.sequencer) m_owned->router.sequencer->stopInput();
    closeInputDevices();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_one();
    if (m_thread.joinable()) m_thread.join();
    // A ring held elsewhere can outlive the layer, and its listener captures this layer, so it is
    // cleared.
    for (const auto& weak : m_rings)
        if (RingHandle ring = weak.lock()) ring->setPutListener({});
}

// One of the two outputs is enough: null comes back when both are missing. With a synthesiser but
// no sequencer, the warning stays untouched and the layer is still made.
std::unique_ptr<TimerLayer> TimerLayer::createDefault(std::string* warning) {
    auto owned = std::make_unique<Owned>();
    std::string seqError;
    // The synthesiser is made when first used (or preloaded); here only its sound font is looked for.
    if (!FluidSynthOutput::defaultSoundFont().empty()) owned->router.synth = std::make_unique<DeferredOutput>(makeSynthesiser);
    owned->router.sequencer = AlsaSequencer::open(&seqError);
    if (!owned->router.synth && !owned->router.sequencer) {
        if (warning) *warning = "no General MIDI sound font is installed; " + seqError;
        return nullptr;
    }
    if (warning && !owned->router.synth) *warning = "no General MIDI sound font is installed";
    if (AlsaSequencer* seq = owned->router.sequencer.get()) {
        owned->inputs = std::make_unique<SequencerInputs>(*seq);
        // Output devices 1-31 are the sequencer's destinations, found again by their stored names.
        std::vector<std::string> current = {std::string()};
        // Index 0 is an empty name in the synthesiser's place, so bit d of the mask and current[d]
        // mean the same device. Two destinations make a list of three, and a mask of 5 (bits 0 and
        // 2) connects the second destination as device 2.
        for (const SeqPortName& p : seq->destinations())
            if (p.client != seq->clientId()) current.push_back(p.name);
        const std::uint32_t mask = maskFromStoredNames(
            static_cast<std::uint32_t>(platform::GetSettingInt(kOutputMaskSettingId)), storedNames(kOutputNamesSettingId),
            current);
        for (int d = 1; d < kMaxOutputDevices && d < static_cast<int>(current.size()); ++d)
            if (mask >> d & 1u) seq->connectOutput(d, current[static_cast<std::size_t>(d)]);
    }
    auto layer = std::make_unique<TimerLayer>(std::make_unique<SteadyTimerClock>(), owned->router, owned->sink,
                                              owned->inputs.get());
    // Input starts once the layer exists, because the callback keeps a bare pointer to it.
    if (AlsaSequencer* seq = owned->router.sequencer.get()) {
        TimerLayer* raw = layer.get();
        seq->startInput([raw](std::span<const std::uint8_t> bytes) { raw->onInput(bytes); });
    }
    // Moving the pointer leaves the Owned object at its address, so the references passed to the
    // layer stay valid.
    layer->m_owned = std::move(owned);
    return layer;
}

QString TimerLayer::name() const { return m_name; }

// Closures run in the order they were appended, so a start and then a stop from one thread reach
// the engine that way round.
void TimerLayer::post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(fn));
    }
    m_cv.notify_one();
}

// Queues nothing: the flag makes run() call dispatchDue() again, as a new event can be due before
// the time the thread sleeps to.
void TimerLayer::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_one();
}

void TimerLayer::watchRing(const RingHandle& ring) {
    if (!ring) return;
    ring->setPutListener([this] { wake(); });
    std::erase_if(m_rings, [](const std::weak_ptr<EventRing>& w) { return w.expired(); });
    m_rings.push_back(ring);
}

// Closures and dispatchDue() run without the mutex held, so other threads can queue calls
// meanwhile and a closure may itself call post(). The mutex guards the queue and the two flags,
// not the engine.
void TimerLayer::run() {
    // Real-time scheduling when the system grants it; the absolute deadlines work without it.
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::vector<std::function<void()>> work;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) break;
            // The emptied work vector becomes the new queue. m_woken is reset before the engine
            // looks for due events, so a wake that comes after this is still seen below.
            work.swap(m_queue);
            m_woken = false;
        }
        for (auto& fn : work) fn();
        work.clear();
        const std::int64_t next = m_engine.dispatchDue();
        std::unique_lock lock(m_mutex);
        if (m_stop) break;
        // A call or a put that came in since the swap can make `next` out of date, so the round
        // starts again. The check and the wait share one lock, which leaves no gap for a lost
        // notify.
        if (!m_queue.empty() || m_woken) continue;
        m_clock->waitUntil(lock, m_cv, next, [this] { return m_stop || m_woken || !m_queue.empty(); });
    }
    m_engine.silence();
}

// Capturing locals by reference works because this call waits until the closure has run. Calls
// queued earlier run first. It must not be called on the clock thread, which would then wait for a
// closure that it alone can run.
void TimerLayer::runOnClockThread(const std::function<void(TimerEngine&)>& fn) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&] {
        fn(m_engine);
        done.set_value();
    });
    finished.wait();
}

void TimerLayer::stopAll() {
    runOnClockThread([](TimerEngine& e) { e.silence(); });
}

int TimerLayer::inputDeviceCount() const { return m_inputs->deviceCount(); }

std::uint32_t TimerLayer::openInputDevices(std::uint32_t mask) { return m_inputs->open(mask); }

void TimerLayer::closeInputDevices() { m_inputs->close(); }

std::uint32_t TimerLayer::storedInputMask() const {
    return maskFromStoredNames(static_cast<std::uint32_t>(platform::GetSettingInt(kInputMaskSettingId)),
                               storedNames(kInputNamesSettingId), m_inputs->deviceNames());
}

void TimerLayer::preload() {
    if (m_owned && m_owned->router.synth) m_owned->router.synth->preload();
}

void TimerLayer::onInput(std::span<const std::uint8_t> bytes) {
    if (const auto routed = m_thru.route(bytes)) midiMessage(routed->first, routed->second);
}

// The closure holds a copy of `start`, and with it a handle on the ring, so the caller may drop
// both.
void TimerLayer::startTimer(const TimerStart& start) {
    watchRing(start.ring);
    post([this, start] { m_engine.startTimer(start); });
}

void TimerLayer::setTimerData(const TimerStart& start) {
    watchRing(start.ring);
    post([this, start] { m_engine.setTimerData(start); });
}

void TimerLayer::goToTime(std::int32_t tick) {
    post([this, tick] { m_engine.goToTime(tick); });
}

void TimerLayer::stopTimer() {
    post([this] { m_engine.stopTimer(); });
}

void TimerLayer::enableSound(std::uint32_t outputMask) {
    post([this, outputMask] { m_engine.enableSound(outputMask); });
}

void TimerLayer::disableSound() {
    post([this] { m_engine.disableSound(); });
}

void TimerLayer::startNote(int key, int velocity, int channelKey, std::uint32_t mask) {
    post([=, this] { m_engine.startNote(key, velocity, channelKey, mask); });
}

void TimerLayer::stopNote(int key, int channelKey, std::uint32_t mask) {
    post([=, this] { m_engine.stopNote(key, channelKey, mask); });
}

void TimerLayer::midiMessage(std::uint32_t word, std::uint32_t parameter) {
    post([=, this] { m_engine.midiMessage(word, parameter); });
}

void TimerLayer::rearmPeriod() {
    post([this] { m_engine.rearmPeriod(); });
}

void TimerLayer::rearmTaken() {
    post([this] { m_engine.rearmTaken(); });
}

// The synthesiser is not listed, so outputs[0] is device 1.
MidiDeviceNames TimerLayer::deviceNames() const {
    MidiDeviceNames names;
    names.inputs = m_inputs->deviceNames();
    if (m_owned && m_owned->router.sequencer) {
        const AlsaSequencer& seq = *m_owned->router.sequencer;
        for (const SeqPortName& p : seq.destinations())
            if (p.client != seq.clientId()) names.outputs.push_back(p.name);
    }
    return names;
}

void TimerLayer::openOutputs(std::uint32_t mask) {
    if (!m_owned || !m_owned->router.sequencer) return;
    AlsaSequencer* seq = m_owned->router.sequencer.get();
    const std::vector<std::string> outputs = deviceNames().outputs;
    // Sends happen on the clock thread, so the connections change there too.
    runOnClockThread([&](TimerEngine&) {
        // Device 0 is left alone, as it is the synthesiser. With two outputs and a mask of 10
        // (bits 1 and 3), device 1 gets outputs[0]; device 3 lies beyond the list, so it is
        // disconnected if open and not connected again.
        for (int d = 1; d < kMaxOutputDevices; ++d) {
            const bool wanted = (mask >> d & 1u) && d - 1 < static_cast<int>(outputs.size());
            // A device's port is made anew, so it never keeps a connection to a port of the old list.
            if (seq->isOpen(d)) seq->disconnectOutput(d);
            if (wanted) seq->connectOutput(d, outputs[static_cast<std::size_t>(d - 1)]);
        }
    });
}

namespace {

// The device list of whichever layer is bound.
class LayerDeviceSource final : public MidiDeviceSource {
public:
    MidiDeviceNames names() const override {
        auto* layer = dynamic_cast<TimerLayer*>(platform::midiClock());
        return layer ? layer->deviceNames() : MidiDeviceNames{};
    }
    void openOutputs(std::uint32_t mask) override {
        if (auto* layer = dynamic_cast<TimerLayer*>(platform::midiClock())) layer->openOutputs(mask);
    }
};

}  // namespace

// The device source is static because a pointer to it stays installed after this returns. The
// observer's static initialiser runs once, so a second call adds no second observer.
void registerTimerLayer() {
    static LayerDeviceSource source;
    installMidiDeviceSource(&source);
    // MIDI thru follows the current document's outputs. Observed rather than called by the
    // document, so programs that only read MIDI files never link the sequencer and the synthesizer.
    static const int thruObserver = AddCurrentMidiDocObserver([](CMidDoc*) { refreshMidiThru(); });
    (void)thruObserver;
    // New documents play on the ports chosen last time, and the plain log lines of the engines
    // (MIDI files, the store) join Qt's logging: installed here, not by the documents, for the same reason.
    CMidDoc::SetStoredOutputMaskReader(&CMidiRecorder::StoredOutputMask);
    platform::routeLogToQt();
    platform::setMidiClockFactory([]() -> std::unique_ptr<platform::MidiClockLayer> {
        std::string warning;
        std::unique_ptr<TimerLayer> layer = TimerLayer::createDefault(&warning);
        // Said once, on the terminal: a machine without sound still starts and plays silently.
        if (!warning.empty()) qCWarning(lcMidi) << "MIDI output:" << warning.c_str();
        // The same target as refreshMidiThru() sets without a current document: mask 1 is device
        // 0, the synthesiser.
        if (layer)
            layer->thru().setTarget(platform::programSettings().application.option(platform::option_bits::kMidiThru),
                                    1u, -1);
        return layer;
    });
}

void refreshMidiThru() {
    auto* layer = dynamic_cast<TimerLayer*>(platform::midiClock());
    if (!layer) return;
    const bool on = platform::programSettings().application.option(platform::option_bits::kMidiThru);
    const CMidDoc* doc = CurrentMidiDoc();
    layer->thru().setTarget(on, doc ? doc->GetOutputMask() : 1u, doc ? doc->GetCurrentChannel() : -1);
}

}  // namespace midi
