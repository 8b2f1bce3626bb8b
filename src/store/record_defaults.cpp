/*
 * Reads and writes the defaults for new records in the program-wide settings blob, at fixed byte
 * offsets. The readers that take a code or index check its range first, so a bad one never reaches
 * the blob, and a stored 0 gives way to the factory value. The setters write the same bytes that
 * the readers use, so a change shows at the next call.
 */
#include "store/record_defaults.h"

#include <array>
#include <cstddef>

#include "platform/app_settings.h"

namespace store {
namespace {

constexpr std::size_t kVelocityOffset = 57;
constexpr std::size_t kBpmOffset = 72;
constexpr std::size_t kLineShapeOffset = 99;
constexpr std::size_t kStemAmountOffset = 104;

constexpr int kOtherVelocity = 85;
constexpr int kOtherBpm = 120;
constexpr std::array<std::uint8_t, kDynamicCodes> kFactoryVelocities = {0,   0,   0,   45,  55,  65, 75,  85,
                                                                         95,  105, 115, 110, 110, 35, 125, 80};
constexpr std::uint8_t kFactoryLineShape = 25;
constexpr std::array<std::uint8_t, 4> kFactoryStemAmounts = {72, 25, 50, 25};

platform::EnfDocumentSettings& settings() { return platform::programSettings().enfDocument; }

bool isDynamicCode(int code) { return code >= 0 && code < kDynamicCodes; }
bool isTempoWordCode(int code) { return code >= 1 && code <= kTempoWordCodes; }
// Two bytes per word: word 1 takes bytes 74 and 75, word 8 bytes 88 and 89, which ends below the
// line shape byte at 99.
std::size_t bpmOffset(int code) { return kBpmOffset + 2 * std::size_t(code); }

}  // namespace

int DefaultDynamicVelocity(int code) {
    return isDynamicCode(code) ? kFactoryVelocities[std::size_t(code)] : kOtherVelocity;
}

int DynamicVelocity(int code) {
    if (!isDynamicCode(code)) return kOtherVelocity;
    const int v = settings().u8(kVelocityOffset + std::size_t(code));
    return v != 0 ? v : DefaultDynamicVelocity(code);
}

int SetDynamicVelocity(int code, int velocity) {
    // Only the low byte is kept, so 0 or 256 both store 0, and the next read answers the factory
    // velocity.
    if (isDynamicCode(code)) settings().setU8(kVelocityOffset + std::size_t(code), std::uint8_t(velocity));
    return code;
}

int DefaultTempoWordBpm(int code) { return isTempoWordCode(code) ? 30 * code : kOtherBpm; }

int TempoWordBpm(int code) {
    if (!isTempoWordCode(code)) return kOtherBpm;
    const int bpm = settings().u16(bpmOffset(code));
    return bpm != 0 ? bpm : DefaultTempoWordBpm(code);
}

void SetTempoWordBpm(int code, int bpm) {
    if (isTempoWordCode(code)) settings().setU16(bpmOffset(code), std::uint16_t(bpm));
}

std::uint8_t DefaultLineShapeByte() {
    const std::uint8_t v = settings().u8(kLineShapeOffset);
    return v != 0 ? v : kFactoryLineShape;
}

std::uint8_t StemMarkAmount(int index) {
    // An index outside the table answers 0, not a factory amount.
    if (index < 0 || index >= int(kFactoryStemAmounts.size())) return 0;
    const std::uint8_t v = settings().u8(kStemAmountOffset + std::size_t(index));
    return v != 0 ? v : kFactoryStemAmounts[std::size_t(index)];
}

}  // namespace store
