// The writer of ENF files (layout: enf_format.h and enf_score.h).
#include <algorithm>
#include <cstring>

#include "document/enf/enf_score.h"
#include "document/enf/record_codec.h"
#include "platform/memory_blocks.h"
#include "platform/progress.h"
#include "platform/messages.h"
#include "platform/text_encoding.h"
#include "store/record_view.h"
#include "store/score_tree.h"
#include "store/stream_validator.h"

namespace document::enf {

using platform::BlockLock;
using namespace store;

namespace {

// Thrown for a score whose blocks the store would not accept back.
struct BadScore {
    // Text for the result's error field: writeEnf copies it there, so it should read as a reason
    // on its own.
    std::string what;
};
// The user cancelled the write.
struct Cancelled {};

// Writes a score depth first: header, then for each score part its pages, their systems and their
// staves. Each level clamps its count once, writes the clamped number and loops to the same
// number, so the counts in the output match the entries after them. A block stays locked while
// everything below it is written, and faults leave as exceptions that writeEnf catches.
class Writer {
public:
    // Both arguments are kept as references and must outlive the writer.
    Writer(EnfOutput& out, const EnfWriteOptions& options) : m_out(out), m_options(options) {}

    void header(ScoreContext& ctx, const EnfSideTables& side) {
        m_out.WriteTag(kEnfMagic);
        m_out.WriteBE16(kEnfVersion);
        // The count goes out as 16 bits, so the loop stops at the same limit: 70000 styles would
        // give a count of 65535 and 65535 entries.
        const int styles = std::min(side.textStyles.GetSize(), 0xFFFF);
        m_out.WriteBE16(std::uint16_t(styles));
        for (int i = 0; i < styles; ++i) m_out.WriteBytes(side.textStyles.GetAt(i).bytes());

        StaffSizeTableRef sizes = ctx.staffSizes();
        const int sizeCount = std::clamp<int>(sizes.count(), 0, StaffSizeTableRef::kMaxEntries);
        m_out.WriteBE16(std::uint16_t(sizeCount));
        for (int i = 0; i < sizeCount; ++i) {
            m_out.WriteBE16(std::uint16_t(sizes.lines(i)));
            m_out.WriteBE16(std::uint16_t(sizes.height(i)));
        }

        PartTableRef parts = ctx.partTable();
        const int partCount = std::clamp<int>(parts.count(), 0, PartTableRef::kMaxEntries);
        m_out.WriteBE16(std::uint16_t(partCount));
        m_out.WriteBE16(std::uint16_t(parts.instrumentNameSet()));
        for (int i = 0; i < partCount; ++i) partEntry(parts.entry(i));

        drumSections(side.drumSections);
        m_out.WritePageFormat(ctx.scorePageFormat());
        // Must be the same clamp as in writeEnf, which calls scorePart once for each part counted
        // here.
        m_out.WriteBE16(std::uint16_t(std::clamp<int>(ctx.scorePartCount, 0, kMaxScoreParts)));
        m_out.WriteString(reinterpret_cast<const std::uint8_t*>(ctx.title), ScoreContext::kTitleSize);
        m_out.WriteString(reinterpret_cast<const std::uint8_t*>(ctx.composer), ScoreContext::kTitleSize);
        m_out.WriteBE16(std::uint16_t(ctx.firstMeasureOffset));
        m_out.WriteBE16(std::uint16_t(ctx.tempo));
        m_out.WriteBE16(std::uint16_t(ctx.tempoBeatUnit));
        extraData(ctx);
        m_out.WriteU8(ctx.rotationPort);
        m_out.WriteU8(ctx.rotationChannel);
        m_out.WriteBE16(std::uint16_t(ctx.rotationDirection));
        m_out.WriteU8(ctx.soloPort);
        m_out.WriteU8(ctx.soloChannel);
        // Goes out as one run from the first element, so the two-dimensional array has to stay an
        // array of single bytes without gaps.
        m_out.WriteBytes({&ctx.channelUseCounts[0][0], std::size_t(kPorts * kChannels)});
        m_out.WriteBytes({ctx.portValues, std::size_t(kPorts)});
        m_out.WriteU8(ctx.portFlag);
    }

