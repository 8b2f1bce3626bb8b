/*
 * Loads FluidSynth at run time and plays one synthesiser from MIDI messages, live or offline.
 * Live, a sent message becomes a synthesiser call at once, while the audio driver's callback
 * fetches blocks of sound. Offline, a sent message is queued under its due frame, and rendering
 * alternates between producing sound up to that frame and applying the message. Both paths scale
 * the two sides by the same atomic gains and then limit the result. The mutex guards the queue. A
 * separate function writes rendered samples to a WAV file.
 */
#include "midi/ports/fluid_synth_output.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/shared_library.h"

namespace midi {
namespace {

// The synthesiser's library is opened when the first synthesiser is made, not when the program
// starts: it brings some forty audio libraries of its own that a start-up would load for nothing.
#define QV_FLUID_FUNCTIONS(X)                                                                            \
    X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) X(new_fluid_synth)             \
    X(delete_fluid_synth) X(fluid_synth_sfload) X(new_fluid_audio_driver2) X(delete_fluid_audio_driver)     \
    X(fluid_set_log_function) X(fluid_synth_process) X(fluid_synth_noteon) X(fluid_synth_noteoff)           \
    X(fluid_synth_cc) X(fluid_synth_program_change) X(fluid_synth_channel_pressure)                        \
    X(fluid_synth_key_pressure) X(fluid_synth_pitch_bend) X(fluid_synth_sysex) X(fluid_synth_system_reset) \
    X(fluid_synth_write_float)

struct FluidApi {
// The pointer type comes from the library's own header, so calls through the table are
// type-checked without linking to the library.
#define QV_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    QV_FLUID_FUNCTIONS(QV_FLUID_POINTER)
#undef QV_FLUID_POINTER
};

FluidApi g_fluid;

// Opens the library once; false with the reason when it or one of its functions is missing.
bool openFluid(std::string* error) {
    static std::string failure;
    // A static initialiser runs once, even when several threads arrive together. A failed attempt
    // is remembered as well: later calls answer the same reason without trying again.
    static const bool opened = [] {
        // Never closed: synthesisers live until the program ends.
        platform::SharedLibrary lib(QV_FLUIDSYNTH_SONAME, "the synthesiser library");
        FluidApi api;
#define QV_FLUID_LOOKUP(name) lib.resolve(api.name, #name) &&
        // Expands to a chain of lookups joined by && and closed by true, so the first missing
        // function ends the search.
        const bool found = QV_FLUID_FUNCTIONS(QV_FLUID_LOOKUP) true;
#undef QV_FLUID_LOOKUP
        if (!found) {
            failure = lib.failure();
            return false;
        }
        // Filled only after every lookup has succeeded; after a failure the global pointers stay
        // null.
        g_fluid = api;
        return true;
    }();
    if (!opened && error) *error = failure;
    return opened;
}

// Only reached through a synthesiser made after openFluid succeeded.
const FluidApi& fluid() { return g_fluid; }

// Sound fonts in the order tried: the system's chosen General MIDI font, then the one the
// program's package installs.
constexpr const char* kSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                       "/usr/share/sounds/sf2/FluidR3_GM.sf2"};

// The synthesiser's master gain. Its own default (0.2) leaves piano music 15 to 25 dB under full
// scale; four times that brings a dense piano piece (full chords, fortissimo) to peaks near
// -3 dBFS. A band of many tracks can be louder still: the limiter holds it under full scale.
constexpr double kSynthGain = 0.8;

void quietLog(int, const char*, void*) {}

void silenceFluidLog() {
    static const bool once = [] {
        // Errors are not in this list, so they still reach the library's own log handler.
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid().fluid_set_log_function(level, quietLog, nullptr);
        return true;
    }();
    (void)once;
}

}  // namespace

struct FluidSynthOutput::Handles {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    ~Handles() {
        // The synthesiser goes before the settings it was made from, as it refers to them while it
        // lives. Either may be null when creation stopped halfway.
        if (synth) fluid().delete_fluid_synth(synth);
        if (settings) fluid().delete_fluid_settings(settings);
    }
};

// The audio system's callback: the synthesiser's output with the side gains applied. Buffers
// come zeroed and the synthesiser mixes into them, the effects into the dry buffers as the plain
// driver plays them. Even outputs are left channels, odd ones right.
int FluidSynthOutput::processAudio(void* data, int len, int, float*[], int nout, float* out[]) {
    auto* self = static_cast<FluidSynthOutput*>(data);
    const int result = fluid().fluid_synth_process(self->m_h->synth, len, nout, out, nout, out);
    // The gains come before the limiter, so that it works on the level that is really played.
    self->applySideGains(len, nout, out);
    self->m_liveLimiter.processPlanar(out, nout, std::size_t(std::max(0, len)));
    return result;
}

