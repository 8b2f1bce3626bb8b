// The setup section of a NIFF or FFIN file ("clt ", "nnfo", parts, string table, fonts, INFO),
// written from a plain description so that it does not depend on how the score stores them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "niff/niff_form.h"

namespace niff {

enum class NiffVariant { Niff6a, Niff6b, Ffin };

struct NiffPartSpec {
    std::int16_t id = 0;
    std::string name;
    std::string abbreviation;
    std::uint8_t staves = 1;
    std::int8_t transpose = 0;
};

struct NiffFontSpec {
    std::string face;
    std::int16_t height = 0;  // as the text style stores it: negative, in pixels
    int weight = 400;
    bool italic = false;
    bool underline = false;
};

struct NiffSetupSpec {
    NiffVariant variant = NiffVariant::Niff6b;
    std::uint8_t standardUnits = 1;  // 1 inches, 2 centimetres
    std::int16_t absoluteUnits = 300;
    int scoreParts = 1;  // FFIN files with several carry tag 160
    std::vector<NiffPartSpec> parts;
    std::vector<NiffFontSpec> fonts;
    std::string composer;
    std::string title;
};

// The texts of the INFO items. The copyright and engineer lines are neutral placeholders: files
// carry no real person, firm or town.
inline constexpr const char* kNiffCopyrightTail = "VELMORA, Example Town, Example State";
inline constexpr const char* kNiffEngineer = "Quintavera Developers, Quintavera Project";
inline constexpr const char* kNiffSoftware = "VELMORA's QUINTAVERA 2.0";

// A form of the variant's type; null when memory runs out.
std::unique_ptr<CNiffForm> createNiffForm(NiffVariant variant, std::unique_ptr<NiffArena> storage = nullptr);

// Writes the setup section into a fresh form; answers its string table, or null when the writer
// failed.
CNiffStringTable* writeNiffSetup(CNiffForm& form, const NiffSetupSpec& spec);

// Adds a string for a STROFFSET field of the variant; false when a 16-bit offset would not fit
// (past 65534) or memory ran out.
bool addNiffString(CNiffStringTable& strings, NiffVariant variant, std::string_view text, std::int32_t* offset);

// "dir/x.nif" with index 0 gives "dir/x_part1.nif"; a name without an extension gets "_part1"
// appended.
std::filesystem::path makePartFileName(const std::filesystem::path& path, int index);

}  // namespace niff
