// Font tables as a font file may hold them: the readers answer names or throw FormatError, and
// never read outside the table. The first byte chooses the reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/font_tables.h"
#include "platform/byte_cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> table(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0: model::ReadCffGlyphNames(table); break;
            case 1: model::ReadPostGlyphNames(table); break;
            default: model::ReadNameTableString(table, 5); break;
        }
    } catch (const platform::FormatError&) {
    }
    return 0;
}
