#include "platform/ui/page_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a few hundred ordinary faults cost less than mapping a region of its own.
constexpr std::size_t kMinMappedBytes = 4 * kHugePage;

struct Mapping {
    void* base;
    std::size_t length;
};

void unmapPixels(void* info) {
    auto* m = static_cast<Mapping*>(info);
    ::munmap(m->base, m->length);
    delete m;
}

}  // namespace

QImage NewPageImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid) return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows aligned to 32 bits, as QImage lays them out itself.
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(depth) + 31) / 32 * 4;
    const std::size_t bytes = rowBytes * std::size_t(height);
    if (depth < 8 || rowBytes > std::size_t(INT32_MAX) || bytes < kMinMappedBytes) return QImage(width, height, format);
    // One huge page more than needed, so that the pixels can start on a huge-page boundary.
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return QImage(width, height, format);
    auto* pixels = reinterpret_cast<uchar*>((reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1));
    // Only advice: where huge pages are off the mapping works as any other.
    ::madvise(pixels, bytes, MADV_HUGEPAGE);
    auto* mapping = new Mapping{base, length};
    QImage image(pixels, width, height, qsizetype(rowBytes), format, unmapPixels, mapping);
    if (image.isNull()) {  // the image took nothing: its clean-up will never run
        unmapPixels(mapping);
        return QImage(width, height, format);
    }
    return image;
}

void ClearPageImage(QImage& image) {
#if defined(__SSE2__)
    const QImage::Format f = image.format();
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    // Smaller images stay in the caches for the drawing that follows the clear.
    if (bytes >= kMinMappedBytes &&
        (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied)) {
        // White is all bits set in each of these formats, padding between rows included.
        uchar* at = image.bits();
        if (!at) return;
        uchar* const end = at + bytes;
        const std::size_t head = std::min<std::size_t>((16 - reinterpret_cast<std::uintptr_t>(at) % 16) % 16, bytes);
        std::memset(at, 0xFF, head);
        at += head;
        const __m128i white = _mm_set1_epi32(-1);
        for (; end - at >= 64; at += 64) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(at), white);
            _mm_stream_si128(reinterpret_cast<__m128i*>(at + 16), white);
            _mm_stream_si128(reinterpret_cast<__m128i*>(at + 32), white);
            _mm_stream_si128(reinterpret_cast<__m128i*>(at + 48), white);
        }
        // The streamed stores reach memory before anything written after them.
        _mm_sfence();
        std::memset(at, 0xFF, std::size_t(end - at));
        return;
    }
#endif
    image.fill(Qt::white);
}

}  // namespace platform
