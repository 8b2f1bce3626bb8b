/*
 * Turns the part, INFO and font chunks of the setup section into part table entries, title and
 * composer texts, and text styles. Both importers view a chunk's raw bytes through dataOf, pick
 * numbers out with field and resolve string offsets through the parser. One flag, partLayout6b,
 * sets for the whole file whether those offsets take 2 or 4 bytes, and so where the fields behind
 * them lie.
 */
#include "niff/niff_import_setup.h"

#include <algorithm>
#include <cstring>

#include "model/score_model.h"
#include "niff/chunk_kinds.h"
#include "store/score_header.h"

namespace niff {

namespace {

constexpr std::size_t kLongName = 25;
constexpr std::size_t kShortName = 11;
constexpr std::size_t kTitle = 47;
constexpr std::size_t kStyleName = 63;
constexpr std::size_t kFaceName = 31;
constexpr int kBold = 700;

// The chunk's data, wholly inside the file (the parser's children are).
std::span<const std::uint8_t> dataOf(const CNiffParser& p, std::size_t chunk) {
    return p.image().subspan(chunk + 8, p.ChunkSize(chunk));
}

// Big-endian fields of a chunk's data; 0 past its end.
std::int64_t field(std::span<const std::uint8_t> d, std::size_t at, int width) {
    if (at + std::size_t(width) > d.size()) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | d[at + std::size_t(i)];
    // One byte comes back unsigned, 0 to 255, while wider fields are sign-extended; a caller
    // wanting a signed byte must cast it.
    if (width == 1) return v;
    if (width == 2) return std::int16_t(v);
    return std::int32_t(v);
}

// A 16-bit string offset is unsigned: 0..65534, 0xFFFF for none.
std::int64_t stringOffset(std::span<const std::uint8_t> d, std::size_t at, bool is6b) {
    if (is6b) return field(d, at, 4);
    // The cast undoes field's sign extension: bytes FF FE arrive as -2 and become 65534 again.
    const std::int64_t v = std::uint16_t(field(d, at, 2));
    return v == 0xFFFF ? -1 : v;
}

void copyText(char* out, std::size_t fieldSize, const std::string& text, std::size_t limit) {
    // Stopping at fieldSize - 1 keeps the last byte zero, so the text is always terminated, and
    // clearing the whole field leaves nothing of a longer earlier text.
    const std::size_t n = std::min({text.size(), limit, fieldSize - 1});
    std::memset(out, 0, fieldSize);
    std::memcpy(out, text.data(), n);
}

}  // namespace

bool ImportNiffParts(const CNiffParser& parser, model::ScoreModel& score) {
    const bool b6 = parser.partLayout6b();
    const model::PartTable parts = score.GetPartTable();
    for (std::size_t chunk : parser.parts()) {
        const std::span<const std::uint8_t> d = dataOf(parser, chunk);
        const std::string name = parser.GetString(stringOffset(d, 2, b6));
        // Two string offsets precede the transposition, each 2 bytes wider in 6b, which moves it
        // from byte 9 to byte 13.
        const std::string abbreviation = parser.GetString(stringOffset(d, b6 ? 6 : 4, b6));
        // The byte is signed: 0xFE is read as 254 and becomes -2.
        const int transpose = std::int8_t(field(d, b6 ? 13 : 9, 1));
        const int index = parts.AddEntry();
        // Entries added before the table filled up stay in the score.
        if (index < 0) return false;
        store::PartEntryRef entry = parts.entry(index);
        entry.setLongName(name.substr(0, kLongName).c_str());
        entry.setShortName(abbreviation.substr(0, kShortName).c_str());
        entry.setTransposition(std::int8_t(transpose));
    }
    store::ScoreContext* ctx = score.GetContext();
    for (std::size_t c = parser.NextChild(parser.infoList(), kNoChunk); ctx && c != kNoChunk;
         c = parser.NextChild(parser.infoList(), c)) {
        const std::span<const std::uint8_t> d = dataOf(parser, c);
        // The text ends at the first zero byte, or at the end of the data when there is none.
        const std::string text(d.begin(), std::find(d.begin(), d.end(), 0));
        if (parser.ChunkId(c) == fourcc("INAM")) copyText(ctx->title, sizeof ctx->title, text, kTitle);
        if (parser.ChunkId(c) == fourcc("IART")) copyText(ctx->composer, sizeof ctx->composer, text, kTitle);
    }
    return true;
}

std::vector<int> ImportNiffFonts(const CNiffParser& parser, model::ScoreModel& score) {
    const bool b6 = parser.partLayout6b();
    model::CTextStyleTable& styles = score.m_TextStyles;
    std::vector<int> map;
    map.reserve(parser.fonts().size());
    for (std::size_t chunk : parser.fonts()) {
        const std::span<const std::uint8_t> d = dataOf(parser, chunk);
        const std::string face = parser.GetString(stringOffset(d, 0, b6));
        const std::size_t sw = b6 ? 4 : 2;
        const int size = int(field(d, sw, 2));
        const int style = int(field(d, sw + 6, 1));
        // A size of 250 gives -12.5 and so a height of -12.
        const int height = int(size * -0.05);  // truncated toward zero
        const bool bold = style & 1, italic = style & 2, underline = style & 4;
        int found = -1;
        // The first match wins. GetSize is read afresh for each chunk, so a font repeated in the
        // file finds the style added for its first occurrence.
        for (int i = 0; i < styles.GetSize() && found < 0; ++i) {
            const model::TextStyle& s = styles.GetAt(i);
            // Any weight other than 700 counts as not bold. The face is compared after the same
            // cut used when storing it, otherwise a long name would never match its own style.
            if (s.height() == height && (s.weight() == kBold) == bold && s.italic() == italic &&
                s.underline() == underline && s.faceName() == face.substr(0, kFaceName))
                found = i;
        }
        if (found < 0) {
            model::TextStyle s;
            s.setName(face.substr(0, kStyleName));
            s.setHeight(height);
            s.setCharSet(1);
            s.setWeight(bold ? kBold : 0);
            s.setItalic(italic);
            s.setUnderline(underline);
            s.setFaceName(face.substr(0, kFaceName));
            found = styles.Add(s);
        }
        // One entry is pushed per chunk, even for a shared style, so positions in the map match
        // those in parser.fonts().
        map.push_back(found);
    }
    return map;
}

}  // namespace niff