    void scorePart(ScorePartBlockRef part) {
        m_out.WriteU8(part.flags());
        m_out.WriteU8(part.setting1());
        m_out.WriteU8(part.setting2());
        m_out.WriteU8(part.settings());
        m_out.WritePageFormat(part.pageFormat());
        StaffLayoutRef layout = part.staffLayout();
        m_out.WriteStaffLayout(layout);
        // No count is written in front of the names: their number is that of the staff layout just
        // written.
        const int staves = std::clamp<int>(layout.count(), 0, StaffLayoutRef::kMaxEntries);
        for (int i = 0; i < staves; ++i) {
            StaffNameEntryRef names = part.staffName(i);
            m_out.WriteBE16(std::uint16_t(names.partEntry()));
            m_out.WriteString(names.nameField(), StaffNameEntryRef::kNameSize);
            m_out.WriteString(names.abbreviationField(), StaffNameEntryRef::kAbbreviationSize);
        }
        // The settings of all kVoiceSettingsStaves staves with four voices each, whatever the
        // number of staves in the layout. They are taken as one run starting at staff 0, voice 0,
        // so they must lie next to each other in the block.
        m_out.WriteBytes({part.voiceSettings(0, 0).data(), std::size_t(kVoiceSettingsStaves * 4 * VoiceSettingsRef::kSize)});
        m_out.WriteBE16(std::uint16_t(part.headerY()));
        m_out.WriteU8(part.headerSwitches());
        // Only the low seven bits are kept: 0x83 goes out as 0x03.
        m_out.WriteU8(part.voiceLimit() & 0x7F);
        m_out.WriteString(part.longNameField(), ScorePartBlockRef::kLongNameSize);
        m_out.WriteString(part.shortNameField(), ScorePartBlockRef::kShortNameSize);
        const int pages = std::clamp<int>(part.pageCount(), 0, kMaxPages);
        m_out.WriteBE16(std::uint16_t(pages));
        for (int p = 0; p < pages; ++p) {
            BlockLock page(part.pageHandle(p));
            // The page count is already in the output, so leaving out a page would make the reader
            // take the next bytes for one. The write ends instead.
            if (!page) throw BadScore{"a page block is missing"};
            this->page(PageBlockRef(page.data()));
        }
    }

private:
    void partEntry(PartEntryRef e) {
        // The id takes the low 15 bits and the part key flag the top one: id 5 with a part key is
        // written as 0x8005.
        m_out.WriteBE16(std::uint16_t((e.id() & 0x7FFF) | (e.partKey() ? 0x8000 : 0)));
        m_out.WriteString(e.longNameField(), PartEntryRef::kLongNameSize);
        m_out.WriteString(e.shortNameField(), PartEntryRef::kShortNameSize);
        m_out.WriteBE16(std::uint16_t(e.programWord()));
        m_out.WriteBE16(std::uint16_t(e.transpositionWord()));
        m_out.WriteBE32(e.colour());
    }

    // Sections without a style name are left out.
    void drumSections(const std::vector<DrumSection>& sections) {
        // Used for the count and for the loop, so that the number written equals the number of
        // sections that follow.
        const auto named = [](const DrumSection& s) { return !s.styleName.empty(); };
        m_out.WriteBE16(std::uint16_t(std::count_if(sections.begin(), sections.end(), named)));
        for (const DrumSection& s : sections) {
            if (!named(s)) continue;
            m_out.WriteBE32(std::uint32_t(s.startMeasure));
            m_out.WriteBE32(std::uint32_t(s.value));
            // Cut to what the 16-bit length can tell, so that length and characters agree.
            const std::size_t n = std::min<std::size_t>(s.styleName.size(), 0xFFFF);
            m_out.WriteBE16(std::uint16_t(n));
            m_out.WriteBytes({reinterpret_cast<const std::uint8_t*>(s.styleName.data()), n});
        }
    }

    // The extra data as its block holds it; a length without a block is written as 0.
    void extraData(ScoreContext& ctx) {
        // A negative length counts as 0, and then the block isn't locked at all.
        const int length = ctx.tempoBlock ? std::max<int>(ctx.tempoBlockSize, 0) : 0;
        m_out.WriteBE16(std::uint16_t(length));
        if (!length) return;
        BlockLock block(ctx.tempoBlock);
        // The block may be larger than the length; only its first length bytes are written.
        if (!block || block.size() < std::size_t(length)) throw BadScore{"the extra data block is shorter than its length"};
        m_out.WriteBytes({block.data(), std::size_t(length)});
    }

    void page(PageBlockRef page) {
        m_out.WriteU8(page.flags());
        m_out.WriteU8(page.kept1());
        m_out.WritePageFormat(page.pageFormat());
        m_out.WriteString(page.imagePathField(), PageBlockRef::kImagePathSize);
        m_out.WriteBE16(std::uint16_t(page.imageIndex()));
        const int systems = std::clamp<int>(page.systemCount(), 0, kMaxSystems);
        m_out.WriteBE16(std::uint16_t(systems));
        for (int s = 0; s < systems; ++s) {
            BlockLock system(page.systemHandle(s));
            if (!system) throw BadScore{"a system block is missing"};
            this->system(SystemBlockRef(system.data()));
        }
    }

    void system(SystemBlockRef system) {
        m_out.WriteU8(system.flags());
        m_out.WriteU8(system.kept1());
        m_out.WriteStaffLayout(system.staffLayout());
        m_out.WriteShortRect(system.rect().data());
        const int staves = std::clamp<int>(system.staffCount(), 0, kMaxStaves);
        m_out.WriteBE16(std::uint16_t(staves));
        for (int t = 0; t < staves; ++t) {
            BlockLock staff(system.staffHandle(t));
            if (!staff) throw BadScore{"a staff block is missing"};
            this->staff(staff.data(), staff.size());
        }
    }

