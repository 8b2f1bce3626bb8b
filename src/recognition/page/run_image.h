// Row and column run-length images of a 1-bit page.
//
// Every stage reads the page through these two images, built once per page: the row image lists
// the black runs of each pixel row, the column image those of each pixel column. Each line has one
// record of 16-bit words:
//
//   word 0   length of this record in words (8 + the run words)
//   word 1   length of the previous line's record (0 for line 0)
//   word 2   black pixels in the line
//   3..7     0
//   8...     (start, end) of each black run, increasing, end exclusive
//
// The last pair always ends at the line length (the page width for rows, its height for columns):
// a line that ends white closes with the empty pair (length, length). An all-white line is that
// pair alone, an all-black line the pair (0, length). Pixels of a stored row beyond the page width
// are not part of the page.
//
// The records lie back to back in one word buffer that grows as a page needs it; an index holds
// the word offset of every line, so a lookup costs one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recognition/page/page_view.h"
#include "recognition/page/stage_messages.h"

namespace recognition::page {

inline constexpr int kRunRecordHeaderWords = 8;

// Beside the records each image keeps a lookup index: for every block of 2^kRunBlockShift pixels of
// a line, the first pair whose end lies beyond the block's start. A run at a position is then found
// in a step or two instead of a search through the whole record, which the profile builders ask
// for on every line of a rectangle. A record from an image carries its line's length with the
// index, so a lookup need not read the record's far end (its closing pair) to learn it.
inline constexpr int kRunBlockShift = 5;

// Each image also keeps its lines as bits (bit i of word w is position 64 w + i, black = 1): a
// span's black count is then a few popcounts of one line's words, and the lines of a rectangle lie
// at a fixed stride, which the profile builders walk without touching the records.
inline int popcount64(std::uint64_t x) {
    // Spelled out: without a target flag the compiler calls a library routine for std::popcount.
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return int((x * 0x0101010101010101u) >> 56);
}

// The processor's own popcount, for code built for processors that have one (see
// run_primitives.cpp); elsewhere it is a library call.
inline int hardwarePopcount64(std::uint64_t x) { return __builtin_popcountll(x); }

// Set bits of `bits` in [from, to), 0 <= from < to, counted a word at a time by `Count`.
template <int (*Count)(std::uint64_t) = popcount64>
inline int bitCountInSpan(const std::uint64_t* bits, int from, int to) {
    const int a = from >> 6;
    const int b = (to - 1) >> 6;
    const std::uint64_t head = ~std::uint64_t(0) << (from & 63);
    const std::uint64_t tail = ~std::uint64_t(0) >> (63 - ((to - 1) & 63));
    if (a == b) return Count(bits[a] & head & tail);
    int sum = Count(bits[a] & head);
    for (int i = a + 1; i < b; ++i) sum += Count(bits[i]);
    return sum + Count(bits[b] & tail);
}

// A view of one line's record. A null record (no such line) has no words.
class RunRecord {
public:
    RunRecord() = default;
    // `blocks`: the line's lookup index for a line of `length` pixels, or null when there is none
    // (lookups then search).
    // `bits`: the line's bits (null when there are none).
    explicit RunRecord(const std::uint16_t* words, const std::uint16_t* blocks = nullptr, int length = 0,
                       const std::uint64_t* bits = nullptr)
        : m_words(words), m_blocks(blocks), m_bits(bits), m_length(length) {}

    bool isNull() const { return m_words == nullptr; }
    explicit operator bool() const { return m_words != nullptr; }

    int wordCount() const { return m_words[0]; }
    int previousWordCount() const { return m_words[1]; }
    int blackCount() const { return m_words[2]; }
    int pairCount() const { return (m_words[0] - kRunRecordHeaderWords) / 2; }
    int start(int pair) const { return m_words[kRunRecordHeaderWords + 2 * pair]; }
    int end(int pair) const { return m_words[kRunRecordHeaderWords + 2 * pair + 1]; }
    std::span<const std::uint16_t> words() const { return {m_words, std::size_t(m_words[0])}; }
    // The line's lookup index (entry p >> kRunBlockShift for position p), or null.
    const std::uint16_t* blocks() const { return m_blocks; }
    // The line's bits, or null.
    const std::uint64_t* bits() const { return m_bits; }
    // The line's length where there is an index or bits.
    int indexedLength() const { return m_length; }

private:
    const std::uint16_t* m_words = nullptr;
    const std::uint16_t* m_blocks = nullptr;
    const std::uint64_t* m_bits = nullptr;
    int m_length = 0;
};

// One run-length image (rows or columns) with its buffer. The buffer keeps its capacity through
// rebuilds; before a line is written the builder makes room for all of its words, so noisy pages
// of any height fit. The column builder counts the words of the whole image first and grows the
// buffer once, to what the columns need.
class RunImage {
public:
    // capacityBytes: the initial buffer (the builders grow it as needed).
    explicit RunImage(std::size_t capacityBytes = 0);
    RunImage(const RunImage& other);
    RunImage& operator=(const RunImage& other);
    RunImage(RunImage&&) noexcept = default;
    RunImage& operator=(RunImage&&) noexcept = default;

