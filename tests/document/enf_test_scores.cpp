/*
 * Builds scores in memory for the ENF tests and moves their bytes to and from files.
 * buildRichScore fills the tables of a score context, has richStaff assemble staff images through
 * StaffBytes, and passes them to addStaff, which creates the missing blocks for score part, page
 * and system on the way down. The varied bytes come from one generator handed along by reference,
 * so the order of the calls decides the values: a draw added or moved changes what follows it.
 * Fields the reader checks are brought into range before a record is stored.
 */
#include "enf_test_scores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "document/enf/record_codec.h"
#include "platform/memory_blocks.h"
#include "store/record_types.h"
#include "store/score_tree.h"

namespace document::enf::testing {

using namespace store;

// InitNewScore needs the header, so header must be declared before ctx in the class: members are
// initialised in declaration order, whatever this list says.
TestScore::TestScore() : header(AllocScoreHeader()), ctx(InitNewScore(header)) {}
TestScore::~TestScore() { DestroyScoreHeader(header); }

StaffBytes::StaffBytes(int size) : m_size(size) {}

// The tag goes in first because headerSize is looked up from it. The data bytes follow the header
// and the rest stays zero, so length must cover the header plus the data, and it must fit the
// single length byte.
StaffBytes& StaffBytes::record(const char* tag, int length, std::initializer_list<int> data) {
    std::vector<std::uint8_t> r(std::size_t(length), 0);
    std::memcpy(r.data(), tag, 4);
    r[4] = std::uint8_t(length);
    const int header = headerSize(loadTag(r.data()));
    if (header == kFullHeaderSize) storeShortRect(r.data() + 8, {10, 0, 30, 100});
    int at = header;
    for (int v : data) r[std::size_t(at++)] = std::uint8_t(v);
    m_records.push_back(std::move(r));
    return *this;
}

StaffBytes& StaffBytes::rawRecord(const std::vector<std::uint8_t>& bytes) {
    m_records.push_back(bytes);
    return *this;
}

int StaffBytes::string(const std::string& text, int style) {
    // Entries grow downward from the top of the area: a new one lies below all others, and its
    // key counts the terminator and every entry above it.
    const int key = 4 + int(m_strings.size());
    // An entry is the text, a zero byte, the 16-bit size of the whole entry and the 16-bit style.
    // Six characters give 6 + 5 = 11 bytes, so after a first string of that length with key 4 the
    // next key is 15.
    std::vector<std::uint8_t> entry(text.begin(), text.end());
    entry.push_back(0);
    entry.resize(entry.size() + 4);
    storeI16(entry.data() + text.size() + 1, std::int16_t(text.size() + 5));
    storeI16(entry.data() + text.size() + 3, std::int16_t(style));
    // Inserting at the front leaves the distance of older entries from the top of the area
    // unchanged, so keys already handed out stay valid.
    m_strings.insert(m_strings.begin(), entry.begin(), entry.end());
    return key;
}

// Lays out a block as header, sbeg, the collected records, send, a zeroed gap and the string area
// at the very end. The size given to the constructor must hold them all.
std::vector<std::uint8_t> StaffBytes::finish() const {
    std::vector<std::uint8_t> image(std::size_t(m_size), 0);
    StaffBlockRef b(image.data());
    storeShortRect(image.data() + 8, {150, 300, 2330, 400});
    b.setStaffNumber(1024);
    std::vector<std::uint8_t> frame(18, 0);
    std::vector<std::uint8_t> stream;
    auto append = [&](const std::vector<std::uint8_t>& r) { stream.insert(stream.end(), r.begin(), r.end()); };
    std::memcpy(frame.data(), "sbeg", 4);
    frame[4] = 18;
    storeShortRect(frame.data() + 8, {0, 0, 4, 100});
    append(frame);
    for (const auto& r : m_records) append(r);
    const int send = int(stream.size());
    // The same frame serves again: its length of 18 carries over from sbeg, while the tag and
    // rectangle are replaced.
    std::memcpy(frame.data(), "send", 4);
    storeShortRect(frame.data() + 8, {2170, 0, 2180, 100});
    append(frame);
    const int area = 4 + int(m_strings.size());
    std::memcpy(image.data() + StaffBlockRef::kHeaderSize, stream.data(), stream.size());
    // The area starts with four zero bytes and the entries fill it up to the end of the block.
    // With 37 bytes of entries in a 2048-byte block, area is 41 and the copy runs from 2011 to
    // 2048.
    if (!m_strings.empty()) std::memcpy(image.data() + m_size - area + 4, m_strings.data(), m_strings.size());
    b.setAllocatedSize(std::uint16_t(m_size));
    b.setStreamEnd(std::int16_t(stream.size()));
    b.setSendOffset(std::int16_t(send));
    b.setStringAreaLength(std::int16_t(area));
    b.setFreeBytes(std::int16_t(m_size - StaffBlockRef::kHeaderSize - int(stream.size()) - area));
    return image;
}

namespace {

// Returns the child at index, or allocates and appends it when index equals the count, so children
// must be added in order without gaps. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
BlockHandle childAt(std::uint8_t* countField, std::uint8_t* handles, int index, int limit, BlockHandle (*alloc)()) {
    const int count = loadI16(countField);
    EXPECT_LE(index, count);
    EXPECT_LT(index, limit);
    if (index < count) return loadU32(handles + 4 * index);
    const BlockHandle h = alloc();
    storeU32(handles + 4 * index, h);
    storeI16(countField, std::int16_t(count + 1));
    return h;
}

// A little generator of varied bytes.
struct Bytes {
    std::uint32_t state;
    std::uint8_t next() {
        // Unsigned arithmetic wraps at 32 bits. The top byte is returned because the low bits of
        // such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return std::uint8_t(state >> 24);
    }
};

void fillText(std::uint8_t* field, int size, const std::string& text) {
    std::memset(field, 0, std::size_t(size));
    // At most size - 1 bytes are copied, so the last byte stays zero and a longer text is cut.
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), std::size_t(size - 1)));
}

