// Texts inside score records and files are Windows-1252 bytes; the UI works in Unicode. These
// convert at that boundary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QString;

namespace platform {

// Every byte maps to a character; the five bytes that Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control of the same value, so decoding never fails.
std::string cp1252ToUtf8(std::string_view bytes);
QString cp1252ToQString(std::string_view bytes);

// Characters without a Windows-1252 byte become '?'. Invalid UTF-8 sequences also become '?'.
std::string utf8ToCp1252(std::string_view utf8);
std::string qStringToCp1252(const QString& text);

// The checking form for text a user types or pastes: the bytes, or nothing when a character has
// no Windows-1252 byte (a lone surrogate counts as such a character). `refused` then receives the
// first one, so the caller can name it.
std::optional<std::string> qStringToCp1252Checked(const QString& text, char32_t* refused = nullptr);
// A character as a message names it: the character in quotes and its code point ("ő" (U+0151)).
QString describeCharacter(char32_t c);

}  // namespace platform
