/*
 * Holds the table of chunk ids with their fixed lengths, looks an entry up by id and turns an id
 * back into readable characters.
 */
#include "niff/chunk_kinds.h"

#include <string>

namespace niff {

// With fewer entries than kChunkKindCount the array would still compile, its tail filled with
// zeros.
const std::array<ChunkKind, kChunkKindCount> kChunkKinds = {{
    {fourcc("acdl"), 1, 1},   {fourcc("altg"), 3, 5},   {fourcc("arpg"), 1, 1},
    {fourcc("artc"), 2, 2},   {fourcc("augd"), 0, 0},   {fourcc("barl"), 4, 4},
    {fourcc("beam"), 2, 2},   {fourcc("chrd"), 2, 4},   {fourcc("clef"), 3, 3},
    {fourcc("clt "), -1, -1}, {fourcc("dynm"), 1, 1},   {fourcc("fing"), 1, 1},
    {fourcc("fntd"), 9, 11},  {fourcc("glis"), 0, 0},   {fourcc("gtgr"), 4, 6},
    {fourcc("hrpn"), 1, 1},   {fourcc("keys"), 1, 1},   {fourcc("lyrc"), 3, 5},
    {fourcc("nnfo"), 14, 14}, {fourcc("note"), 6, 6},   {fourcc("octv"), 5, 7},
    {fourcc("ornm"), 2, 2},   {fourcc("part"), 10, 14}, {fourcc("pghd"), 0, 0},
    {fourcc("pren"), 1, 1},   {fourcc("pdlp"), 1, 1},   {fourcc("rept"), 3, 3},
    {fourcc("rest"), 6, 6},   {fourcc("slur"), 0, 0},   {fourcc("stbl"), -1, -1},
    {fourcc("stem"), 0, 0},   {fourcc("sthd"), 0, 0},   {fourcc("stfg"), 5, 5},
    {fourcc("syhd"), 0, 0},   {fourcc("text"), 2, 4},   {fourcc("tie "), 0, 0},
    {fourcc("time"), 2, 2},   {fourcc("tmlo"), 2, 2},   {fourcc("tmpo"), 8, 10},
    {fourcc("tmsl"), 5, 5},   {fourcc("tupl"), 0, 0},
}};

const ChunkKind* findChunkKind(std::uint32_t id) {
    // A linear scan, as the order is not strict enough for a binary search: "pren" stands before
    // "pdlp".
    for (const ChunkKind& k : kChunkKinds)
        if (k.id == id) return &k;
    return nullptr;
}

std::string fourccText(std::uint32_t id) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char((id >> (24 - 8 * i)) & 0xFF);
        // Bytes outside 0x20 to 0x7E become '?'. One of 0x80 or more fails either way, whether
        // char is signed or not.
        s[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

}  // namespace niff
