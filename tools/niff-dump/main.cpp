// niff-dump FILE
//
// Checks a NIFF or FFIN file with the structural validator and prints its chunk tree: list types,
// chunk ids and sizes, fixed fields in hex, tags by id with their data, and string offsets
// resolved to their text. Findings follow the tree. Exit status 0 for a valid file (warnings
// allowed), 1 for an invalid or unreadable one, 2 on bad arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "niff/niff_validator.h"
#include "platform/file_reading.h"

namespace {

// NIFF sizes are 32-bit; nothing larger can be a valid file.
constexpr std::uintmax_t kMaxFileBytes = 0xFFFFFFFFu;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: niff-dump FILE\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    platform::FileLoadFailure failure;
    if (!platform::readRegularFile(argv[1], kMaxFileBytes, bytes, failure)) {
        std::fprintf(stderr, "niff-dump: %s\n", failure.detail.c_str());
        return 1;
    }
    const niff::NiffValidation v = niff::validateNiff(bytes, true);
    std::fputs(v.tree.c_str(), stdout);
    const std::string findings = niff::dump(v);
    std::fputs(findings.c_str(), v.valid() ? stdout : stderr);
    if (!v.valid()) {
        std::fprintf(stderr, "niff-dump: %s is not a valid NIFF file\n", argv[1]);
        return 1;
    }
    return 0;
}
