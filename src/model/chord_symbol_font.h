// The font of chord symbols: a Windows LOGFONTA of 60 bytes kept in the score-view settings, with
// its colour beside it. Score drawing writes chord symbols in it; the view's font dialog changes
// it. Bytes no dialog shows (escapement, orientation, precisions, quality, pitch) are kept.
//
//    0 i32 height (negative: character height)   20 italic  21 underline  22 strike-out
//    4 i32 width   8 i32 escapement  12 i32 orientation   23 character set 24-27 precisions,
//   16 i32 weight                                           quality, pitch  28 face name[32]
#pragma once

#include <QFont>
#include <array>
#include <cstdint>

namespace model {

inline constexpr int kChordFontOffset = 110;    // in the score-view settings
inline constexpr int kChordColourOffset = 170;  // 0x00BBGGRR
inline constexpr int kLogFontSize = 60;

using LogFont = std::array<std::uint8_t, kLogFontSize>;

// The font the bytes name; its height (screen pixels at 96 dots per inch) becomes points.
QFont FontOfLogFont(const LogFont& bytes);
// The font's face, height, weight and styles written over `bytes`; the rest stays.
void StoreFontInLogFont(LogFont& bytes, const QFont& font);

LogFont ChordSymbolLogFont();
void SetChordSymbolLogFont(const LogFont& bytes);
// The chord symbols' colour (0x00BBGGRR).
std::uint32_t ChordSymbolColour();

}  // namespace model
