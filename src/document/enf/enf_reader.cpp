// The reader of ENF files (layout: enf_format.h and enf_score.h). Every field goes through the
// bounded cursor; every count, length and offset is checked before it is used.
#include <algorithm>
#include <cstring>
#include <new>

#include "document/enf/enf_score.h"
#include "document/enf/old_file_fixups.h"
#include "document/enf/staff_image.h"
#include "platform/block_for_overwrite.h"
#include "platform/memory_blocks.h"
#include "platform/progress.h"
#include "platform/messages.h"
#include "platform/text_encoding.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/stream_validator.h"
#include "store/voice_tables.h"

namespace document::enf {

using platform::BlockLock;
using namespace store;

namespace {

// Ends the read with a status that is not about the file's bytes.
struct ReadStop {
    // The status readEnf copies into the result; it separates refusals such as a bad magic, a user
    // stop or lack of memory from FormatError, which speaks for the bytes.
    EnfReadStatus status;
    std::string detail;
};

// Reads the file in one forward pass. The cursor never goes back, so the order of the read calls
// is the file's layout: moving, adding or dropping one shifts every field after it. Fields that
// only some versions have are guarded by a version test or read and dropped.
class Reader {
public:
    // Keeps references to all four arguments, so they must outlive the reader. The version in
    // m_records is set later, in read(), once it is known.
    Reader(EnfInput& in, ScoreContext& ctx, const EnfReadOptions& options, EnfReadResult& result)
        : m_in(in), m_ctx(ctx), m_options(options), m_result(result) {
        m_records.defaults = options.defaults;
        m_records.curvePoints = options.curvePoints;
    }

    // header() must run first because it sets the number of score parts for the loop, and
    // afterTree() last because it works on the finished tree. The largest link id is passed on
    // only when everything before it succeeded.
    void read() {
        std::uint8_t magic[4];
        m_in.ReadTag(magic);
        if (std::memcmp(magic, kEnfMagic, 4) != 0 && std::memcmp(magic, kEnfMagicOld, 4) != 0)
            throw ReadStop{EnfReadStatus::BadMagic, {}};
        m_version = m_in.ReadBE16();
        // Stored before the version is judged, so the result names the version even when the file
        // is refused for it.
        m_result.version = m_version;
        m_records.version = m_version;
        if (!isAcceptedEnfVersion(m_version))
            throw ReadStop{EnfReadStatus::BadVersion, "version " + std::to_string(m_version)};
        header();
        for (int i = 0; i < m_scorePartCount; ++i) scorePart(i);
        afterTree();
        m_result.largestLinkId = m_records.largestLinkId;
    }

private:
    void header() {
        const int v = m_version;
        const int styles = v >= 267 ? m_in.ReadBE16() : 0;
        // The style count has no limit of its own. Reading all the bytes first makes a false count
        // fail at the end of the file, before anything is reserved for it.
        const auto styleBytes = m_in.ReadBytes(std::size_t(styles) * model::TextStyle::kSize);
        std::vector<model::TextStyle> fileStyles;
        fileStyles.reserve(std::size_t(styles));
        for (int i = 0; i < styles; ++i)
            fileStyles.emplace_back(styleBytes.subspan(std::size_t(i) * model::TextStyle::kSize).first<model::TextStyle::kSize>());
        m_result.tables.textStyles = mapFileTextStyles(v, fileStyles, m_options.currentStyles);

        StaffSizeTableRef sizes = m_ctx.staffSizes();
        const int sizeCount = m_in.checkedCount(m_in.ReadBE16(), StaffSizeTableRef::kMaxEntries, "staff sizes");
        sizes.setCount(std::int16_t(sizeCount));
        for (int i = 0; i < sizeCount; ++i) {
            // Read in a statement of its own because C++ does not fix the order in which arguments
            // are evaluated; two reads inside one call could swap the values.
            const std::int16_t lines = std::int16_t(m_in.ReadBE16());
            sizes.setEntry(i, lines, std::int16_t(m_in.ReadBE16()), 0);
        }

        PartTableRef parts = m_ctx.partTable();
        const int partCount = m_in.checkedCount(m_in.ReadBE16(), PartTableRef::kMaxEntries, "part table entries");
        parts.setCount(std::int16_t(partCount));
        parts.setInstrumentNameSet(std::int16_t(m_in.ReadBE16()));
        for (int i = 0; i < partCount; ++i) partEntry(parts.entry(i));

        drumSections();
        m_in.ReadPageFormat(m_ctx.scorePageFormat());
        // The null layout makes the cursor pass over the entries without storing them.
        if (v < 276) m_in.ReadStaffLayout(StaffLayoutRef(), v);
        // Read as signed, so zero and anything from 0x8000 up fail the test for less than 1, and
        // checkedCount has only the upper limit left to test.
        const std::int16_t scoreParts = std::int16_t(m_in.ReadBE16());
        if (scoreParts < 1) m_in.corrupt("the score has no score part");
        m_in.checkedCount(std::uint16_t(scoreParts), kMaxScoreParts, "score parts");
        m_scorePartCount = scoreParts;
        m_in.ReadString(reinterpret_cast<std::uint8_t*>(m_ctx.title), ScoreContext::kTitleSize);
        m_in.ReadString(reinterpret_cast<std::uint8_t*>(m_ctx.composer), ScoreContext::kTitleSize);
        if (v >= 286) m_ctx.firstMeasureOffset = std::int16_t(m_in.ReadBE16());
        m_ctx.tempo = std::int16_t(m_in.ReadBE16());
        // Files before 265 store no beat unit and get 4; no bytes are read for it.
        m_ctx.tempoBeatUnit = v >= 265 ? std::int16_t(m_in.ReadBE16()) : 4;
        if (v >= 271) extraData();
        if (v >= 276) {
            m_ctx.rotationPort = m_in.ReadU8();
            m_ctx.rotationChannel = m_in.ReadU8();
            m_ctx.rotationDirection = std::int16_t(m_in.ReadBE16());
            m_ctx.soloPort = m_in.ReadU8();
            m_ctx.soloChannel = m_in.ReadU8();
            const auto counts = m_in.ReadBytes(std::size_t(kPorts * kChannels));
            std::memcpy(&m_ctx.channelUseCounts[0][0], counts.data(), counts.size());
        }
        if (v >= 287) {
            const auto values = m_in.ReadBytes(std::size_t(kPorts));
            std::memcpy(m_ctx.portValues, values.data(), values.size());
            m_ctx.portFlag = m_in.ReadU8();
        }
    }

