/*
 * Holds one row of settings per output port and answers name and bank questions from it.
 * describeDevices fills in who the ports are, while levels and banks live in the same rows and
 * survive a new device list. The free name functions at the end do not read the table directly:
 * they go through the installed PortBanks, so installPortSettingsTable has to run before names
 * follow these rows.
 */
#include "midi/ports/port_settings.h"

#include <algorithm>


namespace midi {

const BankSettings& PortSettings::bank(int index) const {
    if (index > 0 && index < static_cast<int>(banks.size()) && banks[static_cast<std::size_t>(index)])
        return *banks[static_cast<std::size_t>(index)];
    // Index 0, a negative index, one past the end and an empty slot all end here, which is why
    // element 0 must exist and hold a value.
    return *banks.front();
}

BankSettings* PortSettings::editBank(int index) {
    if (index < 0 || index >= kMaxBanks) return nullptr;
    // Growing leaves the slots between empty: editing bank 5 of a one-bank port gives size 6, and
    // bank() answers for 1 to 4 with the first bank. The growth can move the records, so a pointer
    // from an earlier call is good only until then.
    if (index >= static_cast<int>(banks.size())) banks.resize(static_cast<std::size_t>(index) + 1);
    auto& slot = banks[static_cast<std::size_t>(index)];
    if (!slot) slot = BankSettings{};
    return &*slot;
}

void PortSettings::copyFrom(const PortSettings& source) {
    name = source.name;
    technology = source.technology;
    support = source.support;
    leftLevel = source.leftLevel;
    rightLevel = source.rightLevel;
    banks.front() = source.banks.front();
    // An empty slot in the source leaves the bank here as it is.
    for (std::size_t i = 1; i < source.banks.size(); ++i) {
        if (!source.banks[i]) continue;
        if (i >= banks.size()) banks.resize(i + 1);
        banks[i] = source.banks[i];
    }
}

PortSettingsTable::PortSettingsTable() {
    m_rows[0].technology = kTechnologySoftwareSynth;
    m_rows[0].support = kSupportsVolume | kSupportsLrVolume;
}

PortSettings& PortSettingsTable::row(int port) {
    return m_rows[static_cast<std::size_t>(port >= 0 && port < kRows ? port : 0)];
}

const PortSettings& PortSettingsTable::row(int port) const {
    return m_rows[static_cast<std::size_t>(port >= 0 && port < kRows ? port : 0)];
}

void PortSettingsTable::describeDevices(const std::string& synthName, const std::vector<std::string>& sequencerPorts) {
    m_rows[0].name = synthName;
    m_rows[0].technology = kTechnologySoftwareSynth;
    m_rows[0].support = kSupportsVolume | kSupportsLrVolume;
    const int n = std::min<int>(static_cast<int>(sequencerPorts.size()), kRows - 1);
    for (int i = 0; i < n; ++i) {
        PortSettings& r = m_rows[static_cast<std::size_t>(i) + 1];
        r.name = sequencerPorts[static_cast<std::size_t>(i)];
        r.technology = kTechnologyMidiPort;
        r.support = 0;
    }
    // Rows past the new count are not cleared; the count tells which rows are current.
    m_portCount = n + 1;
}

int PortSettingsTable::GetBankCount(int port) const { return static_cast<int>(row(port).banks.size()); }

PortBank PortSettingsTable::GetBank(int port, int index) const {
    const BankSettings& b = row(port).bank(index);
    return {b.instrumentSet, b.drumSet, b.drumChannels};
}

PortSettingsTable& portSettingsTable() {
    // Built on first use and kept until the program ends, so the pointer given to SetPortBanks
    // stays valid.
    static PortSettingsTable table;
    return table;
}

void installPortSettingsTable() { SetPortBanks(&portSettingsTable()); }

std::string GetPortInstrumentName(int program, int port, int bank) {
    // A bank at or past the port's count is looked up as bank 0.
    const PortBank b = GetPortBanks().GetBank(port, bank < GetPortBanks().GetBankCount(port) ? bank : 0);
    return GetInstrumentName(program, b.melodicSet);
}

std::string GetPortDrumName(int key, int port, int bank) {
    const PortBank b = GetPortBanks().GetBank(port, bank < GetPortBanks().GetBankCount(port) ? bank : 0);
    return GetDrumName(key, b.drumSet);
}

}  // namespace midi
