#include "imaging/io/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <span>

namespace imaging::io {
namespace {

enum ColorType : std::uint8_t { kGrey = 0, kRgb = 2, kRgba = 6 };
constexpr std::uint8_t kFilterUp = 2;

void putU32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t bytes[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    putU32be(out, std::uint32_t(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putU32be(out, std::uint32_t(::crc32(0, out.data() + typeAt, uInt(out.size() - typeAt))));
}

// ---- deflate ----
// A page filtered by rows is long runs of one byte (zeros where a row repeats the one above)
// between short stretches of detail. The stream is coded as literals and repeats of the byte
// before (distance 1), found by comparing eight bytes at a time, in blocks with Huffman codes of
// their own: about the size zlib's run-length strategy gives, at a fraction of its time, which
// went into looking at each byte of the runs.

constexpr int kLengthCodes = 29;
constexpr std::array<std::uint16_t, kLengthCodes> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                                 15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, kLengthCodes> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kEndOfBlock = 256;
constexpr int kLitLenSymbols = 257 + kLengthCodes;
constexpr int kMaxRun = 258;
constexpr std::size_t kBlockTokens = std::size_t{1} << 16;
constexpr std::uint32_t kAdlerBase = 65521;

// The length code (index into the tables above) of each run length 3..258.
constexpr std::array<std::uint8_t, kMaxRun + 1> kLengthCodeOf = [] {
    std::array<std::uint8_t, kMaxRun + 1> codes{};
    for (int code = 0; code < kLengthCodes; ++code)
        for (int length = kLengthBase[std::size_t(code)]; length <= kMaxRun; ++length) codes[std::size_t(length)] = std::uint8_t(code);
    return codes;
}();

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    // `count` bits of `bits`, least significant first (count <= 32). Whole 32-bit words go out.
    void put(std::uint32_t bits, int count) {
        m_bits |= std::uint64_t(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            const std::uint8_t bytes[4] = {std::uint8_t(m_bits), std::uint8_t(m_bits >> 8), std::uint8_t(m_bits >> 16),
                                           std::uint8_t(m_bits >> 24)};
            m_out.insert(m_out.end(), bytes, bytes + 4);
            m_bits >>= 32;
            m_count -= 32;
        }
    }
    // The bits held, padded with zeros to a whole byte.
    void flushToByte() {
        for (; m_count > 0; m_count -= 8, m_bits >>= 8) m_out.push_back(std::uint8_t(m_bits));
        m_count = 0;
        m_bits = 0;
    }

private:
    std::vector<std::uint8_t>& m_out;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// Lengths of a Huffman code for the counts, none longer than `limit` bits; unused symbols get 0.
// Counts are halved until the code fits, as some of the best-known encoders do.
std::vector<std::uint8_t> codeLengths(std::vector<std::uint32_t> counts, int limit) {
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    for (;;) {
        std::vector<int> used;
        for (std::size_t s = 0; s < counts.size(); ++s)
            if (counts[s] > 0) used.push_back(int(s));
        if (used.size() == 1) {
            lengths[std::size_t(used[0])] = 1;
            return lengths;
        }
        if (used.empty()) return lengths;
        // Nodes: leaves first, then the merged ones; parents point up.
        std::vector<std::uint64_t> weight;
        std::vector<int> parent(used.size() * 2, -1);
        std::sort(used.begin(), used.end(), [&](int a, int b) { return counts[std::size_t(a)] < counts[std::size_t(b)]; });
        for (int s : used) weight.push_back(counts[std::size_t(s)]);
        // Two queues: the sorted leaves and the merged nodes, whose weights come in order.
        std::size_t leaf = 0, merged = used.size();
        auto takeSmallest = [&]() {
            if (leaf < used.size() && (merged >= weight.size() || weight[leaf] <= weight[merged])) return leaf++;
            return merged++;
        };
        while (weight.size() < used.size() * 2 - 1) {
            const std::size_t a = takeSmallest(), b = takeSmallest();
            parent[a] = parent[b] = int(weight.size());
            weight.push_back(weight[a] + weight[b]);
        }
        std::vector<int> depth(weight.size(), 0);
        int longest = 0;
        for (std::size_t n = weight.size() - 1; n-- > 0;) {
            depth[n] = depth[std::size_t(parent[n])] + 1;
            if (n < used.size()) longest = std::max(longest, depth[n]);
        }
        if (longest <= limit) {
            for (std::size_t i = 0; i < used.size(); ++i) lengths[std::size_t(used[i])] = std::uint8_t(depth[i]);
            return lengths;
        }
        for (std::uint32_t& c : counts)
            if (c > 0) c = (c + 1) / 2;
    }
}

// Canonical codes for the lengths, bit-reversed for writing least significant bit first.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
    std::array<std::uint16_t, 16> perLength{};
    for (std::uint8_t l : lengths) ++perLength[l];
    perLength[0] = 0;
    std::array<std::uint16_t, 16> next{};
    std::uint16_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = std::uint16_t((code + perLength[std::size_t(bits - 1)]) << 1);
        next[std::size_t(bits)] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int l = lengths[s];
        if (l == 0) continue;
        std::uint16_t c = next[std::size_t(l)]++, reversed = 0;
        for (int i = 0; i < l; ++i, c >>= 1) reversed = std::uint16_t(reversed << 1 | (c & 1));
        codes[s] = reversed;
    }
    return codes;
}

// A zlib stream (deflate inside a two-byte header and the Adler-32 of the data) of bytes handed
// over piece by piece.
class RunDeflater {
public:
    explicit RunDeflater(std::vector<std::uint8_t>& out) : m_out(out), m_bits(out) {
        m_out.push_back(0x78);  // deflate, 32 KiB window
        m_out.push_back(0x01);  // fastest compression; no preset dictionary
        m_tokens.reserve(kBlockTokens + kMaxRun);
    }

