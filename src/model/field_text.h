// Text of a fixed-size field of a block or record: up to its NUL, or the whole field when the
// field holds none (data from files may fill it).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace model {

inline std::string fieldText(const char* p, std::size_t size) {
    if (!p) return {};
    const void* nul = std::memchr(p, 0, size);
    return std::string(p, nul ? std::size_t(static_cast<const char*>(nul) - p) : size);
}

}  // namespace model
