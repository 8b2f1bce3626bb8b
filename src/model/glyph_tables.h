// The sizes of the glyphs that layout and drawing place, independent of any font.
//
// A glyph is named by a 16-bit code: 0..139 are music symbols drawn with the music-symbol font,
// 1000..1036 fixed texts (tempo words, dynamics, navigation words) drawn in the text font the
// caller selected. Widths and heights are percent of the staff height; a text glyph also has a
// drawing offset in percent of the zoomed staff height.
#pragma once

#include <cstdint>

namespace model {

inline constexpr int kFontGlyphCount = 140;
inline constexpr int kFirstTextGlyph = 1000;
inline constexpr int kTextGlyphCount = 37;

// Codes the drawing code names.
namespace glyph {
inline constexpr int kFilledHead = 13;   // its width sets the note-head width
inline constexpr int kBraceHookUp = 92;  // the hooks of the bar of a brace group
inline constexpr int kBraceHookDown = 93;
inline constexpr int kEmpty = 139;
}  // namespace glyph

struct FontGlyphEntry {
    std::uint8_t character;  // character of the symbol font the table was made for
    std::uint8_t widthPercent;
    std::uint8_t heightPercent;
};

struct TextGlyphEntry {
    const char* text;
    std::int16_t widthPercent;
    std::int16_t heightPercent;
    std::int8_t offsetXPercent;  // of the zoomed staff height, subtracted when drawn
    std::int8_t offsetYPercent;
};

// A code above 999 is a text glyph, any other a font glyph.
inline bool IsTextGlyph(int code) { return code > 999; }

// Null for a code outside its table.
const FontGlyphEntry* FontGlyph(int code);
const TextGlyphEntry* TextGlyph(int code);

// The raw percent values; 0 for an unknown code.
int GetGlyphTableWidth(int code);
int GetGlyphTableHeight(int code);

}  // namespace model
