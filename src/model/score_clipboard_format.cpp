// The one parser of clipboard forms. Everything a paste later reads is checked here against the
// form's own size, so the paste itself never meets a length, count or key it has to doubt.
#include <cstdio>
#include <cstring>

#include "model/score_clipboard.h"
#include "model/text_styles.h"
#include "platform/byte_cursor.h"
#include "store/block_layouts.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/stream_validator.h"

namespace model {
namespace {

namespace sz = clipboard_sizes;
using store::TagWord;
using store::tagWord;

// What the parser found, handed to the ValidatedClipboard.
struct ValidatedClipboardParts {
    int styleCount = 0;
    ClipboardItemKind firstKind = ClipboardItemKind::StaffRecords;
    std::vector<StaffRecordsItem> records;
    int recordsWidth = 0;
    int systemCount = 0;
};

// A refusal: where and why. Thrown inside the parser only.
struct Refusal {
    int offset;
    std::string message;
};

[[noreturn]] void refuse(std::size_t offset, const std::string& what) {
    char where[32];
    std::snprintf(where, sizeof where, "offset 0x%zX: ", offset);
    throw Refusal{int(offset), where + what};
}

bool isLineBegin(TagWord tag) {
    return tag == tagWord("all8") || tag == tagWord("pedd") || tag == tagWord("sfzd") || tag == tagWord("ritt") ||
           tag == tagWord("acct") || tag == tagWord("cres");
}

// The end tag of a line's begin tag: same stem, '^' as fourth letter.
TagWord lineEndTag(TagWord begin) { return (begin & 0x00FFFFFF) | (TagWord('^') << 24); }

class FormParser {
public:
    explicit FormParser(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    void parse(ValidatedClipboardParts& out);

private:
    std::size_t remaining(std::size_t at) const { return at <= m_bytes.size() ? m_bytes.size() - at : 0; }
    const std::uint8_t* at(std::size_t offset) const { return m_bytes.data() + offset; }
    void need(std::size_t offset, std::size_t n, const char* what) const {
        if (remaining(offset) < n)
            refuse(offset, std::string(what) + " needs " + std::to_string(n) + " bytes, " +
                               std::to_string(remaining(offset)) + " are left");
    }

    std::size_t parseStyles(std::size_t offset, int count);
    std::size_t parseStaffRecords(std::size_t offset, ValidatedClipboardParts& out);
    std::size_t parseCopyForm(std::size_t offset, std::size_t end, int& widthOut);
    std::size_t parseStaffImage(std::size_t offset);
    void parseStringArea(std::size_t blockOffset, int allocated);
    void parseExcerpt(std::size_t offset);
    void parseStaffLayout(std::size_t offset, int sizes, int parts);
    std::size_t parseSystem(std::size_t offset, std::size_t blockOffset);
    std::size_t parsePage(std::size_t offset);
    std::size_t parseScorePart(std::size_t offset);

    std::span<const std::uint8_t> m_bytes;
    // Counts of the excerpt, bounding the indices of the staff layouts that follow it.
    int m_sizeCount = 0;
    int m_partCount = 0;
};

}  // namespace

namespace {

void FormParser::parse(ValidatedClipboardParts& out) {
    need(0, 2, "the style count");
    const int styles = platform::loadU16le(at(0));
    std::size_t offset = parseStyles(2, styles);
    out.styleCount = styles;
    need(offset, 1, "the first item");
    const std::uint8_t first = *at(offset);
    switch (first) {
        case 1:
            out.firstKind = ClipboardItemKind::StaffRecords;
            while (remaining(offset) > 0 && *at(offset) == 1) offset = parseStaffRecords(offset, out);
            break;
        case 3: {
            out.firstKind = ClipboardItemKind::System;
            need(offset, 3, "a system copy");
            const int systems = platform::loadU16le(at(offset + 1));
            if (systems < 1 || systems > store::kMaxPages * store::kMaxSystems)
                refuse(offset + 1, "system count " + std::to_string(systems));
            if (*at(offset + 3) != 3) refuse(offset + 3, "the long system item lacks its second kind byte");
            parseExcerpt(offset + 4);
            offset = parseSystem(offset, offset + 4 + sz::kExcerpt);
            for (int s = 1; s < systems; ++s) {
                need(offset, 1, "a system item");
                if (*at(offset) != 3)
                    refuse(offset, "system " + std::to_string(s + 1) + " of " + std::to_string(systems) + " is missing");
                offset = parseSystem(offset, offset + 1);
            }
            out.systemCount = systems;
            break;
        }
        case 5:
            out.firstKind = ClipboardItemKind::ScorePart;
            offset = parseScorePart(offset);
            break;
        default:
            refuse(offset, "item kind " + std::to_string(first) + " cannot begin a score copy");
    }
    need(offset, 1, "the terminator");
    if (*at(offset) != 0) refuse(offset, "item kind " + std::to_string(*at(offset)) + " where the copy should end");
    if (offset + 1 != m_bytes.size())
        refuse(offset + 1, std::to_string(m_bytes.size() - offset - 1) + " bytes after the terminator");
}

std::size_t FormParser::parseStyles(std::size_t offset, int count) {
    need(offset, std::size_t(count) * sz::kStyle, ("style table of " + std::to_string(count)).c_str());
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* s = at(offset + std::size_t(i) * sz::kStyle);
        if (!std::memchr(s, 0, TextStyle::kNameSize) || !std::memchr(s + 92, 0, TextStyle::kFaceNameSize))
            refuse(offset + std::size_t(i) * sz::kStyle, "style " + std::to_string(i) + " has an unterminated name");
    }
    return offset + std::size_t(count) * sz::kStyle;
}

// Kind 1: i16 height, i32 clef, i32 key, copy forms, 16 zero bytes.
std::size_t FormParser::parseStaffRecords(std::size_t offset, ValidatedClipboardParts& out) {
    need(offset, 1 + sz::kStaffRecordsHeader + sz::kStaffRecordsTail, "a staff records item");
    StaffRecordsItem item;
    item.offset = int(offset);
    item.sourceHeight = std::int16_t(platform::loadU16le(at(offset + 1)));
    item.sourceClef = std::int32_t(platform::loadU32le(at(offset + 3)));
    item.sourceKey = std::int32_t(platform::loadU32le(at(offset + 7)));
    if (item.sourceHeight <= 0) refuse(offset + 1, "source staff height " + std::to_string(item.sourceHeight));
    if (item.sourceClef < 0 || item.sourceClef > 127) refuse(offset + 3, "clef code " + std::to_string(item.sourceClef));
    if (item.sourceKey < -7 || item.sourceKey > 7) refuse(offset + 7, "key signature " + std::to_string(item.sourceKey));
    std::size_t p = offset + 1 + sz::kStaffRecordsHeader;
    item.recordsOffset = int(p);
    // Copy forms run until a zero tag word: the start of the 16 zero bytes.
    for (;;) {
        need(p, 4, "a copy form or the item's end");
        if (platform::loadU32le(at(p)) == 0) break;
        p = parseCopyForm(p, m_bytes.size(), out.recordsWidth);
    }
    need(p, sz::kStaffRecordsTail, "the item's closing zero bytes");
    for (int i = 0; i < sz::kStaffRecordsTail; ++i)
        if (*at(p + std::size_t(i)) != 0) refuse(p + std::size_t(i), "the item's closing bytes are not zero");
    item.recordsLength = int(p) - item.recordsOffset;
    if (item.recordsLength == 0) refuse(p, "a staff records item without records");
    out.records.push_back(item);
    return p + sz::kStaffRecordsTail;
}

// One copy form: a whole record of its kind's length, with the column's or text's string after
// it, or a line's begin with all its end records.
std::size_t FormParser::parseCopyForm(std::size_t offset, std::size_t end, int& widthOut) {
    need(offset, 5, "a record");
    const std::uint8_t* r = at(offset);
    const store::RecordView rec(const_cast<std::uint8_t*>(r));
    const TagWord tag = rec.tag();
    const int length = rec.length();
    const int type = store::RecordTypeIndexOfTag(tag);
    if (length < store::headerSize(tag))
        refuse(offset, "a record of " + std::to_string(length) + " bytes, below its header");
    if (type >= 0 && length != store::typeLength(type))
        refuse(offset, "a record of " + std::to_string(length) + " bytes where its kind takes " +
                           std::to_string(store::typeLength(type)));
    if (type == store::kTypeStaffBegin || type == store::kTypeStaffEnd) refuse(offset, "a stream frame record");
    if (std::size_t(length) > end - offset || remaining(offset) < std::size_t(length))
        refuse(offset, "a record of " + std::to_string(length) + " bytes past the item's end");
    if (store::recordShape(tag) == store::RecordShape::Full)
        widthOut = std::max<int>(widthOut, rec.box().right);
    std::size_t next = offset + std::size_t(length);
    if (type == store::kTypeColumn || type == store::kTypeText) {
        if (type == store::kTypeText) {
            need(next, 2, "a text's style index");
            next += 2;
        }
        const std::size_t left = std::min(remaining(next), end - next);
        const void* nul = std::memchr(at(next), 0, left);
        if (!nul) refuse(next, "an unterminated string");
        next = std::size_t(static_cast<const std::uint8_t*>(nul) - m_bytes.data()) + 1;
        if (next - offset > std::size_t(store::StaffBlockRef::kMaxSize)) refuse(offset, "a string longer than a staff");
    } else if (isLineBegin(tag)) {
        const int segments = store::viewOf<store::LineStartRec>(r).segmentCount();
        if (segments < 1 || segments > 255) refuse(offset + 18, "a line of " + std::to_string(segments) + " segments");
        const TagWord endTag = lineEndTag(tag);
        const int endLength = store::typeLength(store::RecordTypeIndexOfTag(endTag));
        for (int s = 1; s < segments; ++s) {
            need(next, std::size_t(endLength), "a line's end record");
            const store::RecordView segment = store::viewOf<store::RecordView>(at(next));
            if (segment.tag() != endTag || segment.length() != endLength)
                refuse(next, "segment " + std::to_string(s) + " of a line is not its end record");
            next += std::size_t(endLength);
        }
    } else if (store::recordShape(tag) == store::RecordShape::End && type >= 0) {
        refuse(offset, "a line's end record without its begin");
    }
    return next;
}

// Kind 2: the whole staff block, sized by its own allocated-size word.
std::size_t FormParser::parseStaffImage(std::size_t offset) {
    need(offset, 1 + store::StaffBlockRef::kHeaderSize, "a staff image");
    if (*at(offset) != 2) refuse(offset, "a staff image item expected, kind " + std::to_string(*at(offset)));
    const std::size_t block = offset + 1;
    const int allocated = store::viewOf<store::StaffBlockRef>(at(block)).allocatedSize();
    if (allocated < store::StaffBlockRef::kInitialSize || allocated > store::StaffBlockRef::kMaxSize ||
        allocated % store::StaffBlockRef::kGrowth != 0)
        refuse(block + 34, "staff block size " + std::to_string(allocated));
    need(block, std::size_t(allocated), "a staff image");
    const store::StreamCheck check = store::validateStaffBlock(m_bytes.subspan(block, std::size_t(allocated)));
    if (!check) refuse(block, "staff image: " + check.message);
    parseStringArea(block, allocated);
    return block + std::size_t(allocated);
}

// The chain of strings from key 4 to the terminator, and every key a record holds naming one of
// its entries (or none: below 4).
void FormParser::parseStringArea(std::size_t blockOffset, int allocated) {
    const std::uint8_t* block = at(blockOffset);
    const store::StaffBlockRef b(const_cast<std::uint8_t*>(block));
    const int length = b.stringAreaLength();
    const std::uint8_t* end = block + allocated;
    std::vector<bool> starts(std::size_t(length) + 1, false);
    int key = 4;
    while (key < length) {
        const store::StaffStringEntryRef entry = b.stringEntry(key);
        const int n = entry.length();
        if (n < 5 || n > length - key) refuse(blockOffset + std::size_t(allocated - key), "a broken string entry");
        if (!entry.isTerminated()) refuse(blockOffset + std::size_t(allocated - key - 1), "an unterminated staff string");
        starts[std::size_t(key)] = true;
        key += n;
    }
    if (key != length || platform::loadU32le(end - length) != 0)
        refuse(blockOffset + std::size_t(allocated - length), "the string area does not end in its terminator");
    for (int off = 0; off < b.sendOffset();) {
        const store::RecordView r(b.record(off));
        const int type = r.type();
        // The key's place in the form, for the refusal.
        const int keyAt = type == store::kTypeText ? 16 : type == store::kTypeColumn ? 22 : -1;
        if (keyAt >= 0) {
            const int k = type == store::kTypeText ? store::TextRec(r.data()).textKey() : store::ColumnRec(r.data()).textKey();
            if (k >= 4 && (k > length || !starts[std::size_t(k)]))
                refuse(blockOffset + std::size_t(store::StaffBlockRef::kHeaderSize + off + keyAt),
                       "string key " + std::to_string(k) + " names no string");
        }
        off += r.length();
    }
}

void FormParser::parseExcerpt(std::size_t offset) {
    need(offset, sz::kExcerpt, "the score excerpt");
    m_sizeCount = std::int16_t(platform::loadU16le(at(offset)));
    m_partCount = std::int16_t(platform::loadU16le(at(offset + store::StaffSizeTableRef::kSize)));
    if (m_sizeCount < 0 || m_sizeCount > store::StaffSizeTableRef::kMaxEntries)
        refuse(offset, "staff size count " + std::to_string(m_sizeCount));
    if (m_partCount < 0 || m_partCount > store::PartTableRef::kMaxEntries)
        refuse(offset + store::StaffSizeTableRef::kSize, "part count " + std::to_string(m_partCount));
    parseStaffLayout(offset + store::StaffSizeTableRef::kSize + store::PartTableRef::kSize, m_sizeCount, m_partCount);
}

// A staff layout table whose entries name staff sizes and parts the excerpt holds.
void FormParser::parseStaffLayout(std::size_t offset, int sizes, int parts) {
    need(offset, store::StaffLayoutRef::kSize, "a staff layout");
    const store::StaffLayoutRef layout(const_cast<std::uint8_t*>(at(offset)));
    const int count = layout.count();
    if (count > store::StaffLayoutRef::kMaxEntries) refuse(offset + 6, "staff layout count " + std::to_string(count));
    for (int i = 0; i < count; ++i) {
        const store::StaffLayoutEntryRef e = layout.entry(i);
        const std::size_t where = offset + 8 + std::size_t(i) * store::StaffLayoutEntryRef::kSize;
        if (e.sizeIndex() >= sizes) refuse(where + 3, "staff size index " + std::to_string(e.sizeIndex()));
        if (e.partStaffRef() >= store::StaffLayoutRef::kMaxEntries)
            refuse(where + 1, "part staff " + std::to_string(e.partStaffRef()));
        for (int v = 0; v < 4; ++v)
            if (e.voicePart(v) >= parts && parts > 0) refuse(where + 4 + std::size_t(v), "part index " + std::to_string(e.voicePart(v)));
    }
}

// A system item (its block at `blockOffset`) and the staff images after it.
std::size_t FormParser::parseSystem(std::size_t offset, std::size_t blockOffset) {
    need(blockOffset, store::SystemBlockRef::kSize, "a system block");
    const store::SystemBlockRef system(const_cast<std::uint8_t*>(at(blockOffset)));
    parseStaffLayout(blockOffset + 2, m_sizeCount, m_partCount);
    const int staves = system.staffCount();
    if (staves < 1 || staves > store::kMaxStaves) refuse(blockOffset + 450, "staff count " + std::to_string(staves));
    std::size_t next = blockOffset + store::SystemBlockRef::kSize;
    for (int s = 0; s < staves; ++s) next = parseStaffImage(next);
    (void)offset;
    return next;
}

std::size_t FormParser::parsePage(std::size_t offset) {
    need(offset, sz::kPageItem, "a page item");
    if (*at(offset) != 4) refuse(offset, "a page item expected, kind " + std::to_string(*at(offset)));
    const store::PageBlockRef page(const_cast<std::uint8_t*>(at(offset + 1)));
    const int systems = page.systemCount();
    if (systems < 0 || systems > store::kMaxSystems) refuse(offset + 1 + 284, "system count " + std::to_string(systems));
    std::size_t next = offset + sz::kPageItem;
    for (int s = 0; s < systems; ++s) {
        need(next, 1, "a system item");
        if (*at(next) != 3) refuse(next, "a system item expected, kind " + std::to_string(*at(next)));
        next = parseSystem(next, next + 1);
    }
    return next;
}

std::size_t FormParser::parseScorePart(std::size_t offset) {
    need(offset, sz::kScorePartItem, "a score part item");
    parseExcerpt(offset + 1);
    const std::size_t block = offset + 1 + sz::kExcerpt;
    const store::ScorePartBlockRef part(const_cast<std::uint8_t*>(at(block)));
    const int pages = part.pageCount();
    if (pages < 1 || pages > store::kMaxPages) refuse(block + 7312, "page count " + std::to_string(pages));
    std::size_t next = offset + sz::kScorePartItem;
    for (int p = 0; p < pages; ++p) next = parsePage(next);
    return next;
}

}  // namespace

std::optional<ValidatedClipboard> ValidateScoreClipboard(std::span<const std::uint8_t> bytes,
                                                         ClipboardProblem* problem) {
    ValidatedClipboardParts parts;
    try {
        FormParser(bytes).parse(parts);
    } catch (const Refusal& r) {
        if (problem) *problem = {r.offset, r.message};
        return std::nullopt;
    }
    ValidatedClipboard form;
    form.m_bytes.assign(bytes.begin(), bytes.end());
    form.m_styleCount = parts.styleCount;
    form.m_firstKind = parts.firstKind;
    form.m_records = std::move(parts.records);
    form.m_recordsWidth = parts.recordsWidth;
    form.m_systemCount = parts.systemCount;
    if (problem) *problem = {};
    return form;
}

}  // namespace model
