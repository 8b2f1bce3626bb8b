/*
 * Extracts glyph names from CFF and post tables and single strings from name tables, reading
 * big-endian data through a ByteCursor whose fail reports malformed input. For CFF, the header and
 * three consecutive INDEX structures are read in file order; the Top DICT then gives the offsets
 * of the charset and the CharStrings. The CharStrings supply the glyph count, the charset a string
 * id for each glyph, and the ids resolve to standard names or String INDEX entries. The post and
 * name readers are independent of that path.
 */
#include "model/font_tables.h"

#include <QString>
#include <array>

#include "platform/byte_cursor.h"

namespace model {
namespace {

using platform::ByteCursor;

// The glyph names that both the CFF standard strings (SIDs 0..95) and the Macintosh standard
// order (indexes 3..97, after ".notdef", ".null", "nonmarkingreturn") list for the printable
// ASCII characters; the two lists differ only at the quotes.
constexpr std::array<const char*, 95> kAsciiNames = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one",
    "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
    "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
    "bracketright", "asciicircum", "underscore", "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h",
    "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde"};

// String ids below this are predefined; 391 is entry 0 of the font's own String INDEX.
constexpr int kCffStandardStrings = 391;

// Id 1 is "space" and id 34 is "A". Ids past the table give an empty name, not an error.
std::string cffStandardName(int sid) {
    if (sid == 0) return ".notdef";
    if (sid >= 1 && sid <= int(kAsciiNames.size())) return kAsciiNames[std::size_t(sid - 1)];
    return {};
}

// The switch must come before the range test: indexes 10 and 67 fall inside the range, where the
// shared table would answer "quoteright" and "quoteleft". Index 36 gives entry 33, "A".
std::string macStandardName(int index) {
    switch (index) {
        case 0: return ".notdef";
        case 1: return ".null";
        case 2: return "nonmarkingreturn";
        case 10: return "quotesingle";
        case 67: return "grave";
        default: break;
    }
    if (index >= 3 && index < 3 + int(kAsciiNames.size())) return kAsciiNames[std::size_t(index - 3)];
    return {};
}

// An INDEX: count, offset size, count + 1 offsets (1-based) and the data. Answers its entries.
std::vector<std::span<const std::uint8_t>> readIndex(ByteCursor& c, const char* what) {
    std::vector<std::span<const std::uint8_t>> entries;
    const std::uint16_t count = c.u16be();
    // An empty INDEX consists of its count alone, with no offset size or offsets to read.
    if (count == 0) return entries;
    const std::uint8_t offSize = c.u8();
    if (offSize < 1 || offSize > 4) c.fail(std::string(what) + ": offset size " + std::to_string(offSize));
    // Checked before the offsets are allocated and read. There is one more offset than entries,
    // since the last one marks the end of the data.
    if (std::size_t(count + 1) * offSize > c.remaining())
        c.fail(std::string(what) + ": " + std::to_string(count) + " offsets do not fit");
    std::vector<std::uint32_t> offsets(std::size_t(count) + 1);
    for (auto& o : offsets) {
        o = 0;
        // Offsets are big-endian and one to four bytes wide: the bytes 01 2C give 300.
        for (int i = 0; i < offSize; ++i) o = o << 8 | c.u8();
    }
    const std::size_t dataStart = c.offset();
    if (offsets[0] != 1) c.fail(std::string(what) + ": first offset is " + std::to_string(offsets[0]));
    for (std::size_t i = 0; i < count; ++i) {
        if (offsets[i + 1] < offsets[i])
            c.fail(std::string(what) + ": offsets of entry " + std::to_string(i) + " run backwards");
        // Offsets count from 1, hence the subtraction. Offsets 1 and 5 describe an entry of four
        // bytes at the very start of the data.
        c.seek(dataStart + offsets[i] - 1);
        entries.push_back(c.bytes(offsets[i + 1] - offsets[i]));
    }
    // Leaves the cursor just behind the data, where the next INDEX begins; ReadCffGlyphNames
    // depends on this.
    c.seek(dataStart + offsets[count] - 1);
    return entries;
}

// The defaults stand for absent operators: charset 0 selects the ISOAdobe set, while -1 for
// charStrings is rejected by the caller.
struct TopDict {
    long charset = 0;
    long charStrings = -1;
    bool cidKeyed = false;
};

// The operators of a Top DICT that locate the charset and the CharStrings.
TopDict readTopDict(std::span<const std::uint8_t> dict, std::size_t base) {
    TopDict top;
    ByteCursor c(dict, "CFF Top DICT", base);
    std::vector<long> operands;
    while (!c.atEnd()) {
        const std::uint8_t b0 = c.u8();
        // In a DICT the operands precede their operator, so values collect until a byte up to 21
        // arrives and are then dropped.
        if (b0 <= 21) {
            int op = b0;
            // Byte 12 introduces a two-byte operator. Adding 1200 keeps these apart from the
            // one-byte codes: 12 followed by 30 becomes 1230.
            if (b0 == 12) op = 1200 + c.u8();
            if (op == 15 && !operands.empty()) top.charset = operands.back();
            if (op == 17 && !operands.empty()) top.charStrings = operands.back();
            if (op == 1230) top.cidKeyed = true;  // ROS
            operands.clear();
        } else if (b0 == 28) {
            operands.push_back(c.i16be());
        } else if (b0 == 29) {
            operands.push_back(c.i32be());
        } else if (b0 == 30) {
            // A real number is packed in half-bytes and ends at the first one equal to 15. Its
            // value is not needed, so a 0 takes its place among the operands.
            for (std::uint8_t b = c.u8(); (b & 0x0F) != 0x0F && (b >> 4) != 0x0F; b = c.u8()) {
            }
            operands.push_back(0);
        } else if (b0 >= 32 && b0 <= 246) {
            // One-byte integers from -107 to 107: byte 239 gives 100.
            operands.push_back(long(b0) - 139);
        } else if (b0 >= 247 && b0 <= 250) {
            // Two-byte integers from 108 to 1131: 247 followed by 0 gives 108, 250 followed by 255
            // gives 1131.
            operands.push_back((long(b0) - 247) * 256 + c.u8() + 108);
        } else if (b0 >= 251 && b0 <= 254) {
            // The negative counterpart, from -108 to -1131.
            operands.push_back(-(long(b0) - 251) * 256 - c.u8() - 108);
        } else {
            c.fail("reserved DICT byte " + std::to_string(b0));
        }
    }
    return top;
}

}  // namespace

