// The column a new stem joins when a note is entered at a point of a column that has one.
#include "model/column_cursor.h"
#include "model/score_engine.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/short_rect.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

// A score part whose flags byte is exactly this limits the stems of a column to its voice
// limit (byte 7167, low seven bits).
constexpr int kVoiceLimitMode = 8;

}  // namespace

bool CColumnCursor::FindColumnForNewStem(int x, int y) {
    store::ScoreContext* ctx = GetContext();
    if (!ctx || m_nRow < 0 || m_nRow >= store::kRowCount) return false;
    const int row = m_nRow;
    store::CursorPosition saved;
    store::GetCursorPosition(*ctx, row, saved);
    const int found = [&]() -> int {
        if (store::CursorLevel(*ctx, row) < store::kLevelStaff) return -1;
        const store::ShortRect system = store::CurrentSystemRect(*ctx, row).get();
        if (x < system.left || x >= system.right) return -1;
        if (store::CheckNoMultiRestAt(*ctx, {x, y}) != 1 || store::CheckNoMeasureRepeatAt(*ctx, {x, y}) != 1) return -1;
        store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, row);
        if (!b) return -1;
        const store::ShortRect staff = b.rect().get();
        const int h = b.staffHeight();
        const std::uint8_t* r = store::SeekToX(*ctx, row, x - staff.left);
        store::StaffRecordSlot* slot = store::CurrentStaffSlot(*ctx, row);
        if (!slot) return -1;
        // The point grown by about a note head, in block coordinates.
        store::ShortRect point{std::int16_t(x), std::int16_t(y), std::int16_t(x + 1), std::int16_t(y + 1)};
        store::InflateShortRectClipped(point, (h + 8) / 16 + (h + 16) / 32, (h + 8) / 16);
        store::OffsetShortRect(point, -staff.left, -staff.top);
        // A column whose heads the point reaches, from far above to far below the staff.
        auto reaches = [&](int offset) {
            store::ShortRect box = store::RecordView(b.record(offset)).box();
            box.top = std::int16_t(-2 * h);
            box.bottom = std::int16_t(3 * h);
            slot->column = std::int16_t(offset);
            return store::ColumnHeadExtent(*ctx, row, box) == 1 && store::ShortRectsOverlapX(point, box);
        };
        const int previousTop = slot->previousTopLevel;
        if (r) {
            const int offset = int(r - b.records());
            if (reaches(offset) && store::loadTag(r) == store::tagWord("vrte")) return offset;
        }
        if (previousTop > 0 && store::RecordView(b.record(previousTop)).box().right >= x - staff.left &&
            reaches(previousTop) && store::loadTag(b.record(previousTop)) == store::tagWord("vrte"))
            return previousTop;
        return -1;
    }();
    bool ok = false;
    if (found >= 0) {
        store::StaffRecordSlot* slot = store::CurrentStaffSlot(*ctx, row);
        slot->column = slot->previous = slot->current = std::int16_t(found);
        slot->stem = slot->note = 0;
        int stems = 0;
        if (store::SelectStem(*ctx, row, 0) == store::kNone) {
            stems = store::kMaxStemsPerColumn;
        } else {
            do ++stems;
            while (store::SelectStem(*ctx, row, 1) != store::kNone && stems < 64);
        }
        ok = stems < store::kMaxStemsPerColumn;
        store::ScorePartBlockRef part = store::CurrentScorePartBlock(*ctx, row);
        if (ok && part && part.flags() == kVoiceLimitMode) ok = stems < (part.voiceLimit() & 0x7F);
    }
    store::SetCursorPosition(*ctx, row, saved);
    if (ok) m_nOffset = found;
    return ok;
}

}  // namespace model
