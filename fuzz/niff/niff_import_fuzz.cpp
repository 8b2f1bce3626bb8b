// NIFF files from other programs reach the import parser: any bytes must end in a code or an
// index whose every chunk, tag and string can be walked, never a read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "niff/niff_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    niff::CNiffParser p;
    if (p.LoadNiffBytes(std::vector<std::uint8_t>(data, data + size)) != 0) return 0;
    std::size_t sum = 0;
    for (const niff::NiffStaffEntry& staff : p.staves())
        for (std::size_t c = p.NextChild(staff.list, niff::kNoChunk); c != niff::kNoChunk;
             c = p.NextChild(staff.list, c)) {
            sum += p.FixedData(c).size();
            for (std::size_t t = p.NextTag(c, niff::kNoChunk); t != niff::kNoChunk; t = p.NextTag(c, t))
                sum += p.TagData(t).size() + p.TagId(t);
            const auto fixed = p.FixedData(c);
            if (fixed.size() >= 4) sum += p.GetString((fixed[2] << 8) | fixed[3]).size();
        }
    static volatile std::size_t sink;
    sink = sum;
    return 0;
}
