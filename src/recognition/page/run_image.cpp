// Builders of the run-length images.
//
// Rows: 64 pixels are read at a time; the bits where a pixel differs from its left neighbour are
// the run boundaries, so white and black stretches cost one step per word.
// Columns: 64 columns are coded together in one pass down the page. The XOR of a row word with
// the row above marks the columns whose colour changes there; each change is appended to its
// column's list, and the 64 records are written out in column order once the group is done. Each
// row word is read once per group.
#include "recognition/page/run_image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace recognition::page {

namespace {

// Pixels x .. x + 63 of a row as a word, leftmost pixel in bit 63, black = 1, pixels past the page
// width 0.
inline std::uint64_t loadBlack64(const std::uint8_t* row, int x, int width, int strideBytes,
                                 std::uint64_t invert) {
    const int byte = x >> 3;
    const int avail = strideBytes - byte;
    std::uint64_t w = 0;
    if (avail >= 8) {
        std::memcpy(&w, row + byte, 8);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    } else {
        for (int i = 0; i < avail; ++i) w |= std::uint64_t(row[byte + i]) << (56 - 8 * i);
    }
    w ^= invert;
    const int valid = width - x;
    if (valid < 64) w &= ~std::uint64_t(0) << (64 - valid);
    return w;
}

// The words of a record of `boundaries` run boundaries that all lie within the line: an odd count
// closes with the line's length, an even one with the empty pair.
constexpr std::size_t recordWords(int boundaries) { return std::size_t(kRunRecordHeaderWords + (boundaries | 1) + 1); }

// Changes of colour down the columns of `page`: each row's bits against the row above (white
// above the page), counted `Count`-wise. Pixels past the page width are not counted.
template <int (*Count)(std::uint64_t)>
[[gnu::always_inline]] inline std::size_t columnChanges(const PageView& page) {
    const int fullBytes = page.width >> 3, partialBits = page.width & 7;
    const int words = fullBytes >> 3;
    const std::uint8_t partialMask = std::uint8_t(0xFF00 >> partialBits);
    const std::uint8_t white = page.polarity == Polarity::ZeroIsBlack ? 0xFF : 0x00;
    const std::uint64_t whiteWord = page.polarity == Polarity::ZeroIsBlack ? ~std::uint64_t(0) : 0;
    std::size_t changes = 0;
    const std::uint8_t* above = nullptr;
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.row(y);
        for (int k = 0; k < words; ++k) {
            std::uint64_t a = whiteWord, b;
            if (above) std::memcpy(&a, above + 8 * k, 8);
            std::memcpy(&b, row + 8 * k, 8);
            changes += std::size_t(Count(a ^ b));
        }
        for (int i = 8 * words; i < fullBytes; ++i)
            changes += std::size_t(Count(std::uint8_t((above ? above[i] : white) ^ row[i])));
        if (partialBits)
            changes += std::size_t(Count(std::uint8_t(((above ? above[fullBytes] : white) ^ row[fullBytes]) & partialMask)));
        above = row;
    }
    return changes;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("popcnt"))) std::size_t columnChangesWithPopcount(const PageView& page) {
    return columnChanges<hardwarePopcount64>(page);
}

bool processorCountsBits() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
}
#else
std::size_t columnChangesWithPopcount(const PageView& page) { return columnChanges<popcount64>(page); }
bool processorCountsBits() { return false; }
#endif

// The words of the column image of `page` at most: every column's header and closing pair, and a
// boundary for each change of colour down it. Counted before the columns are coded, so that their
// buffer is allocated once at the size the page needs instead of grown, copied, in steps.
std::size_t columnImageWords(const PageView& page) {
    const std::size_t changes = processorCountsBits() ? columnChangesWithPopcount(page) : columnChanges<popcount64>(page);
    return changes + std::size_t(page.width) * std::size_t(kRunRecordHeaderWords + 2);
}

}  // namespace

