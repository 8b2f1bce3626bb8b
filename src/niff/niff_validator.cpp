/*
 * Checks the bytes of a NIFF or FFIN form and gathers findings, with a text tree on request.
 * Validator::walk tests the form header, walkList recurses through the lists, and checkChunk takes
 * the plain chunks apart, noting string, part, font and ID uses in members. finish resolves those
 * uses after the walk, so a reference may stand before its target. The length table and the
 * version decide how later chunks are read, so the order of the setup chunks matters. For the tree
 * the same walk runs again with findings switched off.
 */
#include "niff/niff_validator.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "niff/chunk_kinds.h"
#include "platform/byte_cursor.h"

namespace niff {

namespace {

using platform::loadU16be;
using platform::loadU32be;

// Deeper nesting than form/data/page/syst/staf is not written by anyone; the bound keeps hostile
// files from exhausting the stack.
constexpr int kMaxDepth = 12;

// Data lengths of the standard tags this system writes or reads; 161 depends on the layout.
int knownTagLength(std::uint8_t id, bool is6b) {
    switch (id) {
    case 1: case 3: case 5: case 6: case 14: case 33: return 4;
    case 2: case 27: case 29: case 44: return 1;
    case 13: case 17: case 18: case 28: case 32: case 35: case 47: case 48: case 160: return 2;
    case 19: case 25: case 26: case 37: case 38: case 41: return 0;
    case 22: case 23: return 3;
    case 45: return 10;
    // Two bytes and then a string offset: 2 + 4 in 6b, 2 + 2 otherwise. checkChunk reads the
    // offset at that place.
    case 161: return is6b ? 6 : 4;
    // Means that the length is not known here; checkChunk then accepts whatever length the tag
    // states.
    default: return -1;
    }
}

std::string hex(std::size_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%zX", v);
    return buf;
}

// State of one validation. m_data is a view, so the bytes must outlive the object, and run() moves
// the result out, so it serves for a single call.
class Validator {
public:
    Validator(std::span<const std::uint8_t> data, bool withTree) : m_data(data), m_tree(withTree) {}
    NiffValidation run();

private:
    struct StringRef {
        std::size_t offset;
        std::int64_t value;  // -1: no string
    };
    // Tally for one value of tag 18: offset is where the first chunk with it stands, and finish
    // compares nodes with chunks.
    struct IdUse {
        int nodes = -1;  // tag 28 of the opening chunk
        int chunks = 0;
        std::size_t offset = 0;
    };

    void error(std::size_t at, std::string msg) { add(true, at, std::move(msg)); }
    // An error in the nesting itself: a chunk, list or tag that does not lie within its container.
    void framingError(std::size_t at, std::string msg) { add(true, at, std::move(msg), true); }
    void warning(std::size_t at, std::string msg) { add(false, at, std::move(msg)); }
    // A chunk of the data section whose fixed part cannot be read.
    void unreadable(std::uint32_t id, std::size_t at, std::uint32_t parentType, std::string msg) {
        add(true, at, std::move(msg));
        // add() stores nothing during the tree walk, so back() may be used only while m_emit is
        // set. A bad setup chunk stays a plain error without the FOURCC.
        if (m_emit && isDataList(parentType)) m_out.findings.back().unreadableChunk = id;
    }
    static bool isDataList(std::uint32_t type) {
        return type == fourcc("data") || type == fourcc("page") || type == fourcc("syst") || type == fourcc("staf") ||
               type == fourcc("grup");
    }
    void add(bool isError, std::size_t at, std::string msg, bool framing = false) {
        if (m_emit) m_out.findings.push_back({isError, at, std::move(msg), framing});
    }
    void line(int depth, const std::string& text) {
        // Tree lines come from the second walk alone, when m_emit is false; otherwise each would
        // appear twice.
        if (m_tree && !m_emit) m_out.tree += std::string(std::size_t(depth) * 2, ' ') + text + "\n";
    }

