// Custom instrument name files (".CIF"): profile text with the sections "InstrumentNames" and
// "DrumNames", keys "0" to "127", one name of at most 63 characters each. Files come from users,
// also from Windows: read as the Windows profile functions read them (sections and keys in any
// case, the first occurrence wins, values trimmed and one pair of enclosing quotes removed), in
// UTF-8 when the file is valid UTF-8, else in Windows-1252. Written in Windows-1252 with CRLF
// lines, replacing the old file only once the new one is complete.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace midi {

struct CustomNameTables {
    std::array<std::string, 128> instruments;
    std::array<std::string, 128> drums;
};

// A name file is small; anything larger is not one.
inline constexpr std::size_t kMaxNameFileBytes = 1 << 20;

// The names of a file's bytes; none (with the reason) for a binary or oversized file.
std::optional<CustomNameTables> ParseCustomNameFile(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
// The file of the names of an instrument set and a drum set.
std::vector<std::uint8_t> FormatCustomNameFile(int instrumentSet, int drumSet);

// Writes the two sets' names; on success the path becomes the current name file. A failure keeps
// the old file and says why.
bool SaveCustomNameFile(int instrumentSet, int drumSet, const std::filesystem::path& path, std::string* error = nullptr);
// Reads the custom tables from a file: all of it or nothing. The custom drum range becomes the
// span of the named keys (unchanged when none is named); the path becomes the current name file.
bool LoadCustomNameFile(const std::filesystem::path& path, std::string* error = nullptr);
// The custom tables from General MIDI's instruments and drums.
void ResetCustomNames();
void LoadCustomNamesOrDefaults(const std::filesystem::path& path);

// The current name file (kept in the settings).
std::filesystem::path CurrentNameFile();
void SetCurrentNameFile(const std::filesystem::path& path);

}  // namespace midi