// Appends records to an image, growing its buffer by at least the worst case still ahead.
class RunImageWriter {
public:
    RunImageWriter(RunImage& image, int lineCount, int lineLength, std::size_t growthBytes)
        : m_image(image), m_growthWords(growthBytes / sizeof(std::uint16_t)) {
        m_image.m_used = 0;
        m_image.m_lineLength = lineLength;
        m_image.m_lineOffsets.clear();
        m_image.m_lineOffsets.reserve(std::size_t(lineCount));
        // The index is only a shortcut: without memory for it the lookups search the records.
        const int perLine = (lineLength >> kRunBlockShift) + 1;
        const std::size_t entries = std::size_t(std::max(0, lineCount)) * std::size_t(perLine);
        if (entries > m_image.m_blockCapacity) {
            m_image.m_blocks.reset(new (std::nothrow) std::uint16_t[entries]);
            m_image.m_blockCapacity = m_image.m_blocks ? entries : 0;
        }
        m_lineCount = lineCount;
        m_image.m_blocksPerLine = m_image.m_blocks && entries > 0 ? perLine : 0;
        // The bits are a shortcut too: without them the counts walk the records.
        const int bitsPerLine = (lineLength + 63) >> 6;
        const std::size_t bitWords = std::size_t(std::max(0, lineCount)) * std::size_t(bitsPerLine);
        if (bitWords > m_image.m_bitCapacity) {
            m_image.m_bits.reset(new (std::nothrow) std::uint64_t[bitWords]);
            m_image.m_bitCapacity = m_image.m_bits ? bitWords : 0;
        }
        m_image.m_bitsPerLine = m_image.m_bits && bitWords > 0 ? bitsPerLine : 0;
    }

    // Makes room for `words` more words, growing the buffer by at least the growth step, or
    // with `exactly` by no more than they need; false when memory is short (the image is then
    // unchanged).
    bool reserve(std::size_t words, bool exactly = false) {
        const std::size_t free = m_image.m_capacity - m_image.m_used;
        if (free >= words) return true;
        const std::size_t capacity = m_image.m_capacity + (exactly ? words - free : std::max(m_growthWords, words - free));
        std::unique_ptr<std::uint16_t[]> grown(new (std::nothrow) std::uint16_t[capacity]);
        if (!grown) return false;
        std::copy_n(m_image.m_words.get(), m_image.m_used, grown.get());
        m_image.m_words = std::move(grown);
        m_image.m_capacity = capacity;
        return true;
    }

    // Writes one record from the run boundaries of a line (alternately start and end of black,
    // the last one possibly a start). Room must have been reserved.
    void appendLine(const std::uint16_t* bounds, int count) {
        const int length = m_image.m_lineLength;
        // A run that ends at the line's end is closed by the line's end.
        if (count > 0 && count % 2 == 0 && bounds[count - 1] == length) --count;
        std::uint16_t* rec = m_image.m_words.get() + m_image.m_used;
        std::uint16_t* out = rec + kRunRecordHeaderWords;
        std::memcpy(out, bounds, std::size_t(count) * sizeof(std::uint16_t));
        out += count;
        if (count & 1) {
            *out++ = std::uint16_t(length);
        } else {
            *out++ = std::uint16_t(length);
            *out++ = std::uint16_t(length);
        }
        const int words = int(out - rec);
        int black = 0;
        for (const std::uint16_t* p = rec + kRunRecordHeaderWords; p < out; p += 2) black += p[1] - p[0];
        rec[0] = std::uint16_t(words);
        rec[1] = std::uint16_t(m_previousWords);
        rec[2] = std::uint16_t(black);
        std::fill(rec + 3, rec + kRunRecordHeaderWords, std::uint16_t(0));
        const std::size_t line = m_image.m_lineOffsets.size();
        if (m_image.m_blocksPerLine && int(line) < m_lineCount) {
            std::uint16_t* index = m_image.m_blocks.get() + line * std::size_t(m_image.m_blocksPerLine);
            const std::uint16_t* pairs = rec + kRunRecordHeaderWords;
            const int n = (words - kRunRecordHeaderWords) / 2;
            // Pair k is the first to end beyond the start of every block from the one after
            // pair k - 1's end up to the block holding its own last pixel.
            int b = 0;
            for (int k = 0; k < n && b < m_image.m_blocksPerLine; ++k) {
                const int last = std::min((pairs[2 * k + 1] - 1) >> kRunBlockShift, m_image.m_blocksPerLine - 1);
                for (; b <= last; ++b) index[b] = std::uint16_t(k);
            }
            std::fill(index + b, index + m_image.m_blocksPerLine, std::uint16_t(n));
        }
        if (m_image.m_bitsPerLine && int(line) < m_lineCount) {
            std::uint64_t* bits = m_image.m_bits.get() + line * std::size_t(m_image.m_bitsPerLine);
            std::fill_n(bits, m_image.m_bitsPerLine, std::uint64_t(0));
            const std::uint16_t* pairs = rec + kRunRecordHeaderWords;
            for (int k = 0; k < (words - kRunRecordHeaderWords) / 2; ++k)
                setBits(bits, pairs[2 * k], std::min<int>(pairs[2 * k + 1], length));
        }
        m_image.m_lineOffsets.push_back(std::uint32_t(m_image.m_used));
        m_image.m_used += std::size_t(words);
        m_previousWords = words;
    }