void fillLayout(StaffLayoutRef l, int staves, Bytes& g) {
    // ReaderRebuildsWhatTheFileDoesNotHold expects 1 here after reading a score part, so a
    // different value in the source shows that the reader sets the mark itself.
    l.setSetMark(8);
    l.setLeftIndent(g.next());
    l.setRightIndent(std::uint16_t(g.next() * 3));
    l.setCount(std::uint16_t(staves));
    for (int i = 0; i < staves; ++i) {
        StaffLayoutEntryRef e = l.entry(i);
        e.setStaffKind(i == 1 ? 1 : 0);
        e.setPartStaffRef(std::uint8_t(i));
        e.setStaffNumber(std::uint8_t(i));
        // Stays within the three staff sizes buildRichScore defines.
        e.setSizeIndex(g.next() % 3);
        for (int v = 0; v < 4; ++v) e.setVoicePart(v, g.next() % 4);
        e.setDistance(std::uint16_t(200 + g.next()));
        e.setGrouping(std::uint16_t((g.next() << 4 | g.next()) & 0x7FFF));
    }
}

// Records of every kind the format stores, each with varied bytes in every field.
// The fields the reader checks get a value their kind has, made from the random byte; every
// other bit stays random.
void keepInRange(TagWord tag, std::vector<std::uint8_t>& r) {
    if (tag == tagWord("stem")) {
        // With the top bit set, the other seven bits must not be zero, so 0x80 becomes 0x81.
        // Otherwise the low nibble is brought into 1 to 9: 0x3F keeps 0x30 and gets 1 + 15 % 9 =
        // 7, which makes 0x37.
        if (r[16] & 0x80) r[16] = std::uint8_t(0x80 | std::max(1, r[16] & 0x7F)), r[18] &= 0x0F;  // a rest
        else r[16] = std::uint8_t((r[16] & 0x70) | (1 + (r[16] & 0x0F) % 9));
        r[17] = std::uint8_t((r[17] & 0xF0) | ((r[17] & 0x0F) % 5));
        r[18] = std::uint8_t((r[18] & 0x0F) | ((r[18] >> 4) % 9) << 4);
        r[26] = std::uint8_t((r[26] & 0xF8) | ((r[26] & 7) % 5));
    } else if (tag == tagWord("not~")) {
        const std::uint8_t codes[] = {0, 0x08, 0x20, 0x30, 0x80, 0xC0};
        // Picks one of the six codes and keeps bit 0x04 as drawn: 0x17 is 23, 23 % 6 selects 0xC0,
        // and the result is 0xC4.
        r[12] = std::uint8_t(codes[r[12] % 6] | (r[12] & 0x04));
        if ((r[10] & 0x30) == 0x30) r[10] &= 0xDF;  // in one other staff at most
        r[11] &= 0x77;  // no tie record follows it here
        // Byte 13 is left random although the round trip test finds it equal to byte 14 after a
        // read: the reader has to derive it.
        r[14] %= 128;
    } else if (tag == tagWord("dyns")) {
        r[16] %= 16;
        r[17] %= 128;
    } else if (tag == tagWord("clef")) {
        r[16] = std::uint8_t((r[16] & 0x80) | (1 + (r[16] & 0x7F) % 10));
    } else if (tag == tagWord("kysg")) {
        r[19] %= 8;
        r[21] %= 8;
    } else if (tag == tagWord("tmsg")) {
        if (r[18] && !r[19]) r[19] = 4;
    }
}