    void partEntry(PartEntryRef e) {
        const std::uint16_t id = m_in.ReadBE16();
        // One word holds two values: the low 15 bits are the id and bit 15 is the part key. 0x8005
        // gives id 5 with key 1.
        e.setId(std::int16_t(id & 0x7FFF));
        e.setPartKey(id & 0x8000 ? 1 : 0);
        m_in.ReadString(e.longNameField(), PartEntryRef::kLongNameSize);
        m_in.ReadString(e.shortNameField(), PartEntryRef::kShortNameSize);
        e.setProgramWord(std::int16_t(m_in.ReadBE16()));
        if (m_version < 276) m_in.skip(4);
        e.setTranspositionWord(std::int16_t(m_in.ReadBE16()));
        e.setColour(m_in.ReadBE32());
    }

    void drumSections() {
        std::vector<DrumSection>& sections = m_result.tables.drumSections;
        // Set from the version alone, so an empty section list from a file that can carry sections
        // differs from a file that cannot.
        m_result.hasDrumSections = m_version >= 292;
        if (m_version >= 296) {
            // The count is not limited, but each section takes at least 10 bytes (4 + 4 + 2), so a
            // false count soon runs into the end of the file and raises the cursor's error.
            const int count = m_in.ReadBE16();
            for (int i = 0; i < count; ++i) {
                DrumSection s;
                s.startMeasure = std::int32_t(m_in.ReadBE32());
                s.value = std::int32_t(m_in.ReadBE32());
                // Unlike STR, this length counts no terminating zero: every byte read becomes part
                // of the name.
                const auto name = m_in.ReadBytes(m_in.ReadBE16());
                s.styleName.assign(reinterpret_cast<const char*>(name.data()), name.size());
                sections.push_back(std::move(s));
            }
        } else if (m_version >= 292) {
            const auto name = m_in.ReadBytes(m_in.ReadBE16());
            // Files 292 to 295 hold one name for the whole score. It becomes a single section from
            // 0 to the largest 32-bit value; an empty name adds no section.
            if (!name.empty())
                sections.push_back({0, 2147483647, std::string(reinterpret_cast<const char*>(name.data()), name.size())});
        }
    }

