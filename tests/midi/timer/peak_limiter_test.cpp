// The limiter after the synthesiser: music under its ceiling passes sample for sample, a burst over
// it is held under it in every sample, the level comes back once the burst is over, and the
// audio system's buffers (one per channel) are treated as the offline render's interleaved ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "midi/ports/peak_limiter.h"

namespace midi {
namespace {

constexpr int kRate = 44100;

// Interleaved stereo: a 440 Hz sine of `amplitude` for `seconds`.
std::vector<float> sine(double amplitude, double seconds) {
    std::vector<float> out;
    const int frames = int(seconds * kRate);
    for (int f = 0; f < frames; ++f) {
        const float v = float(amplitude * std::sin(2 * M_PI * 440.0 * f / kRate));
        out.push_back(v);
        out.push_back(-v);
    }
    return out;
}

float peakOf(const std::vector<float>& s, std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

TEST(PeakLimiter, QuietMusicPassesUnchanged) {
    PeakLimiter limiter(kRate);
    const std::vector<float> in = sine(0.8, 1.0);
    std::vector<float> out = in;
    limiter.processInterleaved(out.data(), out.size() / 2, 2);
    EXPECT_EQ(out, in);
    EXPECT_EQ(limiter.gain(), 1.0F);
}

TEST(PeakLimiter, ABurstStaysUnderTheCeilingAndTheLevelComesBackAfterIt) {
    PeakLimiter limiter(kRate);
    std::vector<float> s = sine(0.5, 0.5);
    const std::size_t burstAt = s.size();
    const std::vector<float> burst = sine(4.0, 0.5);  // 12 dB over full scale
    s.insert(s.end(), burst.begin(), burst.end());
    const std::size_t quietAt = s.size();
    const std::vector<float> after = sine(0.5, 1.5);
    s.insert(s.end(), after.begin(), after.end());
    // Pieces of odd sizes, as the render hands them over between events.
    for (std::size_t at = 0, n = 1; at < s.size() / 2; at += n, n = n * 3 % 1999 + 1)
        limiter.processInterleaved(s.data() + 2 * at, std::min(n, s.size() / 2 - at), 2);

    EXPECT_LE(peakOf(s, 0, s.size()), PeakLimiter::kCeiling);
    EXPECT_NEAR(peakOf(s, burstAt, quietAt), PeakLimiter::kCeiling, 0.02);
    EXPECT_NEAR(peakOf(s, 0, burstAt), 0.5, 1e-6);                     // before: untouched
    EXPECT_NEAR(peakOf(s, s.size() - kRate / 2, s.size()), 0.5, 1e-6);  // back to full level
}

TEST(PeakLimiter, PlanarBuffersAreLimitedAsInterleavedOnes) {
    const std::vector<float> in = sine(2.0, 0.3);
    std::vector<float> interleaved = in;
    PeakLimiter a(kRate);
    a.processInterleaved(interleaved.data(), in.size() / 2, 2);

    std::vector<float> left, right;
    for (std::size_t i = 0; i < in.size(); i += 2) {
        left.push_back(in[i]);
        right.push_back(in[i + 1]);
    }
    PeakLimiter b(kRate);
    float* channels[2] = {left.data(), right.data()};
    for (std::size_t at = 0; at < left.size(); at += 64) {
        float* block[2] = {channels[0] + at, channels[1] + at};
        b.processPlanar(block, 2, std::min<std::size_t>(64, left.size() - at));
    }
    EXPECT_LE(std::max(peakOf(left, 0, left.size()), peakOf(right, 0, right.size())), PeakLimiter::kCeiling);
    // Different block boundaries, the same level within a few per cent.
    EXPECT_NEAR(peakOf(left, left.size() / 2, left.size()), peakOf(interleaved, interleaved.size() / 2, interleaved.size()),
                0.05);
}

}  // namespace
}  // namespace midi
