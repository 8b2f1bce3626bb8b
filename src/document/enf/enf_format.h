// The ENF score file: its magic, its versions and the sizes and limits its sections share.
//
// An ENF file is big-endian field by field, except the text styles, which are the 132-byte
// entries exactly as the score keeps them (little-endian). Layout of the file:
//
//   0  "ENF " (or "EMNF")   4  BE16 version   6  header tables ...   then the score parts
//
// The writer writes version kEnfVersion only; the reader accepts the ranges of
// isAcceptedEnfVersion and converts what older versions lack or held differently.
#pragma once

#include <array>
#include <cstdint>

namespace document::enf {

inline constexpr std::uint16_t kEnfVersion = 299;
inline constexpr std::uint8_t kEnfMagic[4] = {'E', 'N', 'F', ' '};
inline constexpr std::uint8_t kEnfMagicOld[4] = {'E', 'M', 'N', 'F'};

// The accepted versions, as (lowest, highest) pairs. Versions between the ranges never reached
// users; the per-field rules for them decide nothing for an accepted file.
struct VersionRange {
    int lowest;
    int highest;
};
inline constexpr std::array<VersionRange, 3> kAcceptedVersions = {{{264, 265}, {271, 276}, {281, 299}}};
bool isAcceptedEnfVersion(int version);

// Messages of the format (string ids).
inline constexpr std::uint32_t kMsgUnknownChunkRead = 32;   // Yes/No: go on without the record?
inline constexpr std::uint32_t kMsgUnknownChunkSaved = 33;
inline constexpr std::uint32_t kMsgIncorrectFormat = 34;
inline constexpr std::uint32_t kMsgIncorrectVersion = 35;
inline constexpr std::uint32_t kMsgOldFileProblems = 121;
inline constexpr std::uint32_t kMsgFileCorrupted = 162;
inline constexpr std::uint32_t kMsgCannotOpen = 24830;      // "%1" the file, "%2" the reason
inline constexpr std::uint32_t kMsgCannotSave = 24831;
inline constexpr std::uint32_t kMsgFileIncomplete = 24832;
inline constexpr std::uint32_t kMsgFileCorruptedNamed = 24845;  // "%1" the file, "%2" what is wrong
inline constexpr std::uint32_t kTextLoading = 257;          // progress texts
inline constexpr std::uint32_t kTextSaving = 260;
inline constexpr std::uint32_t kDefaultStyleName = 24580;   // " Default"
inline constexpr std::uint32_t kLyricStyleName = 24581;     // " Lyric"

// Text styles are the 132-byte entries of the score's model::CTextStyleTable, stored raw.
// Styles 2 to 4 (title, composer, instrument name) came with version 298.
inline constexpr int kStylesAddedIn298 = 3;

// Target field sizes of the strings (STR(n): the reader keeps at most n bytes).
inline constexpr int kTitleSize = 48;
inline constexpr int kPageImagePathSize = 256;
inline constexpr int kGuitarChordText1 = 4, kGuitarChordText2 = 6, kGuitarChordText3 = 10;

// Per-port and per-channel tables of the header.
inline constexpr int kPorts = 32;
inline constexpr int kChannels = 16;
// Voice settings of a score part as the writer stores them: 36 staves x 4 voices x 10 bytes.
inline constexpr int kVoiceSettingsStaves = 36;
inline constexpr int kVoiceSettingsStavesBefore288 = 32;

}  // namespace document::enf