    void fail() {
        m_image.m_used = 0;
        m_image.m_lineOffsets.clear();
        m_image.m_blocksPerLine = 0;
        m_image.m_bitsPerLine = 0;
    }

private:
    // Sets bits [from, to); nothing for an empty or reversed pair.
    static void setBits(std::uint64_t* bits, int from, int to) {
        if (from >= to) return;
        const int a = from >> 6;
        const int b = (to - 1) >> 6;
        const std::uint64_t head = ~std::uint64_t(0) << (from & 63);
        const std::uint64_t tail = ~std::uint64_t(0) >> (63 - ((to - 1) & 63));
        if (a == b) {
            bits[a] |= head & tail;
            return;
        }
        bits[a] |= head;
        std::fill(bits + a + 1, bits + b, ~std::uint64_t(0));
        bits[b] |= tail;
    }

    RunImage& m_image;
    std::size_t m_growthWords;
    int m_previousWords = 0;
    int m_lineCount = 0;
};

RunImage::RunImage(std::size_t capacityBytes)
    : m_words(new std::uint16_t[capacityBytes / sizeof(std::uint16_t)]), m_capacity(capacityBytes / sizeof(std::uint16_t)) {}

RunImage::RunImage(const RunImage& other)
    : m_words(new std::uint16_t[other.m_capacity]), m_capacity(other.m_capacity), m_used(other.m_used),
      m_lineOffsets(other.m_lineOffsets), m_lineLength(other.m_lineLength) {
    std::copy_n(other.m_words.get(), other.m_used, m_words.get());
    const std::size_t entries = std::size_t(other.lineCount()) * std::size_t(other.m_blocksPerLine);
    if (entries > 0) {
        m_blocks.reset(new std::uint16_t[entries]);
        std::copy_n(other.m_blocks.get(), entries, m_blocks.get());
        m_blockCapacity = entries;
        m_blocksPerLine = other.m_blocksPerLine;
    }
    const std::size_t bitWords = std::size_t(other.lineCount()) * std::size_t(other.m_bitsPerLine);
    if (bitWords > 0) {
        m_bits.reset(new std::uint64_t[bitWords]);
        std::copy_n(other.m_bits.get(), bitWords, m_bits.get());
        m_bitCapacity = bitWords;
        m_bitsPerLine = other.m_bitsPerLine;
    }
}

RunImage& RunImage::operator=(const RunImage& other) {
    if (this != &other) *this = RunImage(other);
    return *this;
}

StageMessage messageFor(RunBuildStatus status) {
    switch (status) {
    case RunBuildStatus::Ok:
        return {};
    case RunBuildStatus::PageTooLarge:
        return {kStrPageTooLarge, kStrCaptionError, MessageSeverity::Error, 0};
    case RunBuildStatus::PageUnreadable:
        return {kStrPageUnreadable, kStrCaptionError, MessageSeverity::Error, 0};
    case RunBuildStatus::NoBuffer:
        return {kStrRunsAllocFailed, kStrCaptionMessage, MessageSeverity::Error, 0};
    case RunBuildStatus::OutOfMemory:
        return {kStrRunsGrowFailed, kStrCaptionError, MessageSeverity::Error, 0};
    }
    return {};
}