std::vector<std::uint8_t> richStaff(Bytes& g) {
    StaffBytes staff(2048);
    const int lyric = staff.string("Ly\xE9ric", 1);
    const int text = staff.string("Allegro ma non troppo", 3);
    for (const RecordTypeEntry& type : RecordTypeTable) {
        const TagWord tag = tagOfType(type);
        if (tag == tagWord("sbeg") || tag == tagWord("send") || !findRecordLayout(tag)) continue;
        std::vector<std::uint8_t> r(type.length);
        // The whole record is drawn, tag and length included, and these are then overwritten. The
        // table leaves out nothing the format has a layout for except sbeg and send, which finish
        // adds.
        for (std::uint8_t& b : r) b = g.next();
        std::memcpy(r.data(), type.tag, 4);
        r[4] = type.length;
        if (tag == tagWord("guch")) {
            fillText(r.data() + 18, 4, "m7");
            fillText(r.data() + 22, 6, "sus4");
            fillText(r.data() + 28, 10, "add9");
        }
        if (tag == tagWord("vrte")) storeI16(r.data() + 22, std::int16_t(lyric));
        keepInRange(tag, r);
        // The key must be one that string returned for this staff, since a random value would
        // point at no entry of its string area.
        if (tag == tagWord("text")) storeI16(r.data() + 16, std::int16_t(text));
        staff.rawRecord(r);
    }
    return staff.finish();
}

}  // namespace

void addStaff(ScoreContext& ctx, int part, int page, int system, const std::vector<std::uint8_t>& image) {
    ASSERT_LE(part, ctx.scorePartCount);
    if (part >= ctx.scorePartCount) {
        ctx.scorePartHandles[part] = AllocScorePartBlock();
        ctx.scorePartCount = std::int16_t(part + 1);
    }
    // The three locks are held to the end of the function because the count and handle fields
    // being changed lie inside the locked blocks. The offsets 7312 and 284 locate the child counts
    // and must follow the block layouts.
    platform::BlockLock p(ctx.scorePartHandles[part]);
    ScorePartBlockRef sp(p.data());
    platform::BlockLock g(childAt(p.data() + 7312, sp.pageHandles(), page, kMaxPages, AllocPageBlock));
    PageBlockRef pg(g.data());
    platform::BlockLock s(childAt(g.data() + 284, pg.systemHandles(), system, kMaxSystems, AllocSystemBlock));
    SystemBlockRef sy(s.data());
    const int count = sy.staffCount();
    ASSERT_LT(count, kMaxStaves);
    const BlockHandle h = platform::allocBlock(image.size());
    platform::BlockLock staff(h);
    std::memcpy(staff.data(), image.data(), image.size());
    sy.setStaffHandle(count, h);
    sy.setStaffCount(std::int16_t(count + 1));
}

