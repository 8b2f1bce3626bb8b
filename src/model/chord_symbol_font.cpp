/*
 * Translates between the 60 raw bytes of a LOGFONTA and a QFont, and moves those bytes in and out
 * of the score-view settings one at a time. To change the font, load the stored bytes, write the
 * new font over them and store them back: the fields a QFont does not supply then keep their
 * values.
 */
#include "model/chord_symbol_font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/app_settings.h"
#include "platform/byte_cursor.h"
#include "platform/text_encoding.h"

namespace model {
namespace {

// The settings store heights in screen pixels at 96 dots per inch; fonts take points.
constexpr double kPointsPerPixel = 72.0 / 96.0;
constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;
constexpr int kFaceOffset = 28;
constexpr int kFaceSize = 32;

std::int32_t i32(const LogFont& b, int off) { return std::int32_t(platform::loadU32le(&b[std::size_t(off)])); }
void setI32(LogFont& b, int off, std::int32_t v) { platform::storeU32le(&b[std::size_t(off)], std::uint32_t(v)); }

}  // namespace

QFont FontOfLogFont(const LogFont& b) {
    const auto* face = reinterpret_cast<const char*>(&b[kFaceOffset]);
    // strnlen stops at 32 bytes, so a face that fills the field without a zero is still read
    // within it.
    QFont f(platform::cp1252ToQString(std::string_view(face, strnlen(face, kFaceSize))));
    // The sign is dropped, so -16 and 16 both give 12 points; 0 and INT32_MIN, whose absolute
    // value does not fit, leave the default size.
    if (const std::int32_t h = i32(b, 0); h != 0 && h != INT32_MIN)
        f.setPointSizeF(std::min<double>(std::abs(h), 4096) * kPointsPerPixel);
    f.setWeight(i32(b, 16) >= 600 ? QFont::Bold : QFont::Normal);
    f.setItalic(b[20] != 0);
    f.setUnderline(b[21] != 0);
    f.setStrikeOut(b[22] != 0);
    return f;
}

void StoreFontInLogFont(LogFont& b, const QFont& f) {
    // Rounded to whole pixels, at least 1: 12 / 0.75 + 0.5 is cut to 16 and stored as -16.
    setI32(b, 0, -std::max(1, int(f.pointSizeF() / kPointsPerPixel + 0.5)));
    setI32(b, 16, f.bold() ? kBoldWeight : kNormalWeight);
    b[20] = f.italic() ? 1 : 0;
    b[21] = f.underline() ? 1 : 0;
    b[22] = f.strikeOut() ? 1 : 0;
    // The face is cut so that the field keeps its terminating zero.
    const std::string face = platform::qStringToCp1252(f.family()).substr(0, kFaceSize - 1);
    // Cleared first so that a shorter name leaves no tail of the old one.
    std::fill_n(b.begin() + kFaceOffset, kFaceSize, std::uint8_t{0});
    std::memcpy(&b[kFaceOffset], face.data(), face.size());
}

LogFont ChordSymbolLogFont() {
    LogFont b{};
    const platform::EnfViewSettings& s = platform::programSettings().enfView;
    for (int i = 0; i < kLogFontSize; ++i) b[std::size_t(i)] = s.u8(std::size_t(kChordFontOffset + i));
    return b;
}

void SetChordSymbolLogFont(const LogFont& b) {
    platform::EnfViewSettings& s = platform::programSettings().enfView;
    for (int i = 0; i < kLogFontSize; ++i) s.setU8(std::size_t(kChordFontOffset + i), b[std::size_t(i)]);
}

std::uint32_t ChordSymbolColour() {
    return platform::programSettings().enfView.u32(std::size_t(kChordColourOffset)) & 0xFFFFFF;
}

}  // namespace model
