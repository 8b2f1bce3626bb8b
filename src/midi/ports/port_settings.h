// What the program knows of each output port: its name and volume capability as the playback
// layer describes it, the port's left and right general levels, and its banks with the name sets
// and drum channels that turn programs and keys into names. Port p is output device p: 0 the
// built-in synthesiser, 1-31 the sequencer ports.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi/objects/name_sets.h"

namespace midi {

// Bank settings of one port: the instrument set (0-5), the drum set (6-11) and the channels that
// play drums (bit c: channel c + 1).
struct BankSettings {
    int instrumentSet = 0;
    int drumSet = kGeneralMidiDrumSet;
    std::uint16_t drumChannels = 0x200;
    bool operator==(const BankSettings&) const = default;
};

// Device technologies: an external port has no volume of its own; a synthesiser may.
inline constexpr int kTechnologyMidiPort = 1;
inline constexpr int kTechnologySynth = 2;
inline constexpr int kTechnologySoftwareSynth = 7;
// Support flags.
inline constexpr std::uint32_t kSupportsVolume = 0x1;
inline constexpr std::uint32_t kSupportsLrVolume = 0x2;

inline constexpr int kMaxBanks = 16384;
inline constexpr int kDefaultPortLevel = 80;

struct PortSettings {
    std::string name;
    int technology = 0;
    std::uint32_t support = 0;
    std::uint8_t leftLevel = kDefaultPortLevel;
    std::uint8_t rightLevel = kDefaultPortLevel;
    // Element 0 is the first bank; others are made on demand and may be empty.
    std::vector<std::optional<BankSettings>> banks{BankSettings{}};

    bool volumeCapable() const {
        return technology >= kTechnologySynth && (support & (kSupportsVolume | kSupportsLrVolume)) != 0;
    }
    bool separateSides() const { return technology >= kTechnologySynth && (support & kSupportsLrVolume) != 0; }
    // The bank's settings; the first bank's for an index the port has no record of.
    const BankSettings& bank(int index) const;
    // The bank's record, made when missing; null outside 0..16383.
    BankSettings* editBank(int index);
    // Identity, levels and first bank; then every bank the source has (banks only here stay).
    void copyFrom(const PortSettings& source);
};

class PortSettingsTable final : public PortBanks {
public:
    static constexpr int kRows = 32;

    PortSettingsTable();
    // Row of a port; a port of 32 or more counts as port 0.
    PortSettings& row(int port);
    const PortSettings& row(int port) const;
    int portCount() const { return m_portCount; }
    // Row 0 the built-in synthesiser, then one row per sequencer port name (at most 31); names,
    // capabilities and the count are replaced, levels and banks kept.
    void describeDevices(const std::string& synthName, const std::vector<std::string>& sequencerPorts);

    int GetBankCount(int port) const override;
    PortBank GetBank(int port, int index) const override;

private:
    std::array<PortSettings, kRows> m_rows;
    int m_portCount = 1;
};

// The program's table; it is installed as the name sets' port banks.
PortSettingsTable& portSettingsTable();
void installPortSettingsTable();

// The name of a program or drum key for a port's bank (empty for a drum key the set does not name).
std::string GetPortInstrumentName(int program, int port, int bank);
std::string GetPortDrumName(int key, int port, int bank);

}  // namespace midi