model::CTextStyleTable fiveStyles() {
    model::CTextStyleTable styles;
    // Empties the table first, so it holds these five styles whatever a new one starts with.
    styles.RemoveAll();
    const char* names[] = {" Default", " Lyric", " Title (header)", " Composer name (header)", " Instrument name"};
    for (int i = 0; i < 5; ++i) {
        model::TextStyle s;
        s.setName(names[i]);
        s.setHeight(-16 - i);
        s.setCharSet(1);
        s.setFaceName(i == 3 ? "Arial" : "Times New Roman");
        styles.Add(s);
    }
    return styles;
}

std::vector<model::TextStyle> stylesOf(const model::CTextStyleTable& table) {
    std::vector<model::TextStyle> styles;
    for (int i = 0; i < table.GetSize(); ++i) styles.push_back(table.GetAt(i));
    return styles;
}

EnfSideTables richSideTables() {
    EnfSideTables side;
    // The sixth style is missing from the current styles in plainOptions, so a read that returns
    // it must have taken it from the file.
    side.textStyles = fiveStyles();
    model::TextStyle chorus = side.textStyles.GetAt(2);
    // The literal is split because the hex escape would otherwise take in the digit 2.
    chorus.setName("Chorus \xAB" "2\xBB");
    chorus.setColour(0x00336699);
    side.textStyles.Add(chorus);
    side.drumSections = {{0, 7, "Rock"}, {8, 15, "Bossa nova"}, {16, 2147483647, "Waltz"}};
    return side;
}

