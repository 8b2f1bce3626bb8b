// Keeps the synthesiser's output below full scale. The synthesiser's gain is set so that a dense
// piano piece peaks a little below full scale; a band of many tracks can be several times as loud
// and would clip. The limiter lowers the level at once where a block would pass its ceiling and
// lets it come back slowly, so quiet music passes untouched.
#pragma once

#include <cstddef>

namespace midi {

class PeakLimiter {
public:
    // Ceiling 10^(-1/20): one decibel of headroom below full scale.
    static constexpr float kCeiling = 0.8913F;

    explicit PeakLimiter(int sampleRate);

    // Interleaved frames: `channels` samples per frame.
    void processInterleaved(float* samples, std::size_t frames, int channels);
    // One buffer per channel, `frames` samples each.
    void processPlanar(float* const* channels, int count, std::size_t frames);

    float gain() const { return m_gain; }

private:
    // The gain for a block whose loudest sample is `peak`: never above what keeps the block under
    // the ceiling, rising back toward 1 by at most the release over the block's length.
    float nextGain(float peak, std::size_t frames) const;

    float m_gain = 1.0F;
    float m_releasePerFrame;
};

}  // namespace midi
