/*
 * Finds, adds, replaces and removes the strings at the end of a staff's block, and keeps the keys
 * held by its records in step. Lookups check the block's sizes first, then walk the entry chain
 * from key 4, so a key taken from a record is never turned straight into an address. Adding writes
 * at the low end of the area, while removing closes the gap and then renumbers the keys in the
 * record stream. Entry pointers last only until the next change or growth of the block; keys last
 * until a removal lowers them.
 */
#include "model/staff_text_store.h"

#include <cstring>

#include "model/score_engine.h"
#include "store/column_records.h"
#include "store/sign_records.h"
#include "store/staff_block_editing.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::StaffStringEntryRef;

constexpr int kTerminatorSize = 4;
constexpr int kEntryOverhead = StaffStringEntryRef::kOverhead;

std::uint8_t* areaEnd(store::StaffBlockRef b) { return b.data() + b.allocatedSize(); }

// The entry of key k on the chain walked from key `from` (the first key or an entry's start
// reached by such a walk), or null when the walk ends or breaks before it.
std::uint8_t* walkChainTo(std::uint8_t* end, int length, int from, int k) {
    // The next entry starts at key + n: after "ab" at key 4 (2 characters + 5 = 7) comes key 11.
    for (int key = from; key < length;) {
        const int n = StaffStringEntryRef(end - key).length();
        // A length below 5, zero and negative ones included, would stall the walk or turn it back.
        // An entry reaching past `length` would run into the terminator. Both tests come before
        // the match, so an entry that is found has a usable length.
        if (n < kEntryOverhead || key + n > length) return nullptr;
        if (key == k) return end - key;
        key += n;
    }
    return nullptr;
}

const char* entryString(std::uint8_t* entry) {
    const StaffStringEntryRef e(entry);
    if (!e || !e.isTerminated()) return nullptr;
    return reinterpret_cast<const char*>(e.chars());
}

int entryStyle(std::uint8_t* entry, bool bounded, const ScoreEngine* model) {
    if (!entry) return 0;
    const int style = StaffStringEntryRef(entry).style();
    if (bounded && (style < 0 || style >= model->m_TextStyles.GetSize())) return 0;
    return style;
}

}  // namespace

store::StaffBlockRef StaffTextStore::GetStaffBlock() const {
    if (!m_model || m_row < 0 || m_row >= store::kRowCount) return {};
    store::ScoreContext* ctx = m_model->GetContext();
    return ctx ? store::CurrentStaffBlock(*ctx, m_row) : store::StaffBlockRef();
}

store::StaffBlockRef StaffTextStore::areaBlock() const {
    store::StaffBlockRef b = GetStaffBlock();
    if (!b) return {};
    const store::ScoreContext* ctx = m_model->GetContext();
    // The allocation size is read from the block itself, so it is first held against the real size
    // of the memory block. The header, stream, string area and free bytes must then add up to it
    // exactly; otherwise callers get a null view and touch nothing.
    const int blockBytes = int(platform::blockSize(ctx->rows[m_row].staffHandle));
    const int allocated = b.allocatedSize();
    const int length = b.stringAreaLength();
    const int used = store::StaffBlockRef::kHeaderSize + b.streamEnd() + length;
    if (allocated > blockBytes || length < kTerminatorSize || b.streamEnd() < 0 || used > allocated ||
        b.freeBytes() != allocated - used)
        return {};
    return b;
}

std::uint8_t* StaffTextStore::GetEntry(int k) const {
    store::StaffBlockRef b = areaBlock();
    if (!b) return nullptr;
    const int length = b.stringAreaLength();
    if (k < kTerminatorSize || k >= length) return nullptr;
    // Only the starts of the chain's entries are keys; a key inside an entry or past a broken
    // link names nothing.
    return walkChainTo(areaEnd(b), length, kTerminatorSize, k);
}

std::uint8_t* StaffTextStore::GetEntry(int k, TextChainMark& mark) const {
    store::StaffBlockRef b = areaBlock();
    if (!b) return nullptr;
    const int length = b.stringAreaLength();
    if (k < kTerminatorSize || k >= length) return nullptr;
    std::uint8_t* end = areaEnd(b);
    const bool onward = mark.end == end && mark.length == length && mark.key >= kTerminatorSize && mark.key <= k;
    std::uint8_t* entry = walkChainTo(end, length, onward ? mark.key : kTerminatorSize, k);
    // A failed lookup leaves the mark where it was, still on a checked entry.
    if (entry) mark = {end, length, k};
    return entry;
}

const char* StaffTextStore::GetString(int k) const { return entryString(GetEntry(k)); }

const char* StaffTextStore::GetString(int k, TextChainMark& mark) const { return entryString(GetEntry(k, mark)); }

