/*
 * Turns program and key numbers into display names, taken from the platform's string table or from
 * custom tables filled at run time. A fixed row per name set says where its strings start and
 * which numbers they cover; the getters check the ranges, read the row and fall back to a number
 * or an empty string. The custom names and the custom drum range share one mutex, taken by setters
 * and getters alike. A separate atomic pointer selects the bank list of the output ports.
 */
#include "midi/objects/name_sets.h"

#include <atomic>
#include <mutex>

#include <QString>

#include "platform/strings.h"

namespace midi {
namespace {

constexpr std::uint32_t kInstrumentNames = 22001;
constexpr std::uint32_t kMt32InstrumentNames = 22129;
constexpr std::uint32_t kDrumNames = 22301;  // keys 35..81

// GetNameSetRow indexes this table by set number, so row n must stay at position n. In row 7 the
// drum keys start at 35 and there are 47 of them, so the last named key is 35 + 47 - 1 = 81.
constexpr std::array<NameSetRow, kNameSetCount> kRows = {{
    {0, 20756, kInstrumentNames, 0, 128, 0, 0, 0, 1},
    {1, 20757, kMt32InstrumentNames, 0, 128, 0, 0, 0, 1},
    {2, 20758, kInstrumentNames, 0, 128, 0, 0, 0, 1},
    {3, 20759, kInstrumentNames, 0, 128, 0, 0, 0, 1},
    {4, 20760, 0, 0, 0, 0, 0, 0, 1},
    {5, 20761, 0, 0, 128, 0, 0, 0, 1},
    {6, 20762, kInstrumentNames, 0, 128, 0, 0, 0, 1},
    {7, 20763, kInstrumentNames, 0, 128, kDrumNames, 35, 47, 1},
    {8, 20764, kInstrumentNames, 0, 128, kDrumNames, 35, 47, 1},
    {9, 20765, kInstrumentNames, 0, 128, kDrumNames, 35, 47, 1},
    {10, 20766, kInstrumentNames, 0, 128, 0, 0, 0, 0},
    {11, 20767, 0, 0, 128, 0, 0, 128, 1},
}};

constexpr std::size_t kNameChars = 63;

struct CustomDrums {
    std::mutex mutex;
    std::array<std::string, 128> names;
    std::array<std::string, 128> instruments;
    int firstKey = 0;
    int count = 128;
};

constexpr std::uint32_t kSetNames = 20756;

// At most 63 characters, never a cut UTF-8 sequence.
std::string capName(const std::string& name) {
    // The length counts QString's UTF-16 units, not bytes: 63 two-byte letters, 126 bytes of
    // UTF-8, pass unchanged.
    const QString text = QString::fromStdString(name);
    return text.size() <= qsizetype(kNameChars) ? name : text.left(qsizetype(kNameChars)).toStdString();
}

CustomDrums& customDrums() {
    static CustomDrums c;
    return c;
}

class GeneralMidiBanks final : public PortBanks {
public:
    int GetBankCount(int) const override { return 1; }
    PortBank GetBank(int, int) const override { return PortBank{}; }
};

const GeneralMidiBanks g_generalMidiBanks;
std::atomic<const PortBanks*> g_portBanks{&g_generalMidiBanks};

}  // namespace

const PortBanks& GetPortBanks() { return *g_portBanks.load(); }
void SetPortBanks(const PortBanks* banks) { g_portBanks = banks ? banks : &g_generalMidiBanks; }

std::string GetInstrumentName(int program, int set) {
    if (program < 0 || program > 127) return std::to_string(program + 1);
    if (set == kCustomInstrumentSet) {
        CustomDrums& c = customDrums();
        // The returned copy is made before the lock is released, so a setter on another thread
        // can't change the string while it is read.
        std::lock_guard lock(c.mutex);
        return c.instruments[static_cast<std::size_t>(program)];
    }
    const NameSetRow row = GetNameSetRow(set);
    if (row.instrumentBase != 0 && program >= row.firstProgram && program < row.firstProgram + row.programCount) {
        // Program 10 of set 0 reads string 22001 + 10. An empty result falls through to the
        // number, here "11".
        const std::string name = platform::loadString(row.instrumentBase + static_cast<std::uint32_t>(program - row.firstProgram));
        if (!name.empty()) return name;
    }
    return std::to_string(program + 1);
}

NameSetRow GetNameSetRow(int set) {
    if (set < 0 || set >= kNameSetCount) set = 0;
    NameSetRow row = kRows[static_cast<std::size_t>(set)];
    if (set == kCustomDrumSet) {
        CustomDrums& c = customDrums();
        // The mutex is not recursive, so a caller must not hold it here. GetDrumName answers the
        // custom set itself and returns before it gets this far.
        std::lock_guard lock(c.mutex);
        row.firstDrumKey = c.firstKey;
        row.drumKeyCount = c.count;
    }
    return row;
}

std::string GetDrumName(int key, int set) {
    if (key < 0 || key > 127) return std::to_string(key + 1);
    // This must come before GetNameSetRow, which would turn a bad set into 0, a row without drum
    // names.
    if (set < 0 || set >= kNameSetCount) set = kGeneralMidiDrumSet;
    if (set == kCustomDrumSet) {
        CustomDrums& c = customDrums();
        std::lock_guard lock(c.mutex);
        return c.names[static_cast<std::size_t>(key)];
    }
    const NameSetRow row = GetNameSetRow(set);
    if (row.drumBase != 0 && key >= row.firstDrumKey && key < row.firstDrumKey + row.drumKeyCount)
        return platform::loadString(row.drumBase + static_cast<std::uint32_t>(key - row.firstDrumKey));
    // Set 10 is the one row with emptyOutside 0, so its key 40 reads "41" where the other sets
    // give an empty name.
    return row.emptyOutside ? std::string() : std::to_string(key + 1);
}

std::string GetDrumKitName(int program) {
    constexpr std::uint32_t kKitNames = 22360, kNumberedKit = 22369;
    // The position in this list, not the program, is added to the string id: program 25 is at
    // index 4 and reads string 22364. A new entry would need its string in the same sequence,
    // which now ends just before kNumberedKit.
    constexpr int kKitPrograms[] = {0, 8, 16, 24, 25, 32, 40, 48, 56};
    for (std::size_t i = 0; i < std::size(kKitPrograms); ++i)
        if (program == kKitPrograms[i]) return platform::loadString(kKitNames + static_cast<std::uint32_t>(i));
    std::string text = platform::loadString(kNumberedKit);
    if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(program + 1));
    return text;
}

void SetCustomDrumName(int key, const std::string& name) {
    if (key < 0 || key > 127) return;
    CustomDrums& c = customDrums();
    std::lock_guard lock(c.mutex);
    c.names[static_cast<std::size_t>(key)] = capName(name);
}

void SetCustomInstrumentName(int program, const std::string& name) {
    if (program < 0 || program > 127) return;
    CustomDrums& c = customDrums();
    std::lock_guard lock(c.mutex);
    c.instruments[static_cast<std::size_t>(program)] = capName(name);
}

std::string LoadNameSetName(int set) {
    if (set < 0 || set >= kNameSetCount) return {};
    return platform::loadString(kSetNames + static_cast<std::uint32_t>(set));
}

void SetCustomDrumRange(int firstKey, int count) {
    CustomDrums& c = customDrums();
    std::lock_guard lock(c.mutex);
    // Both values change under one lock, so GetNameSetRow can't pair a new first key with an old
    // count.
    c.firstKey = firstKey;
    c.count = count;
}

}  // namespace midi