void FluidSynthOutput::applySideGains(int frames, int channels, float* out[]) const {
    // Read once per call, so one block keeps the same pair of gains from start to end.
    const float gains[2] = {m_leftGain.load(std::memory_order_relaxed), m_rightGain.load(std::memory_order_relaxed)};
    if (gains[0] == 1.0F && gains[1] == 1.0F) return;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i) out[c][i] *= gains[c & 1];
}

void FluidSynthOutput::setSideGains(int device, float left, float right) {
    if (device != 0) return;
    m_leftGain.store(std::clamp(left, 0.0F, 1.0F), std::memory_order_relaxed);
    m_rightGain.store(std::clamp(right, 0.0F, 1.0F), std::memory_order_relaxed);
}

std::string FluidSynthOutput::defaultSoundFont() {
    std::error_code ec;
    // With an error code the check does not throw: a path that cannot be examined counts as absent
    // and the next one is tried.
    for (const char* path : kSoundFonts)
        if (std::filesystem::is_regular_file(path, ec)) return path;
    return {};
}

// A failure after the object is made returns null, and the destructors release whatever exists by
// then. The library must be opened first, because all the later steps call through its function
// table.
std::unique_ptr<FluidSynthOutput> FluidSynthOutput::create(const Options& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<FluidSynthOutput> {
        if (error) *error = why;
        return nullptr;
    };
    std::string why;
    if (!openFluid(&why)) return fail(why);
    silenceFluidLog();
    const std::string font = options.soundFont.empty() ? defaultSoundFont() : options.soundFont;
    if (font.empty()) return fail("no General MIDI sound font is installed");
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<FluidSynthOutput> out(new FluidSynthOutput);
    out->m_h = std::make_unique<Handles>();
    out->m_sampleRate = options.sampleRate;
    out->m_liveLimiter = PeakLimiter(options.sampleRate);
    out->m_offlineLimiter = PeakLimiter(options.sampleRate);
    out->m_originNs = options.renderOriginNs;
    out->m_offline = options.offline;
    out->m_h->settings = fluid().new_fluid_settings();
    if (!out->m_h->settings) return fail("FluidSynth settings cannot be made");
    // Set before the synthesiser is made, because it takes its sample rate from the settings at
    // that moment.
    fluid().fluid_settings_setnum(out->m_h->settings, "synth.sample-rate", options.sampleRate);
    fluid().fluid_settings_setnum(out->m_h->settings, "synth.gain", kSynthGain);
    out->m_h->synth = fluid().new_fluid_synth(out->m_h->settings);
    if (!out->m_h->synth) return fail("FluidSynth cannot be started");
    // The last argument makes the channels choose their presets again, now from this font.
    if (fluid().fluid_synth_sfload(out->m_h->synth, font.c_str(), 1) == FLUID_FAILED)
        return fail("the sound font " + font + " cannot be loaded");
    // The driver comes last: its thread may call processAudio at once, which needs the synthesiser
    // and the limiter in place. If no driver can be made, m_audio stays null and the synthesiser
    // is still returned; hasAudio tells the two cases apart.
    if (options.audio) out->m_audio = fluid().new_fluid_audio_driver2(out->m_h->settings, processAudio, out.get());
    return out;
}

FluidSynthOutput::~FluidSynthOutput() {
    // The driver must go first, since its callback uses the synthesiser and the limiter. This body
    // runs before the members are destroyed, so the callback has ended by the time they are.
    if (m_audio) fluid().delete_fluid_audio_driver(static_cast<fluid_audio_driver_t*>(m_audio));
}