    void extraData() {
        const std::uint16_t length = m_in.ReadBE16();
        // The size is kept in a signed 16-bit field, so 32767 is the longest block it can express.
        if (length > 0x7FFF) m_in.corrupt("extra data of " + std::to_string(length) + " bytes");
        const auto bytes = m_in.ReadBytes(length);
        if (!length) return;
        // ReadGlobalBlock: the block is kept unlocked.
        const BlockHandle h = platform::allocBlock(length);
        BlockLock block(h);
        if (!block) {
            // The context does not hold this handle yet, so nothing else would free the block.
            platform::freeBlock(h);
            throw ReadStop{EnfReadStatus::OutOfMemory, {}};
        }
        std::memcpy(block.data(), bytes.data(), length);
        m_ctx.tempoBlock = h;
        // The lock ends with this function, so no data pointer may be kept; the block has to be
        // locked again through its handle.
        m_ctx.tempoBlockData = nullptr;
        m_ctx.tempoBlockSize = std::int16_t(length);
    }

    // A new block of the level, its handle already counted in the parent so that a failure
    // later leaves nothing the score does not free.
    static std::uint8_t* adopt(BlockHandle h, BlockLock& lock) {
        if (!h) throw ReadStop{EnfReadStatus::OutOfMemory, {}};
        // The lock belongs to the caller, so the returned pointer stays usable while the caller
        // fills the block and reads its children.
        lock = BlockLock(h);
        return lock.data();
    }

    void scorePart(int index) {
        m_place[0] = index;
        const BlockHandle h = AllocScorePartBlock();
        if (!h) throw ReadStop{EnfReadStatus::OutOfMemory, {}};
        m_ctx.scorePartHandles[index] = h;
        // The count grows by one with each attached block and is not set to the file's total at
        // once. After a failure it covers just the handles that exist. Pages, systems and staves
        // follow the same rule.
        m_ctx.scorePartCount = std::int16_t(index + 1);
        BlockLock lock;
        ScorePartBlockRef part(adopt(h, lock));
        const int v = m_version;
        part.setFlags(m_in.ReadU8());
        part.setSetting1(m_in.ReadU8());
        part.setSetting2(m_in.ReadU8());
        part.setSettings(m_in.ReadU8());
        m_in.ReadPageFormat(part.pageFormat());
        if (v < 276) m_in.ReadStaffLayout(StaffLayoutRef(), v);
        StaffLayoutRef layout = part.staffLayout();
        m_in.ReadStaffLayout(layout, v);
        // The count comes from the layout just read, which ReadStaffLayout has limited to 36
        // entries, so it needs no further check here.
        for (int i = 0; i < layout.count(); ++i) {
            StaffNameEntryRef names = part.staffName(i);
            // Older files store no part index here; -1 is set without reading anything.
            names.setPartEntry(v >= 276 ? std::int16_t(m_in.ReadBE16()) : std::int16_t(-1));
            m_in.ReadString(names.nameField(), StaffNameEntryRef::kNameSize);
            m_in.ReadString(names.abbreviationField(), StaffNameEntryRef::kAbbreviationSize);
        }
        // The stored table has 36 staves from 288, 32 in 276 to 287, and none before. At 4 voices
        // of 10 bytes that is 1440, 1280 or 0 bytes. A shorter table fills the start of the
        // block's table and leaves the remaining staves as allocated.
        const int voiceStaves = v >= 288 ? kVoiceSettingsStaves : v >= 276 ? kVoiceSettingsStavesBefore288 : 0;
        const auto voices = m_in.ReadBytes(std::size_t(voiceStaves * 4 * VoiceSettingsRef::kSize));
        if (!voices.empty()) std::memcpy(part.voiceSettings(0, 0).data(), voices.data(), voices.size());
        if (v >= 282) {
            part.setHeaderY(std::int16_t(m_in.ReadBE16()));
            part.setHeaderSwitches(m_in.ReadU8());
        }
        // Bit 7 stays as the block has it and the file gives the low seven bits. With 0x80 in the
        // block and 0x0A in the file this makes 0x8A, which the step after the names turns into
        // 0x84.
        if (v >= 283) part.setVoiceLimit(std::uint8_t((part.voiceLimit() & 0x80) | (m_in.ReadU8() & 0x7F)));
        m_in.ReadString(part.longNameField(), ScorePartBlockRef::kLongNameSize);
        m_in.ReadString(part.shortNameField(), ScorePartBlockRef::kShortNameSize);
        // A loaded score part has no stem limit of its own.
        part.setVoiceLimit(std::uint8_t((part.voiceLimit() & 0x84) | 4));
        const int pages = m_in.checkedCount(m_in.ReadBE16(), kMaxPages, "pages of a score part");
        for (int p = 0; p < pages; ++p) page(part, p);
    }

