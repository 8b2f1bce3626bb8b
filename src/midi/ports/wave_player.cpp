/*
 * Plays one short sound at a time on a background thread and makes the chime's samples. play()
 * ends the sound before, opens and sets up the device on the caller's thread so that a failure can
 * be returned, then hands device and samples to the new thread, which closes the device itself.
 * The atomic stop flag is what the two threads share while a sound plays.
 */
#include "midi/ports/wave_player.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace midi {
namespace {

constexpr unsigned kLatencyUs = 100000;  // a short sound needs no deep buffer
constexpr std::size_t kChunkFrames = 1024;  // written at a time, so stop() is heard quickly

}  // namespace

WavePlayer::~WavePlayer() { stop(); }

void WavePlayer::stop() {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    // The playing thread does not take the mutex, so joining under it cannot deadlock. The flag is
    // cleared only after the join, or the thread could miss it.
    if (m_thread.joinable()) m_thread.join();
    m_stop = false;
}

bool WavePlayer::play(std::vector<std::int16_t> samples, unsigned rate) {
    stop();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    // Opened non-blocking so a busy device answers at once, then switched to blocking so that each
    // write in the thread waits for room.
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, kLatencyUs) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_thread = std::thread([this, pcm, samples = std::move(samples)] {
        std::size_t done = 0;
        while (done < samples.size() && !m_stop) {
            const std::size_t n = std::min(kChunkFrames, samples.size() - done);
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples.data() + done, n);
            // A successful recovery gives 0, so nothing is added to done and the same chunk is
            // written again.
            if (written < 0) written = snd_pcm_recover(pcm, int(written), 1);
            if (written < 0) break;
            done += std::size_t(written);
        }
        // Drop discards what is still queued; drain waits until it has been heard.
        if (m_stop) snd_pcm_drop(pcm);
        else snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
    });
    return true;
}

std::vector<std::int16_t> MakeChime(unsigned rate) {
    struct Tone {
        double start, hz;
    };
    constexpr Tone kTones[] = {{0.0, 880.0}, {0.12, 1318.5}};
    constexpr double kLength = 0.55;     // seconds
    constexpr double kDecay = 7.0;       // per second
    constexpr double kLevel = 0.25 * 32767;
    std::vector<std::int16_t> out(std::size_t(kLength * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        double v = 0;
        // Each tone counts time from its own start, so its sine begins at 0 without a click. When
        // the second enters, the first has decayed to exp(-0.84), about 0.43, so the sum stays far
        // below the clamp.
        for (const Tone& tone : kTones)
            if (t >= tone.start)
                v += std::sin(2 * std::numbers::pi * tone.hz * (t - tone.start)) * std::exp(-kDecay * (t - tone.start));
        out[i] = std::int16_t(std::clamp(v * kLevel, -32767.0, 32767.0));
    }
    return out;
}

}  // namespace midi