    void walk();
    void walkList(std::size_t start, std::size_t end, std::uint32_t type, int depth);
    void checkChunk(std::uint32_t id, std::size_t at, std::size_t size, std::uint32_t parentType, int depth);
    void checkClt(std::size_t at, std::size_t size);
    void checkNnfo(std::size_t at, std::size_t size);
    void checkStbl(std::size_t at, std::size_t size);
    std::int64_t stringOffset(std::size_t at);  // reads a STROFFSET of the file's width
    void noteString(std::size_t at, std::int64_t value);
    std::string describeString(std::int64_t value) const;
    int fixedLength(std::uint32_t id) const;
    void finish();

    std::span<const std::uint8_t> m_data;
    bool m_tree;
    // True in the walk that reports, false in the one that prints the tree.
    bool m_emit = true;
    NiffValidation m_out;

    bool m_ffin = false;
    // Set first from the "part" entry of the length table, then by a version that checkNnfo
    // recognises. It decides the width of string offsets.
    bool m_is6b = false;
    bool m_layoutKnown = false;
    std::string m_version;
    std::map<std::uint32_t, std::int32_t> m_clt;
    bool m_haveClt = false, m_haveNnfo = false, m_haveStbl = false, m_havePart = false;
    int m_cltColumn = 0;  // 1: 6a, 2: 6b, 0: neither
    std::map<std::int64_t, std::string> m_strings;  // by offset
    std::size_t m_stblSize = 0;
    std::vector<StringRef> m_stringRefs;
    std::set<int> m_partIds;
    // Pairs of the tag's file offset and the number it refers to, kept until finish knows the
    // parts and fonts.
    std::vector<std::pair<std::size_t, int>> m_partRefs, m_fontRefs;
    int m_fonts = 0;
    std::map<int, IdUse> m_ids;
    // Staff groupings of the system being walked: (offset, first, last).
    std::vector<std::tuple<std::size_t, int, int>> m_groupings;
    int m_systemStaves = 0;
};

NiffValidation Validator::run() {
    walk();
    finish();
    if (m_tree) {
        // Second walk prints the tree with every string already known.
        m_emit = false;
        // The strings, the length table and the version stay from the first walk. finish has
        // already run, so the references and font counts that the second walk adds again are not
        // read.
        m_partIds.clear();
        m_ids.clear();
        walk();
    }
    return std::move(m_out);
}

void Validator::walk() {
    const std::size_t n = m_data.size();
    if (n < 12) {
        error(0, "file of " + std::to_string(n) + " bytes is too short for a RIFX form");
        return;
    }
    if (loadU32be(&m_data[0]) != fourcc("RIFX")) {
        error(0, "file does not begin with \"RIFX\"");
        return;
    }
    // Held in 64 bits so that adding 8 to a size near 4 GB does not wrap round.
    const std::uint64_t formSize = loadU32be(&m_data[4]);
    // A 100-byte file must state 92. With 80 the mismatch is reported and the walk covers the
    // bytes up to 88; with 93 it stops here, since the form would reach past the data.
    if (formSize + 8 != n) {
        error(4, "form size " + std::to_string(formSize) + " does not match the file length " +
                     std::to_string(n) + " - 8");
        if (formSize + 8 > n) return;
    }
    const std::uint32_t type = loadU32be(&m_data[8]);
    if (type == fourcc("FFIN")) {
        m_ffin = true;
    } else if (type != fourcc("NIFF")) {
        error(8, "form type \"" + fourccText(type) + "\" is neither NIFF nor FFIN");
        return;
    }
    line(0, "RIFX " + fourccText(type) + " size " + std::to_string(formSize));
    // Starts after "RIFX", the size and the form type. The form is walked as a list of type
    // "RIFX", which selects its closing check in walkList.
    walkList(12, std::size_t(formSize) + 8, fourcc("RIFX"), 1);
}

// Walks the bytes from pos up to end as chunks of header, data and pad byte. A chunk that overruns
// the list ends the walk of that list, because the next header can no longer be located; the
// closing checks of the list are then left out too.
void Validator::walkList(std::size_t pos, std::size_t end, std::uint32_t type, int depth) {
    std::vector<std::uint32_t> kinds;  // what the list holds, for the order checks
    std::vector<std::uint32_t> listTypes;
    // checkChunk collects the groupings of one system at a time, so the tally starts empty here.
    if (type == fourcc("syst")) {
        m_groupings.clear();
        m_systemStaves = 0;
    }
    while (pos < end) {
        if (end - pos < 8) {
            framingError(pos, "chunk header of " + std::to_string(end - pos) + " bytes left in its list");
            return;
        }
        const std::uint32_t id = loadU32be(&m_data[pos]);
        const std::uint64_t size = loadU32be(&m_data[pos + 4]);
        const std::uint64_t dataEnd = pos + 8 + size;
        // Odd data is followed by a pad byte outside the stated size: size 5 at position 100 ends
        // at 113, and the next chunk starts at 114.
        const std::uint64_t padded = dataEnd + (size & 1);
        if (padded > end) {
            framingError(pos, "chunk \"" + fourccText(id) + "\" of size " + std::to_string(size) +
                           " runs past its list");
            return;
        }
        if ((size & 1) && m_data[dataEnd] != 0) error(dataEnd, "pad byte is not zero");
        // The extent of the list is known to fit by now, so a LIST with a bad size or depth is
        // reported and stepped over, and its neighbours are still checked. Its type does not enter
        // listTypes.
        if (id == fourcc("LIST")) {
            if (size < 4) {
                framingError(pos, "LIST of size " + std::to_string(size) + " has no list type");
            } else if (size & 1) {
                framingError(pos, "LIST size " + std::to_string(size) + " is odd");
            } else if (depth >= kMaxDepth) {
                framingError(pos, "lists nested deeper than " + std::to_string(kMaxDepth));
            } else {
                const std::uint32_t sub = loadU32be(&m_data[pos + 8]);
                listTypes.push_back(sub);
                line(depth, "LIST " + fourccText(sub) + " size " + std::to_string(size));
                walkList(pos + 12, std::size_t(dataEnd), sub, depth + 1);
                if (sub == fourcc("staf")) ++m_systemStaves;
                if (sub == fourcc("syst")) {
                    // Judged after the whole system has been walked, since a grouping may come
                    // before the staves it names. Numbers count from 0: a system of 2 staves
                    // allows 0..1, and a last of 2 is an error.
                    for (const auto& [at, first, last] : m_groupings)
                        if (first < 0 || first > last || last >= m_systemStaves)
                            error(at, "staff grouping " + std::to_string(first) + ".." +
                                          std::to_string(last) + " outside the system's " +
                                          std::to_string(m_systemStaves) + " staves");
                    m_groupings.clear();
                    m_systemStaves = 0;
                }
            }
        } else {
            kinds.push_back(id);
            checkChunk(id, pos, std::size_t(size), type, depth);
        }
        pos = std::size_t(padded);
    }

    if (type == fourcc("RIFX")) {
        if (listTypes.size() != 2 || !kinds.empty() || listTypes[0] != fourcc("setp") ||
            listTypes[1] != fourcc("data"))
            error(12, "the form must hold exactly a \"setp\" list and then a \"data\" list");
    } else if (type == fourcc("setp")) {
        if (!m_haveClt) error(12, "setup section has no chunk-length table \"clt \"");
        if (!m_haveNnfo) error(12, "setup section has no \"nnfo\" chunk");
        if (!m_havePart) error(12, "setup section has no \"prts\" list with a \"part\" chunk");
        // Compared only when the version was recognised, since otherwise there is no layout to
        // hold the table against. FFIN counts as 6a here.
        if (m_haveClt && m_layoutKnown && m_cltColumn != (m_is6b ? 2 : 1))
            error(12, "chunk-length table does not match version \"" + m_version + "\"");
    } else if (type == fourcc("page")) {
        if (kinds.empty() || kinds[0] != fourcc("pghd")) error(pos, "page list does not begin with \"pghd\"");
    } else if (type == fourcc("syst")) {
        if (kinds.empty() || kinds[0] != fourcc("syhd")) error(pos, "system list does not begin with \"syhd\"");
    } else if (type == fourcc("staf")) {
        if (kinds.empty() || kinds[0] != fourcc("sthd")) error(pos, "staff list does not begin with \"sthd\"");
    }
}

// Answers the length of the fixed part, -1 for a kind marked as without tags, or -2 for a kind
// with no entry. Once the file's own table has been met it alone decides; before that the built-in
// kinds serve.
int Validator::fixedLength(std::uint32_t id) const {
    if (m_haveClt) {
        auto it = m_clt.find(id);
        return it == m_clt.end() ? -2 : it->second;
    }
    const ChunkKind* k = findChunkKind(id);
    return k ? (m_is6b ? k->fixed6b : k->fixed6a) : -2;
}

// The caller must have made sure that the 2 or 4 bytes exist. Both widths give -1 for "no string":
// 0xFFFF is mapped to it, and 0xFFFFFFFF is -1 as a signed number. Other negative 32-bit values
// pass through for finish to report.
std::int64_t Validator::stringOffset(std::size_t at) {
    if (m_is6b) {
        const std::int32_t v = std::int32_t(loadU32be(&m_data[at]));
        return v;
    }
    const std::uint16_t v = loadU16be(&m_data[at]);
    return v == 0xFFFF ? -1 : std::int64_t(v);
}

void Validator::noteString(std::size_t at, std::int64_t value) {
    m_stringRefs.push_back({at, value});
}

// Used for tree text alone. An offset that starts no known string is shown as a number, such as
// "@120", instead of failing.
std::string Validator::describeString(std::int64_t value) const {
    if (value < 0) return "none";
    auto it = m_strings.find(value);
    return it == m_strings.end() ? "@" + std::to_string(value) : "\"" + it->second + "\"";
}

// Takes one chunk whose extent walkList has already checked. Kinds with their own format are
// handled first, then the fixed part is held against the length table, then the tags are walked.
// The tree line is built in text and printed at the end, so a chunk left on an error gets no line.
void Validator::checkChunk(std::uint32_t id, std::size_t at, std::size_t size, std::uint32_t parentType, int depth) {
    const std::size_t data = at + 8;
    std::string text = fourccText(id) + " size " + std::to_string(size);
    if (id == fourcc("clt ")) {
        checkClt(at, size);
        line(depth, text);
        return;
    }
    // checkNnfo reads up to byte 11 of the data without testing the size. The chunk is not
    // finished after it: it goes on to the common checks, where its tags are walked.
    if (id == fourcc("nnfo") && size >= 14) {
        checkNnfo(at, size);
    }
    if (id == fourcc("stbl")) {
        checkStbl(at, size);
        line(depth, text + " strings " + std::to_string(m_strings.size()));
        return;
    }
    // INFO items are plain texts and return before the length lookup, so they need no entry in the
    // table.
    if (parentType == fourcc("INFO")) {
        if (size == 0 || m_data[data + size - 1] != 0)
            error(at, "INFO item \"" + fourccText(id) + "\" is not zero-terminated");
        else
            line(depth, text + " \"" +
                            std::string(reinterpret_cast<const char*>(&m_data[data]), size - 1).c_str() + "\"");
        return;
    }
    if (id == fourcc("nnfo")) m_haveNnfo = true;

    const int fixed = fixedLength(id);
    if (fixed == -2) {
        unreadable(id, at, parentType, "chunk \"" + fourccText(id) + "\" has no entry in the chunk-length table");
        return;
    }
    if (fixed < 0) {
        unreadable(id, at, parentType, "chunk \"" + fourccText(id) + "\" is marked as holding no tags but stands in the data");
        return;
    }
    // Past this test the fixed bytes may be read by index, and the size - fixed bytes that remain
    // belong to the tags.
    if (size < std::size_t(fixed)) {
        unreadable(id, at, parentType, "chunk \"" + fourccText(id) + "\" of size " + std::to_string(size) +
                                           " is shorter than its fixed part of " + std::to_string(fixed));
        return;
    }
    const std::size_t sw = m_is6b ? 4 : 2;  // STROFFSET width
    // Reads a string offset within the fixed part. A field that the file's table makes too short
    // for it is passed over: at offset 1 with width 4, a fixed length below 5 yields nothing.
    auto strAt = [&](std::size_t off) {
        if (off + sw > std::size_t(fixed)) return;
        const std::int64_t v = stringOffset(data + off);
        noteString(data + off, v);
        text += " str " + describeString(v);
    };
    if (id == fourcc("part")) {
        m_havePart = true;
        if (parentType != fourcc("prts")) error(at, "\"part\" chunk outside the \"prts\" list");
        if (fixed >= 2) {
            const int partId = std::int16_t(loadU16be(&m_data[data]));
            m_partIds.insert(partId);
            text += " id " + std::to_string(partId);
        }
        // Name and abbreviation, where writeNiffSetup puts them: offsets 2 and 6 in 6b, 2 and 4
        // otherwise.
        strAt(2);
        strAt(2 + sw);
    } else if (id == fourcc("fntd")) {
        ++m_fonts;
        strAt(0);
    } else if (id == fourcc("text") || id == fourcc("lyrc") || id == fourcc("tmpo")) {
        strAt(0);
    } else if (id == fourcc("altg")) {
        strAt(1);
    } else if (id == fourcc("octv")) {
        strAt(3);
    } else if (id == fourcc("stfg") && fixed >= 5) {
        m_groupings.emplace_back(at, std::int16_t(loadU16be(&m_data[data + 1])),
                                 std::int16_t(loadU16be(&m_data[data + 3])));
    }
    if (fixed > 0) {
        text += " [";
        for (int i = 0; i < fixed; ++i) {
            // Holds a space, two hex digits and the terminating zero.
            char b[4];
            std::snprintf(b, sizeof b, i ? " %02X" : "%02X", m_data[data + i]);
            text += b;
        }
        text += "]";
    }

    // Tags tile the rest of the data exactly.
    std::size_t pos = data + std::size_t(fixed);
    const std::size_t end = data + size;
    // -1000000 lies outside the 16-bit range, so it can mean "no ID tag" while a negative ID stays
    // a usable value.
    int idTag = -1000000, nodes = -1;
    while (pos < end) {
        if (end - pos < 2) {
            framingError(pos, "one byte left for a tag in \"" + fourccText(id) + "\"");
            return;
        }
        const std::uint8_t tagId = m_data[pos];
        const std::uint8_t len = m_data[pos + 1];
        // Id and length bytes, the data, and a pad byte when the length is odd: length 3 takes 2 +
        // 3 + 1 = 6 bytes.
        const std::size_t total = 2 + len + (len & 1);
        if (total > end - pos) {
            framingError(pos, "tag " + std::to_string(tagId) + " of length " + std::to_string(len) +
                           " runs past its chunk \"" + fourccText(id) + "\"");
            return;
        }
        if ((len & 1) && m_data[pos + 2 + len] != 0) error(pos + 2 + len, "tag pad byte is not zero");
        const int expected = knownTagLength(tagId, m_is6b);
        // A tag of the wrong length is reported and its data not interpreted, because the loads
        // below rely on the listed length. The tag is still stepped over by its stated length.
        if (expected >= 0 && expected != len) {
            error(pos, "tag " + std::to_string(tagId) + " has length " + std::to_string(len) +
                           ", expected " + std::to_string(expected));
        } else {
            const std::uint8_t* d = &m_data[pos + 2];
            if (tagId == 32) m_partRefs.emplace_back(pos, std::int16_t(loadU16be(d)));
            if (tagId == 13) m_fontRefs.emplace_back(pos, std::int16_t(loadU16be(d)));
            if (tagId == 18) idTag = std::int16_t(loadU16be(d));
            if (tagId == 28) nodes = std::int16_t(loadU16be(d));
            if (tagId == 161) noteString(pos + 4, stringOffset(pos + 4));
        }
        text += " " + std::to_string(tagId);
        if (len) {
            text += "(";
            for (int i = 0; i < len; ++i) {
                char b[4];
                std::snprintf(b, sizeof b, i ? " %02X" : "%02X", m_data[pos + 2 + i]);
                text += b;
            }
            text += ")";
        }
        pos += total;
    }
    // Counts the chunk once for its ID; if tag 18 is repeated, the last value holds. A "sthd"
    // chunk is left out of the count.
    if (idTag != -1000000 && id != fourcc("sthd")) {
        IdUse& use = m_ids[idTag];
        if (use.chunks++ == 0) use.offset = at;
        if (nodes >= 0 && use.nodes < 0) use.nodes = nodes;
    }
    line(depth, text);
}

void Validator::checkClt(std::size_t at, std::size_t size) {
    // Set before the size test, so a malformed table counts as present too, and from then on
    // fixedLength looks only in m_clt.
    m_haveClt = true;
    if (size % 8 != 0 || size == 0) {
        error(at, "chunk-length table of size " + std::to_string(size) + " is not whole 8-byte entries");
        return;
    }
    // A match with a built-in column asks for the same number of entries, in the same order, with
    // the same lengths. A table of another size starts out as neither.
    bool as6a = size == kChunkKindCount * 8, as6b = as6a;
    for (std::size_t i = 0; i < size / 8; ++i) {
        const std::uint8_t* e = &m_data[at + 8 + i * 8];
        const std::uint32_t id = loadU32be(e);
        const std::int32_t len = std::int32_t(loadU32be(e + 4));
        if (len < -1 || len > 0xFFFF) error(at + 8 + i * 8, "fixed length " + std::to_string(len) + " of \"" + fourccText(id) + "\"");
        // When a kind is listed twice, the later entry holds.
        m_clt[id] = len;
        // The file's table may be longer than the built-in one; the test keeps the index within
        // kChunkKinds.
        if (i < std::size_t(kChunkKindCount)) {
            as6a = as6a && kChunkKinds[i].id == id && kChunkKinds[i].fixed6a == len;
            as6b = as6b && kChunkKinds[i].id == id && kChunkKinds[i].fixed6b == len;
        }
    }
    m_cltColumn = as6a ? 1 : as6b ? 2 : 0;
    auto part = m_clt.find(fourcc("part"));
    if (part != m_clt.end()) {
        // 14 is the id, two 32-bit offsets and four single bytes, so it marks the 6b layout. This
        // serves until "nnfo" is read, and beyond it when the version there is not recognised.
        m_is6b = part->second == 14;
    }
}

void Validator::checkNnfo(std::size_t at, std::size_t) {  // size >= 14; tags may follow
    const std::size_t d = at + 8;
    std::string version;
    // The version ends at the first zero or after 8 bytes, so a field without a zero is read no
    // further.
    for (int i = 0; i < 8 && m_data[d + i]; ++i) version += char(m_data[d + i]);
    m_version = version;
    std::string lower = version;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (m_ffin) {
        if (version != "1.0") error(d, "FFIN file with version \"" + version + "\", expected \"1.0\"");
        // FFIN uses the 16-bit layout whatever its version or length table says.
        m_is6b = false;
        m_layoutKnown = true;
    } else if (lower == "6a" || lower == "6b") {
        // The comparison ignores case, so "6B" is taken as 6b.
        m_is6b = lower == "6b";
        m_layoutKnown = true;
    } else {
        error(d, "version \"" + version + "\" is neither 6a nor 6b");
    }
    if (m_data[d + 8] != 2) warning(d + 8, "program type " + std::to_string(m_data[d + 8]) + ", expected 2");
    if (m_data[d + 9] > 3) error(d + 9, "standard units " + std::to_string(m_data[d + 9]));
    // Read as signed, so values from 0x8000 up count as negative and are reported along with zero.
    if (std::int16_t(loadU16be(&m_data[d + 10])) <= 0)
        error(d + 10, "absolute units " + std::to_string(std::int16_t(loadU16be(&m_data[d + 10]))));
}

void Validator::checkStbl(std::size_t at, std::size_t size) {
    m_haveStbl = true;
    m_stblSize = size;
    const std::size_t d = at + 8;
    if (size > 0 && m_data[d + size - 1] != 0) {
        error(at, "string table does not end with a zero byte");
    }
    std::size_t start = 0;
    // Keys each string by its starting offset: "Do", zero, "Re", zero gives entries at 0 and 3.
    // Text after the last zero gets no entry, so a reference to it is reported in finish.
    for (std::size_t i = 0; i < size; ++i) {
        if (m_data[d + i] == 0) {
            m_strings[std::int64_t(start)] =
                std::string(reinterpret_cast<const char*>(&m_data[d + start]), i - start);
            start = i + 1;
        }
    }
}

// Needs the completed walk, since the strings, parts, fonts and chunk counts are final only then.
void Validator::finish() {
    for (const StringRef& r : m_stringRefs) {
        if (r.value < 0) {
            if (r.value != -1) error(r.offset, "string offset " + std::to_string(r.value));
            continue;
        }
        if (!m_haveStbl) {
            error(r.offset, "string offset " + std::to_string(r.value) + " but no string table");
        } else if (!m_strings.count(r.value)) {
            // Offsets must hit a start exactly; one that points into the middle of a string is not
            // accepted as a shorter string.
            error(r.offset, "string offset " + std::to_string(r.value) + " is not the start of a string");
        } else if (!m_is6b && r.value >= 0x8000) {
            warning(r.offset, "16-bit string offset " + std::to_string(r.value) +
                                  " is negative to readers that take it as signed");
        }
    }
    for (const auto& [at, part] : m_partRefs)
        if (!m_partIds.count(part)) error(at, "part ID " + std::to_string(part) + " names no \"part\" chunk");
    // A font ID is an index into the "fntd" chunks in file order: three of them allow 0 to 2.
    for (const auto& [at, font] : m_fontRefs)
        if (font < 0 || font >= m_fonts)
            error(at, "font ID " + std::to_string(font) + " outside the " + std::to_string(m_fonts) + " font descriptions");
    // An ID that declares 3 nodes but stands in 2 chunks draws a warning. IDs without a declared
    // count are not compared.
    for (const auto& [id, use] : m_ids)
        if (use.nodes >= 0 && use.nodes != use.chunks)
            warning(use.offset, "ID " + std::to_string(id) + " declares " + std::to_string(use.nodes) +
                                    " nodes and has " + std::to_string(use.chunks) + " chunks");
}

}  // namespace

bool NiffValidation::valid() const {
    return std::none_of(findings.begin(), findings.end(), [](const NiffFinding& f) { return f.isError; });
}

// The result holds its own strings and no view of the data, so the bytes may be released after the
// call.
NiffValidation validateNiff(std::span<const std::uint8_t> data, bool withTree) {
    return Validator(data, withTree).run();
}

// Keeps the order in which the findings were added: those of the walk first, then those of finish,
// so the offsets need not rise.
std::string dump(const NiffValidation& v) {
    std::string s;
    for (const NiffFinding& f : v.findings)
        s += std::string(f.isError ? "error" : "warning") + " at " + hex(f.offset) + ": " + f.message + "\n";
    return s;
}

}  // namespace niff
