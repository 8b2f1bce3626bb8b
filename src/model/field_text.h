// Text of a fixed-size field of a block or record: up to its NUL, or the whole field when the
// field holds none (data from files may fill it).
#pragma once

#include <cstddef>
#include <string>

#include "store/byte_fields.h"

namespace model {

inline std::string fieldText(const char* p, std::size_t size) {
    if (!p) return {};
    return std::string(p, store::fieldLength(p, size));
}

}  // namespace model