    void page(ScorePartBlockRef part, int index) {
        m_place[1] = index;
        const BlockHandle h = AllocPageBlock();
        if (!h) throw ReadStop{EnfReadStatus::OutOfMemory, {}};
        part.setPageHandle(index, h);
        part.setPageCount(std::int16_t(index + 1));
        BlockLock lock;
        PageBlockRef page(adopt(h, lock));
        page.setFlags(m_in.ReadU8());
        page.setKept1(m_in.ReadU8());
        m_in.ReadPageFormat(page.pageFormat());
        // The path of the page's image is kept as data; nothing here opens it.
        m_in.ReadString(page.imagePathField(), PageBlockRef::kImagePathSize);
        page.setImageIndex(std::int16_t(m_in.ReadBE16()));
        const int systems = m_in.checkedCount(m_in.ReadBE16(), kMaxSystems, "systems of a page");
        for (int s = 0; s < systems; ++s) system(page, s);
    }

    void system(PageBlockRef page, int index) {
        m_place[2] = index;
        const BlockHandle h = AllocSystemBlock();
        if (!h) throw ReadStop{EnfReadStatus::OutOfMemory, {}};
        page.setSystemHandle(index, h);
        page.setSystemCount(std::int16_t(index + 1));
        BlockLock lock;
        SystemBlockRef system(adopt(h, lock));
        system.setFlags(m_in.ReadU8());
        system.setKept1(m_in.ReadU8());
        m_in.ReadStaffLayout(system.staffLayout(), m_version);
        m_in.ReadShortRect(system.rect().data());
        const int staves = m_in.checkedCount(m_in.ReadBE16(), kMaxStaves, "staves of a system");
        // One cleared entry per staff, made before the first staff is read because
        // countCrossStaffNote indexes it by staff number.
        m_crossCounts.assign(std::size_t(staves), {});
        for (int t = 0; t < staves; ++t) staff(system, t);
        // Each staff counts the notes its neighbours draw on it, from the counts taken as the
        // records were read (CountCrossStaffNotes would walk every stream once more).
        if (staves < 2) return;
        // This needs a second pass, as a staff's count from below depends on the staff read after
        // it. If staff 0 draws 3 notes downwards and staff 1 draws 2 upwards, staff 1 gets 3 from
        // above and staff 0 gets 2 from below.
        for (int t = 0; t < staves; ++t) {
            BlockLock block(system.staffHandle(t));
            StaffBlockRef b(block.data());
            b.setNotesFromAbove(std::int16_t(t > 0 ? m_crossCounts[std::size_t(t - 1)].down : 0));
            b.setNotesFromBelow(std::int16_t(t + 1 < staves ? m_crossCounts[std::size_t(t + 1)].up : 0));
        }
    }