std::vector<std::string> ReadCffGlyphNames(std::span<const std::uint8_t> cff) {
    ByteCursor c(cff, "CFF");
    c.u8();  // major
    c.u8();  // minor
    const std::uint8_t headerSize = c.u8();
    c.u8();  // offset size of the whole table
    if (headerSize < 4 || headerSize > cff.size()) c.fail("header size " + std::to_string(headerSize));
    // The header states its own length, so a header longer than four bytes is skipped correctly.
    c.seek(headerSize);
    // The font names are not used; the call moves the cursor on to the Top DICT INDEX.
    readIndex(c, "Name INDEX");
    const std::size_t topStart = c.offset();
    const auto topDicts = readIndex(c, "Top DICT INDEX");
    if (topDicts.empty()) c.fail("no Top DICT");
    const auto strings = readIndex(c, "String INDEX");
    // Only the first font of the table is considered.
    const TopDict top = readTopDict(topDicts[0], topStart);
    if (top.cidKeyed) c.fail("a CID-keyed font has no glyph names");
    if (top.charStrings <= 0 || std::size_t(top.charStrings) >= cff.size()) c.fail("no CharStrings");

    ByteCursor counter(cff.subspan(std::size_t(top.charStrings)), "CharStrings INDEX", std::size_t(top.charStrings));
    // The CharStrings INDEX has one entry per glyph, so its count is all that is needed.
    const std::size_t glyphs = counter.u16be();

    auto nameOf = [&](int sid) -> std::string {
        if (sid < kCffStandardStrings) return cffStandardName(sid);
        const std::size_t i = std::size_t(sid - kCffStandardStrings);
        if (i >= strings.size()) c.fail("string id " + std::to_string(sid) + " past the String INDEX");
        return std::string(reinterpret_cast<const char*>(strings[i].data()), strings[i].size());
    };

    std::vector<std::string> names;
    names.reserve(glyphs);
    // Glyph 0 has no entry in a charset. Adding it here also makes names.size() the index of the
    // next glyph to name in the loops below.
    if (glyphs > 0) names.push_back(".notdef");
    if (top.charset == 0) {  // ISOAdobe: glyph i has string id i
        for (std::size_t g = 1; g < glyphs; ++g) names.push_back(nameOf(int(g)));
        return names;
    }
    // Values 1 and 2 select predefined charsets rather than giving an offset, and are refused
    // here.
    if (top.charset < 3 || std::size_t(top.charset) >= cff.size())
        c.fail("charset " + std::to_string(top.charset) + " is no custom charset");
    ByteCursor cs(cff.subspan(std::size_t(top.charset)), "CFF charset", std::size_t(top.charset));
    const std::uint8_t format = cs.u8();
    if (format == 0) {
        while (names.size() < glyphs) names.push_back(nameOf(cs.u16be()));
    } else if (format == 1 || format == 2) {
        // Each range has a first id and the number of ids that follow it: first 34 with 2 left
        // names "A", "B" and "C". The inner test on names.size() cuts off a range that runs past
        // the last glyph.
        while (names.size() < glyphs) {
            const int first = cs.u16be();
            const int left = format == 1 ? cs.u8() : cs.u16be();
            for (int k = 0; k <= left && names.size() < glyphs; ++k) names.push_back(nameOf(first + k));
        }
    } else {
        cs.fail("charset format " + std::to_string(format));
    }
    return names;
}

