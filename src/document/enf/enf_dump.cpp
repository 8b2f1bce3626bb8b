/*
 * Turns a score read from an ENF file into indented text by walking its memory blocks from the
 * header down to the records of each staff. dumpEnf drives a Dumper, whose methods print their own
 * level, call the next one down and append to one shared string. A block stays locked while its
 * level and those below it are printed, and a part, page, system or staff that gives no block is
 * skipped. The counts that index parts, pages, systems, staves and layout entries are capped
 * first, so a wrong count can't run past a table.
 */
#include "document/enf/enf_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/memory_blocks.h"
#include "platform/text_encoding.h"
#include "store/block_layouts.h"
#include "store/record_types.h"
#include "store/record_view.h"

namespace document::enf {

using platform::BlockLock;
using namespace store;

namespace {

// Output past 511 characters is cut, so long pieces such as hex data and record fields are
// appended by the callers instead. The arguments go through C varargs: a std::string has to be
// passed as c_str().
std::string format(const char* fmt, auto... args) {
    char s[512];
    std::snprintf(s, sizeof s, fmt, args...);
    return s;
}

// A text field shown quoted, as UTF-8.
std::string quoted(const void* field, int size) {
    // strnlen stops at the NUL or at `size`, so a field filled to its last byte without a
    // terminator is still read within its bounds.
    const char* p = static_cast<const char*>(field);
    std::string s = "\"";
    s += platform::cp1252ToUtf8({p, strnlen(p, std::size_t(size))});
    s += '"';
    return s;
}

// Bytes are parted by single spaces with none in front: 0x0A, 0xFF gives "0a ff".
std::string hex(const std::uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += format(i ? " %02x" : "%02x", p[i]);
    return s;
}

std::string rect(const ShortRect& r) { return format("(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom); }

std::string pageFormat(PageFormatRef f) {
    std::string s;
    // Word 0 is left out because the file doesn't hold it; ReadPageFormat sets it to 1 for every
    // format it reads.
    for (int i = 1; i < PageFormatRef::kWords; ++i) {
        if (i > 1) s += ',';
        s += std::to_string(f.word(i));
    }
    return s;
}

std::string tagText(const std::uint8_t* r) {
    std::string s;
    // A byte outside printable ASCII becomes '?', so a damaged tag can't put control characters or
    // line breaks into the dump.
    for (int i = 0; i < 4; ++i) s += r[i] >= 0x20 && r[i] < 0x7F ? char(r[i]) : '?';
    return s;
}

class Dumper {
public:
    std::string out;

    // Each depth is two spaces: depth 3 indents by six.
    void line(int depth, const std::string& text) { out += std::string(std::size_t(2 * depth), ' ') + text + "\n"; }

    // Text styles and drum sections come from the tables of the read result, everything else from
    // the context, so both must belong to the same read.
    void header(const EnfReadResult& read, ScoreContext& ctx) {
        line(0, format("ENF version %d", read.version));
        line(0, format("text styles %d", read.tables.textStyles.GetSize()));
        for (int i = 0; i < read.tables.textStyles.GetSize(); ++i) {
            const model::TextStyle& s = read.tables.textStyles.GetAt(i);
            line(1, format("%d %s height=%d weight=%d italic=%u charset=%u face=%s colour=%06x flags=%u", i,
                           quoted(s.name().c_str(), model::TextStyle::kNameSize).c_str(), s.height(), s.weight(),
                           s.italicByte(), s.charSet(),
                           quoted(s.faceName().c_str(), model::TextStyle::kFaceNameSize).c_str(), s.colour(),
                           s.flags()));
        }
        StaffSizeTableRef sizes = ctx.staffSizes();
        std::string sizeText = format("staff sizes %d:", sizes.count());
        for (int i = 0; i < sizes.count(); ++i) sizeText += format(" %dx%d", sizes.lines(i), sizes.height(i));
        line(0, sizeText);
        PartTableRef parts = ctx.partTable();
        // Without the cast a negative word would be widened to int and print eight digits: -1
        // would show as ffffffff, not ffff.
        line(0, format("part table %d word=%04x", parts.count(), std::uint16_t(parts.instrumentNameSet())));
        for (int i = 0; i < parts.count(); ++i) {
            PartEntryRef e = parts.entry(i);
            line(1, format("%d id=%d key=%u %s %s A=%04x B=%04x C=%08x", i, e.id(), e.partKey(),
                           quoted(e.longName(), PartEntryRef::kLongNameSize).c_str(),
                           quoted(e.shortName(), PartEntryRef::kShortNameSize).c_str(),
                           std::uint16_t(e.programWord()), std::uint16_t(e.transpositionWord()), e.colour()));
        }
        // The line is missing altogether when the flag is off, which keeps that case apart from a
        // list that is present but empty and prints a count of 0.
        if (read.hasDrumSections) {
            line(0, format("drum sections %zu", read.tables.drumSections.size()));
            for (const DrumSection& s : read.tables.drumSections)
                line(1, format("start=%d value=%d %s", s.startMeasure, s.value,
                               quoted(s.styleName.c_str(), int(s.styleName.size()) + 1).c_str()));
        }
        line(0, "page format " + pageFormat(ctx.scorePageFormat()));
        line(0, "title " + quoted(ctx.title, ScoreContext::kTitleSize) + " composer " +
                    quoted(ctx.composer, ScoreContext::kTitleSize));
        line(0, format("first measure offset=%d tempo=%d beat unit=%d", ctx.firstMeasureOffset, ctx.tempo,
                       ctx.tempoBeatUnit));
        if (ctx.tempoBlock) {
            BlockLock block(ctx.tempoBlock);
            line(0, format("extra data %d bytes: ", ctx.tempoBlockSize) + hex(block.data(), std::size_t(ctx.tempoBlockSize)));
        } else {
            line(0, "extra data 0 bytes");
        }
        line(0, format("channels next=%u/%u rotation=%d solo=%u/%u flag=%u", ctx.rotationPort, ctx.rotationChannel,
                       ctx.rotationDirection, ctx.soloPort, ctx.soloChannel, ctx.portFlag));
        line(1, "port values " + hex(ctx.portValues, kPorts));
        for (int port = 0; port < kPorts; ++port) {
            // A port whose sixteen counts are all zero gets no line, which keeps the dump short.
            const std::uint8_t* counts = ctx.channelUseCounts[port];
            if (std::any_of(counts, counts + kChannels, [](std::uint8_t c) { return c != 0; }))
                line(1, format("port %d use counts ", port) + hex(counts, kChannels));
        }
    }

    void layout(int depth, StaffLayoutRef l) {
        line(depth, format("layout indents=%u,%u staves=%u", l.leftIndent(), l.rightIndent(), l.count()));
        // The line above prints the count as stored and only the loop is capped, so an oversized
        // count still shows up in a diff.
        for (int i = 0; i < std::min<int>(l.count(), StaffLayoutRef::kMaxEntries); ++i) {
            StaffLayoutEntryRef e = l.entry(i);
            line(depth + 1, format("%d kind=%u ref=%u number=%u size=%u voices=%u,%u,%u,%u distance=%u grouping=%04x",
                                   i, e.staffKind(), e.partStaffRef(), e.staffNumber(), e.sizeIndex(), e.voicePart(0),
                                   e.voicePart(1), e.voicePart(2), e.voicePart(3), e.distance(), e.grouping()));
        }
    }

    // The raw bytes printed first are the first four of the block. Names and voice settings have
    // no count of their own: entry i of each belongs to staff i of the part's layout.
    void scorePart(int index, ScorePartBlockRef part) {
        line(0, format("score part %d bytes=%s name=%s abbreviation=%s header y=%d switches=%u limit=%u", index,
                       hex(part.data(), 4).c_str(), quoted(part.longName(), ScorePartBlockRef::kLongNameSize).c_str(),
                       quoted(part.shortName(), ScorePartBlockRef::kShortNameSize).c_str(), part.headerY(),
                       part.headerSwitches(), part.voiceLimit()));
        line(1, "page format " + pageFormat(part.pageFormat()));
        layout(1, part.staffLayout());
        for (int i = 0; i < std::min<int>(part.staffLayout().count(), StaffLayoutRef::kMaxEntries); ++i) {
            StaffNameEntryRef names = part.staffName(i);
            std::string voices;
            for (int v = 0; v < 4; ++v) {
                if (v) voices += " | ";
                voices += hex(part.voiceSettings(i, v).data(), VoiceSettingsRef::kSize);
            }
            line(1, format("staff %d part=%d name=%s abbreviation=%s", i, names.partEntry(),
                           quoted(names.name(), StaffNameEntryRef::kNameSize).c_str(),
                           quoted(names.abbreviation(), StaffNameEntryRef::kAbbreviationSize).c_str()));
            line(2, "voices " + voices);
        }
        // A negative page count becomes 0 and prints no pages.
        for (int p = 0; p < std::clamp<int>(part.pageCount(), 0, kMaxPages); ++p) {
            BlockLock page(part.pageHandle(p));
            // `this->` is needed because the local lock named `page` hides the method of that
            // name.
            if (page) this->page(p, PageBlockRef(page.data()));
        }
    }

    void page(int index, PageBlockRef page) {
        line(1, format("page %d bytes=%s image=%s index=%d", index, hex(page.data(), 2).c_str(),
                       quoted(page.imagePath(), PageBlockRef::kImagePathSize).c_str(), page.imageIndex()));
        line(2, "page format " + pageFormat(page.pageFormat()));
        for (int s = 0; s < std::clamp<int>(page.systemCount(), 0, kMaxSystems); ++s) {
            BlockLock system(page.systemHandle(s));
            // The index still moves on, so a system without a block shows as a gap in the printed
            // numbers.
            if (!system) continue;
            SystemBlockRef sy(system.data());
            line(2, format("system %d bytes=%s rect=%s", s, hex(sy.data(), 2).c_str(), rect(sy.rect().get()).c_str()));
            layout(3, sy.staffLayout());
            for (int t = 0; t < std::clamp<int>(sy.staffCount(), 0, kMaxStaves); ++t) {
                BlockLock staff(sy.staffHandle(t));
                if (staff) this->staff(t, StaffBlockRef(staff.data()));
            }
        }
    }

    // Prints the block's own fields, then the records from offset 0 up to the stream end, then the
    // strings kept at the far end of the block.
    void staff(int index, StaffBlockRef b) {
        line(3, format("staff %d bytes=%s rect=%s w16=%d w18=%d w20=%d size=%u free=%d end=%d send=%d strings=%d",
                       index, hex(b.data(), 2).c_str(), rect(b.rect().get()).c_str(), b.lyricPosition(), b.staffNumber(),
                       b.firstStaffNumber(), b.allocatedSize(), b.freeBytes(), b.streamEnd(), b.sendOffset(),
                       b.stringAreaLength()));
        // Steps by the record's length but at least by a short header, so a damaged length of 0
        // can't hold the loop in place.
        for (int off = 0; off < b.streamEnd(); off += std::max<int>(RecordView(b.record(off)).length(), kShortHeaderSize)) {
            const RecordView r(b.record(off));
            std::string text = format("%04d %s len=%u flags=%02x dx=%d", off, tagText(r.data()).c_str(), r.length(),
                                      r.flags(), r.anchorDx());
            if (r.shape() == RecordShape::Full) text += " box=" + rect(r.box());
            const int header = headerSize(r.tag());
            // A tag with a known layout is described field by field; any other shows its bytes
            // after the header as hex. The test against the header size also keeps the subtraction
            // from going negative, which as a size_t would be a huge count.
            if (findRecordLayout(r.tag())) {
                const std::string data = describeRecordData(r.data());
                if (!data.empty()) text += " " + data;
            } else if (r.length() > header) {
                text += " raw=" + hex(r.data() + header, std::size_t(r.length() - header));
            }
            line(4, text);
        }
        // Strings are walked backwards from the end of the block. A key is 4 plus the lengths of
        // the entries already passed, and an entry of length n begins at end - key - n + 4. With
        // an area of 20 and lengths 12 and 8, the keys are 4 and 16, the second entry begins
        // exactly at end - 20, and key 24 ends the loop.
        const int end = b.allocatedSize(), area = b.stringAreaLength();
        for (int key = 4; key <= area;) {
            const StaffStringEntryRef entry = b.stringEntry(key);
            const int n = entry.length();
            // A length under 5 would give a negative text size, and 0 would never advance. The
            // second test stops at an entry that would begin before the string area: in an area of
            // 20, key 16 with length 9 begins at end - 21.
            if (n < 5 || end - key - n + 4 < end - area) break;
            // Five bytes of each entry aren't text, so a length of 12 leaves at most 7 characters.
            line(4, format("string key=%d style=%d ", key, entry.style()) + quoted(entry.chars(), n - 5));
            key += n;
        }
    }
};

}  // namespace

// The header comes first, then the parts in the order of their handles; a part without a block
// leaves a gap in the numbers.
std::string dumpEnf(const EnfReadResult& read, ScoreContext& ctx) {
    Dumper d;
    d.header(read, ctx);
    for (int i = 0; i < std::clamp<int>(ctx.scorePartCount, 0, kMaxScoreParts); ++i) {
        BlockLock part(ctx.scorePartHandles[i]);
        if (part) d.scorePart(i, ScorePartBlockRef(part.data()));
    }
    return d.out;
}

}  // namespace document::enf
