/*
 * Builds, keeps and serialises text styles as raw fixed-size byte records, so reading or writing
 * one is a plain byte copy. A new table fills itself through DefaultTextStyle, which joins the
 * constant rows below with names from the string table and a colour from the program settings;
 * both are therefore read whenever a table is constructed. One table per process sits behind
 * processTable(), where it can be replaced, deleted or created on demand.
 */
#include "model/text_styles.h"
#include "model/field_text.h"

#include <cstring>
#include <stdexcept>

#include "platform/app_settings.h"
#include "platform/strings.h"

namespace model {
namespace {

constexpr std::uint32_t kDefaultNameId = 24580;
constexpr std::uint32_t kLyricNameId = 24581;
constexpr std::uint32_t kComposerNameId = 33208;
constexpr std::uint32_t kTitleNameId = 33209;
constexpr std::uint32_t kInstrumentNameId = 33210;
constexpr std::uint8_t kDefaultCharSet = 1;
// Colour of the lyric style in the score-view settings.
constexpr std::size_t kLyricColourOffset = 64;

struct DefaultStyleRow {
    std::uint32_t nameId;
    const char* face;
    std::int32_t height;
    std::int32_t weight;
    bool italic;
};

// The row position is the style index, so the order must follow the index constants in the header.
// The string ids don't run in that order: title (33209) stands before composer (33208).
const DefaultStyleRow kDefaults[kDefaultStyleCount] = {
    {kDefaultNameId, "Times New Roman", -16, 0, false},
    {kLyricNameId, "Times New Roman", -13, 0, false},
    {kTitleNameId, "Times New Roman", -29, 700, false},
    {kComposerNameId, "Arial", -21, 0, true},
    {kInstrumentNameId, "Times New Roman", -14, 700, true},
};

// Returns the owning pointer by reference so that callers can replace or reset it. The local
// static is constructed on the first call, which avoids any dependence on static initialisation
// order.
std::unique_ptr<CTextStyleTable>& processTable() {
    static std::unique_ptr<CTextStyleTable> table;
    return table;
}

}  // namespace

TextStyle::TextStyle(std::span<const std::uint8_t, kSize> bytes) { std::memcpy(m_bytes.data(), bytes.data(), kSize); }

std::string TextStyle::text(int off, int size) const {
    return fieldText(reinterpret_cast<const char*>(&m_bytes[std::size_t(off)]), std::size_t(size));
}

// Clearing first leaves nothing of a longer old text behind, which matters because equality
// compares the stored bytes. A 40-byte face name is cut to 31 bytes, and byte 123 stays zero.
void TextStyle::setText(int off, int size, std::string_view s) {
    std::uint8_t* p = &m_bytes[std::size_t(off)];
    std::memset(p, 0, std::size_t(size));
    std::memcpy(p, s.data(), std::min(s.size(), std::size_t(size - 1)));
}

TextStyle DefaultTextStyle(int index) {
    if (index < 0 || index >= kDefaultStyleCount) index = kDefaultStyle;
    const DefaultStyleRow& d = kDefaults[index];
    TextStyle s;
    s.setName(platform::loadString(d.nameId));
    s.setFaceName(d.face);
    s.setHeight(d.height);
    s.setWeight(d.weight);
    s.setItalic(d.italic);
    s.setCharSet(kDefaultCharSet);
    if (index == kLyricStyle) s.setColour(platform::programSettings().enfView.u32(kLyricColourOffset));
    return s;
}

CTextStyleTable::CTextStyleTable() {
    m_styles.reserve(kDefaultStyleCount);
    for (int i = 0; i < kDefaultStyleCount; ++i) m_styles.push_back(DefaultTextStyle(i));
}

void CTextStyleTable::SetSize(int count) { m_styles.resize(std::size_t(std::max(count, 0))); }

int CTextStyleTable::Add(const TextStyle& style) {
    m_styles.push_back(style);
    return GetSize() - 1;
}

TextStyle& CTextStyleTable::ElementAt(int n) {
    if (n < 0 || n >= GetSize()) throw std::invalid_argument("text style index out of range");
    return m_styles[std::size_t(n)];
}

const TextStyle& CTextStyleTable::GetAt(int n) const {
    if (n < 0 || n >= GetSize()) throw std::invalid_argument("text style index out of range");
    return m_styles[std::size_t(n)];
}

// Returns a copy because a default is built on the spot. With two entries in the table, index 3
// gives the composer default.
TextStyle CTextStyleTable::StyleOrDefault(int n) const {
    if (n >= 0 && n < GetSize()) return m_styles[std::size_t(n)];
    return DefaultTextStyle(n);
}

void CTextStyleTable::Serialize(platform::ByteWriter& out) const {
    out.u16le(std::uint16_t(m_styles.size()));
    for (const TextStyle& s : m_styles) out.bytes(s.bytes());
}

void CTextStyleTable::ReadEntries(platform::ByteCursor& in, std::size_t count) {
    // Dividing avoids an overflow that count * 132 could have, and testing before reserve() keeps
    // a false count from allocating. With 300 bytes left, 300 / 132 is 2, so a count of 3 fails.
    if (count > in.remaining() / TextStyle::kSize)
        in.fail("text styles: " + std::to_string(count) + " entries of 132 bytes do not fit in " +
                std::to_string(in.remaining()) + " bytes");
    std::vector<TextStyle> styles;
    styles.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        styles.emplace_back(std::span<const std::uint8_t, TextStyle::kSize>(in.bytes(TextStyle::kSize).data(),
                                                                           TextStyle::kSize));
    m_styles = std::move(styles);
}

void CTextStyleTable::Deserialize(platform::ByteCursor& in) { ReadEntries(in, in.u16le()); }

// The static keeps ownership, so callers must not delete the result. A repeated call destroys the
// previous table and leaves earlier pointers and references to it dangling.
CTextStyleTable* CreateDefaultTextStyles() {
    processTable() = std::make_unique<CTextStyleTable>();
    return processTable().get();
}

void DeleteDefaultTextStyles() { processTable().reset(); }

CTextStyleTable& DefaultTextStyles() {
    if (!processTable()) CreateDefaultTextStyles();
    return *processTable();
}

}  // namespace model
