/*
 * Allocates the numbered work buffers at construction and hands them out as spans, an empty vector
 * standing for a slot never allocated.
 */
#include "recognition/common/tr_buf.h"

#include <algorithm>

#include "recognition/common/loc_exc.h"

namespace recognition::common {

TrBuf::TrBuf(int pageWidth, int pageHeight) {
    // The 1 keeps slots 4 and 5 non-empty for a page without size, since get() throws on an empty
    // slot. A page of 2480 x 3508 gives 14032 values.
    const std::size_t profile = std::size_t(4) * std::size_t(std::max({pageWidth, pageHeight, 1}));
    for (int n : {0, 1, 2, 3, 6, 7}) m_buffers[std::size_t(n)].assign(kListBufferValues, 0);
    m_buffers[4].assign(profile, 0);
    m_buffers[5].assign(profile, 0);
    m_buffers[8].assign(std::size_t(36) * kBoxTableValues, 0);
    m_buffers[9].assign(std::size_t(37) * kBoxTableValues, 0);
}

std::span<int> TrBuf::get(int n) {
    if (n < 0 || n >= kTrBufSlots) throw CLocExc(LocExcKind::BadStaveParamsTrBufNum, n);
    std::vector<int>& buffer = m_buffers[std::size_t(n)];
    if (buffer.empty()) throw CLocExc(LocExcKind::BadStaveParamsTrBuf);
    return buffer;
}

// Sizes stay unchanged, so spans already handed out remain valid.
void TrBuf::clear() {
    for (std::vector<int>& b : m_buffers) std::fill(b.begin(), b.end(), 0);
}

}  // namespace recognition::common