std::vector<std::string> ReadPostGlyphNames(std::span<const std::uint8_t> post) {
    ByteCursor c(post, "post");
    const std::uint32_t version = c.u32be();
    if (version != 0x00020000) return {};
    // Skips the rest of the 32-byte header, of which the version took four.
    c.skip(28);
    const std::uint16_t glyphs = c.u16be();
    if (std::size_t(glyphs) * 2 > c.remaining()) c.fail(std::to_string(glyphs) + " name indexes do not fit");
    std::vector<std::uint16_t> indexes(glyphs);
    for (auto& i : indexes) i = c.u16be();
    std::vector<std::string> custom;
    // The font's own names fill the rest of the table, each preceded by a length byte. They are
    // collected first because an index may point to any of them.
    while (!c.atEnd()) {
        const std::uint8_t n = c.u8();
        const auto text = c.bytes(n);
        custom.emplace_back(reinterpret_cast<const char*>(text.data()), text.size());
    }
    std::vector<std::string> names;
    names.reserve(glyphs);
    for (std::uint16_t i : indexes) {
        // The first 258 indexes belong to the standard Macintosh order; 258 is the font's first
        // own name.
        if (i < 258) {
            names.push_back(macStandardName(i));
        } else if (std::size_t(i - 258) < custom.size()) {
            names.push_back(custom[std::size_t(i - 258)]);
        } else {
            c.fail("name index " + std::to_string(i) + " past the " + std::to_string(custom.size()) + " names");
        }
    }
    return names;
}

std::string ReadNameTableString(std::span<const std::uint8_t> name, int nameId) {
    ByteCursor c(name, "name");
    c.u16be();  // format
    const std::uint16_t count = c.u16be();
    const std::uint16_t storage = c.u16be();
    std::string mac;
    for (int i = 0; i < count; ++i) {
        const std::uint16_t platformId = c.u16be();
        const std::uint16_t encodingId = c.u16be();
        c.u16be();  // language
        const std::uint16_t id = c.u16be();
        const std::uint16_t length = c.u16be();
        const std::uint16_t offset = c.u16be();
        // Tested after all six fields have been read, so that the cursor already stands at the
        // next record.
        if (id != nameId) continue;
        if (std::size_t(storage) + offset + length > name.size())
            c.fail("name " + std::to_string(id) + " lies past the table");
        const auto bytes = name.subspan(std::size_t(storage) + offset, length);
        // A Unicode record is returned at once, even if a Macintosh one was found before it. Its
        // text is big-endian UTF-16, and an odd last byte is ignored.
        if (platformId == 3 || platformId == 0) {
            QString text;
            for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) text += QChar(char16_t(bytes[k] << 8 | bytes[k + 1]));
            return text.toStdString();
        }
        // Kept as a fallback while the loop goes on, since a later Unicode record takes
        // precedence.
        if (platformId == 1 && encodingId == 0 && mac.empty())
            mac.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return mac;
}

}  // namespace model