    void write(std::span<const std::uint8_t> data) {
        const std::uint8_t* p = data.data();
        const std::uint8_t* const end = p + data.size();
        while (p < end) {
            // A byte equal to the one before continues a run (the first byte of all has none).
            if (m_havePrevious && *p == m_previous) {
                const std::size_t run = runLength(p, end, m_previous);
                addRun(run);
                p += run;
                continue;
            }
            addLiteral(*p);
            ++p;
        }
    }

    // `count` zero bytes, taken as write() takes them without looking at each.
    void writeZeros(std::size_t count) {
        if (count == 0) return;
        if (!m_havePrevious || m_previous != 0) {
            addLiteral(0);
            --count;
        }
        if (count > 0) addRun(count);
    }

    void finish() {
        if (m_pendingRun > 0) emitRun();
        writeBlock(true);
        m_bits.flushToByte();
        putU32be(m_out, (std::uint32_t(m_adlerB % kAdlerBase) << 16) | std::uint32_t(m_adlerA % kAdlerBase));
    }

private:
    static std::size_t runLength(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t value) {
        const std::uint64_t pattern = 0x0101010101010101ull * value;
        const std::uint8_t* q = p;
        while (end - q >= 8) {
            std::uint64_t word;
            std::memcpy(&word, q, 8);
            if (const std::uint64_t differ = word ^ pattern; differ != 0)
                return std::size_t(q - p) + std::size_t(std::countr_zero(differ) / 8);
            q += 8;
        }
        while (q < end && *q == value) ++q;
        return std::size_t(q - p);
    }

    void addLiteral(std::uint8_t value) {
        if (m_pendingRun > 0) emitRun();
        m_tokens.push_back(value);
        m_previous = value;
        m_havePrevious = true;
        m_adlerA += value;
        m_adlerB += m_adlerA;
        if (++m_sinceReduced == 5552) reduceAdler();  // the sums cannot overflow before this
    }

    // `count` more copies of the byte before them; they join the pending run.
    void addRun(std::size_t count) { m_pendingRun += count; }

    void reduceAdler() {
        m_adlerA %= kAdlerBase;
        m_adlerB %= kAdlerBase;
        m_sinceReduced = 0;
    }

    // The pending run as matches of distance 1; a tail of one or two bytes as literals. The run's
    // bytes enter the checksum at once: n bytes v add n * v to A and n * A + v * n * (n + 1) / 2 to B.
    void emitRun() {
        std::size_t left = m_pendingRun;
        m_pendingRun = 0;
        const std::uint64_t n = left % kAdlerBase;
        const std::uint64_t triangle = (std::uint64_t(left) * (left + 1) / 2) % kAdlerBase;
        m_adlerB = (m_adlerB % kAdlerBase + n * (m_adlerA % kAdlerBase) + m_previous * triangle) % kAdlerBase;
        m_adlerA = (m_adlerA % kAdlerBase + n * m_previous) % kAdlerBase;
        m_sinceReduced = 0;
        while (left >= 3) {
            // Never leave a tail of one or two after a full match when it can be split evenly.
            std::size_t length = std::min<std::size_t>(left, kMaxRun);
            if (left > kMaxRun && left - kMaxRun < 3) length = left - 3;
            m_tokens.push_back(std::uint16_t(0x8000 | length));
            left -= length;
        }
        while (left-- > 0) m_tokens.push_back(m_previous);
        if (m_tokens.size() >= kBlockTokens) writeBlock(false);
    }

