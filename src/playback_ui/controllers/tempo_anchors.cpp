/*
 * Turns an x position on a staff into musical time by integer interpolation between two anchors,
 * and limits the tempo a word may give.
 */
#include "playback_ui/controllers/tempo_anchors.h"

#include <algorithm>

namespace playback_ui {
namespace {

constexpr std::uint32_t kSlowestWord = 20;   // beats per minute a tempo word may give
constexpr std::uint32_t kFastestWord = 400;

}  // namespace

MusicalTime InterpolateTempoTime(const TempoAnchor& prev, const TempoAnchor& next, int x, std::uint32_t tolerance) {
    const MusicalTime stay{prev.measure, prev.dX};
    if (next.measure < prev.measure || (next.measure == prev.measure && next.dX <= prev.dX + tolerance) ||
        next.x == prev.x)
        return stay;
    const std::int64_t width = std::int64_t(next.x) - prev.x;
    // Half the width added before the division rounds to the nearest unit.
    const std::int64_t h = width / 2;
    if (next.measure == prev.measure) {
        const std::int64_t span = std::int64_t(next.dX) - prev.dX;
        const std::int64_t along = std::max<std::int64_t>(x - prev.x, 0);
        return {prev.measure, static_cast<std::uint32_t>(prev.dX + (span * along + h) / width)};
    }
    if (prev.length == 0) return stay;
    const std::int64_t span = std::int64_t(next.time) + next.dX - prev.time - prev.dX;
    const std::int64_t t = std::int64_t(prev.time) + prev.dX + (h + span * (std::int64_t(x) - prev.x)) / width;
    // With a previous anchor at measure 4, offset 0, length 480, and the next at measure 6 with
    // 960 units between, three quarters of the way gives 720, which is measure 5, offset 240.
    const std::uint64_t into = static_cast<std::uint64_t>(std::max<std::int64_t>(t - prev.time, 0));
    return {prev.measure + static_cast<int>(into / prev.length), static_cast<std::uint32_t>(into % prev.length)};
}

int TempoOfWord(std::uint32_t beatsPerMinute) {
    return static_cast<int>(std::clamp(beatsPerMinute, kSlowestWord, kFastestWord));
}

}  // namespace playback_ui
