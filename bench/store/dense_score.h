// A large score for benchmarks: 100 pages (2 score parts of 50 pages, each page 2 systems of 10
// staves), every staff dense with notes: 8 measures of 8 chords of 3 notes, beamed in fours, with
// a slur per measure and a lyric per chord. Shared by the ENF and the layout benchmarks.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory_blocks.h"
#include "store/record_types.h"
#include "store/score_header.h"
#include "store/score_tree.h"

namespace store::bench {

// Two parts of 50 pages, 2 systems and 10 staves make 2,000 staves. Each staff has 8 x 8 = 64
// chords and 192 notes, so the whole score has 384,000 notes.
constexpr int kParts = 2, kPages = 50, kSystems = 2, kStaves = 10;
constexpr int kMeasures = 8, kChords = 8, kNotes = 3;

// Appends one zero-filled record at the end of the stream. A record of the full shape gets a box 8
// dots wide around x in bytes 8 to 15 and its link at byte 16. Other shapes take the link at byte
// 8 and ignore x.
inline void putRecord(std::vector<std::uint8_t>& stream, int type, int x, std::uint16_t link = 0) {
    const std::size_t at = stream.size();
    stream.resize(at + std::size_t(typeLength(type)), 0);
    // The pointer is taken after the resize, which may move the stream's storage. The tag has to
    // be written before the shape is asked for, because the shape is read back from it.
    std::uint8_t* r = stream.data() + at;
    InitRecordTag(r, type);
    if (recordShape(loadTag(r)) == RecordShape::Full) {
        storeShortRect(r + 8, {std::int16_t(x - 4), 0, std::int16_t(x + 4), 100});
        storeI16(r + 6, 4);
        storeU16(r + 16, link);
    } else {
        storeU16(r + 8, link);
    }
}

// Grows the records and the lyric strings in two separate buffers, then joins them into one staff
// block: header, records, 200 free bytes, and the string area against the block's end.
inline std::vector<std::uint8_t> denseStaff() {
    std::vector<std::uint8_t> stream, strings;
    putRecord(stream, kTypeStaffBegin, 0);
    putRecord(stream, kTypeClef, 20);
    // Counts back from the stream's end to byte 16 of the 18-byte record just added, so it must
    // run before the next putRecord. The stem and note patches below work the same way.
    stream[stream.size() - 18 + 16] = 1;  // a treble clef: files refuse a clef without a code
    putRecord(stream, kTypeTimeSig, 40);
    std::uint16_t link = 1;
    // The distance from the block's end to the length word of the next string entry. Entries are
    // added at the front, so keys already handed out stay right.
    int key = 4;
    for (int m = 0; m < kMeasures; ++m) {
        // Links pair the records of one spanner. Measure 0 gives its slur 1 and its beams 2 and 3;
        // link then becomes 4, so the slur's continuation finds 1 again as link - 3.
        putRecord(stream, kTypeSlur, 60 + 260 * m, link++);
        for (int c = 0; c < kChords; ++c) {
            const int x = 60 + 260 * m + 30 * c;
            putRecord(stream, kTypeColumn, x);
            storeI16(stream.data() + stream.size() - 2, std::int16_t(key));
            const std::string syllable = "la" + std::to_string(c);
            // Built back to front: four bytes, the terminating zero, then the text. "la0" makes an
            // entry of 3 + 1 + 4 = 8 bytes with its length, 8, stored at offset 4. The keys
            // therefore run 4, 12, 20 and so on.
            strings.insert(strings.begin(), 4, 0);
            strings.insert(strings.begin(), 0);
            strings.insert(strings.begin(), syllable.begin(), syllable.end());
            storeI16(strings.data() + syllable.size() + 1, std::int16_t(syllable.size() + 5));
            key += int(syllable.size()) + 5;
            putRecord(stream, kTypeStem, x);
            stream[stream.size() - 36 + 16] = 5;
            // The note count goes in the high four bits: 3 notes give 0x3A.
            stream[stream.size() - 36 + 18] = std::uint8_t(kNotes << 4 | 0x0A);
            // Chords 0 and 4 open a beam; the three chords after each continue it under the same
            // link.
            putRecord(stream, c % 4 == 0 ? kTypeBeam : kTypeBeamCont, x, std::uint16_t(link + c / 4));
            for (int n = 0; n < kNotes; ++n) {
                putRecord(stream, kTypeNote, x);
                stream[stream.size() - 18 + 9] = std::uint8_t(136 - 2 * n - c % 3);
                stream[stream.size() - 18 + 14] = 85;
            }
        }
        link += 2;
        putRecord(stream, kTypeSlurCont, 60 + 260 * m + 240, link - 3);
        putRecord(stream, kTypeBarLine, 60 + 260 * m + 250);
    }
    // Taken before the closing record is added, so the send offset is that record's own offset,
    // while the stream end lies behind it.
    const int send = int(stream.size());
    putRecord(stream, kTypeStaffEnd, 2300);
    const int area = 4 + int(strings.size());
    // Sizes and offsets are stored in 16-bit fields and the casts cut silently, so larger measure
    // or chord counts must keep the block within that range.
    const int size = StaffBlockRef::kHeaderSize + int(stream.size()) + area + 200;
    std::vector<std::uint8_t> block(std::size_t(size), 0);
    StaffBlockRef b(block.data());
    storeShortRect(block.data() + 8, {150, 0, 2330, 100});
    b.setStaffNumber(1024);
    b.setAllocatedSize(std::uint16_t(size));
    b.setStreamEnd(std::int16_t(stream.size()));
    b.setSendOffset(std::int16_t(send));
    b.setStringAreaLength(std::int16_t(area));
    b.setFreeBytes(200);
    std::memcpy(b.records(), stream.data(), stream.size());
    std::memcpy(block.data() + size - area + 4, strings.data(), strings.size());
    return block;
}

// Expects a context without score parts, as the handles are overwritten without being freed. The
// staff is built once and copied into every place, so all staves are byte for byte the same.
inline void buildDenseScore(ScoreContext& ctx) {
    const std::vector<std::uint8_t> staff = denseStaff();
    ctx.staffSizes().setCount(1);
    ctx.staffSizes().setEntry(0, 5, 90, 0);
    for (int p = 0; p < kParts; ++p) {
        ctx.scorePartHandles[p] = AllocScorePartBlock();
        ctx.scorePartCount = std::int16_t(p + 1);
        platform::BlockLock part(ctx.scorePartHandles[p]);
        ScorePartBlockRef sp(part.data());
        sp.staffLayout().setCount(kStaves);
        sp.setVoiceLimit(4);
        for (int g = 0; g < kPages; ++g) {
            sp.setPageHandle(g, AllocPageBlock());
            // Each count is raised right after its handle is stored, so it covers just the filled
            // entries.
            sp.setPageCount(std::int16_t(g + 1));
            platform::BlockLock page(sp.pageHandle(g));
            PageBlockRef pg(page.data());
            for (int s = 0; s < kSystems; ++s) {
                pg.setSystemHandle(s, AllocSystemBlock());
                pg.setSystemCount(std::int16_t(s + 1));
                platform::BlockLock system(pg.systemHandle(s));
                SystemBlockRef sy(system.data());
                sy.staffLayout().setCount(kStaves);
                for (int t = 0; t < kStaves; ++t) {
                    const BlockHandle h = platform::allocBlock(staff.size());
                    platform::BlockLock block(h);
                    std::memcpy(block.data(), staff.data(), staff.size());
                    sy.setStaffHandle(t, h);
                    sy.setStaffCount(std::int16_t(t + 1));
                }
            }
        }
    }
}

}  // namespace store::bench
