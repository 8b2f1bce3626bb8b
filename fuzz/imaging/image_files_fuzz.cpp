// Feeds arbitrary bytes to the page-image loaders (BMP first, then TIFF over memory, as files are
// loaded) and to the foreign-DIB reader, and runs the page operations on whatever loads.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/diagnostics.h"
#include "imaging/io/dib.h"
#include "imaging/io/image_files.h"
#include "imaging/ops/threshold.h"
#include "platform/memory_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool configured = [] {
        imaging::SetMessageSink(nullptr);
        // Headers may claim pages of any size; keep each input's allocations small.
        imaging::SetImageByteLimit(std::size_t{64} << 20);
        return true;
    }();
    (void)configured;
    const std::span<const std::uint8_t> bytes(data, size);

    imaging::io::ImageFormat format = 0;
    if (auto list = imaging::io::LoadImageListFromMemory(bytes, &format)) {
        for (imaging::RasterImage& page : *list) {
            if (page.GetImageType() == imaging::RasterType::Grey8) imaging::ops::OtsuThreshold(page);
            imaging::io::ToBilevel(page);
        }
    }

    if (platform::BlockHandle block = platform::allocBlock(size)) {
        if (std::uint8_t* p = platform::lockBlock(block)) {
            std::copy(bytes.begin(), bytes.end(), p);
            platform::unlockBlock(block);
        }
        imaging::RasterImage image = imaging::io::NewImageFromGlobalDib(block);
        platform::freeBlock(block);
    }
    return 0;
}
