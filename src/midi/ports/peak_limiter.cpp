#include "midi/ports/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace midi {
namespace {

// Blocks short enough that a drop of the gain at a block's start is not heard as a step (under
// 6 ms at 44.1 kHz) and a rise within one is smooth.
constexpr std::size_t kBlockFrames = 256;
// The gain climbs from its lowest back to 1 in about half a second.
constexpr double kReleaseSeconds = 0.5;

}  // namespace

PeakLimiter::PeakLimiter(int sampleRate)
    : m_releasePerFrame(float(1.0 / (kReleaseSeconds * std::max(1, sampleRate)))) {}

float PeakLimiter::nextGain(float peak, std::size_t frames) const {
    const float room = peak > kCeiling ? kCeiling / peak : 1.0F;
    return std::min(room, std::min(1.0F, m_gain + m_releasePerFrame * float(frames)));
}

void PeakLimiter::processInterleaved(float* samples, std::size_t frames, int channels) {
    if (channels <= 0) return;
    for (std::size_t at = 0; at < frames; at += kBlockFrames) {
        const std::size_t n = std::min(kBlockFrames, frames - at);
        float* block = samples + at * std::size_t(channels);
        const std::size_t count = n * std::size_t(channels);
        float peak = 0.0F;
        for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(block[i]));
        const float next = nextGain(peak, n);
        if (next == 1.0F && m_gain == 1.0F) continue;
        // Falling: the lower gain holds for the whole block, so no sample of it passes the
        // ceiling. Rising: a ramp, every step of which stays at or below the block's room.
        const float from = next < m_gain ? next : m_gain;
        const float step = (next - from) / float(n);
        for (std::size_t f = 0; f < n; ++f) {
            const float g = from + step * float(f + 1);
            for (int c = 0; c < channels; ++c) block[f * std::size_t(channels) + std::size_t(c)] *= g;
        }
        m_gain = next;
    }
}

void PeakLimiter::processPlanar(float* const* channels, int count, std::size_t frames) {
    if (count <= 0) return;
    for (std::size_t at = 0; at < frames; at += kBlockFrames) {
        const std::size_t n = std::min(kBlockFrames, frames - at);
        float peak = 0.0F;
        for (int c = 0; c < count; ++c)
            for (std::size_t i = at; i < at + n; ++i) peak = std::max(peak, std::fabs(channels[c][i]));
        const float next = nextGain(peak, n);
        if (next == 1.0F && m_gain == 1.0F) continue;
        const float from = next < m_gain ? next : m_gain;
        const float step = (next - from) / float(n);
        for (int c = 0; c < count; ++c)
            for (std::size_t f = 0; f < n; ++f) channels[c][at + f] *= from + step * float(f + 1);
        m_gain = next;
    }
}

}  // namespace midi
