// Feeds arbitrary bytes to the custom instrument name file reader. Whatever it accepts must hold
// names of at most 63 characters, and the file written from those names must read again.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/objects/custom_names_file.h"
#include "midi/objects/name_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto tables = midi::ParseCustomNameFile(std::span<const std::uint8_t>(data, size));
    if (!tables) return 0;
    for (int n = 0; n < 128; ++n) {
        for (const std::string& name : {tables->instruments[std::size_t(n)], tables->drums[std::size_t(n)]})
            if (QString::fromStdString(name).size() > 63) __builtin_trap();
        midi::SetCustomInstrumentName(n, tables->instruments[std::size_t(n)]);
        midi::SetCustomDrumName(n, tables->drums[std::size_t(n)]);
    }
    const std::vector<std::uint8_t> written = midi::FormatCustomNameFile(midi::kCustomInstrumentSet, midi::kCustomDrumSet);
    // The names need not come back equal (Windows-1252 cannot hold every character, and quotes
    // around a name are read as the profile's), but the written file must always read.
    if (!midi::ParseCustomNameFile(written)) __builtin_trap();
    return 0;
}
