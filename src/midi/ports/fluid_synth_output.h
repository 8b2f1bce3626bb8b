// Device 0: the built-in synthesiser (FluidSynth with the General MIDI sound font), so that
// playback sounds on every machine. It plays through the audio system when it can open it, or
// renders offline into a buffer: offline, every message takes effect at the sample of the time it
// was due, so a render is as exact as the clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/ports/device_output.h"
#include "midi/ports/peak_limiter.h"

namespace midi {

class FluidSynthOutput final : public DeviceOutput {
public:
    struct Options {
        std::string soundFont;      // empty: the system's General MIDI sound font
        bool audio = false;         // play through the audio system
        bool offline = false;       // keep messages for renderUntil (else they apply at once)
        int sampleRate = 44100;
        std::int64_t renderOriginNs = 0;  // offline: the time of the first sample
    };

    // Null with the reason in `error` when the synthesiser or its sound font cannot be loaded.
    static std::unique_ptr<FluidSynthOutput> create(const Options& options, std::string* error = nullptr);
    // The sound font used when none is named; empty when none is installed.
    static std::string defaultSoundFont();
    ~FluidSynthOutput() override;

    bool isOpen(int device) const override { return device == 0; }
    void send(int device, std::span<const std::uint8_t> bytes, std::int64_t dueNs) override;
    // The port's left and right levels: each side of the audio scaled by its gain (0..1), live
    // and offline alike.
    void setSideGains(int device, float left, float right) override;

    // Whether the audio system plays the synthesiser (false: offline rendering only).
    bool hasAudio() const { return m_audio != nullptr; }
    int sampleRate() const { return m_sampleRate; }
    // Offline: renders interleaved stereo samples up to the time, applying every message sent so
    // far at its due sample. Answers the number of frames added.
    std::size_t renderUntil(std::int64_t ns, std::vector<float>& stereo);
    std::int64_t renderedFrames() const { return m_renderedFrames; }

private:
    struct Pending {
        std::int64_t frame;
        std::vector<std::uint8_t> bytes;
    };
    FluidSynthOutput() = default;
    static int processAudio(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
    void applySideGains(int frames, int channels, float* out[]) const;
    void apply(std::span<const std::uint8_t> bytes);
    void renderFrames(std::int64_t frames, std::vector<float>& stereo);

    struct Handles;
    std::unique_ptr<Handles> m_h;
    void* m_audio = nullptr;
    bool m_offline = false;
    int m_sampleRate = 44100;
    std::int64_t m_originNs = 0;
    std::int64_t m_renderedFrames = 0;
    std::mutex m_mutex;
    std::deque<Pending> m_pending;
    std::atomic<float> m_leftGain{1.0F};
    std::atomic<float> m_rightGain{1.0F};
    // The audio system's thread and the offline render each hold their own.
    PeakLimiter m_liveLimiter{44100};
    PeakLimiter m_offlineLimiter{44100};
};

// Writes interleaved stereo float samples as a 16-bit PCM WAV file; false with the reason.
bool writeWavFile(const std::string& path, const std::vector<float>& stereo, int sampleRate,
                  std::string* error = nullptr);

}  // namespace midi