// Expects a context without score parts, because addStaff appends to what is there. The same seed
// gives the same score again.
void buildRichScore(ScoreContext& ctx, int seed) {
    Bytes g{std::uint32_t(seed) * 2654435761u + 1};
    StaffSizeTableRef sizes = ctx.staffSizes();
    sizes.setCount(3);
    sizes.setEntry(0, 5, 90, 0);
    sizes.setEntry(1, 5, 60, 0);
    sizes.setEntry(2, 1, 40, 0);
    PartTableRef parts = ctx.partTable();
    parts.setCount(4);
    storeU16(parts.data() + 2, 0x1234);
    const char* names[] = {"Piano", "Violin", "Cello", "Fl\xFBte"};
    for (int i = 0; i < 4; ++i) {
        PartEntryRef e = parts.entry(i);
        // Ids differ within a score and between seeds: seed 7 gives 700 to 703. They are 16-bit,
        // which limits the seed to 327.
        e.setId(std::int16_t(i + 100 * seed));
        fillText(e.data() + 2, PartEntryRef::kLongNameSize, names[i]);
        fillText(e.data() + 28, PartEntryRef::kShortNameSize, std::string(names[i], 3) + ".");
        e.setProgram(g.next());
        e.setTransposition(std::int8_t(g.next()));
        e.setColour(0x00102030u * std::uint32_t(i + 1));
        e.setPartKey(i == 2 ? 1 : 0);
    }
    PageFormatRef f = ctx.scorePageFormat();
    const std::int16_t words[12] = {1, 1, 0, 3, 300, 4, 2480, 3508, 100, 100, 150, 150};
    for (int i = 0; i < 12; ++i) f.setWord(i, words[i]);
    fillText(reinterpret_cast<std::uint8_t*>(ctx.title), ScoreContext::kTitleSize, "Sonata in C \x96 first movement");
    fillText(reinterpret_cast<std::uint8_t*>(ctx.composer), ScoreContext::kTitleSize, "A. Composer");
    ctx.firstMeasureOffset = 4;
    ctx.tempo = -96;
    ctx.tempoBeatUnit = 8;
    ctx.tempoBlock = platform::allocBlock(20);
    ctx.tempoBlockSize = 20;
    {
        platform::BlockLock tempo(ctx.tempoBlock);
        for (int i = 0; i < 20; ++i) tempo.data()[i] = g.next();
    }
    ctx.rotationPort = 1;
    ctx.rotationChannel = 7;
    ctx.rotationDirection = -1;
    ctx.soloPort = 0;
    ctx.soloChannel = 3;
    for (auto& port : ctx.channelUseCounts)
        for (std::uint8_t& c : port) c = g.next() % 3;
    for (std::uint8_t& v : ctx.portValues) v = g.next();
    ctx.portFlag = 2;

    // Score part 0: 2 pages x 2 systems x 3 staves; score part 1: one staff.
    for (int part = 0; part < 2; ++part) {
        const int pages = part == 0 ? 2 : 1, systems = part == 0 ? 2 : 1, staves = part == 0 ? 3 : 1;
        for (int p = 0; p < pages; ++p)
            for (int s = 0; s < systems; ++s)
                for (int t = 0; t < staves; ++t) {
                    std::vector<std::uint8_t> image = richStaff(g);
                    // These writes go to the header of a finished image. They must stay clear of
                    // the size, stream, string and free-byte words that finish made agree.
                    image[0] = g.next();
                    image[1] = g.next();
                    storeI16(image.data() + 16, std::int16_t(g.next()));
                    storeI16(image.data() + 18, std::int16_t(1024 * (t + 1)));
                    storeI16(image.data() + 20, std::int16_t(g.next()));
                    addStaff(ctx, part, p, s, image);
                }
        // The score part block can be locked from here on, since addStaff created it along with
        // the pages and systems filled in below.
        platform::BlockLock block(ctx.scorePartHandles[part]);
        ScorePartBlockRef sp(block.data());
        for (int i = 0; i < 4; ++i) block.data()[i] = g.next();
        // Word 0 stays 1, the value the round trip test expects after reading. The other words
        // shift by the part number, so formats mixed up between parts would show.
        for (int i = 0; i < 12; ++i) sp.pageFormat().setWord(i, std::int16_t(words[i] + (i ? part : 0)));
        fillLayout(sp.staffLayout(), staves, g);
        for (int i = 0; i < staves; ++i) {
            StaffNameEntryRef n = sp.staffName(i);
            n.setPartEntry(std::int16_t(i == 0 ? -1 : i));
            n.setName(i == 0 ? "Right hand" : "");
            n.setAbbreviation(i == 0 ? "R.H." : "");
        }
        for (int staff = 0; staff < kMaxStaves; ++staff)
            for (int v = 0; v < 4; ++v)
                for (int b = 0; b < VoiceSettingsRef::kSize; ++b) sp.voiceSettings(staff, v).data()[b] = g.next();
        sp.setHeaderY(std::int16_t(120 + part));
        sp.setHeaderSwitches(3);
        sp.setVoiceLimit(4);
        sp.setLongName(part == 0 ? "Piano" : "Encore");
        sp.setShortName(part == 0 ? "Pno." : "Enc.");
        for (int p = 0; p < pages; ++p) {
            platform::BlockLock page(sp.pageHandle(p));
            PageBlockRef pg(page.data());
            page.data()[0] = g.next();
            page.data()[1] = g.next();
            for (int i = 0; i < 12; ++i) pg.pageFormat().setWord(i, std::int16_t(words[i] + p));
            pg.setImagePath(p == 0 ? "/scans/sonata p1.tif" : "");
            pg.setImageIndex(std::int16_t(p));
            for (int s = 0; s < systems; ++s) {
                platform::BlockLock system(pg.systemHandle(s));
                SystemBlockRef sy(system.data());
                system.data()[0] = g.next();
                system.data()[1] = g.next();
                fillLayout(sy.staffLayout(), staves, g);
                // Systems are 500 high and 700 apart: the first runs from 300 to 800, the second
                // from 1000 to 1500.
                sy.rect().set({150, std::int16_t(300 + 700 * s), 2330, std::int16_t(800 + 700 * s)});
            }
        }
    }
}

EnfReadOptions plainOptions() {
    EnfReadOptions o;
    o.currentStyles = fiveStyles();
    o.continueAfterUnknownChunk = [](store::TagWord) { return true; };
    return o;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream is destroyed at the end of this statement, which closes the file, so
    // the bytes can be read back as soon as the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> writeToBytes(ScoreContext& ctx, const EnfSideTables& side) {
    EnfOutput out;
    // A failed write marks the test as failed but does not stop it: the caller still gets whatever
    // bytes out has collected.
    const EnfWriteResult result = writeEnf(ctx, side, out, {.unknownChunkSaved = [](TagWord) {}});
    EXPECT_TRUE(result.ok) << result.error;
    return out.take();
}

}  // namespace document::enf::testing