    void staff(std::uint8_t* data, std::size_t blockSize) {
        // Asked once a staff, so a cancel takes effect between staves. The write stops only when
        // StepProgress answers false and the cancelled callback then confirms it; without a
        // callback it goes on.
        if (!platform::StepProgress() && m_options.cancelled && m_options.cancelled()) throw Cancelled{};
        StaffBlockRef b(data);
        // A block too short for a staff header has no allocated size to read, so 0 stands in and
        // the check below gets an empty range.
        const std::size_t size = blockSize < StaffBlockRef::kHeaderSize ? 0 : b.allocatedSize();
        if (size > blockSize) throw BadScore{"a staff block is shorter than its allocated size"};
        // Has to come before the record loop, which steps by each record's own length byte and
        // tests nothing: a length of 0 would keep it in place for ever.
        if (const StreamCheck check = validateStaffBlock({data, size}); !check)
            throw BadScore{"staff block: " + check.message};
        m_out.WriteU8(b.flags());
        m_out.WriteU8(b.kept1());
        m_out.WriteShortRect(b.rect().data());
        m_out.WriteBE16(std::uint16_t(b.lyricPosition()));
        m_out.WriteBE16(std::uint16_t(b.staffNumber()));
        m_out.WriteBE16(std::uint16_t(b.firstStaffNumber()));
        m_out.WriteBE16(b.allocatedSize());
        m_out.WriteBE16(std::uint16_t(b.freeBytes()));
        m_out.WriteBE16(std::uint16_t(b.streamEnd()));
        m_out.WriteBE16(std::uint16_t(b.sendOffset()));
        m_out.WriteBE16(std::uint16_t(b.stringAreaLength()));
        // Fixed-size records are gathered and appended a buffer at a time.
        std::uint8_t* buffer = m_buffer.data();
        // Bytes gathered in the buffer and not yet appended.
        std::size_t n = 0;
        const auto flush = [&] {
            m_out.WriteBytes({buffer, n});
            n = 0;
        };
        for (int off = 0; off < b.streamEnd(); off += RecordView(b.record(off)).length()) {
            // encodeFixedRecord isn't told how much room is left, so the longest fixed record must
            // fit before it is called.
            if (m_buffer.size() - n < kMaxFixedRecordBytes) flush();
            if (const std::size_t k = encodeFixedRecord(buffer + n, b.record(off))) {
                n += k;
                continue;
            }
            // writeRecord appends straight to the output, so the records gathered before this one
            // have to go out first or the order would change.
            flush();
            // False means a tag without a layout. The record has been written all the same, with
            // its data bytes unchanged, and the user is only told of it.
            if (!writeRecord(m_out, b.record(off))) unknownChunk(loadTag(b.record(off)));
        }
        flush();
        // The strings sit at the end of the allocated size: with 1000 bytes allocated and 120 of
        // strings, bytes 880 to 999 are written. The free gap between the stream's end and the
        // strings is not written, only its size above.
        m_out.WriteBytes({data + size - std::size_t(b.stringAreaLength()), std::size_t(b.stringAreaLength())});
    }

    // A callback in the options takes the place of the message box.
    void unknownChunk(TagWord tag) {
        if (m_options.unknownChunkSaved) {
            m_options.unknownChunkSaved(tag);
            return;
        }
        // The tag's lowest byte is its first letter. The array has no closing zero, so its length
        // is passed along.
        const char letters[4] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24)};
        platform::showMessage(platform::formatMessage(kMsgUnknownChunkSaved, platform::cp1252ToUtf8({letters, 4})),
                              platform::MessageIcon::Warning);
    }

    EnfOutput& m_out;
    const EnfWriteOptions& m_options;
    // Allocated once and used again for each staff.
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(65536);
};

}  // namespace

// Faults in the score and a cancel come back in the result. The bytes appended before either one
// stay in the output, so a caller must look at ok before using them.
EnfWriteResult writeEnf(ScoreContext& ctx, const EnfSideTables& side, EnfOutput& out, const EnfWriteOptions& options) {
    EnfWriteResult result;
    // The file is at most its staff blocks and a few kilobytes a score part: one allocation.
    std::size_t estimate = 65536;
    forEachStaffBlock(ctx, [&](const StaffPlace& place) { estimate += platform::blockSize(place.handle) + 64; });
    forEachScorePart(ctx, [&](ScorePartBlockRef, int) { estimate += 16384; });
    // The output may hold bytes already, so the estimate is added to its present size. A low
    // estimate costs only another allocation.
    out.reserve(out.size() + estimate);
    try {
        Writer writer(out, options);
        writer.header(ctx, side);
        const int parts = std::clamp<int>(ctx.scorePartCount, 0, kMaxScoreParts);
        for (int i = 0; i < parts; ++i) {
            BlockLock part(ctx.scorePartHandles[i]);
            if (!part) throw BadScore{"a score part block is missing"};
            writer.scorePart(ScorePartBlockRef(part.data()));
        }
        // Reached only when the last part is written, so ok never goes with a partial score.
        result.ok = true;
    } catch (const BadScore& e) {
        result.error = e.what;
    } catch (const Cancelled&) {
        result.cancelled = true;
        result.error = "cancelled";
    }
    return result;
}

}  // namespace document::enf
