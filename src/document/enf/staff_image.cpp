/*
 * Edits the strings at the end of a staff block and keeps the keys held by its records in step. A
 * key is a distance back from the end of the allocation, so growth, which opens room between the
 * stream and the strings, leaves keys valid, while a removal moves entries and needs shiftKeys.
 * Lookups go through entryAt, which turns a bad key into a null view. Views point into the byte
 * vector and must be taken again after growth.
 */
#include "document/enf/staff_image.h"

#include <algorithm>
#include <cstring>

#include "store/column_records.h"
#include "store/record_types.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace document::enf {

using store::StaffBlockRef;
using store::StaffStringEntryRef;

bool StaffImage::grow() {
    StaffBlockRef b = block();
    const int size = b.allocatedSize();
    if (size + StaffBlockRef::kGrowth > StaffBlockRef::kMaxSize) return false;
    const int area = b.stringAreaLength();
    bytes.insert(bytes.begin() + (size - area), std::size_t(StaffBlockRef::kGrowth), std::uint8_t(0));
    // The insert may have reallocated the vector, which would leave the earlier view pointing at
    // freed memory.
    b = block();
    b.setAllocatedSize(std::uint16_t(size + StaffBlockRef::kGrowth));
    b.setFreeBytes(std::int16_t(b.freeBytes() + StaffBlockRef::kGrowth));
    return true;
}

std::vector<int> StaffImage::recordOffsets() {
    std::vector<int> offsets;
    StaffBlockRef b = block();
    for (int off = 0; off < b.streamEnd();) {
        offsets.push_back(off);
        // The least step of a short header keeps the walk moving when a record gives a length of
        // 0.
        off += std::max<int>(store::RecordView(b.record(off)).length(), store::kShortHeaderSize);
    }
    return offsets;
}

StaffStringEntryRef StaffImage::entryAt(int key) {
    StaffBlockRef b = block();
    const int end = b.allocatedSize(), area = b.stringAreaLength();
    // A key equal to the area length passes here: it names the terminator, whose zero length fails
    // the n < 5 test below.
    if (key < 4 || key > area) return {};
    const int at = end - key;
    if (at + 4 > end) return {};
    const StaffStringEntryRef entry = b.stringEntry(key);
    const int n = entry.length();
    // An empty string has n = 5: the closing zero plus 4 bytes of length and style. The second
    // test refuses characters that would start below the string area.
    if (n < 5 || at - n + 4 < end - area) return {};
    return entry;
}

std::optional<std::string> StaffImage::stringAt(int key) {
    const StaffStringEntryRef entry = entryAt(key);
    if (!entry) return std::nullopt;
    const char* chars = reinterpret_cast<const char*>(entry.chars());
    return std::string(chars, strnlen(chars, std::size_t(entry.length() - 5)));
}

int StaffImage::styleAt(int key) {
    const StaffStringEntryRef entry = entryAt(key);
    return entry ? entry.style() : -1;
}

void StaffImage::setStyleAt(int key, int style) {
    if (const StaffStringEntryRef entry = entryAt(key)) entry.setStyle(std::int16_t(style));
}

// The new key is the old area length. With just the terminator there (area 4), "Flute" has n = 10,
// gets key 4 and leaves area 14, which is the next string's key.
int StaffImage::addString(const std::string& text) {
    const int n = int(text.size()) + 5;
    while (block().freeBytes() <= n)
        if (!grow()) return 0;
    StaffBlockRef b = block();
    const int area = b.stringAreaLength();
    // The terminator moves down by n; the new entry takes the place it leaves.
    const StaffStringEntryRef entry = b.stringEntry(area);
    // This has to come before setLength and setStyle, which write over the same 4 bytes.
    std::memmove(entry.data() - n, entry.data(), 4);
    entry.setLength(std::int16_t(n));
    entry.setStyle(0);
    std::memcpy(entry.chars(), text.data(), text.size());
    entry.terminate();
    b.setFreeBytes(std::int16_t(b.freeBytes() - n));
    b.setStringAreaLength(std::int16_t(area + n));
    return area;
}

int StaffImage::removeString(int key) {
    const StaffStringEntryRef entry = entryAt(key);
    if (!entry) return 0;
    StaffBlockRef b = block();
    const int end = b.allocatedSize(), area = b.stringAreaLength();
    const int n = entry.length();
    std::uint8_t* low = bytes.data() + end - area;
    // What lies below the entry slides up over it. With entries of 10 and 9 bytes at keys 4 and 14
    // (area 23), removing key 4 moves 13 bytes, and key 14 becomes 4.
    std::memmove(low + n, low, std::size_t(entry.chars() - low));
    std::memset(low, 0, std::size_t(n));
    b.setFreeBytes(std::int16_t(b.freeBytes() + n));
    b.setStringAreaLength(std::int16_t(area - n));
    shiftKeys(key, n);
    return n;
}

int StaffImage::replaceString(int key, const std::string& text) {
    if (key > 0 && entryAt(key)) {
        const StaffStringEntryRef entry = entryAt(key);
        if (entry.length() == int(text.size()) + 5) {
            std::memcpy(entry.chars(), text.data(), text.size());
            return key;
        }
        // The style goes with the old entry, so it is read before the removal.
        const int style = styleAt(key);
        if (!removeString(key)) return 0;
        const int added = addString(text);
        if (added) setStyleAt(added, style);
        return added;
    }
    return addString(text);
}

void StaffImage::shiftKeys(int key, int by) {
    using store::tagWord;
    for (int off : recordOffsets()) {
        std::uint8_t* r = block().record(off);
        const store::TagWord tag = store::loadTag(r);
        // Records of an old file may be shorter than these least lengths that hold the key.
        constexpr int kColumnWithTextKey = 24, kTextWithTextKey = 18;
        if (store::streams::isColumnTag(tag)) {
            const store::ColumnRec column(r);
            if (column.length() < kColumnWithTextKey) continue;
            // Greater keys lie below the removed entry and moved up with it; a record holding the
            // removed key itself is not changed here.
            if (const int k = column.textKey(); k > key) column.setTextKey(std::int16_t(k - by));
        } else if (tag == tagWord("text")) {
            const store::TextRec text(r);
            if (text.length() < kTextWithTextKey) continue;
            if (const int k = text.textKey(); k > key) text.setTextKey(std::int16_t(k - by));
        }
    }
}

}  // namespace document::enf