int StaffTextStore::AddString(const char* text) {
    if (!text) return 0;
    const std::size_t a = std::strlen(text);
    // The bound is tested before the length is narrowed to int and later to 16 bits.
    if (a > std::size_t(store::StaffBlockRef::kMaxSize)) return 0;
    const int n = int(a) + kEntryOverhead;
    store::StaffBlockRef b = areaBlock();
    if (!b) return 0;
    // Free space must exceed n, so at least one byte stays free. The view is fetched again after
    // each growth because entries are addressed from the end of the allocation.
    while (b.freeBytes() <= n) {
        if (!store::GrowStaffBlock(*m_model->GetContext(), m_row)) break;
        b = areaBlock();
        if (!b) return 0;
    }
    if (b.freeBytes() <= n) return 0;

    // The new key is the old area length, so the entry header takes the place of the terminator,
    // which first moves down by n. Adding "ab" to an empty area (length 4) moves the terminator
    // from E - 4 to E - 11, gives key 4 and leaves length 11.
    const int k = b.stringAreaLength();
    const StaffStringEntryRef entry = b.stringEntry(k);
    std::memmove(entry.data() - n, entry.data(), kTerminatorSize);
    // The length is set first because the characters lie below the header, at a distance that
    // depends on it.
    entry.setLength(std::int16_t(n));
    entry.setStyle(0);
    std::memcpy(entry.chars(), text, a);
    entry.terminate();
    b.setFreeBytes(std::int16_t(b.freeBytes() - n));
    b.setStringAreaLength(std::int16_t(k + n));
    return k;
}

int StaffTextStore::RemoveString(int k) {
    std::uint8_t* entry = GetEntry(k);
    if (!entry) return 0;
    store::StaffBlockRef b = GetStaffBlock();
    const int n = StaffStringEntryRef(entry).length();
    std::uint8_t* bottom = areaEnd(b) - b.stringAreaLength();
    std::uint8_t* entryBottom = StaffStringEntryRef(entry).chars();
    // Everything below the entry, newer entries and terminator alike, slides up by n over it. With
    // entries of 7 bytes at key 4 and 6 bytes at key 11 (area length 17), removing key 4 moves 10
    // bytes, turns key 11 into 4 and leaves length 10.
    std::memmove(bottom + n, bottom, std::size_t(entryBottom - bottom));
    std::memset(bottom, 0, std::size_t(n));
    b.setFreeBytes(std::int16_t(b.freeBytes() + n));
    b.setStringAreaLength(std::int16_t(b.stringAreaLength() - n));
    // Records holding k itself are not changed here, although k may now name the next newer entry;
    // the caller has to update them.
    ShiftKeys(k, n);
    return n;
}

// `text` must not point into this staff's string area, since growing or removing can move those
// bytes before they are copied.
int StaffTextStore::ReplaceString(int k, const char* text) {
    if (k <= 0) return 0;
    if (!text) {
        RemoveString(k);
        return 0;
    }
    std::uint8_t* entry = GetEntry(k);
    if (!entry) return 0;
    const StaffStringEntryRef old(entry);
    const int oldLength = old.length();
    const std::size_t a = std::strlen(text);
    if (a > std::size_t(store::StaffBlockRef::kMaxSize)) return 0;
    const int n = int(a) + kEntryOverhead;
    if (n == oldLength) {
        std::memcpy(old.chars(), text, a);
        old.terminate();
        return k;
    }
    // The room for the new entry is made before the old one goes, so that a block that cannot
    // grow keeps the old text instead of losing both.
    for (store::StaffBlockRef b = areaBlock(); b.freeBytes() + oldLength <= n; b = areaBlock())
        if (!store::GrowStaffBlock(*m_model->GetContext(), m_row) || !areaBlock()) return 0;
    // The style is read unbounded, so an index beyond the present style table is carried over
    // unchanged. `entry` and `old` may be stale after growth, so the work goes on by key.
    const int style = GetStyle(k, false);
    if (!RemoveString(k)) return 0;
    const int key = AddString(text);
    if (!key) return 0;
    StaffStringEntryRef(GetEntry(key)).setStyle(std::int16_t(style));
    return key;
}

int StaffTextStore::SetStyle(int k, int style) {
    std::uint8_t* entry = GetEntry(k);
    if (!entry || style < 0 || style >= m_model->m_TextStyles.GetSize()) return 0;
    StaffStringEntryRef(entry).setStyle(std::int16_t(style));
    return style;
}

int StaffTextStore::GetStyle(int k, bool bounded) const {
    return entryStyle(GetEntry(k), bounded, m_model);
}

int StaffTextStore::GetStyle(int k, bool bounded, TextChainMark& mark) const {
    return entryStyle(GetEntry(k, mark), bounded, m_model);
}

const TextStyle* StaffTextStore::GetStyleEntry(int k) const {
    std::uint8_t* entry = GetEntry(k);
    if (!entry) return nullptr;
    const int style = StaffStringEntryRef(entry).style();
    if (style < 0 || style >= m_model->m_TextStyles.GetSize()) return nullptr;
    return &m_model->m_TextStyles.GetAt(style);
}

int StaffTextStore::ShiftKeys(int k, int n) {
    store::StaffBlockRef b = GetStaffBlock();
    if (!b) return 0;
    constexpr store::TagWord kColumn = store::tagWord("vrte");
    constexpr store::TagWord kText = store::tagWord("text");
    int changed = 0;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::RecordView r(b.record(off));
        auto shift = [&](auto rec) {
            const int key = rec.textKey();
            // Keys at or below k belong to older entries, which did not move; a key of 0 stays 0
            // as well.
            if (key <= k) return;
            rec.setTextKey(std::int16_t(key - n));
            ++changed;
        };
        // The lengths make sure the record really contains its key: bytes 22-23 need 24 bytes,
        // bytes 16-17 need 18.
        if (r.tag() == kColumn && r.length() >= 24) shift(store::ColumnRec(r.data()));
        else if (r.tag() == kText && r.length() >= 18) shift(store::TextRec(r.data()));
    }
    return changed;
}

}  // namespace model