    // Builds the staff in a byte image and moves it to a block of the store only when it is
    // complete and checked. The image can grow while records are read, and a staff that fails is
    // never attached to the system.
    void staff(SystemBlockRef system, int index) {
        const int v = m_version;
        StaffImage& image = m_staff;
        image.bytes.assign(StaffBlockRef::kHeaderSize, 0);
        // Points into the image's bytes, so it is good only until the resize below, which may move
        // them.
        const StaffBlockRef header = image.block();
        header.setFlags(m_in.ReadU8());
        header.setKept1(m_in.ReadU8());
        m_in.ReadShortRect(header.rect().data());
        if (v >= 279) header.setLyricPosition(std::int16_t(m_in.ReadBE16()));
        header.setStaffNumber(std::int16_t(m_in.ReadBE16()));
        header.setFirstStaffNumber(std::int16_t(m_in.ReadBE16()));
        const int size = m_in.ReadBE16();
        // The free, end and send values are read as signed, so words from 0x8000 up turn negative
        // and fail the consistency check below.
        int freeBytes = std::int16_t(m_in.ReadBE16());
        int end = std::int16_t(m_in.ReadBE16());
        int send = std::int16_t(m_in.ReadBE16());
        if (v == 271 || v == 272) m_in.skip(m_in.ReadBE16());
        // Files before 266 have no string area. They get one of 4 zero bytes, taken from the free
        // space so that the sum still holds: with 200 bytes after the header, end 100 and free
        // 100, free becomes 96 and 100 + 96 + 4 is 200.
        int strings = 4;
        if (v >= 266) strings = std::int16_t(m_in.ReadBE16());
        else freeBytes -= 4;

        // Header, stream, free bytes and strings must add up exactly to the block size. This also
        // keeps the free count from being negative. The stream needs room for two 18-byte records,
        // and 'send' cannot lie inside the first.
        if (size > StaffBlockRef::kMaxSize || strings < 4 || end < 2 * 18 || send < 18 ||
            StaffBlockRef::kHeaderSize + end + strings > size || freeBytes != size - StaffBlockRef::kHeaderSize - end - strings)
            m_in.corrupt("staff block of " + std::to_string(size) + " bytes with stream end " + std::to_string(end) +
                         ", " + std::to_string(freeBytes) + " free and " + std::to_string(strings) +
                         " bytes of strings does not add up");
        image.bytes.resize(std::size_t(size), 0);
        int allocated = size;
        // The bytes open to records, counted from the start of the stream; the string area at the
        // tail is left out. It reads the current allocation on each call, so it follows growth.
        auto capacity = [&] { return allocated - StaffBlockRef::kHeaderSize - strings; };
        m_records.staff = StaffBlockRef(image.bytes.data());
        // The records vouch for the stream as they are read, so that the check below need not
        // walk it again.
        m_proof.restart();

        // Both consumed and end count bytes as they lie in the image, not in the file. Records
        // that change size or are dropped move end, and r is worked out again each turn because
        // growth can move the image.
        for (int consumed = 0; consumed < end;) {
            std::uint8_t* r = image.bytes.data() + StaffBlockRef::kHeaderSize + consumed;
            // The quick path for records whose size needs no adjusting, so free, end and send stay
            // as they are. A result of 0 must leave the input untouched, because the header is
            // then read from the same place.
            if (const int length = readFixedRecord(m_in, r, m_records, capacity() - consumed)) {
                m_proof.add(r, m_records.fixedType);
                countCrossStaffNote(r, index);
                consumed += length;
                continue;
            }
            if (consumed + kFullHeaderSize > capacity()) m_in.corrupt("the records run past the staff block");
            int stored = 0;
            const int header = readRecordHeader(m_in, r, v, stored);
            // Without this test, stored - header would go negative and turn into a huge byte count
            // in the raw read below.
            if (stored < header)
                m_in.corrupt("a record of " + std::to_string(stored) + " bytes is shorter than its header");
            const int length = recordDataLength(loadTag(r), v);
            if (length > stored) {
                // A record stored shorter than it is now takes its current size; the block
                // grows when the stream would not fit.
                while (freeBytes < length - stored) {
                    // The file itself is consistent here; the staff just outgrows the largest
                    // block, hence a status of its own instead of corruption.
                    if (allocated + StaffBlockRef::kGrowth > StaffBlockRef::kMaxSize)
                        throw ReadStop{EnfReadStatus::StaffFull, {}};
                    // The new bytes go in front of the string area, which keeps its place at the
                    // very end. The insertion may reallocate the image, so r and m_records.staff
                    // are set again right after it.
                    image.bytes.insert(image.bytes.end() - strings, std::size_t(StaffBlockRef::kGrowth), 0);
                    allocated += StaffBlockRef::kGrowth;
                    freeBytes += StaffBlockRef::kGrowth;
                    r = image.bytes.data() + StaffBlockRef::kHeaderSize + consumed;
                    m_records.staff = StaffBlockRef(image.bytes.data());
                }
            }
            // The file may also store more than the current size, so the larger of the two has to
            // fit.
            const int room = std::max(length, stored);
            if (consumed + room > capacity()) m_in.corrupt("a record runs past the staff block");
            // The bytes the file does not hold stay zero: the image is cleared for each staff, and
            // every byte past the records read so far is still clear.
            const int read = readRecordData(m_in, r, m_records);
            if (read == 0) {
                // A result of 0 means an unknown tag with only the header read so far. The rest is
                // consumed before the question, so that reading can go on at the next record.
                const auto raw = m_in.ReadBytes(std::size_t(stored - header));
                std::memcpy(r + header, raw.data(), raw.size());
                if (!continueAfterUnknown(loadTag(r))) throw ReadStop{EnfReadStatus::Refused, {}};
                // The next record lands on this same spot and relies on clear bytes. As consumed
                // does not move, end and send shrink instead: dropping 24 bytes turns end 300 into
                // 276 and free 50 into 74.
                std::memset(r, 0, std::size_t(stored));
                freeBytes += stored;
                end -= stored;
                send -= stored;
                continue;
            }
            if (read != stored) {
                // The record's length byte must match what now lies in the image. When 20 stored
                // bytes become 24, free falls by 4 and end rises by 4, so their sum, and with it
                // the block size, still holds.
                RecordView(r).setLength(std::uint8_t(read));
                freeBytes -= read - stored;
                end += read - stored;
                // A record before 'send' pushes it along, but a change in the size of 'send'
                // itself leaves its start where it was.
                if (loadTag(r) != tagWord("send")) send += read - stored;
            }
            if (const int type = RecordTypeIndexOfTag(loadTag(r)); type >= 0) m_proof.add(r, type);
            else m_proof.giveUp();
            countCrossStaffNote(r, index);
            consumed += read;
        }

        if (v >= 266) {
            const auto area = m_in.ReadBytes(std::size_t(strings));
            // Placed from the grown allocation, not from the size in the file; otherwise the
            // strings would land inside the record space after a growth.
            std::memcpy(image.bytes.data() + allocated - strings, area.data(), area.size());
        }
        StaffBlockRef b = image.block();
        // These are the running values, not those of the file, because records may have grown,
        // shrunk or been dropped. They must be in place before the validation, which reads the
        // block as a whole.
        b.setAllocatedSize(std::uint16_t(allocated));
        b.setFreeBytes(std::int16_t(freeBytes));
        b.setStreamEnd(std::int16_t(end));
        b.setSendOffset(std::int16_t(send));
        b.setStringAreaLength(std::int16_t(strings));
        if (const StreamCheck check = validateStaffBlockAndValues(image.bytes, m_proof); !check)
            m_in.corrupt(check.error == StreamError::ValueOutOfRange ? placeOfStaff(index) + check.message
                                                                     : "staff block: " + check.message);
        // The conversions get an image that has passed the check, and they run before the block
        // size is taken, so a change of the image's length is still counted.
        if (v < 295) ConvertOldLyricCodes(image);
        if (v < 298) ShiftOldTextStyles(image);

        // Every byte is written below: the image, then zeros up to the smallest block.
        const std::size_t blockBytes = std::max<std::size_t>(image.bytes.size(), StaffBlockRef::kInitialSize);
        const BlockHandle handle = platform::allocBlockForOverwrite(blockBytes);
        if (!handle) {
            ReportScoreMemoryFailure();
            throw ReadStop{EnfReadStatus::OutOfMemory, {}};
        }
        system.setStaffHandle(index, handle);
        system.setStaffCount(std::int16_t(index + 1));
        BlockLock block(handle);
        std::memcpy(block.data(), image.bytes.data(), image.bytes.size());
        std::memset(block.data() + image.bytes.size(), 0, blockBytes - image.bytes.size());
        // Progress is in thousandths of the file: offset 500 of 2000 gives 250. The cancel
        // question is asked only when this step answers 0, and by then the staff is attached, so a
        // stop leaves it in the tree.
        if (!platform::SetProgressPos(int(1000 * m_in.offset() / std::max<std::size_t>(m_in.size(), 1))) &&
            m_options.cancelled && m_options.cancelled())
            throw ReadStop{EnfReadStatus::Refused, {}};
    }

