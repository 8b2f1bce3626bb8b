// The twelve instrument and drum name sets, as far as the MIDI side names keys and drums with
// them: sets 0-5 name instruments, 6-11 drum kits; set 11 is the user's custom drum table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace midi {

struct NameSetRow {
    int set;
    std::uint32_t nameStringId;     // the set's display name
    std::uint32_t instrumentBase;   // first string of its instrument names (0: none)
    int firstProgram;
    int programCount;
    std::uint32_t drumBase;         // first string of its drum names (0: none)
    int firstDrumKey;
    int drumKeyCount;
    // 1: keys outside the drum range have an empty drum name and are shown as note names;
    // 0: they are shown as numbers.
    int emptyOutside;
};

inline constexpr int kNameSetCount = 12;
inline constexpr int kCustomInstrumentSet = 5;
inline constexpr int kCustomDrumSet = 11;
inline constexpr int kGeneralMidiDrumSet = 7;

// The fixed rows; the custom drum set's key range is the one last set by SetCustomDrumRange.
NameSetRow GetNameSetRow(int set);

// A bank of an output port: the name sets of its instruments and drums, and the MIDI channels
// (bit n: channel n) that use the drum names.
struct PortBank {
    int melodicSet = 0;
    int drumSet = kGeneralMidiDrumSet;
    std::uint16_t drumChannelMask = 1u << 9;
};
// The bank list of an output port. The playback settings install the real tables; until then every
// port has one General MIDI bank.
class PortBanks {
public:
    virtual ~PortBanks() = default;
    virtual int GetBankCount(int port) const = 0;
    // index < GetBankCount(port).
    virtual PortBank GetBank(int port, int index) const = 0;
};
const PortBanks& GetPortBanks();
// Not owned; null restores the default.
void SetPortBanks(const PortBanks* banks);

// The name of a program (0-127) in a name set: its string-table text, or the number + 1; set 5
// gives the custom table. A program outside 0..127 gives its number + 1; a set outside 0..11 reads
// as set 0.
std::string GetInstrumentName(int program, int set);

// Drum name of key n (0-127) in a set: the custom table for set 11; inside the set's key range
// the string-table text; outside it empty, or the number n + 1 for sets that show numbers. A key
// outside 0..127 gives its number + 1; a set outside 0..11 reads as set 7.
std::string GetDrumName(int key, int set);
// The drum kit a drum channel's program (0-127) chooses: the common kits by name ("Standard Kit"
// for 0, "Room Kit" for 8, ...), the others numbered from 1 ("Drum Kit 2").
std::string GetDrumKitName(int program);
// The display name of a set ("General Midi", "Custom", ...); empty outside 0..11.
std::string LoadNameSetName(int set);

// The custom instrument and drum tables (128 names of at most 63 characters each) and the drum
// table's key range. Indexes outside 0..127 are ignored.
void SetCustomInstrumentName(int program, const std::string& name);
void SetCustomDrumName(int key, const std::string& name);
void SetCustomDrumRange(int firstKey, int count);

}  // namespace midi
