/*
 * Edits the raw bytes of a staff block: a record stream growing from the front, a string area at
 * the back and free bytes between them. Insertions and cuts slide the tail of the stream and then
 * correct end of stream, 'send' offset and free bytes together. When room runs short the block is
 * reallocated, and since that can move it, the record pointers in every cursor row sharing the
 * block are rebuilt from their offsets before anything else uses them. Replacing the whole
 * contents goes further: offsets saved in the rows are checked against the new stream too.
 */
#include "store/staff_block_editing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/score_cursor.h"
#include "store/staff_sharing.h"
#include "store/stream_steps.h"
#include "store/store_log.h"

namespace store {
namespace {

// Re-points the rows of one context that hold the block at its new address.
void repointRows(ScoreContext& ctx, BlockHandle h, std::uint8_t* data) {
    // Offsets survive a move of the block and pointers do not, so only the staff and record
    // pointers are rebuilt here. Rows above staff level hold no staff pointer and are skipped.
    for (ScoreCursor& r : ctx.rows) {
        if (r.level < kLevelStaff || r.staffHandle != h) continue;
        r.staff = data;
        StaffRecordSlot& s = r.slots[r.staffIndex];
        s.record = data + StaffBlockRef::kHeaderSize + s.current;
    }
}

// Every version of the score may hold the block on one of its rows (versions share staff
// blocks), so every context of the owning header is re-pointed, not only `ctx`.
void repointAllRows(ScoreContext& ctx, BlockHandle h, std::uint8_t* data) {
    forEachContextSharing(ctx, [&](ScoreContext& c) { repointRows(c, h, data); });
}

// Rows whose slot for the block stands anywhere but on records of its new stream go back to
// 'sbeg'.
void resetStaleSlots(ScoreContext& ctx, BlockHandle h, StaffBlockRef b) {
    // The table covers offset 0 up to and including 'send', hence the + 1. It is filled at the
    // first non-zero offset that needs checking, so rows still at 0 cost no walk.
    std::vector<bool> starts;  // record starts of the stream, found when a slot needs them
    auto isStart = [&](int offset) {
        if (starts.empty()) {
            starts.assign(std::size_t(std::max(b.sendOffset(), std::int16_t(0))) + 1, false);
            for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) starts[std::size_t(off)] = true;
        }
        return offset >= 0 && std::size_t(offset) < starts.size() && starts[std::size_t(offset)];
    };
    // A row keeps a slot for each staff of its system, so the block is looked for among all the
    // system's staves and not only the selected one. One bad offset clears the whole slot, because
    // the fields describe a single place together. The record pointer is rebuilt only for the
    // staff the row has selected.
    auto reset = [&](ScoreContext& c) {
        for (ScoreCursor& r : c.rows) {
            if (r.level < kLevelSystem || !r.system) continue;
            SystemBlockRef system(r.system);
            for (int j = 0; j < std::clamp<int>(system.staffCount(), 0, kMaxStaves); ++j) {
                if (system.staffHandle(j) != h) continue;
                StaffRecordSlot& s = r.slots[j];
                const std::int16_t offsets[] = {s.previousTopLevel, s.column, s.stem, s.note, s.previous, s.current};
                if (!std::all_of(std::begin(offsets), std::end(offsets), [&](int o) { return o == 0 || isStart(o); }))
                    s = StaffRecordSlot{};
                if (r.level >= kLevelStaff && r.staffIndex == j) s.record = b.record(s.current);
            }
        }
    };
    forEachContextSharing(ctx, reset);
}

// Takes n bytes at stream offset `at` out of the stream; the freed tail is zeroed so that block
// images carry no stale records.
void cutBytes(StaffBlockRef b, int at, int n) {
    // With end 100, at 40 and n 10, the 50 bytes from 50 move down to 40 and bytes 90 to 99 are
    // cleared. Callers must have checked that at + n does not pass 'send', otherwise the move
    // length or the 'send' offset would go wrong.
    const int end = b.streamEnd();
    std::uint8_t* p = b.record(at);
    std::memmove(p, p + n, std::size_t(end - at - n));
    std::memset(b.record(end - n), 0, std::size_t(n));
    b.setStreamEnd(std::int16_t(end - n));
    b.setSendOffset(std::int16_t(b.sendOffset() - n));
    b.setFreeBytes(std::int16_t(b.freeBytes() + n));
}

}  // namespace

