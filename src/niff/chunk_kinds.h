// The chunk kinds of the chunk-length table ("clt "): their ids and fixed lengths in the two layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace niff {

// A FOURCC as a number whose big-endian bytes are its four characters.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
std::string fourccText(std::uint32_t id);

struct ChunkKind {
    std::uint32_t id;
    std::int32_t fixed6a;  // -1: the kind's data holds no tags
    std::int32_t fixed6b;
};

// Alphabetical, as written into every file; entries 41.
inline constexpr int kChunkKindCount = 41;
extern const std::array<ChunkKind, kChunkKindCount> kChunkKinds;

// The entry of `id`, or null for a kind outside the table.
const ChunkKind* findChunkKind(std::uint32_t id);

}  // namespace niff