    void writeBlock(bool last) {
        std::vector<std::uint32_t> counts(kLitLenSymbols, 0);
        bool matches = false;
        for (std::uint16_t t : m_tokens) {
            if (t & 0x8000) {
                ++counts[257 + std::size_t(kLengthCodeOf[t & 0x1FF])];
                matches = true;
            } else {
                ++counts[t];
            }
        }
        counts[kEndOfBlock] = 1;
        const std::vector<std::uint8_t> litLengths = codeLengths(counts, 15);
        const std::vector<std::uint16_t> litCodes = canonicalCodes(litLengths);
        // One distance code, distance 1: a one-bit code, as the format asks of a single code.
        (void)matches;

        m_bits.put(last ? 1 : 0, 1);
        m_bits.put(2, 2);  // dynamic Huffman codes
        writeCodeLengths(litLengths);
        for (std::uint16_t t : m_tokens) {
            if (t & 0x8000) {
                const int length = t & 0x1FF;
                const int code = kLengthCodeOf[std::size_t(length)];
                const std::size_t symbol = 257 + std::size_t(code);
                m_bits.put(litCodes[symbol], litLengths[symbol]);
                if (kLengthExtra[std::size_t(code)] > 0)
                    m_bits.put(std::uint32_t(length - kLengthBase[std::size_t(code)]), kLengthExtra[std::size_t(code)]);
                m_bits.put(0, 1);  // distance code 0: distance 1
            } else {
                m_bits.put(litCodes[t], litLengths[t]);
            }
        }
        m_bits.put(litCodes[kEndOfBlock], litLengths[kEndOfBlock]);
        m_tokens.clear();
    }

    // The block header after its type: the code lengths of both alphabets, themselves coded.
    void writeCodeLengths(const std::vector<std::uint8_t>& litLengths) {
        int hlit = kLitLenSymbols;
        while (hlit > 257 && litLengths[std::size_t(hlit - 1)] == 0) --hlit;
        std::vector<std::uint8_t> all(litLengths.begin(), litLengths.begin() + hlit);
        all.push_back(1);  // the distance code
        // Runs of code lengths: 16 repeats the last 3-6 times, 17 and 18 give 3-10 and 11-138 zeros.
        struct Item {
            std::uint8_t symbol, extra, extraBits;
        };
        std::vector<Item> items;
        for (std::size_t i = 0; i < all.size();) {
            const std::uint8_t l = all[i];
            std::size_t run = 1;
            while (i + run < all.size() && all[i + run] == l) ++run;
            i += run;
            if (l == 0) {
                while (run >= 11) {
                    const std::size_t n = std::min<std::size_t>(run, 138);
                    items.push_back({18, std::uint8_t(n - 11), 7});
                    run -= n;
                }
                if (run >= 3) {
                    items.push_back({17, std::uint8_t(run - 3), 3});
                    run = 0;
                }
            } else {
                items.push_back({l, 0, 0});
                --run;
                while (run >= 3) {
                    const std::size_t n = std::min<std::size_t>(run, 6);
                    items.push_back({16, std::uint8_t(n - 3), 2});
                    run -= n;
                }
            }
            while (run-- > 0) items.push_back({l, 0, 0});
        }
        std::vector<std::uint32_t> counts(19, 0);
        for (const Item& item : items) ++counts[item.symbol];
        const std::vector<std::uint8_t> lengths = codeLengths(counts, 7);
        const std::vector<std::uint16_t> codes = canonicalCodes(lengths);
        static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int hclen = 19;
        while (hclen > 4 && lengths[kOrder[std::size_t(hclen - 1)]] == 0) --hclen;
        m_bits.put(std::uint32_t(hlit - 257), 5);
        m_bits.put(0, 5);  // one distance code
        m_bits.put(std::uint32_t(hclen - 4), 4);
        for (int i = 0; i < hclen; ++i) m_bits.put(lengths[kOrder[std::size_t(i)]], 3);
        for (const Item& item : items) {
            m_bits.put(codes[item.symbol], lengths[item.symbol]);
            if (item.extraBits > 0) m_bits.put(item.extra, item.extraBits);
        }
    }

