// The string table by number, as the rest of the program reads it.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace platform {

// UTF-8 text of string `id`; empty when the table has no such entry.
std::string loadString(std::uint32_t id);
bool hasString(std::uint32_t id);
QString loadQString(std::uint32_t id);

// The text of string `id` with %1, %2 ... replaced by the arguments, as message texts use them.
QString formatString(std::uint32_t id, const QString& a1, const QString& a2 = {});

}  // namespace platform
