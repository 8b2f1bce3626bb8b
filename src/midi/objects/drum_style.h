// Drum styles: one-measure-or-longer drum patterns kept in ".qvd" files (magic "QVDP", a small
// header and 9-byte hits, little-endian), read whole or not at all. Style files come from the
// install's data folder and the user's own (which wins and is where new ones are written); a style
// name is a plain file name stem, never a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace midi {

struct DrumHit {
    std::uint16_t measure = 0;  // within the pattern cycle, 0-based
    std::uint8_t beat = 0;      // within the measure, 0-based
    std::uint16_t offset = 0;   // thousandths of a beat
    std::uint8_t key = 0;
    std::uint16_t duration = 0;  // thousandths of a beat
    std::uint8_t velocity = 0;
    bool operator==(const DrumHit&) const = default;
};

// One style, and inside a drum section list one section of the drum track.
struct DrumStyle {
    static constexpr std::uint32_t kToTheEnd = std::numeric_limits<std::uint32_t>::max();

    std::string name;  // empty: silence
    std::vector<DrumHit> hits;
    std::uint8_t genre = 0;
    // Widened from the file's 16 bits so that a hit on measure 65535 cannot wrap the cycle to 0;
    // both stay at least 1.
    std::uint32_t measuresPerCycle = 1;
    std::uint32_t beatsPerMeasure = 1;
    std::uint32_t first = 0;  // 0-based measures of the section
    std::uint32_t last = kToTheEnd;

    bool hasHits() const { return !hits.empty(); }
    bool runsToEnd() const { return last == kToTheEnd; }
    void clear() {
        name.clear();
        hits.clear();
    }
    // The name of a style file: its file name cut before the first ".".
    void setNameFromFile(std::string_view fileName);
};

inline constexpr std::uint16_t kDrumStyleVersion = 1;
inline constexpr std::size_t kDrumStyleHeaderBytes = 15;
inline constexpr std::size_t kDrumHitBytes = 9;
// A style file far larger than any pattern is not one (about 100,000 hits).
inline constexpr std::size_t kMaxDrumStyleBytes = 1 << 20;

// The genre of an index 0..23, "Unknown" otherwise.
std::string_view GenreName(int index);

// A plain file name stem: not empty, no path separator or NUL, not "." or "..".
bool IsValidStyleName(std::string_view name);

// The folders searched for styles, the user's own first; the first is where styles are written.
std::vector<std::filesystem::path> StyleFolders();
// Tests and tools point the search at folders of their own (empty restores the default).
void SetStyleFolders(std::vector<std::filesystem::path> folders);
// The file of a style: the first folder holding "<name>.qvd", else the path in the first folder.
// Empty for a name that is not a plain name.
std::filesystem::path StylePath(std::string_view name);

// Reads a style's header (and hits when asked) from a file's bytes into `style`, all or nothing:
// on failure (wrong magic, a version above 1, a truncated or oversized file) `style` keeps its
// header and has no hits. Hits whose key or velocity is above 127 are skipped.
bool ParseDrumStyle(std::span<const std::uint8_t> bytes, DrumStyle& style, bool withHits, std::string* error = nullptr);
// The style's file, found by name; true without reading for an empty name.
bool LoadDrumStyle(DrumStyle& style, bool withHits, std::string* error = nullptr);

std::vector<std::uint8_t> FormatDrumStyle(const DrumStyle& style);
// Writes the style's file, replacing an old one only once the new one is complete.
bool SaveDrumStyle(const DrumStyle& style, const std::filesystem::path& path, std::string* error = nullptr);

// Every readable style in the style folders (headers only), named from their files, sorted by
// name; a name found in more than one folder is listed once, from the first.
std::vector<DrumStyle> ListDrumStyles();

}  // namespace midi
