/*
 * Writes and reads the compound fields of an ENF stream: rectangles, strings, page formats and
 * staff layouts, all built from single bytes and 16-bit words. Each Write method has a Read method
 * that takes the same fields in the same order, so a change to one side needs the same change to
 * the other. Counts are checked before they are used, and a bad one throws with the current
 * position.
 */
#include "document/enf/enf_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "store/byte_fields.h"

namespace document::enf {

void EnfOutput::WriteShortRect(const std::uint8_t* rect) {
    // Four 16-bit fields, at bytes 0, 2, 4 and 6 of the rectangle.
    for (int i = 0; i < 4; ++i) writeField16(rect + 2 * i);
}

void EnfOutput::WriteString(const std::uint8_t* field, int size) {
    const std::size_t n = store::fieldLength(field, std::size_t(size));
    // The stored length includes the NUL: "abc" is written as 4, the three letters and a 0.
    WriteBE16(std::uint16_t(n + 1));
    m_out.bytes({field, n});
    m_out.u8(0);
}

void EnfOutput::WritePageFormat(store::PageFormatRef format) {
    for (int i = 1; i < store::PageFormatRef::kWords; ++i) WriteBE16(std::uint16_t(format.word(i)));
}

void EnfOutput::WriteStaffLayout(store::StaffLayoutRef layout) {
    // The capped count is the one written, so it agrees with the number of entries that follow.
    const int count = std::clamp<int>(layout.count(), 0, store::StaffLayoutRef::kMaxEntries);
    WriteBE16(layout.leftIndent());
    WriteBE16(layout.rightIndent());
    WriteBE16(std::uint16_t(count));
    for (int i = 0; i < count; ++i) {
        const store::StaffLayoutEntryRef e = layout.entry(i);
        WriteU8(e.partStaffRef());
        WriteU8(e.staffNumber());
        WriteU8(e.sizeIndex());
        for (int v = 0; v < 4; ++v) WriteU8(e.voicePart(v));
        WriteBE16(e.distance());
        // The staff kind travels in the top bit: grouping 3 with a nonzero kind is written as
        // 0x8003.
        WriteBE16(std::uint16_t((e.grouping() & 0x7FFF) | (e.staffKind() ? 0x8000 : 0)));
    }
}

void EnfInput::ReadShortRect(std::uint8_t* rect) {
    for (int i = 0; i < 4; ++i) readField16(rect + 2 * i);
}

void EnfInput::ReadString(std::uint8_t* field, int size) {
    const std::uint16_t length = ReadBE16();
    // Takes the full stored length even if the field is smaller, so the next read starts at the
    // right place. With a size of 48, a text of 60 bytes is consumed whole and 47 are kept.
    const auto bytes = ReadBytes(length);
    std::memset(field, 0, std::size_t(size));
    // Strings this program writes always fit with their NUL; a longer one from elsewhere keeps
    // what fits and stays terminated, so no reader of the field runs past it.
    const std::size_t kept = std::min<std::size_t>(bytes.size(), std::size_t(size - 1));
    if (kept) std::memcpy(field, bytes.data(), kept);
}

void EnfInput::ReadPageFormat(store::PageFormatRef format) {
    // Not in the file, so it is set here.
    format.setWord(0, 1);
    for (int i = 1; i < store::PageFormatRef::kWords; ++i) format.setWord(i, std::int16_t(ReadBE16()));
}

void EnfInput::ReadStaffLayout(store::StaffLayoutRef layout, int version) {
    const std::uint16_t left = ReadBE16();
    const std::uint16_t right = ReadBE16();
    const int count = checkedCount(ReadBE16(), store::StaffLayoutRef::kMaxEntries, "staff layout entries");
    // The layout may be null: its bytes are then read and dropped, which leaves the stream just
    // behind it.
    if (layout) {
        layout.setSetMark(1);
        layout.setLeftIndent(left);
        layout.setRightIndent(right);
        layout.setCount(std::uint16_t(count));
    }
    for (int i = 0; i < count; ++i) {
        const std::uint8_t partStaffRef = ReadU8();
        const std::uint8_t staffNumber = ReadU8();
        const std::uint8_t sizeIndex = ReadU8();
        std::uint8_t voiceParts[4];
        for (std::uint8_t& part : voiceParts) part = ReadU8();
        // Before version 273 each entry had four more bytes here, which are passed over.
        if (version < 273) skip(4);
        const std::uint16_t distance = ReadBE16();
        const std::uint16_t grouping = ReadBE16();
        if (!layout) continue;
        const store::StaffLayoutEntryRef e = layout.entry(i);
        // Splits the word again: 0x8003 gives kind 1 and grouping 3.
        e.setStaffKind(grouping & 0x8000 ? 1 : 0);
        e.setPartStaffRef(partStaffRef);
        e.setStaffNumber(staffNumber);
        e.setSizeIndex(sizeIndex);
        for (int v = 0; v < 4; ++v) e.setVoicePart(v, voiceParts[v]);
        e.setDistance(distance);
        e.setGrouping(grouping & 0x7FFF);
    }
}

int EnfInput::checkedCount(std::uint16_t count, int limit, const char* what) {
    // A count of 0x8000 or more is treated as negative, so 0xFFFF is reported as -1.
    if (std::int16_t(count) < 0 || count > limit)
        corrupt(std::string(what) + ": " + std::to_string(std::int16_t(count)) + ", at most " +
                std::to_string(limit) + " allowed");
    return count;
}

void EnfInput::corrupt(const std::string& what) const { throw EnfCorruptError(m_pos, "ENF file", what); }

// Called when fewer than n bytes are left: a cursor set to the same position is made to skip them
// just for the error it throws, so the abort isn't reached.
void EnfInput::failShort(std::size_t n) const {
    platform::ByteCursor cursor(m_data, "ENF file");
    cursor.seek(m_pos);
    cursor.skip(n);  // throws the cursor's FormatError for the bytes missing
    std::abort();
}

}  // namespace document::enf
