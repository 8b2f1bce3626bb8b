// Binary resources by number: the default values of the binary settings and the built-in tables
// (templates, size tables). Each subsystem keeps its blobs in blobs/<subsystem>.inc.
#pragma once

#include <cstdint>
#include <span>

namespace resources {

struct BlobEntry {
    std::uint32_t id;
    std::span<const std::uint8_t> bytes;
};

std::span<const BlobEntry> blobEntries();

// The bytes of resource `id`; empty when there is none.
std::span<const std::uint8_t> findBlob(std::uint32_t id);

}  // namespace resources
