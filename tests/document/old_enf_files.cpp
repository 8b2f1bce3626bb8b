/*
 * Assembles ENF images in memory by appending bytes front to back to one vector, with words high
 * byte first outside the string area. A test makes its records with oldRecord() and its strings
 * with stringEntries(), puts both into an OldFile, and buildOldFile() lays the header, score part,
 * page, system and staves around them. The records and the OldFile must be given the same version,
 * because it picks the header form in the one and the sections present in the other.
 */
#include "old_enf_files.h"

#include <cstring>

namespace document::enf::testing {

// Keeps the low 16 bits, so -1 goes out as FF FF and 0x8003 as 80 03.
void be16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    be16(out, int(v >> 16));
    be16(out, int(v & 0xFFFF));
}

namespace {

// The length word counts the closing zero: "Pno." gives 5 and then five bytes, and an empty string
// still takes three bytes, 00 01 00.
void str(std::vector<std::uint8_t>& out, const std::string& s) {
    be16(out, int(s.size()) + 1);
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

void pageFormat(std::vector<std::uint8_t>& out) {
    const int words[11] = {1, 0, 3, 300, 4, 2480, 3508, 100, 100, 150, 150};
    for (int w : words) be16(out, w);
}

void staffLayout(std::vector<std::uint8_t>& out, int version, int staves) {
    be16(out, 0);
    be16(out, 0);
    be16(out, staves);
    for (int i = 0; i < staves; ++i) {
        for (int b : {i, i, 0, 0, 0, 0, 0}) out.push_back(std::uint8_t(b));
        // With these four bytes a staff's entry is 15 bytes long, without them 11.
        if (version < 273) out.insert(out.end(), 4, 0);
        be16(out, 200);
        be16(out, 7);
    }
}

bool isFull(const char* tag) { return tag[3] != '~' && tag[3] != '^'; }

}  // namespace

// The header is 8 bytes from 285 on and 6 before, where dx is cut to one byte; a full record adds
// 8 for its box. The length is not checked against the bytes, as a file may hold fewer than the
// record takes in memory: 'sbeg' of 299 states 18 and is 16 bytes here.
OldRecord oldRecord(int version, const char* tag, int length, std::vector<std::uint8_t> data, int dx) {
    OldRecord r{length, {}};
    r.bytes.assign(tag, tag + 4);
    r.bytes.push_back(std::uint8_t(length));
    if (version >= 285) {
        r.bytes.push_back(0);
        be16(r.bytes, dx);
    } else {
        r.bytes.push_back(std::uint8_t(dx));
    }
    if (isFull(tag))
        for (int v : {10, 0, 30, 100}) be16(r.bytes, v);
    r.bytes.insert(r.bytes.end(), data.begin(), data.end());
    return r;
}

std::vector<std::uint8_t> stringEntries(const std::vector<std::pair<std::string, int>>& strings, std::vector<int>& keys) {
    std::vector<std::uint8_t> area;  // bottom to top: the last entry added lies lowest
    for (const auto& [text, style] : strings) {
        // A key is the distance from the block's end to the entry's length word. "lyric" as the
        // first string gets 4 and takes 5 + 5 bytes, so the next key is 14.
        keys.push_back(4 + int(area.size()));
        std::vector<std::uint8_t> entry(text.begin(), text.end());
        entry.push_back(0);
        const int n = int(text.size()) + 5;
        entry.push_back(std::uint8_t(n));
        entry.push_back(std::uint8_t(n >> 8));
        entry.push_back(std::uint8_t(style));
        entry.push_back(std::uint8_t(style >> 8));
        area.insert(area.begin(), entry.begin(), entry.end());
    }
    return area;
}

std::vector<std::uint8_t> buildOldFile(const OldFile& f) {
    const int v = f.version;
    std::vector<std::uint8_t> out(f.magic, f.magic + 4);
    be16(out, v);
    if (v >= 267) {
        be16(out, int(f.styles.size()));
        for (const model::TextStyle& s : f.styles) out.insert(out.end(), s.bytes().begin(), s.bytes().end());
    }
    // The counts come from the test, but one entry follows whatever they say, so a raised count
    // makes a reader take the next fields for entries.
    be16(out, f.staffSizeCount);
    be16(out, 5);
    be16(out, 90);
    be16(out, f.partEntryCount);
    be16(out, 0);
    be16(out, 0x8003);
    str(out, "Piano");
    str(out, "Pno.");
    be16(out, 0x0001);
    if (v < 276) {
        be16(out, 0);
        be16(out, 0);
    }
    be16(out, 0x0002);
    be32(out, 0x00FF0000);
    if (v >= 296) {
        be16(out, 0);
    } else if (v >= 292) {
        // Unlike str(), this length leaves out a terminator, and none is written.
        be16(out, int(f.drumStyle.size()));
        out.insert(out.end(), f.drumStyle.begin(), f.drumStyle.end());
    }
    pageFormat(out);
    if (v < 276) staffLayout(out, v, 1);
    be16(out, f.scorePartCount);
    str(out, "Old score");
    str(out, "Someone");
    if (v >= 286) be16(out, 0);
    be16(out, 100);
    if (v >= 265) be16(out, 4);
    if (v >= 271) {
        be16(out, f.extraDataLength);
        if (f.extraDataLength < 0x8000) out.insert(out.end(), std::size_t(f.extraDataLength), 0x5A);
    }
    if (v >= 276) {
        out.insert(out.end(), {0, 0, 0, 0, 255, 255});
        out.insert(out.end(), 512, 0);
    }
    if (v >= 287) {
        out.insert(out.end(), 32, 80);
        out.push_back(0);
    }

    // The score part.
    out.insert(out.end(), 4, 0);
    pageFormat(out);
    const int layoutCount = f.layoutCount < 0 ? f.staffCount : f.layoutCount;
    if (v < 276) staffLayout(out, v, f.staffCount);
    staffLayout(out, v, layoutCount);
    for (int i = 0; i < layoutCount; ++i) {
        if (v >= 276) be16(out, -1);
        str(out, "Staff");
        str(out, "St.");
    }
    if (v >= 288) out.insert(out.end(), 36 * 40, 0);
    else if (v >= 276) out.insert(out.end(), 32 * 40, 0);
    if (v >= 282) {
        be16(out, 0);
        out.push_back(0);
    }
    if (v >= 283) out.push_back(2);
    str(out, "Part");
    str(out, "Pt.");
    be16(out, f.pageCount);

    // The page and the system.
    out.insert(out.end(), 2, 0);
    pageFormat(out);
    str(out, "");
    be16(out, 0);
    be16(out, f.systemCount);
    out.insert(out.end(), 2, 0);
    staffLayout(out, v, f.staffCount);
    for (int x : {150, 300, 2330, 400}) be16(out, x);
    be16(out, f.systemStaffCount < 0 ? f.staffCount : f.systemStaffCount);

    // The staves.
    std::vector<OldRecord> records;
    records.push_back(oldRecord(v, "sbeg", 18, {}));
    records.insert(records.end(), f.records.begin(), f.records.end());
    // Files before 285 use 7 bits of the length byte.
    const int lengthMask = v >= 285 ? 0xFF : 0x7F;
    int sendOffset = 0;
    // Offsets count the stated lengths, which are sizes in memory, and not the bytes written to
    // the file.
    for (const OldRecord& r : records) sendOffset += r.length & lengthMask;
    records.push_back(oldRecord(v, "send", f.sendLength, {}));
    const int end = sendOffset + f.sendLength + f.streamEndDelta;
    const int strings = f.stringAreaLength < 0 ? 4 + int(f.strings.size()) : f.stringAreaLength;
    // 44 bytes of every block are set aside before the records. With no records at 299, 1024 - 44
    // - 36 - 4 leaves 940.
    const int freeBytes = f.staffSize - 44 - end - (v >= 266 ? strings : 0) + f.freeBytesDelta;
    for (int t = 0; t < f.staffCount; ++t) {
        out.insert(out.end(), 2, 0);
        for (int x : {150, 300 + 200 * t, 2330, 400 + 200 * t}) be16(out, x);
        if (v >= 279) be16(out, 0);
        be16(out, 1024 * (t + 1));
        be16(out, 0);
        be16(out, f.staffSize);
        be16(out, freeBytes);
        be16(out, end);
        be16(out, sendOffset);
        if (v == 271 || v == 272) be16(out, 0);
        if (v >= 266) be16(out, strings);
        for (const OldRecord& r : records) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        if (v >= 266) {
            out.insert(out.end(), 4, 0);
            out.insert(out.end(), f.strings.begin(), f.strings.end());
        }
    }
    return out;
}

OldFile staffThatCannotGrow() {
    OldFile file;
    file.records = {oldRecord(299, "stem", 32, std::vector<std::uint8_t>(20, 0))};
    for (int i = 0; i < 1760; ++i) file.records.push_back(oldRecord(299, "clef", 18, {1, 0}));
    // Comes to 31798 bytes with 2 free, while the stem needs 4 more to go from 32 to 36. Another
    // 1024 bytes would make 32822, past the 32767 of a signed word.
    file.staffSize = 44 + 18 + 32 + 1760 * 18 + 18 + 4 + 2;
    return file;
}

}  // namespace document::enf::testing
