/*
 * Renders a score's block tree as indented text. dump walks score parts, pages, systems and staves
 * in nested index loops, and each child block is held by a BlockLock that lasts one loop pass, so
 * a parent stays locked while the handles inside it are read. dumpStaff then follows the staff's
 * record stream with the stream step functions, and recordLine formats each record it reaches.
 * Counts, lengths and tags are printed as stored, while the loops and byte reads are bounded
 * separately, so a damaged block still shows its values.
 */
#include "store/score_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "store/record_types.h"
#include "store/stream_steps.h"

namespace store {
namespace {

std::string rectText(const ShortRect& r) {
    char s[64];
    std::snprintf(s, sizeof s, "(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
    return s;
}

std::string hexBytes(const std::uint8_t* p, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        // The separator goes before every byte but the first, so the text has no trailing blank. A
        // blank, two digits and the terminator fill b exactly.
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        s += b;
    }
    return s;
}

std::string formatText(PageFormatRef f) {
    // An unset format takes one word here, because the format in force then comes from a higher
    // level.
    if (!f.isSet()) return "inherited";
    std::string s;
    for (int i = 0; i < PageFormatRef::kWords; ++i) {
        if (i) s += ',';
        s += std::to_string(f.word(i));
    }
    return s;
}

std::string recordLine(StaffBlockRef b, int off) {
    const std::uint8_t* r = b.record(off);
    const TagWord tag = loadTag(r);
    char head[128];
    std::string name;
    // The tag's four bytes appear in memory order, with '?' for unprintable ones, so a damaged tag
    // cannot break the line.
    for (int i = 0; i < 4; ++i) name += (r[i] >= 0x20 && r[i] < 0x7F) ? char(r[i]) : '?';
    std::snprintf(head, sizeof head, "%04d %s len=%d flags=%02x dx=%d", off, name.c_str(), r[4], r[5],
                  loadI16(r + 6));
    std::string line = head;
    if (RecordTypeIndexOfTag(tag) < 0) line += " unknown";
    const int length = r[4];
    int dataFrom = headerSize(tag);
    // The length test keeps a shortened record from showing a box made of the bytes that follow
    // it.
    if (recordShape(tag) == RecordShape::Full && length >= kFullHeaderSize)
        line += " box=" + rectText(loadShortRect(r + 8));
    // The stored length is cut at the end of the stream. With a 16-byte header, a record at 100 of
    // length 40 in a stream ending at 120 shows 20 - 16 = 4 data bytes. Zero or less leaves the
    // field out.
    const int n = std::min(length, b.streamEnd() - off) - dataFrom;
    if (n > 0) line += " data=" + hexBytes(r + dataFrom, n);
    return line;
}

}  // namespace

std::string dumpStaff(StaffBlockRef b, const std::string& indent) {
    std::string out;
    char head[256];
    std::snprintf(head, sizeof head,
                  "number=%d first=%d size=%d free=%d end=%d send=%d strings=%d voices=%d,%d,%d,%d "
                  "cross=%d,%d indents=%d,%d",
                  std::uint16_t(b.staffNumber()), std::uint16_t(b.firstStaffNumber()), b.allocatedSize(),
                  b.freeBytes(), b.streamEnd(), b.sendOffset(), b.stringAreaLength(), b.stemsOfVoice(0),
                  b.stemsOfVoice(1), b.stemsOfVoice(2), b.stemsOfVoice(3), b.notesFromAbove(),
                  b.notesFromBelow(), b.leftIndent(), b.rightIndent());
    out += indent + head + "\n";
    // The record at offset 0 is printed before any step is taken; a negative offset from
    // nextRecord ends the walk.
    for (int off = 0; off >= 0;) {
        out += indent + recordLine(b, off) + "\n";
        const int next = streams::nextRecord(b, off);
        const int length = streams::validLength(b.record(off));
        // A record without a valid length counts as one byte. From offset 100 with length 20, a
        // next record at 124 reports 4 skipped bytes; with length 0 and a next record at 108 it
        // reports 7.
        if (next >= 0 && next != off + (length ? length : 1))
            out += indent + "     skipped " + std::to_string(next - off - (length ? length : 1)) + " bytes\n";
        off = next;
    }
    return out;
}

std::string dump(ScoreContext& ctx) {
    // strnlen bounds the read because a title may fill all its bytes without a terminator.
    std::string out = "score parts=" + std::to_string(ctx.scorePartCount) + " title=\"" +
                      std::string(ctx.title, strnlen(ctx.title, sizeof ctx.title)) + "\" format=" +
                      formatText(ctx.scorePageFormat()) + "\n";
    // The line above shows the raw count, but the walk stays inside the handle array: a count of
    // 40 prints as 40 and visits 32.
    const int parts = std::clamp<int>(ctx.scorePartCount, 0, kMaxScoreParts);
    for (int i = 0; i < parts; ++i) {
        platform::BlockLock part(ctx.scorePartHandles[i]);
        // A block that cannot be locked gets no line. Later siblings keep their own index, so the
        // gap shows in the numbering.
        if (!part) continue;
        ScorePartBlockRef sp(part.data());
        out += "part " + std::to_string(i) + " \"" +
               std::string(sp.longName(), strnlen(sp.longName(), ScorePartBlockRef::kLongNameSize)) +
               "\" pages=" + std::to_string(sp.pageCount()) + " format=" + formatText(sp.pageFormat()) + "\n";
        for (int j = 0; j < std::clamp<int>(sp.pageCount(), 0, kMaxPages); ++j) {
            platform::BlockLock page(sp.pageHandle(j));
            if (!page) continue;
            PageBlockRef pg(page.data());
            out += "  page " + std::to_string(j) + " systems=" + std::to_string(pg.systemCount()) +
                   " format=" + formatText(pg.pageFormat()) + "\n";
            for (int k = 0; k < std::clamp<int>(pg.systemCount(), 0, kMaxSystems); ++k) {
                platform::BlockLock system(pg.systemHandle(k));
                if (!system) continue;
                SystemBlockRef sy(system.data());
                out += "    system " + std::to_string(k) + " rect=" + rectText(sy.rect().get()) +
                       " staves=" + std::to_string(sy.staffCount()) + "\n";
                for (int l = 0; l < std::clamp<int>(sy.staffCount(), 0, kMaxStaves); ++l) {
                    platform::BlockLock staff(sy.staffHandle(l));
                    if (!staff) continue;
                    StaffBlockRef st(staff.data());
                    out += "      staff " + std::to_string(l) + " rect=" + rectText(st.rect().get()) + "\n";
                    out += dumpStaff(st, "        ");
                }
            }
        }
    }
    return out;
}

}  // namespace store
