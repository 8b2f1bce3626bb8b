/*
 * Computes the boxes of bar lines from their type and keeps the bars of a system aligned. One bar
 * of row 0's staff supplies the anchor and the widths, and row 3 then carries them to the bar with
 * the same id in each staff. The wider relayouts therefore visit one staff per system and let that
 * step reach the others. The id is itself the box's left edge, so laying a bar out renames it, and
 * partners have to be found by the old id.
 */
#include "model/barline_layout.h"

#include <algorithm>
#include <vector>

#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/bar_lines.h"
#include "store/byte_fields.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

namespace streams = store::streams;

using store::kEditRow;
using store::kWalkRow;
const store::TagWord kBarTag = store::tagWord("barl");

// Repeat dots stand left of the strokes (a repeat back) or right of them (a repeat forward).
bool repeatsBack(int type) { return type == 135 || (type >= 137 && type <= 140) || type == 144 || type == 145; }
bool repeatsForward(int type) {
    return type == 134 || type == 136 || (type >= 138 && type <= 140) || type == 143 || type == 145;
}

// A type not listed has no stroke width, which leaves a box of 4 units without dots.
int strokeWidth(int type) {
    switch (type) {
        case 129: return 1;
        case 130: case 131: case 134: case 135: case 138: case 139: return 4;
        case 132: case 133: case 136: case 137: return 6;
        case 140: return 9;
        case 142: case 143: case 144: case 145: return 10;
        case 146: return 7;
        default: return 0;
    }
}

// The first bar line of the staff with the id, or -1.
int barWithId(store::StaffBlockRef b, std::uint16_t id) {
    for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off))
        if (streams::tagAt(b, off, kBarTag) && std::uint16_t(store::BarLineRec(b.record(off)).x()) == id) return off;
    return -1;
}

}  // namespace

BarlineWidths BarlineWidthsOf(int type) {
    BarlineWidths w;
    w.strokes = strokeWidth(type);
    // The 4 units are a margin of 2 on each side, and dots add 6 on theirs. Type 138 has both: 8
    // before the anchor, 4 of strokes and 8 after make 20. Type 137 has dots on the left only: 8,
    // 6 and 2 make 16.
    w.box = 4 + w.strokes + (repeatsBack(type) ? 6 : 0) + (repeatsForward(type) ? 6 : 0);
    w.beforeAnchor = repeatsBack(type) ? 8 : 2;
    return w;
}

int LayoutBarlineRecord(ScoreModel& model, int offset) {
    store::StaffBlockRef own = model.GetRowStaffBlock(kEditRow);
    if (!own || offset < 0 || offset > own.sendOffset() || !streams::tagAt(own, offset, kBarTag)) return -1;
    const store::BarLineRec bar = store::recordAs<store::BarLineRec>(own.record(offset));
    if (!bar) return -1;
    const StaffMetrics m = ComputeStaffMetrics(model, kEditRow, nullptr);
    const int u = m.lineThickness;
    const BarlineWidths w = BarlineWidthsOf(bar.style());
    int anchor = bar.anchorX();
    // Only the strokes are drawn up to the staff's end; the right margin goes past it. With a
    // width of 1000, a unit of 3 and type 132, the anchor becomes 982 and the box runs from 976 to
    // 1006.
    if (m.width - anchor < 2 * m.lineSpacing) anchor = m.width - w.strokes * u;
    // Anchor, widths and id are taken before the walk, because the walk also reaches row 0's own
    // staff and rewrites this very record.
    const std::uint16_t id = std::uint16_t(bar.x());

    ScorePositionMark keep(&model, kWalkRow, true);
    if (!model.CopyCursorPosition(kWalkRow, kEditRow, store::kLevelSystem)) return -1;
    const int staves = model.GetRowStaffCount(kWalkRow);
    for (int i = 0; i < staves; ++i) {
        if (model.SelectRowStaff(kWalkRow, i) != store::kLevelStaff) continue;
        store::StaffBlockRef b = model.GetRowStaffBlock(kWalkRow);
        const int at = barWithId(b, id);
        // A staff without a bar of this id is passed over; the others are still laid out.
        if (at < 0) continue;
        store::BarLineRec partner(b.record(at));
        store::ShortRect box = partner.box();
        // The line thickness of row 0's staff scales the box in every staff, so left edges, and
        // with them the ids, come out equal.
        box.left = std::int16_t(anchor - w.beforeAnchor * u);
        box.right = std::int16_t(box.left + w.box * u);
        // Up and down to the neighbouring staves of its bar group, as a bar-line check leaves it.
        store::SetBarLineExtent(*model.GetContext(), kWalkRow, at, box);
        partner.setBox(box);
        // Box left plus this distance gives the anchor again, so a second layout of an unchanged
        // bar starts from the same place.
        partner.setAnchorDx(std::int16_t(w.beforeAnchor * u));
        partner.setX(box.left);  // the system's bars share their box left as their id
    }
    return offset;
}

int RelayoutStaffBarlines(ScoreModel& model) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 0;
    ScorePositionMark keep(&model, kEditRow, true);
    if (model.GetRowStaffIndex(kEditRow) < 0 && model.SelectRowStaff(kEditRow, 0) != store::kLevelStaff) return 0;
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    if (!b) return 0;
    // Laying out changes no record's length: the offsets stay valid.
    std::vector<int> bars;
    for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off))
        if (streams::tagAt(b, off, kBarTag)) bars.push_back(off);
    // Bars are addressed by offset and not by id, since each layout may change the id. A bar that
    // cannot be laid out does not stop the rest.
    for (int off : bars) LayoutBarlineRecord(model, off);
    return 1;
}

int RelayoutAllBarlines(ScoreModel& model, int scope) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 0;
    if (scope > store::kLevelPage) return RelayoutStaffBarlines(model);
    // A page scope is widened to the whole score part, as there is no walk for a single page.
    const int fixed = scope == store::kLevelScore ? store::kLevelScore : store::kLevelScorePart;
    if (store::CursorLevel(*ctx, kEditRow) < fixed) return 0;
    ScorePositionMark keep(&model, kEditRow, true);
    // Each staff call puts row 0 back, so these nested loops can go on from their own page and
    // system.
    const auto part = [&] {
        for (int page = 0; store::SelectPage(*ctx, kEditRow, page); ++page)
            for (int system = 0; store::SelectSystem(*ctx, kEditRow, system); ++system)
                if (store::SelectStaff(*ctx, kEditRow, 0)) RelayoutStaffBarlines(model);
    };
    if (fixed == store::kLevelScorePart) {
        model.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
        part();
    } else {
        for (int p = 0; store::SelectScorePart(*ctx, kEditRow, p); ++p) part();
    }
    return 1;
}

}  // namespace model
