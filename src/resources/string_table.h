// The program's string table: every user-visible text, addressed by number. The texts are UTF-8
// here; each subsystem keeps its entries in strings/<subsystem>.inc.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

struct StringEntry {
    std::uint32_t id;
    std::string_view text;
};

// All entries, sorted by id. Built once on first use.
std::span<const StringEntry> stringEntries();

// The text of string `id`, or null when the table has no such entry.
const std::string_view* findString(std::uint32_t id);

}  // namespace resources
