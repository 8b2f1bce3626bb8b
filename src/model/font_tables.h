// Readers of the OpenType tables that name a font's glyphs and its version. The music-symbol
// font's glyphs are found by name, never by character code, because its code points are private
// and change between versions while the names stay.
//
// Each reader takes the bytes of one table (as QRawFont::fontTable answers them) and throws
// platform::FormatError on truncated or malformed data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace model {

// Glyph names by glyph index from a 'CFF ' table (its charset). Standard names past
// "asciitilde" (accented Latin letters and such) read as empty: no font this program reads
// needs them. CID-keyed fonts carry no names and fail.
std::vector<std::string> ReadCffGlyphNames(std::span<const std::uint8_t> cff);

// Glyph names by glyph index from a 'post' table of version 2.0. Standard Macintosh names past
// "asciitilde" read as empty. Other versions carry no names: an empty list.
std::vector<std::string> ReadPostGlyphNames(std::span<const std::uint8_t> post);

// Name `nameId` of a 'name' table (5: the version string), from a Windows Unicode record, else
// a Macintosh Roman one; empty when there is none.
std::string ReadNameTableString(std::span<const std::uint8_t> name, int nameId);

}  // namespace model
