#include "document/enf/staff_image.h"

#include <algorithm>
#include <cstring>

#include "store/column_records.h"
#include "store/record_types.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace document::enf {

using store::StaffBlockRef;

bool StaffImage::grow() {
    StaffBlockRef b = block();
    const int size = b.allocatedSize();
    if (size + StaffBlockRef::kGrowth > StaffBlockRef::kMaxSize) return false;
    const int area = b.stringAreaLength();
    bytes.insert(bytes.begin() + (size - area), std::size_t(StaffBlockRef::kGrowth), std::uint8_t(0));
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
        off += std::max<int>(store::RecordView(b.record(off)).length(), store::kShortHeaderSize);
    }
    return offsets;
}

int StaffImage::entryAt(int key) {
    StaffBlockRef b = block();
    const int end = b.allocatedSize(), area = b.stringAreaLength();
    if (key < 4 || key > area) return -1;
    const int at = end - key;
    if (at + 4 > end) return -1;
    const int n = store::loadI16(bytes.data() + at);
    if (n < 5 || at - n + 4 < end - area) return -1;
    return at;
}

std::optional<std::string> StaffImage::stringAt(int key) {
    const int at = entryAt(key);
    if (at < 0) return std::nullopt;
    const int n = store::loadI16(bytes.data() + at);
    const char* chars = reinterpret_cast<const char*>(bytes.data() + at - n + 4);
    return std::string(chars, strnlen(chars, std::size_t(n - 5)));
}

int StaffImage::styleAt(int key) {
    const int at = entryAt(key);
    return at < 0 ? -1 : store::loadI16(bytes.data() + at + 2);
}

void StaffImage::setStyleAt(int key, int style) {
    const int at = entryAt(key);
    if (at >= 0) store::storeI16(bytes.data() + at + 2, std::int16_t(style));
}

int StaffImage::addString(const std::string& text) {
    const int n = int(text.size()) + 5;
    while (block().freeBytes() <= n)
        if (!grow()) return 0;
    StaffBlockRef b = block();
    const int end = b.allocatedSize(), area = b.stringAreaLength();
    // The terminator moves down by n; the new entry takes the place it leaves.
    std::uint8_t* low = bytes.data() + end - area;
    std::memmove(low - n, low, 4);
    const int at = end - area;
    std::memcpy(bytes.data() + at - n + 4, text.data(), text.size());
    bytes[std::size_t(at - 1)] = 0;
    store::storeI16(bytes.data() + at, std::int16_t(n));
    store::storeI16(bytes.data() + at + 2, 0);
    b.setFreeBytes(std::int16_t(b.freeBytes() - n));
    b.setStringAreaLength(std::int16_t(area + n));
    return area;
}

int StaffImage::removeString(int key) {
    const int at = entryAt(key);
    if (at < 0) return 0;
    StaffBlockRef b = block();
    const int end = b.allocatedSize(), area = b.stringAreaLength();
    const int n = store::loadI16(bytes.data() + at);
    const int low = end - area, first = at - n + 4;
    std::memmove(bytes.data() + low + n, bytes.data() + low, std::size_t(first - low));
    std::memset(bytes.data() + low, 0, std::size_t(n));
    b.setFreeBytes(std::int16_t(b.freeBytes() + n));
    b.setStringAreaLength(std::int16_t(area - n));
    shiftKeys(key, n);
    return n;
}

int StaffImage::replaceString(int key, const std::string& text) {
    if (key > 0 && entryAt(key) >= 0) {
        const int at = entryAt(key);
        const int n = store::loadI16(bytes.data() + at);
        if (n == int(text.size()) + 5) {
            std::memcpy(bytes.data() + at - n + 4, text.data(), text.size());
            return key;
        }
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
            if (const int k = column.textKey(); k > key) column.setTextKey(std::int16_t(k - by));
        } else if (tag == tagWord("text")) {
            const store::TextRec text(r);
            if (text.length() < kTextWithTextKey) continue;
            if (const int k = text.textKey(); k > key) text.setTextKey(std::int16_t(k - by));
        }
    }
}

}  // namespace document::enf