    void countCrossStaffNote(std::uint8_t* r, int staff) {
        // Counts under the index of the staff that owns the note; system() hands the totals to the
        // neighbours. A note with both placement bits set counts as above only.
        const NoteRec note(r);
        if (note.tag() != tagWord("not~")) return;
        CrossCounts& n = m_crossCounts[std::size_t(staff)];
        if (note.placement() & NoteRec::kInStaffAbove) ++n.up;
        else if (note.placement() & NoteRec::kInStaffBelow) ++n.down;
    }

    // Numbers count from 1 for the reader of the message. The text ends in "stream " because the
    // validator's message follows directly, as in "page 2, system 1, staff 3, stream ".
    std::string placeOfStaff(int staff) const {
        std::string place = "page " + std::to_string(m_place[1] + 1) + ", system " + std::to_string(m_place[2] + 1) +
                            ", staff " + std::to_string(staff + 1);
        if (m_scorePartCount > 1) place += " of score part " + std::to_string(m_place[0] + 1);
        return place + ", stream ";
    }

    bool continueAfterUnknown(TagWord tag) {
        // A callback replaces the question entirely, so no message box appears when one is given.
        if (m_options.continueAfterUnknownChunk) return m_options.continueAfterUnknownChunk(tag);
        // The first letter sits in the lowest byte of the tag word, so the shifts give the letters
        // in reading order.
        const char letters[4] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24)};
        return platform::showMessage(platform::formatMessage(kMsgUnknownChunkRead, platform::cp1252ToUtf8({letters, 4})),
                                     platform::MessageIcon::Warning, platform::MessageButtons::YesNo) == platform::kIdYes;
    }

