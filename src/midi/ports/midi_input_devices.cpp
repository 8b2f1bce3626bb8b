/*
 * Opens MIDI sources by mask bit, turns incoming messages into echo words for thru, and carries a
 * stored device choice over to a renumbered list. Opening another mask closes the earlier devices
 * first; their names are kept from the time of opening, so closing does not depend on the current
 * list. The thru target is packed into one 64-bit atomic, so a reader never sees half of a change.
 */
#include "midi/ports/midi_input_devices.h"

#include <algorithm>

#include "platform/services.h"

namespace midi {
namespace {

constexpr std::uint32_t kCannotConnectId = 63006;
constexpr std::uint8_t kActiveSensing = 0xFE;

}  // namespace

int MidiInputDevices::deviceCount() const {
    return m_backend ? std::min<int>(static_cast<int>(m_backend->deviceNames().size()), kMaxDevices) : 0;
}

std::vector<std::string> MidiInputDevices::deviceNames() const {
    return m_backend ? m_backend->deviceNames() : std::vector<std::string>{};
}

std::uint32_t MidiInputDevices::open(std::uint32_t mask) {
    mask &= (1u << kMaxDevices) - 1;
    // Compared with what is open, not with what was last asked for: after a device failed, the
    // same request closes the others and tries them all again.
    if (mask == m_openMask) return m_openMask;
    if (m_openMask) close();
    if (!m_backend) return m_openMask;
    const std::vector<std::string> names = m_backend->deviceNames();
    m_openNames.assign(kMaxDevices, {});
    bool failed = false;
    for (int i = 0; i < kMaxDevices; ++i) {
        if (!(mask >> i & 1u)) continue;
        if (i < static_cast<int>(names.size()) && m_backend->connect(names[static_cast<std::size_t>(i)])) {
            m_openMask |= 1u << i;
            m_openNames[static_cast<std::size_t>(i)] = names[static_cast<std::size_t>(i)];
        } else {
            failed = true;
        }
    }
    // Shown once after the loop, however many devices failed.
    if (failed) platform::MessageBoxById(kCannotConnectId, platform::MessageIcon::Error);
    return m_openMask;
}

void MidiInputDevices::close() {
    for (int i = 0; i < kMaxDevices; ++i) {
        if (!(m_openMask >> i & 1u)) continue;
        if (m_backend) m_backend->disconnect(m_openNames[static_cast<std::size_t>(i)]);
        m_openMask &= ~(1u << i);
    }
    m_openNames.clear();
}

void MidiThru::setTarget(bool on, std::uint32_t deviceMask, int channel) {
    const std::uint64_t channelField = channel >= 0 && channel < 16 ? std::uint64_t(channel + 1) : 0;
    // Bit 63 is the switch, the channel field starts at bit 32 and the mask fills the low half.
    // The field holds the channel plus 1, so that 0 can mean keeping the incoming one.
    m_target.store((on ? 1ull << 63 : 0) | channelField << 32 | deviceMask);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> MidiThru::route(std::span<const std::uint8_t> bytes) const {
    const std::uint64_t target = m_target.load();
    if (!(target >> 63) || bytes.empty() || bytes.size() > 3) return std::nullopt;
    std::uint8_t status = bytes[0];
    if (status == kActiveSensing || status < 0x80 || status == 0xF0) return std::nullopt;
    const auto channelField = static_cast<int>((target >> 32) & 0xFF);
    // Only statuses below 0xF0 carry a channel: 0x93 with target channel 9 becomes 0x99.
    if (status < 0xF0 && channelField) status = static_cast<std::uint8_t>((status & 0xF0) | (channelField - 1));
    // The status is the lowest byte and the data follow above it: 0x90, 60, 100 give 0x7F643C90.
    std::uint32_t word = std::uint32_t{0x7F} << 24 | status;
    if (bytes.size() > 1) word |= std::uint32_t(bytes[1] & 0x7F) << 8;
    if (bytes.size() > 2) word |= std::uint32_t(bytes[2] & 0x7F) << 16;
    const auto mask = static_cast<std::uint32_t>(target & 0xFFFFFFFFu);
    return std::make_pair(word, mask ? mask : 1u);
}

std::uint32_t maskFromStoredNames(std::uint32_t storedMask, const std::vector<std::string>& storedNames,
                                  const std::vector<std::string>& current) {
    bool anyName = false;
    for (const std::string& n : storedNames) anyName = anyName || !n.empty();
    if (!anyName) return storedMask;
    std::uint32_t mask = 0;
    for (std::size_t bit = 0; bit < storedNames.size() && bit < 32; ++bit) {
        if (!(storedMask >> bit & 1u) || storedNames[bit].empty()) continue;
        // Names A and C stored at bits 0 and 2, looked up in a list of C, A, give bits 1 and 0.
        const auto it = std::find(current.begin(), current.end(), storedNames[bit]);
        if (it != current.end() && it - current.begin() < 32) mask |= 1u << (it - current.begin());
    }
    return mask;
}

std::vector<std::string> namesForMask(std::uint32_t mask, const std::vector<std::string>& current) {
    std::vector<std::string> names;
    // Ends after the highest set bit, so mask 0 gives no names. A set bit beyond the list gets an
    // empty name.
    for (std::size_t bit = 0; bit < 32 && (mask >> bit); ++bit)
        names.push_back((mask >> bit & 1u) && bit < current.size() ? current[bit] : std::string());
    return names;
}

}  // namespace midi
