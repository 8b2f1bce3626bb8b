// Structural check of a NIFF or FFIN file, independent of the importer: framing and pads, the
// setup chunks, every size against the file's own chunk-length table, tags tiling each chunk,
// string offsets, and part, font and staff references. Errors make a file invalid; warnings
// (16-bit offsets a signed reader cannot use, unmatched multi-node symbols) do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace niff {

struct NiffFinding {
    bool isError = true;
    std::size_t offset = 0;  // of the chunk or field in the file
    std::string message;
    // An error in the container's nesting (a chunk past its list, a tag past its chunk, a list
    // without its type): what the import refuses too. Other errors are the content's.
    bool framing = false;
    // The FOURCC of a chunk of the data section whose fixed part cannot be read (its kind has no
    // usable length in the chunk-length table, or the chunk is shorter than that length): the
    // import skips it with whatever it held. 0 for other findings.
    std::uint32_t unreadableChunk = 0;
};

struct NiffValidation {
    std::vector<NiffFinding> findings;
    std::string tree;  // the chunk tree, one chunk or list per line, when asked for
    bool valid() const;
};

// Never reads outside `data`; a file of any content ends in findings, not a crash.
NiffValidation validateNiff(std::span<const std::uint8_t> data, bool withTree = false);

// Findings one per line: "error at 0x1A: ..." / "warning at ...".
std::string dump(const NiffValidation& v);

}  // namespace niff
