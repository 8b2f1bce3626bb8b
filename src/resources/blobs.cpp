/*
 * Gathers the byte arrays of the .inc lines into one table, sorted by id on first use, and finds a
 * blob in it by binary search; the bytes are handed out as spans over the constant arrays, not
 * copied.
 */
#include "resources/blobs.h"

#include <algorithm>
#include <vector>

namespace resources {
namespace {

// Each .inc line reads QV_BLOB(id, byte, byte, ...). Expanded twice: once for the data, once
// for the table.
#define QV_BLOB(id, ...) constexpr std::uint8_t kBlob##id[] = {__VA_ARGS__};
#include "resources/blobs/all.inc"
#undef QV_BLOB

#define QV_BLOB(id, ...) {id, std::span<const std::uint8_t>(kBlob##id)},
const BlobEntry kEntries[] = {
#include "resources/blobs/all.inc"
};
#undef QV_BLOB

const std::vector<BlobEntry>& sortedEntries() {
    static const std::vector<BlobEntry> sorted = [] {
        std::vector<BlobEntry> v(std::begin(kEntries), std::end(kEntries));
        // Stable, so that of two entries with one id the first listed is found.
        std::stable_sort(v.begin(), v.end(),
                         [](const BlobEntry& a, const BlobEntry& b) { return a.id < b.id; });
        return v;
    }();
    return sorted;
}

}  // namespace

std::span<const BlobEntry> blobEntries() { return sortedEntries(); }

std::span<const std::uint8_t> findBlob(std::uint32_t id) {
    const auto& v = sortedEntries();
    auto it = std::lower_bound(v.begin(), v.end(), id,
                               [](const BlobEntry& e, std::uint32_t key) { return e.id < key; });
    // lower_bound may stop at a larger id, so equality is checked too.
    if (it == v.end() || it->id != id) return {};
    return it->bytes;
}

}  // namespace resources
