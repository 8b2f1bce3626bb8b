// A staff block image from outside (file, clipboard, snapshot) goes through the validator; an
// image it accepts must then survive every walk, seek, hit test and edit of the store without
// reading outside the block, hanging or breaking the header invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_validator.h"

using namespace store;

namespace {

// Members are set in declaration order, so the context can be made from the header. The blocks go
// in from the top level down, ending with the one staff.
struct OneStaffScore {
    ScoreHeader* header = AllocScoreHeader();
    ScoreContext* ctx = InitNewScore(header);
    OneStaffScore() {
        InsertChildBlock(*ctx, kLevelScorePart, 0);
        InsertChildBlock(*ctx, kLevelPage, 0);
        InsertChildBlock(*ctx, kLevelSystem, 0);
        InsertStaff(*ctx, 0, {0, 0, 2000, 100});
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > StaffBlockRef::kMaxSize || !validateStaffBlock({data, size})) return 0;
    static OneStaffScore score;
    ScoreContext& ctx = *score.ctx;
    // The staff is deselected while its block is resized and overwritten, and selected again
    // afterwards, so that the walks start from the new image.
    DeselectStaff(ctx, 0);
    const BlockHandle h = CurrentSystemBlock(ctx, 0).staffHandle(0);
    // The block is exactly the image's allocated size, as a loaded block would be.
    const std::size_t allocated = StaffBlockRef(const_cast<std::uint8_t*>(data)).allocatedSize();
    // The handle was read from the system block, so a reallocation that returns a different one
    // ends the run before anything is copied.
    if (platform::reallocBlock(h, allocated) != h) return 0;
    {
        platform::BlockLock lock(h);
        // This relies on an accepted image being no shorter than its allocated size.
        std::memcpy(lock.data(), data, allocated);
    }
    SelectStaff(ctx, 0, 0);

    int steps = 0;
    // The count turns an endless walk into an abort: the 40000th record fails the check.
    for (std::uint8_t* r = FirstRecord(ctx, 0); r; r = NextRecord(ctx, 0)) check(++steps < 40000);
    steps = 0;
    for (std::uint8_t* r = FirstRecord(ctx, 0); r; r = NextTopLevelRecord(ctx, 0)) {
        check(++steps < 40000);
        // The calls below may move the cursor, so the offset is kept here and set again before the
        // loop steps on.
        const int off = CurrentRecordOffset(ctx, 0);
        RecordAnchorX(ctx, 0, off);
        if (CurrentColumnOffset(ctx, 0) == off) {
            int stems = 0;
            for (int s = SelectStem(ctx, 0, 0); s != kNone; s = SelectStem(ctx, 0, 1)) {
                check(++stems < 10000);
                int notes = 0;
                for (int n = SelectNote(ctx, 0, 0); n != kNone; n = SelectNote(ctx, 0, 1)) check(++notes < 10000);
                FindStemBeamRecord(ctx, 0);
            }
            // The column is set before the hit test and again after it, so that both calls start
            // from the same column.
            CurrentStaffSlot(ctx, 0)->column = std::int16_t(off);
            HitTestColumnStems(ctx, 0, {100, 50}, 0);
            CurrentStaffSlot(ctx, 0)->column = std::int16_t(off);
            StemAppendOffset(ctx, 0, 0);
        }
        SetRecordOffset(ctx, 0, off);
        if (PreviousRecord(ctx, 0)) SetRecordOffset(ctx, 0, off);
        NextTopLevelRecord(ctx, 0);
        SetRecordOffset(ctx, 0, off);
    }
    SeekColumnAtX(ctx, 0, 300);
    SelectStemAtPoint(ctx, 0, {300, 50});
    FindAnyRecordAtPoint(ctx, 0, {300, 50});
    NearestRecordOffset(ctx, 0, int(size % 500));
    if (InsertRecordAtX(ctx, 0, int(size % 2000), 36, kTypeStem)) {
        StaffBlockRef b = CurrentStaffBlock(ctx, 0);
        // Only BadFreeBytes aborts here. Other errors pass, because this code has given the new
        // record no more than a position, a size and a type.
        check(validateStaffBlock({b.data(), b.allocatedSize()}).error != StreamError::BadFreeBytes);
        RemoveAtCursor(ctx, 0, 36);
    }
    return 0;
}