    int lineCount() const { return static_cast<int>(m_lineOffsets.size()); }
    int lineLength() const { return m_lineLength; }

    // The record of line `line`, or a null record outside 0 .. lineCount() - 1.
    RunRecord record(int line) const {
        if (line < 0 || line >= lineCount()) return RunRecord();
        return RunRecord(m_words.get() + m_lineOffsets[std::size_t(line)],
                         m_blocksPerLine ? m_blocks.get() + std::size_t(line) * std::size_t(m_blocksPerLine) : nullptr,
                         m_lineLength, lineBits(line));
    }
    // The bits of line `line` (0 .. lineCount() - 1), or null when the image keeps none.
    const std::uint64_t* lineBits(int line) const {
        return m_bitsPerLine ? m_bits.get() + std::size_t(line) * std::size_t(m_bitsPerLine) : nullptr;
    }
    // Word offset of the record of line `line` from the buffer start.
    std::uint32_t recordOffset(int line) const { return m_lineOffsets.at(std::size_t(line)); }

    std::size_t wordsUsed() const { return m_used; }
    std::size_t capacityBytes() const { return m_capacity * sizeof(std::uint16_t); }
    // The used words, all records in line order.
    std::span<const std::uint16_t> words() const { return {m_words.get(), m_used}; }

private:
    friend class RunImageWriter;
    std::unique_ptr<std::uint16_t[]> m_words;  // only the first m_used words are written
    std::size_t m_capacity = 0;                // words
    std::size_t m_used = 0;
    std::vector<std::uint32_t> m_lineOffsets;
    int m_lineLength = 0;
    // The lookup index, m_blocksPerLine entries a line; none (0) when memory for it was short.
    std::unique_ptr<std::uint16_t[]> m_blocks;
    std::size_t m_blockCapacity = 0;
    int m_blocksPerLine = 0;
    // The lines as bits, m_bitsPerLine words a line; none (0) when memory for them was short.
    std::unique_ptr<std::uint64_t[]> m_bits;
    std::size_t m_bitCapacity = 0;
    int m_bitsPerLine = 0;
};

// Both images of one page, with the page size and units every reader needs.
struct PageRuns {
    int width = 0;
    int height = 0;
    PageUnits units;
    RunImage rows;
    RunImage columns;
};

// Growth steps of the buffers: each growth adds at least this much, and at least what the next
// line needs: the row image's, and that of the images built from other images (buildRunImage).
inline constexpr std::size_t kRowGrowthBytes = 640'000;
inline constexpr std::size_t kColumnGrowthBytes = 2'560'000;

enum class RunBuildStatus { Ok, PageTooLarge, PageUnreadable, NoBuffer, OutOfMemory };

// The message the page driver shows for a failed build.
StageMessage messageFor(RunBuildStatus status);

// Encodes every row (columns) of the page into `image`, reusing and growing its buffer. On failure
// the image is left empty (no lines) and keeps its buffer.
RunBuildStatus buildRowRuns(const PageView& page, RunImage& image);
RunBuildStatus buildColumnRuns(const PageView& page, RunImage& image);

// Builds an image from the run boundaries of each line, as a producer writes them: alternately the
// start and the end of each black run, increasing, within [0, lineLength] (at most lineLength + 1
// values); it returns their count. For images derived from other images rather than from bits.
RunBuildStatus buildRunImage(RunImage& image, int lineCount, int lineLength,
                             const std::function<int(int line, std::uint16_t* bounds)>& boundariesOf);

struct PageRunsResult {
    RunBuildStatus status = RunBuildStatus::Ok;
    std::optional<PageRuns> runs;  // set when status is Ok
};

// Builds both images of a page, the rows starting with a buffer of half the page's bytes.
PageRunsResult buildPageRuns(const PageView& page);

// Builds both images again from other bits of the same page size (the page with recognised
// symbols filled, for instance) into the existing buffers. Units stay as they are.
RunBuildStatus rebuildRunImages(PageRuns& runs, const PageView& page);

// The page drawn again from its row image into `bits` (top-down rows, a set bit black), for the
// passes that paint on the page; the view points into `bits`.
PageView paintRowRuns(const PageRuns& runs, std::vector<std::uint8_t>& bits);

// One line per record: "line: black count: start-end ...", the closing empty pair left out.
std::string dump(const RunImage& image);

}  // namespace recognition::page
