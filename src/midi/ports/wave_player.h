// A short sound played on the audio system (the ALSA PCM "default" device) on a thread of its
// own, so the caller never waits. Opening does not wait for a busy device: play() then says no.
// Without an audio device nothing sounds.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace midi {

class WavePlayer {
public:
    ~WavePlayer();
    // Stops what plays and starts the mono 16-bit samples; false when the device is busy or
    // missing.
    bool play(std::vector<std::int16_t> samples, unsigned rate);
    void stop();

private:
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The program's chime: two soft bell tones, about half a second at `rate`.
std::vector<std::int16_t> MakeChime(unsigned rate);

}  // namespace midi
