// Outside NIFF files reach the structural validator through niff-dump: any bytes must end in
// findings and a tree, never a read outside the buffer, a hang or a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "niff/niff_validator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const niff::NiffValidation v = niff::validateNiff(std::span<const std::uint8_t>(data, size), true);
    (void)v.valid();
    return 0;
}