    // What needs the whole tree: the MIDI channels of files that kept none or fewer.
    void afterTree() {
        ResetRowToScore(m_ctx, kWalkRow);
        // Files before 276 go through both steps, with the reset ahead of the assignment; files
        // 276 to 286 need only the reset.
        if (m_version < 287) ResetAllVoiceChannels(m_ctx);
        if (m_version < 276) AssignMidiChannels(m_ctx);
    }

    EnfInput& m_in;
    ScoreContext& m_ctx;
    const EnfReadOptions& m_options;
    EnfReadResult& m_result;
    // Shared with the record codec. Its staff member points into m_staff and must be set again
    // whenever those bytes move.
    RecordReadContext m_records;
    StaffImage m_staff;
    StreamProof m_proof;  // of the staff being read
    struct CrossCounts {
        int up = 0;    // notes drawn on the staff above
        int down = 0;  // notes drawn on the staff below
    };
    std::vector<CrossCounts> m_crossCounts;  // of the staves of the system being read
    int m_version = 0;
    // The number the header announces; the count in the context grows only as parts are attached.
    int m_scorePartCount = 0;
    int m_place[3] = {};  // score part, page and system being read, for messages
};

}  // namespace

// Turns every failure the reader raises into a status. The result is filled by reference, so the
// version and any tables read before a failure are still returned.
EnfReadResult readEnf(std::span<const std::uint8_t> file, ScoreContext& ctx, const EnfReadOptions& options) {
    EnfReadResult result;
    EnfInput in(file);
    try {
        Reader(in, ctx, options, result).read();
        result.status = EnfReadStatus::Ok;
    } catch (const ReadStop& stop) {
        result.status = stop.status;
        result.detail = stop.detail;
    } catch (const EnfCorruptError& e) {
        // EnfCorruptError derives from FormatError, so its handler has to stand first; otherwise
        // corruption would be reported as a truncated file.
        result.status = EnfReadStatus::Corrupted;
        result.detail = e.what();
    } catch (const platform::FormatError& e) {
        result.status = EnfReadStatus::Truncated;
        result.detail = e.what();
    } catch (const std::bad_alloc&) {
        // Covers the vectors and strings used while reading; failed block allocations arrive as
        // ReadStop instead.
        result.status = EnfReadStatus::OutOfMemory;
    }
    return result;
}

}  // namespace document::enf
