// The work buffers of the sign and chord pass that every stave receives with its stems.
//
// Eleven slots; the pass allocates ten: slots 0-3, 6 and 7 hold stroke and box lists (1,004
// values), slots 4 and 5 column and row profiles (4 x the longer page side), slots 8 and 9 the sign
// box tables (36 and 37 tables of 1,024 values). Slot 10 stays empty. Profiles are int because the
// projection primitives fill int spans; the values stay within 16 bits.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace recognition::common {

inline constexpr int kTrBufSlots = 11;
inline constexpr int kListBufferValues = 1004;  // 2008 bytes of 16-bit values
inline constexpr int kBoxTableValues = 1024;

class TrBuf {
public:
    TrBuf() = default;
    // Allocates the ten buffers for a page of the given size; throws std::bad_alloc.
    TrBuf(int pageWidth, int pageHeight);

    // Buffer n; CLocExc BadStaveParamsTrBufNum for n outside 0..10, BadStaveParamsTrBuf for a slot
    // that was never allocated.
    std::span<int> get(int n);
    bool has(int n) const { return n >= 0 && n < kTrBufSlots && !m_buffers[std::size_t(n)].empty(); }
    // Zeroes every buffer (between pages).
    void clear();

private:
    std::array<std::vector<int>, kTrBufSlots> m_buffers;
};

}  // namespace recognition::common