static RunBuildStatus statusOfCheck(PageCheck check) {
    switch (check) {
    case PageCheck::Ok:
        return RunBuildStatus::Ok;
    case PageCheck::TooLarge:
        return RunBuildStatus::PageTooLarge;
    case PageCheck::Empty:
    case PageCheck::BadStride:
        return RunBuildStatus::PageUnreadable;
    }
    return RunBuildStatus::PageUnreadable;
}

RunBuildStatus buildRowRuns(const PageView& page, RunImage& image) {
    if (auto s = statusOfCheck(checkPage(page)); s != RunBuildStatus::Ok) {
        RunImageWriter(image, 0, 0, 0).fail();
        return s;
    }
    const int width = page.width;
    const std::uint64_t invert = page.polarity == Polarity::ZeroIsBlack ? ~std::uint64_t(0) : 0;
    RunImageWriter writer(image, page.height, width, kRowGrowthBytes);
    std::vector<std::uint16_t> bounds(std::size_t(width) + 1);
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.row(y);
        int count = 0;
        std::uint64_t previousBit = 0;  // the page starts white on the left
        for (int x = 0; x < width; x += 64) {
            const std::uint64_t w = loadBlack64(row, x, width, page.strideBytes, invert);
            std::uint64_t changes = w ^ ((w >> 1) | (previousBit << 63));
            previousBit = w & 1;
            while (changes) {
                const int b = std::countl_zero(changes);
                const int pos = x + b;
                if (pos >= width) break;
                bounds[std::size_t(count++)] = std::uint16_t(pos);
                changes &= ~(std::uint64_t(1) << (63 - b));
            }
        }
        if (!writer.reserve(recordWords(count))) {
            writer.fail();
            return RunBuildStatus::OutOfMemory;
        }
        writer.appendLine(bounds.data(), count);
    }
    return RunBuildStatus::Ok;
}

RunBuildStatus buildColumnRuns(const PageView& page, RunImage& image) {
    if (auto s = statusOfCheck(checkPage(page)); s != RunBuildStatus::Ok) {
        RunImageWriter(image, 0, 0, 0).fail();
        return s;
    }
    const int width = page.width;
    const int height = page.height;
    const std::uint64_t invert = page.polarity == Polarity::ZeroIsBlack ? ~std::uint64_t(0) : 0;
    RunImageWriter writer(image, width, height, kColumnGrowthBytes);
    if (!writer.reserve(columnImageWords(page), true)) {
        writer.fail();
        return RunBuildStatus::OutOfMemory;
    }
    // Boundaries of the 64 columns of a group: column c's list starts at c * height (a column
    // changes colour at most once per row).
    std::unique_ptr<std::uint16_t[]> bounds(new (std::nothrow) std::uint16_t[std::size_t(64) * std::size_t(height)]);
    if (!bounds) {
        writer.fail();
        return RunBuildStatus::OutOfMemory;
    }
    int counts[64];
    for (int x0 = 0; x0 < width; x0 += 64) {
        const int columns = std::min(64, width - x0);
        std::fill(counts, counts + 64, 0);
        std::uint64_t previous = 0;  // white above the page
        for (int y = 0; y < height; ++y) {
            const std::uint64_t w = loadBlack64(page.row(y), x0, width, page.strideBytes, invert);
            std::uint64_t changes = w ^ previous;
            previous = w;
            while (changes) {
                const int c = 63 - std::countr_zero(changes);
                bounds[std::size_t(c) * std::size_t(height) + std::size_t(counts[c]++)] = std::uint16_t(y);
                changes &= changes - 1;
            }
        }
        std::size_t words = 0;
        for (int c = 0; c < columns; ++c) words += std::size_t(counts[c]) + 2 + kRunRecordHeaderWords;
        if (!writer.reserve(words)) {
            writer.fail();
            return RunBuildStatus::OutOfMemory;
        }
        for (int c = 0; c < columns; ++c)
            writer.appendLine(bounds.get() + std::size_t(c) * std::size_t(height), counts[c]);
    }
    return RunBuildStatus::Ok;
}

