// Named text styles of a score: the 132-byte TextStyle entries that ENF files and clipboard data
// carry, the per-score CTextStyleTable with its five default styles, and the process-wide table
// of defaults that the score clipboard uses.
//
// A text record refers to a style by its index in its score's table (0 is the default style).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_cursor.h"

namespace model {

// One text style, little-endian; bytes 64-123 are a Windows LOGFONTA.
//
//    0 name[64], NUL-terminated      84 italic        88 output precision   92 face name[32]
//   64 i32 height (negative: char    85 underline     89 clip precision    124 u32 colour 0x00BBGGRR
//      height, screen units)         86 strike-out    90 quality           128 u32 flags
//   68 i32 width (0 default)         87 character set 91 pitch and family
//   72 i32 escapement, 76 i32 orientation (tenths of a degree), 80 i32 weight (400, 700; 0 default)
class TextStyle {
public:
    static constexpr int kSize = 132;
    static constexpr int kNameSize = 64;
    static constexpr int kFaceNameSize = 32;
    // flags(): the style is referenced by data being copied to the clipboard.
    static constexpr std::uint32_t kUsedByCopy = 0x1;

    TextStyle() = default;
    explicit TextStyle(std::span<const std::uint8_t, kSize> bytes);

    std::span<const std::uint8_t, kSize> bytes() const { return m_bytes; }
    std::span<std::uint8_t, kSize> bytes() { return m_bytes; }

    // Windows-1252 text, read up to the NUL or the field's end; a longer text is cut so that the
    // field keeps its NUL.
    std::string name() const { return text(0, kNameSize); }
    void setName(std::string_view cp1252) { setText(0, kNameSize, cp1252); }
    std::string faceName() const { return text(92, kFaceNameSize); }
    void setFaceName(std::string_view cp1252) { setText(92, kFaceNameSize, cp1252); }

    std::int32_t height() const { return i32(64); }
    void setHeight(std::int32_t v) { setI32(64, v); }
    std::int32_t width() const { return i32(68); }
    void setWidth(std::int32_t v) { setI32(68, v); }
    std::int32_t escapement() const { return i32(72); }
    std::int32_t orientation() const { return i32(76); }
    std::int32_t weight() const { return i32(80); }
    void setWeight(std::int32_t v) { setI32(80, v); }
    bool italic() const { return m_bytes[84] != 0; }
    // The italic byte as stored: a file may hold other values than 0 and 1.
    std::uint8_t italicByte() const { return m_bytes[84]; }
    void setItalic(bool on) { m_bytes[84] = on ? 1 : 0; }
    bool underline() const { return m_bytes[85] != 0; }
    void setUnderline(bool on) { m_bytes[85] = on ? 1 : 0; }
    bool strikeOut() const { return m_bytes[86] != 0; }
    void setStrikeOut(bool on) { m_bytes[86] = on ? 1 : 0; }
    std::uint8_t charSet() const { return m_bytes[87]; }
    void setCharSet(std::uint8_t v) { m_bytes[87] = v; }
    std::uint32_t colour() const { return u32(124); }
    void setColour(std::uint32_t v) { setU32(124, v); }
    std::uint32_t flags() const { return u32(128); }
    void setFlags(std::uint32_t v) { setU32(128, v); }

    friend bool operator==(const TextStyle&, const TextStyle&) = default;

private:
    std::int32_t i32(int off) const { return std::int32_t(u32(off)); }
    std::uint32_t u32(int off) const { return platform::loadU32le(&m_bytes[std::size_t(off)]); }
    void setI32(int off, std::int32_t v) { setU32(off, std::uint32_t(v)); }
    void setU32(int off, std::uint32_t v) { platform::storeU32le(&m_bytes[std::size_t(off)], v); }
    std::string text(int off, int size) const;
    void setText(int off, int size, std::string_view s);

    std::array<std::uint8_t, kSize> m_bytes{};
};

// Indexes of the five default styles.
inline constexpr int kDefaultStyle = 0;
inline constexpr int kLyricStyle = 1;
inline constexpr int kTitleStyle = 2;
inline constexpr int kComposerStyle = 3;
inline constexpr int kInstrumentNameStyle = 4;
inline constexpr int kDefaultStyleCount = 5;

// Default style `index` (0..4): its name from the string table, its face, height, weight, slant
// and colour; the lyric style takes the lyric colour of the score-view settings. Any other index
// gives style 0.
TextStyle DefaultTextStyle(int index);

// The text styles of one score, a growable array of TextStyle entries.
class CTextStyleTable {
public:
    // The five default styles.
    CTextStyleTable();

    int GetSize() const { return int(m_styles.size()); }
    // New entries are zero-filled.
    void SetSize(int count);
    void RemoveAll() { m_styles.clear(); }
    int Add(const TextStyle& style);
    // Entry n, 0 <= n < GetSize(); any other n throws std::invalid_argument.
    TextStyle& ElementAt(int n);
    const TextStyle& GetAt(int n) const;
    // Entry n, or default style n when the table holds fewer entries (a file may carry fewer
    // styles than drawing asks for); default style 0 for an index outside both.
    TextStyle StyleOrDefault(int n) const;

    // The clipboard form: a 16-bit little-endian count, then the raw entries.
    void Serialize(platform::ByteWriter& out) const;
    // Replaces the table with `count` raw entries read from the cursor. Throws FormatError
    // (the table unchanged) when fewer bytes remain.
    void ReadEntries(platform::ByteCursor& in, std::size_t count);
    // Reads the clipboard form.
    void Deserialize(platform::ByteCursor& in);

    friend bool operator==(const CTextStyleTable&, const CTextStyleTable&) = default;

private:
    std::vector<TextStyle> m_styles;
};

// The process-wide table of the five defaults, created at start-up and deleted at exit.
// DefaultTextStyles() makes a new one when none exists, so users never meet a missing table.
CTextStyleTable* CreateDefaultTextStyles();
void DeleteDefaultTextStyles();
CTextStyleTable& DefaultTextStyles();

}  // namespace model
