#include "imaging/ops/threshold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace imaging::ops {

int ThresholdToBilevel(RasterImage& dest, const RasterImage& source, int threshold) {
    if (source.GetBitCount() != 8) return kImageUnsupported;
    RasterImage out;
    const int width = source.GetWidth(), height = source.GetHeight();
    if (int r = CreateImage(out, height, width, RasterType::Bilevel); r != kImageOk) return r;
    CopyResolution(source, out);
    const int t = threshold;
    const int whole = width / 8;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source.GetRow(y);
        std::uint8_t* o = out.GetRow(y);
        for (int b = 0; b < whole; ++b, in += 8) {
            // Eight comparisons folded into one byte, most significant bit first.
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k) byte = (byte << 1) | unsigned(in[k] < t);
            o[b] = std::uint8_t(byte);
        }
        if (const int rest = width - whole * 8; rest > 0) {
            unsigned byte = 0;
            for (int k = 0; k < rest; ++k) byte |= unsigned(in[k] < t) << (7 - k);
            o[whole] = std::uint8_t(byte);
        }
    }
    dest = std::move(out);
    return kImageOk;
}

int MakeBilevel(RasterImage& image, int threshold) {
    switch (image.GetImageType()) {
        case RasterType::Bilevel: return kImageOk;
        case RasterType::Grey8: return ThresholdToBilevel(image, image, threshold);
        default: return kImageNoMemory;
    }
}

int OtsuThreshold(const RasterImage& image) {
    const int width = image.GetWidth(), height = image.GetHeight();
    std::array<std::uint64_t, 256> counts{};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = image.GetRow(y);
        for (int x = 0; x < width; ++x) ++counts[row[x]];
    }
    const std::uint64_t n = std::uint64_t(width) * std::uint64_t(height);
    if (n == 0) return 20;
    // Counts and value sums stay integers, so an empty class is exactly empty and thresholds that
    // split the histogram alike get exactly equal criteria (the first of them is kept).
    std::uint64_t sum = 0, sumSquares = 0;
    for (std::uint64_t v = 0; v < 256; ++v) {
        sum += v * counts[v];
        sumSquares += v * v * counts[v];
    }
    const double total = double(n);
    const double mu = double(sum) / total;
    const double s2 = double(sumSquares) / total - mu * mu;

    std::uint64_t n0 = 0, sum0 = 0;
    int best = 0;
    double bestCriterion = 0;
    for (int t = 0; t < 256; ++t) {
        n0 += counts[t];
        sum0 += std::uint64_t(t) * counts[t];
        const std::uint64_t n1 = n - n0;
        const double m0 = n0 ? double(sum0) / double(n0) : 0.0;
        const double m1 = n1 ? double(sum - sum0) / double(n1) : 255.0;
        const double w0 = double(n0) / total, w1 = double(n1) / total;
        // With m(v) the mean of v's class: M1 = sum m(v) p(v), M2 = sum m(v)^2 p(v),
        // C = sum v m(v) p(v).
        const double M1 = m0 * w0 + m1 * w1;
        const double M2 = m0 * m0 * w0 + m1 * m1 * w1;
        const double C = (m0 * double(sum0) + m1 * double(sum - sum0)) / total;
        const double denom = (M2 - M1 * M1) * s2;
        const double criterion = denom <= 0 ? 0.0 : (C - M1 * mu) / std::sqrt(denom);
        if (t == 0 || criterion > bestCriterion) {
            best = t;
            bestCriterion = criterion;
        }
    }
    return std::min(best + 20, 254);
}

}  // namespace imaging::ops