RunBuildStatus buildRunImage(RunImage& image, int lineCount, int lineLength,
                             const std::function<int(int line, std::uint16_t* bounds)>& boundariesOf) {
    RunImageWriter writer(image, lineCount, lineLength, kColumnGrowthBytes);
    std::unique_ptr<std::uint16_t[]> bounds(new (std::nothrow) std::uint16_t[std::size_t(lineLength) + 2]);
    if (!bounds) return RunBuildStatus::OutOfMemory;
    for (int line = 0; line < lineCount; ++line) {
        const int count = boundariesOf(line, bounds.get());
        if (!writer.reserve(std::size_t(count) + 2 + kRunRecordHeaderWords)) {
            writer.fail();
            return RunBuildStatus::OutOfMemory;
        }
        writer.appendLine(bounds.get(), count);
    }
    return RunBuildStatus::Ok;
}

PageRunsResult buildPageRuns(const PageView& page) {
    PageRunsResult result;
    if (auto s = statusOfCheck(checkPage(page)); s != RunBuildStatus::Ok) {
        result.status = s;
        return result;
    }
    const std::size_t imageBytes = std::size_t(page.strideBytes) * std::size_t(page.height);
    std::optional<PageRuns> made;
    try {
        made.emplace(PageRuns{page.width, page.height, pageUnitsForDpi(page.dpi), RunImage(imageBytes / 2), RunImage()});
    } catch (const std::bad_alloc&) {
        result.status = RunBuildStatus::NoBuffer;
        return result;
    }
    PageRuns& runs = *made;
    result.status = buildRowRuns(page, runs.rows);
    if (result.status == RunBuildStatus::Ok) result.status = buildColumnRuns(page, runs.columns);
    if (result.status == RunBuildStatus::Ok) result.runs = std::move(made);
    return result;
}

RunBuildStatus rebuildRunImages(PageRuns& runs, const PageView& page) {
    if (page.width != runs.width || page.height != runs.height) return RunBuildStatus::PageUnreadable;
    RunBuildStatus s = buildRowRuns(page, runs.rows);
    if (s == RunBuildStatus::Ok) s = buildColumnRuns(page, runs.columns);
    return s;
}

PageView paintRowRuns(const PageRuns& runs, std::vector<std::uint8_t>& bits) {
    PageView view;
    view.width = std::max(0, runs.width);
    view.height = std::max(0, runs.height);
    view.strideBytes = (view.width + 31) / 32 * 4;
    view.dpi = runs.units.pageDpi;
    bits.assign(std::size_t(view.strideBytes) * std::size_t(view.height), 0);
    for (int y = 0; y < view.height; ++y) {
        const RunRecord r = runs.rows.record(y);
        if (!r) continue;
        std::uint8_t* row = bits.data() + std::size_t(y) * std::size_t(view.strideBytes);
        for (int k = 0; k < r.pairCount(); ++k) {
            int x = std::max(0, r.start(k));
            const int end = std::min(view.width, r.end(k));
            for (; x < end && (x & 7); ++x) row[x >> 3] = std::uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
            if (const int bytes = (end - x) >> 3; bytes > 0) {
                std::memset(row + (x >> 3), 0xFF, std::size_t(bytes));
                x += bytes << 3;
            }
            for (; x < end; ++x) row[x >> 3] = std::uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
        }
    }
    view.bits = bits.data();
    return view;
}

std::string dump(const RunImage& image) {
    std::string out;
    for (int line = 0; line < image.lineCount(); ++line) {
        const RunRecord r = image.record(line);
        out += std::to_string(line) + ": " + std::to_string(r.blackCount()) + ':';
        for (int k = 0; k < r.pairCount(); ++k)
            if (r.end(k) > r.start(k)) out += ' ' + std::to_string(r.start(k)) + '-' + std::to_string(r.end(k));
        out += '\n';
    }
    return out;
}

}  // namespace recognition::page