    std::vector<std::uint8_t>& m_out;
    BitWriter m_bits;
    std::vector<std::uint16_t> m_tokens;  // literals, or 0x8000 | length for repeats of distance 1
    std::size_t m_pendingRun = 0;
    std::uint8_t m_previous = 0;
    bool m_havePrevious = false;
    std::uint64_t m_adlerA = 1, m_adlerB = 0;
    int m_sinceReduced = 0;
};

// ---- rows ----

// One row of an RGB32 (kRgb) or RGBA8888 (kRgba) image as the colour type stores it.
void storedRow(const std::uint8_t* line, int width, ColorType type, std::uint8_t* row) {
    if (type == kRgba) {  // already RGBA8888, unpremultiplied
        std::memcpy(row, line, std::size_t(width) * 4);
        return;
    }
    const auto* pixels = reinterpret_cast<const QRgb*>(line);
    for (int x = 0; x < width; ++x) {
        row[3 * x] = std::uint8_t(qRed(pixels[x]));
        row[3 * x + 1] = std::uint8_t(qGreen(pixels[x]));
        row[3 * x + 2] = std::uint8_t(qBlue(pixels[x]));
    }
}

// The rows of an RGB32 image as grey bytes, each stored with the Up filter (its bytes minus those
// of the row above); false, leaving the stream unfinished, at the first pixel whose red, green and
// blue differ. One pass does the check, the conversion and the filter; a row equal to the one above
// (most rows of a page: margins, gaps, the inside of thick strokes) goes to the deflater as a run of
// zeros without its bytes being looked at one by one, and so does a stretch of a row equal to the
// same stretch above (most of a row that differs: the white between the marks), which was checked
// with that row.
bool deflateGreyRows(const QImage& image, std::vector<std::uint8_t>& stream) {
    const int width = image.width(), height = image.height();
    RunDeflater deflater(stream);
    const std::uint8_t filter[1] = {kFilterUp};
    std::vector<std::uint8_t> first(std::size_t(width), 0);
    const std::uint32_t* previous = nullptr;  // the last row that differed from the one above it
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        deflater.write(filter);
        if (previous && std::memcmp(pixels, previous, std::size_t(width) * 4) == 0) {
            deflater.writeZeros(std::size_t(width));
            continue;
        }
        std::uint32_t differ = 0;
        if (!previous) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = pixels[x];
                differ |= (p ^ (p >> 8)) & 0xFFFF;
                first[std::size_t(x)] = std::uint8_t(p);
            }
            if (differ != 0) return false;
            deflater.write(first);
        } else {
            constexpr int kChunk = 8;
            std::uint8_t detail[kChunk];
            for (int x = 0; x < width;) {
                const int from = x;
                while (width - x >= kChunk && std::memcmp(pixels + x, previous + x, kChunk * 4) == 0) x += kChunk;
                deflater.writeZeros(std::size_t(x - from));
                const int to = std::min(width, x + kChunk);
                for (int i = x; i < to; ++i) {
                    const std::uint32_t p = pixels[i];
                    differ |= (p ^ (p >> 8)) & 0xFFFF;
                    detail[i - x] = std::uint8_t(std::uint8_t(p) - std::uint8_t(previous[i]));
                }
                if (differ != 0) return false;
                deflater.write(std::span<const std::uint8_t>(detail, std::size_t(to - x)));
                x = to;
            }
        }
        previous = pixels;
    }
    deflater.finish();
    return true;
}

// The rows of an image of 3 or 4 channels, each stored with the Up filter.
void deflateColourRows(const QImage& image, ColorType type, std::vector<std::uint8_t>& stream) {
    const int width = image.width(), height = image.height();
    const std::size_t rowBytes = std::size_t(width) * (type == kRgb ? 3 : 4);
    RunDeflater deflater(stream);
    std::vector<std::uint8_t> above(rowBytes, 0), row(rowBytes), filtered(rowBytes + 1);
    filtered[0] = kFilterUp;
    for (int y = 0; y < height; ++y) {
        storedRow(image.constScanLine(y), width, type, row.data());
        for (std::size_t i = 0; i < rowBytes; ++i) filtered[i + 1] = std::uint8_t(row[i] - above[i]);
        deflater.write(filtered);
        row.swap(above);
    }
    deflater.finish();
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const QImage& source) {
    if (source.isNull()) return {};
    QImage image;
    ColorType type;
    std::vector<std::uint8_t> stream;
    stream.reserve(std::size_t(source.width()) * std::size_t(source.height()) / 16);
    if (source.hasAlphaChannel()) {
        image = source.convertToFormat(QImage::Format_RGBA8888);
        type = kRgba;
        deflateColourRows(image, type, stream);
    } else {
        image = source.convertToFormat(QImage::Format_RGB32);
        type = kGrey;
        if (!deflateGreyRows(image, stream)) {
            stream.clear();
            type = kRgb;
            deflateColourRows(image, type, stream);
        }
    }
    const int width = image.width(), height = image.height();

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putU32be(header, std::uint32_t(width));
    putU32be(header, std::uint32_t(height));
    header.insert(header.end(), {8, type, 0, 0, 0});  // depth, colour type, deflate, filters, no interlace
    putChunk(out, "IHDR", header);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        std::vector<std::uint8_t> phys;
        putU32be(phys, std::uint32_t(image.dotsPerMeterX()));
        putU32be(phys, std::uint32_t(image.dotsPerMeterY()));
        phys.push_back(1);  // per metre
        putChunk(out, "pHYs", phys);
    }
    putChunk(out, "IDAT", stream);
    putChunk(out, "IEND", {});
    return out;
}

}  // namespace imaging::io