int GrowStaffBlock(ScoreContext& ctx, int row) {
    StaffBlockRef old = CurrentStaffBlock(ctx, row);
    if (!old) return 0;
    // Growth starts from the real size of the memory block, which can exceed the size in the
    // header after ResizeStaffBlock. With 2,048 in the header and a block of 3,072, the new size
    // is 4,096 and the free bytes rise by 2,048.
    const BlockHandle h = ctx.rows[row].staffHandle;
    const int blockBytes = int(platform::blockSize(h));
    const int oldAllocated = old.allocatedSize();
    const int stringBytes = old.stringAreaLength();
    const int newSize = blockBytes + StaffBlockRef::kGrowth;
    if (newSize > StaffBlockRef::kMaxSize) {
        platform::writeLog(kStoreLog, platform::LogLevel::Warning,
                           "staff block of " + std::to_string(blockBytes) + " bytes cannot grow past " +
                               std::to_string(StaffBlockRef::kMaxSize));
        return 0;
    }
    // The string area is found by counting back from the allocated size, so that size must lie
    // inside the block and the area must not reach into the stream. Otherwise the move below would
    // carry off record bytes.
    if (oldAllocated > blockBytes || stringBytes < 0 ||
        stringBytes > oldAllocated - StaffBlockRef::kHeaderSize - old.streamEnd()) {
        platform::writeLog(kStoreLog, platform::LogLevel::Warning, "staff block header is inconsistent; not grown");
        return 0;
    }
    // The rows store the handle, so the block has to keep it. Its address may still change, which
    // is why the pointer is fetched again and the rows are re-pointed before the header is edited.
    if (platform::reallocBlock(h, std::size_t(newSize)) != h) return 0;
    std::uint8_t* data = platform::lockBlock(h);
    platform::unlockBlock(h);  // the rows hold their own locks
    repointAllRows(ctx, h, data);

    StaffBlockRef b(data);
    b.setFreeBytes(std::int16_t(b.freeBytes() + newSize - oldAllocated));
    b.setAllocatedSize(std::uint16_t(newSize));
    if (newSize > oldAllocated && stringBytes > 0) {
        std::uint8_t* from = data + oldAllocated - stringBytes;
        std::uint8_t* to = data + newSize - stringBytes;
        std::memmove(to, from, std::size_t(stringBytes));
        // Zero what the moved area no longer covers of the old one.
        const std::size_t stale = std::size_t(std::min<std::ptrdiff_t>(to - from, stringBytes));
        // For a shift of 1,024, a string area of 300 bytes is cleared whole at its old place,
        // while one of 1,500 has only its first 1,024 bytes cleared, as the other 476 already
        // belong to the moved copy.
        std::memset(from, 0, stale);
    }
    return newSize;
}

std::uint8_t* MakeRoomAtCursor(ScoreContext& ctx, int row, int n) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b || n <= 0) return nullptr;
    StaffRecordSlot* slot = CurrentStaffSlot(ctx, row);
    const int at = slot->current;
    // Nothing goes before 'sbeg' or after 'send'.
    if (at <= 0 || at > b.sendOffset()) return nullptr;
    // The reserve is asked for however small n is. The loop then covers large requests: with 300
    // bytes free and n 2,000, two steps of 1,024 bring 1,324 and then 2,324. The block reference
    // is taken again after each growth because the address may have changed.
    if (b.freeBytes() < kGrowthReserve && !GrowStaffBlock(ctx, row)) return nullptr;
    b = CurrentStaffBlock(ctx, row);
    while (b.freeBytes() < n) {
        if (!GrowStaffBlock(ctx, row)) return nullptr;
        b = CurrentStaffBlock(ctx, row);
    }
    std::uint8_t* gap = b.record(at);
    // The bytes moved run to the end of the stream, so 'send' travels with the tail and its offset
    // grows by n. The cursor's offset stays the same and now names the gap.
    std::memmove(gap + n, gap, std::size_t(b.streamEnd() - at));
    std::memset(gap, 0, std::size_t(n));
    b.setStreamEnd(std::int16_t(b.streamEnd() + n));
    b.setSendOffset(std::int16_t(b.sendOffset() + n));
    b.setFreeBytes(std::int16_t(b.freeBytes() - n));
    slot->record = gap;
    return gap;
}

std::uint8_t* RemoveAtCursor(ScoreContext& ctx, int row, int n) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b || n <= 0) return nullptr;
    StaffRecordSlot* slot = CurrentStaffSlot(ctx, row);
    const int at = slot->current;
    // Byte 4 of the first record is its length, so a smaller offset would lie inside 'sbeg'.
    if (at < b.records()[4] || at + n > b.sendOffset()) return nullptr;
    cutBytes(b, at, n);
    return slot->record = b.record(at);
}

int RemoveRecordAt(StaffBlockRef b, int offset) {
    if (!b || offset <= 0 || offset >= b.sendOffset()) return 0;
    // A length byte of 0 marks no usable record, and cutting by it would remove nothing, so it is
    // refused along with lengths that reach into 'send'.
    const int length = b.record(offset)[4];
    if (length == 0 || offset + length > b.sendOffset()) return 0;
    cutBytes(b, offset, length);
    return length;
}

bool ResizeStaffBlock(ScoreContext& ctx, BlockHandle staff, std::size_t size) {
    if (platform::reallocBlock(staff, size) != staff) return false;
    std::uint8_t* data = platform::lockBlock(staff);
    platform::unlockBlock(staff);  // the rows hold their own locks
    repointAllRows(ctx, staff, data);
    return true;
}

void ReplaceStaffBlockBytes(ScoreContext& ctx, BlockHandle staff, std::span<const std::uint8_t> image) {
    // The lock is held to the end, because the slots are checked by walking the new stream and
    // take their record pointers from this address. The copy therefore has to come first.
    platform::BlockLock block(staff);
    if (!block || block.size() < image.size()) return;
    std::memcpy(block.data(), image.data(), image.size());
    std::memset(block.data() + image.size(), 0, block.size() - image.size());
    resetStaleSlots(ctx, staff, StaffBlockRef(block.data()));
}

bool GrowSharedMemory(BlockHandle& handle, std::size_t currentSize, std::size_t extra) {
    if (currentSize == 0) {
        // The caller's handle is written only once the allocation has succeeded, so a failure
        // leaves its old value in place.
        BlockHandle h = platform::allocBlock(extra);
        if (h) handle = h;
        return h != platform::kNullBlock;
    }
    return platform::reallocBlock(handle, currentSize + extra) != platform::kNullBlock;
}

}  // namespace store