void FluidSynthOutput::send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) {
    if (device != 0 || bytes.empty()) return;
    if (!m_offline) {
        apply(bytes);
        return;
    }
    // The due time as a frame counted from the origin: half a second after it at 44100 Hz is frame
    // 22050.
    const std::int64_t frame =
        static_cast<std::int64_t>(std::llround(double(dueNs - m_originNs) * m_sampleRate / 1e9));
    std::lock_guard lock(m_mutex);
    // A message due in the part already rendered, or before the origin, moves to the first frame
    // still to come. The bytes are copied because the span need not outlive the call.
    m_pending.push_back({std::max(frame, m_renderedFrames), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

// Needs at least one byte, which send ensures. Missing data bytes count as 0.
void FluidSynthOutput::apply(std::span<const std::uint8_t> b) {
    fluid_synth_t* s = m_h->synth;
    const int channel = b[0] & 15;
    const int d1 = b.size() > 1 ? b[1] : 0;
    const int d2 = b.size() > 2 ? b[2] : 0;
    switch (b[0] & 0xF0) {
        case 0x80: fluid().fluid_synth_noteoff(s, channel, d1); break;
        case 0x90:
            // In MIDI a note-on with velocity 0 means note-off.
            if (d2) fluid().fluid_synth_noteon(s, channel, d1, d2);
            else fluid().fluid_synth_noteoff(s, channel, d1);
            break;
        case 0xA0: fluid().fluid_synth_key_pressure(s, channel, d1, d2); break;
        case 0xB0: fluid().fluid_synth_cc(s, channel, d1, d2); break;
        case 0xC0: fluid().fluid_synth_program_change(s, channel, d1); break;
        case 0xD0: fluid().fluid_synth_channel_pressure(s, channel, d1); break;
        // Two 7-bit halves, the low one first: data bytes 0 and 64 give 64 << 7 = 8192, the middle
        // of the bend range.
        case 0xE0: fluid().fluid_synth_pitch_bend(s, channel, d1 | d2 << 7); break;
        case 0xF0:
            // The synthesiser takes the content without the framing F0 and F7, so a message of 6
            // bytes passes 4. One that does not end in F7 is ignored.
            if (b[0] == 0xF0 && b.size() > 2 && b.back() == 0xF7)
                fluid().fluid_synth_sysex(s, reinterpret_cast<const char*>(b.data() + 1), static_cast<int>(b.size() - 2),
                                  nullptr, nullptr, nullptr, 0);
            else if (b[0] == 0xFF)
                fluid().fluid_synth_system_reset(s);
            break;
        default: break;
    }
}

void FluidSynthOutput::renderFrames(std::int64_t frames, std::vector<float>& stereo) {
    // Several messages on the same frame lead here with 0 frames between them, and nothing is
    // added.
    if (frames <= 0) return;
    const std::size_t at = stereo.size();
    stereo.resize(at + static_cast<std::size_t>(frames) * 2);
    // Both sides go into the same buffer with a step of 2, left from offset 0 and right from
    // offset 1, which interleaves them.
    fluid().fluid_synth_write_float(m_h->synth, static_cast<int>(frames), stereo.data() + at, 0, 2, stereo.data() + at, 1, 2);
    const float gains[2] = {m_leftGain.load(std::memory_order_relaxed), m_rightGain.load(std::memory_order_relaxed)};
    if (gains[0] != 1.0F || gains[1] != 1.0F)
        for (std::size_t i = at; i < stereo.size(); ++i) stereo[i] *= gains[(i - at) & 1];
    m_offlineLimiter.processInterleaved(stereo.data() + at, std::size_t(frames), 2);
    m_renderedFrames += frames;
}

// With 100 frames rendered, messages at frames 150 and 300 and a target of 250, this renders 50
// frames, applies the first message, renders 100 more and answers 150. The second message stays
// queued.
std::size_t FluidSynthOutput::renderUntil(std::int64_t ns, std::vector<float>& stereo) {
    const std::int64_t target = static_cast<std::int64_t>(std::llround(double(ns - m_originNs) * m_sampleRate / 1e9));
    const std::int64_t start = m_renderedFrames;
    std::unique_lock lock(m_mutex);
    // Only the front is looked at, so messages are applied in the order they were sent. One with
    // an earlier frame than its predecessor takes effect right after it.
    while (!m_pending.empty() && m_pending.front().frame <= target) {
        Pending p = std::move(m_pending.front());
        m_pending.pop_front();
        // Released while rendering, so that a sender does not wait for the synthesiser.
        lock.unlock();
        renderFrames(p.frame - m_renderedFrames, stereo);
        apply(p.bytes);
        lock.lock();
    }
    lock.unlock();
    renderFrames(target - m_renderedFrames, stereo);
    return static_cast<std::size_t>(m_renderedFrames - start);
}

bool writeWavFile(const std::string& path, const std::vector<float>& stereo, int sampleRate, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot create " + path;
        return false;
    }
    auto u32 = [&](std::uint32_t v) {
        // Shifting the bytes out gives the little-endian order WAV needs, whatever the host's own
        // order.
        const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](std::uint16_t v) {
        const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    // Each float becomes 2 bytes: one second at 44100 Hz is 88200 values and 176400 bytes.
    const auto dataBytes = static_cast<std::uint32_t>(stereo.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8-byte head: the 44 header bytes less 8 are 36.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    // Format 1 is uncompressed PCM; the channel count follows.
    u16(1);
    u16(2);
    u32(static_cast<std::uint32_t>(sampleRate));
    // Bytes per second: a frame is 2 channels of 2 bytes, hence the factor 4 and the frame size of
    // 4 after it.
    u32(static_cast<std::uint32_t>(sampleRate) * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    std::vector<std::int16_t> pcm(stereo.size());
    // Clamping keeps loud samples from wrapping round: 1.5 becomes 32767, and -1 becomes -32767.
    for (std::size_t i = 0; i < stereo.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(stereo[i], -1.0f, 1.0f) * 32767.0f));
    // Little-endian host: the samples are written as they lie in memory.
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    // The error flag stays set after a failed write, so one check covers all of them. Closing
    // flushes the rest and can fail too; it stands first in the condition so that the file is
    // closed in either case.
    const bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !ok) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace midi
