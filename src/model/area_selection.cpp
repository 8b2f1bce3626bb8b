/*
 * Finds, marks and clears the selection of a score, which is kept as a bit in the records and as
 * flags on the staff, system and page above them. ClearSelection enters only pages and systems
 * whose flags are raised, so code that marks a record must also raise the flags up to the page.
 * Walks over several staves or systems use the scratch row, which ScratchRow puts back, and leave
 * the caller's row alone. Record boxes are relative to their staff while points and areas lie on
 * the page, so the staff origin is applied between them. SelectArea joins the steps: clear, choose
 * systems or records, select, and work out the area to repaint.
 */
#include "model/area_selection.h"

#include <algorithm>
#include <array>

#include "model/column_cursor.h"
#include "model/line_objects.h"
#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::tagWord;
using store::TagWord;
using store::streams::nextRecord;

using store::kWalkRow;

// Spanners and big marks lose the hit test to what lies over them; earlier in the list is
// stronger among the listed ones.
constexpr std::array<TagWord, 17> kHitPriority = {
    tagWord("guch"), tagWord("temk"), tagWord("acct"), tagWord("cres"), tagWord("ritt"), tagWord("sfzd"),
    tagWord("tieb"), tagWord("tie-"), tagWord("tupl"), tagWord("tril"), tagWord("tri-"), tagWord("pedd"),
    tagWord("slur"), tagWord("slu-"), tagWord("dyna"), tagWord("dyn-"), tagWord("beam")};

// Gives the place in the list, from 0 for "guch" to 16 for "beam", and -1 for a tag that is not
// listed. The lower number wins in RecordAtPoint, so unlisted symbols beat all listed ones.
int hitPriority(TagWord tag) {
    const auto it = std::find(kHitPriority.begin(), kHitPriority.end(), tag);
    return it == kHitPriority.end() ? -1 : int(it - kHitPriority.begin());
}

// Group and end records carry no box of their own.
bool isFullRecord(store::RecordView r) { return r.shape() == store::RecordShape::Full; }

platform::Rect widen(const store::ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A box that may be a point or a line still counts for the repaint area.
platform::Rect unitePage(const platform::Rect& sum, const store::ShortRect& box, platform::Point origin) {
    // A box from 10 to 10 is taken as 10 to 11 before the origin is added, so that it has some
    // extent in the union.
    platform::Rect r{box.left + origin.x, box.top + origin.y, std::max<int>(box.right, box.left + 1) + origin.x,
                     std::max<int>(box.bottom, box.top + 1) + origin.y};
    return sum.united(r);
}

// Edges included on both sides.
bool meets(const store::ShortRect& a, const platform::Rect& b) {
    // Both rectangles must have their edges in order, left before right and top before bottom;
    // SelectTrillStems sorts its band for this reason.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool isLineSymbolTag(TagWord tag) {
    // Pedal lines are named separately because they have their own line class; the other line
    // symbols are looked up in the symbol table.
    return tag == tagWord("pedd") || LineSymbolTable().FindByTagStem(tag) >= 0;
}

// `bit` may be a mask of several bits: ClearSelection drops both system flags in one call.
void setBit(std::uint8_t& byte, std::uint8_t bit, bool on) { byte = std::uint8_t(on ? byte | bit : byte & ~bit); }

// Keeps the scratch row where it was across a walk.
class ScratchRow {
public:
    // Make one before the first move of the scratch row and keep it in scope for the whole walk;
    // the position is put back on every way out of the function, early returns included.
    explicit ScratchRow(store::ScoreContext& ctx) : m_ctx(ctx) { store::GetCursorPosition(ctx, kWalkRow, m_saved); }
    ~ScratchRow() {
        store::ResetRowToScore(m_ctx, kWalkRow);
        store::SetCursorPosition(m_ctx, kWalkRow, m_saved);
    }
    // A copy would put the position back a second time, possibly in the middle of a later walk.
    ScratchRow(const ScratchRow&) = delete;
    ScratchRow& operator=(const ScratchRow&) = delete;

private:
    store::ScoreContext& m_ctx;
    store::CursorPosition m_saved;
};

// The scratch row onto the row's score part (and page when `page`): false when the row lacks it.
bool scratchOnto(ScoreModel& model, int row, bool page) {
    store::ScoreContext& ctx = *model.GetContext();
    // Both indices are read before the scratch row is reset, so the answer would hold even if
    // `row` were the scratch row itself. A negative index means that the row stands on no part or
    // page.
    const int part = store::CurrentScorePartIndex(ctx, row);
    const int pageIndex = store::CurrentPageIndex(ctx, row);
    store::ResetRowToScore(ctx, kWalkRow);
    if (part < 0 || !store::SelectScorePart(ctx, kWalkRow, part)) return false;
    if (!page) return true;
    return pageIndex >= 0 && store::SelectPage(ctx, kWalkRow, pageIndex);
}

// The top left corner of the staff, or 0, 0 when the row has no staff rectangle.
platform::Point staffOrigin(store::ScoreContext& ctx, int row) {
    store::ShortRectRef r = store::CurrentStaffRect(ctx, row);
    if (!r) return {};
    const store::ShortRect s = r.get();
    return {s.left, s.top};
}

// Clears every selected record of the staff, uniting the boxes of the full ones (columns
// excepted) on the page; the number counted.
int clearStaffRecords(store::StaffBlockRef b, platform::Point origin, platform::Rect& sum) {
    int count = 0;
    // The walk begins at offset 0 and ends when nextRecord answers a negative offset; the other
    // record walks here do the same.
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const store::RecordView r(b.record(off));
        if (!r.isSelected()) continue;
        r.setSelected(false);
        // The bit is already cleared for every kind of record, and only the counting and the box
        // are skipped. Columns are left out because they are marked along with a stem and are not
        // counted on selection either.
        if (!isFullRecord(r) || r.tag() == tagWord("vrte")) continue;
        sum = unitePage(sum, r.box(), origin);
        ++count;
    }
    return count;
}

// Marks a whole line (start and continuation records) through its line object.
void selectLine(ScoreModel& model, TagWord tag, int offset) {
    // The line object works on the scratch row, so that row must stand on the staff that holds
    // `offset`. A line object of size 0 has nothing to mark.
    if (tag == tagWord("pedd")) {
        CPedalLine line(&model, kWalkRow, offset);
        line.SetSelected(true);
    } else {
        CTextLine line(tag, &model, kWalkRow, offset);
        if (line.GetSize() > 0) line.SetSelected(true);
    }
}

}  // namespace

int RecordAtPoint(ScoreModel& model, int row, platform::Point& point) {
    const store::StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!b.data()) return -1;
    platform::Point origin;
    model.GetStaffOrigin(origin, row);
    // The caller's point is itself moved into staff coordinates and stays so, whether or not a
    // record is hit. Without a staff it is left unchanged.
    point.x -= origin.x;
    point.y -= origin.y;
    int kept = -1, keptPriority = -1;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const store::RecordView r(b.record(off));
        if (!isFullRecord(r)) continue;
        const store::ShortRect box = r.box();
        if (box.width() < 0 || !box.contains(point.x, point.y)) continue;
        const int priority = hitPriority(r.tag());
        // At equal priority the later record wins, being further on in the staff. With a slur (12)
        // kept, a tie start (6) replaces it, an unlisted symbol (-1) replaces that, and a beam
        // (16) then changes nothing.
        if (kept < 0 || priority <= keptPriority) kept = off, keptPriority = priority;
    }
    return kept;
}

// Works on the staff of the row alone and leaves the flags of staff, system and page as they are.
// The model's count is set to the number just cleared and the answer is one more, so 1 means that
// nothing was counted.
int ClearStaffSelection(ScoreModel& model, int row, platform::Rect* rect) {
    model.m_nSelectedCount = 0;
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    platform::Rect sum{};
    if (b.data()) {
        platform::Point origin;
        model.GetStaffOrigin(origin, row);
        model.m_nSelectedCount = clearStaffRecords(b, origin, sum);
    }
    if (rect) *rect = sum;
    return model.m_nSelectedCount + 1;
}

// Clears the whole score part of the row, over all its flagged pages, and answers the number of
// counted records plus one. `rect` receives the united boxes of what was selected, empty if there
// was nothing.
int ClearSelection(ScoreModel& model, int row, platform::Rect* rect) {
    platform::Rect sum{};
    int count = 0;
    store::ScoreContext* ctx = model.GetContext();
    if (ctx && model.PartHasSelection(row)) model.MarkPartSelected(row, false);
    if (ctx) {
        ScratchRow keep(*ctx);
        if (scratchOnto(model, row, false)) {
            for (int p = store::SelectPage(*ctx, kWalkRow, 0); p; p = store::SelectPage(*ctx, kWalkRow, store::kSelectNext)) {
                store::PageBlockRef page = store::CurrentPageBlock(*ctx, kWalkRow);
                // Pages and systems without a raised flag are passed over, which spares the walk
                // through their records.
                if (!(page.flags() & kPageHoldsSelection)) continue;
                store::DeselectSystem(*ctx, kWalkRow);
                for (int s = store::SelectSystem(*ctx, kWalkRow, 0); s;
                     s = store::SelectSystem(*ctx, kWalkRow, store::kSelectNext)) {
                    store::SystemBlockRef system = store::CurrentSystemBlock(*ctx, kWalkRow);
                    std::uint8_t flags = system.flags();
                    // A system selected as a whole carries only this flag, as SelectSystemsInArea
                    // sets it. Its full rectangle goes into the repaint area, but it adds nothing
                    // to the count.
                    if (flags & kSystemWhollySelected) {
                        sum = sum.united(widen(store::CurrentSystemRect(*ctx, kWalkRow).get()));
                    } else if (flags & kSystemPartlySelected) {
                        store::DeselectStaff(*ctx, kWalkRow);
                        for (int t = store::SelectStaff(*ctx, kWalkRow, 0); t;
                             t = store::SelectStaff(*ctx, kWalkRow, store::kSelectNext)) {
                            store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kWalkRow);
                            b.setFlags(std::uint8_t(b.flags() & ~kStaffHoldsSelection));
                            count += clearStaffRecords(b, staffOrigin(*ctx, kWalkRow), sum);
                        }
                    }
                    setBit(flags, kSystemWhollySelected | kSystemPartlySelected, false);
                    // The flags were read before the staves were walked and are written back once,
                    // with both selection bits dropped and the others kept.
                    system.setFlags(flags);
                }
                page.setFlags(std::uint8_t(page.flags() & ~kPageHoldsSelection));
            }
        }
    }
    model.m_nSelectedCount = 0;
    if (rect) *rect = sum;
    return count + 1;
}

// Decides whether a band means whole systems or single records; it selects nothing and leaves the
// row in place.
bool AreaSpansSystems(ScoreModel& model, int row, const platform::Rect& band) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return false;
    ScratchRow keep(*ctx);
    if (!scratchOnto(model, row, true)) return false;
    int counted = 0;
    for (int s = store::SelectSystem(*ctx, kWalkRow, 0); s; s = store::SelectSystem(*ctx, kWalkRow, store::kSelectNext)) {
        const platform::Rect r = widen(store::CurrentSystemRect(*ctx, kWalkRow).get());
        if (band.intersected(r).isEmpty()) continue;
        // Touching a second system is enough, however little of it lies in the band.
        if (++counted > 1) return true;
        // A single system counts as meant when the band starts left of and above it and ends below
        // it; the right edge is not asked for. For a system with left 100, top 200 and bottom 400,
        // a band from 80, 180 down to 420 qualifies at any width.
        if (band.left < r.left && band.top < r.top && r.bottom < band.bottom) return true;
    }
    return false;
}

// Replaces the band with the union of the systems it touched, empty if none. The answer is 1
// whatever the number, the same as ClearSelection gives when it has cleared only whole systems;
// the number itself goes into m_nSelectedCount.
int SelectSystemsInArea(ScoreModel& model, int row, platform::Rect& band) {
    model.m_nSelectedCount = 0;
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 1;
    ScratchRow keep(*ctx);
    if (!scratchOnto(model, row, true)) return 1;
    platform::Rect sum{};
    for (int s = store::SelectSystem(*ctx, kWalkRow, 0); s; s = store::SelectSystem(*ctx, kWalkRow, store::kSelectNext)) {
        const platform::Rect r = widen(store::CurrentSystemRect(*ctx, kWalkRow).get());
        if (band.intersected(r).isEmpty()) continue;
        store::SystemBlockRef system = store::CurrentSystemBlock(*ctx, kWalkRow);
        // Only flags are raised here and the records keep their bits, so code that looks for the
        // selection has to ask the system flag too.
        system.setFlags(std::uint8_t(system.flags() | kSystemWhollySelected));
        store::PageBlockRef page = store::CurrentPageBlock(*ctx, kWalkRow);
        page.setFlags(std::uint8_t(page.flags() | kPageHoldsSelection));
        sum = sum.united(r);
        ++model.m_nSelectedCount;
    }
    band = sum;
    return 1;
}

// Marks the records that meet the band, replaces the band with their united boxes on the page and
// answers the number taken plus one. With `singleRecords` a line symbol is marked only in the
// record hit, otherwise along its whole length.
int SelectRecordsInArea(ScoreModel& model, int row, platform::Rect& band, bool singleRecords, int voice) {
    model.m_nSelectedCount = 0;
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 1;
    ScratchRow keep(*ctx);
    if (!scratchOnto(model, row, true)) return 1;
    platform::Rect sum{};
    int taken = 0;
    // The walk stops after the first system that gave a hit, so one call never takes records from
    // two systems.
    for (int s = store::SelectSystem(*ctx, kWalkRow, 0); s && !taken;
         s = store::SelectSystem(*ctx, kWalkRow, store::kSelectNext)) {
        store::DeselectStaff(*ctx, kWalkRow);
        for (int t = store::SelectStaff(*ctx, kWalkRow, 0); t; t = store::SelectStaff(*ctx, kWalkRow, store::kSelectNext)) {
            store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kWalkRow);
            const platform::Point origin = staffOrigin(*ctx, kWalkRow);
            // The band is moved into staff coordinates once for each staff, so that the boxes can
            // be compared as stored.
            platform::Rect local = band;
            local.offset(-origin.x, -origin.y);
            b.setFlags(std::uint8_t(b.flags() & ~kStaffHoldsSelection));
            // Offset of the last column passed, to which the stems that follow belong; -1 until
            // one is met. Columns are not tested against the band themselves.
            int column = -1;
            for (int off = 0; off >= 0; off = nextRecord(b, off)) {
                store::RecordView r(b.record(off));
                if (!isFullRecord(r)) continue;
                const TagWord tag = r.tag();
                if (tag == tagWord("vrte") || tag == tagWord("grcn")) {
                    column = off;
                    continue;
                }
                if (tag == tagWord("send") || tag == tagWord("sbeg") || tag == tagWord("beam") || !meets(r.box(), local))
                    continue;
                if (isLineSymbolTag(tag) && !singleRecords) {
                    selectLine(model, tag, off);
                    // The line object has worked on this same row, so the block and the record are
                    // fetched again before they are used further.
                    b = store::CurrentStaffBlock(*ctx, kWalkRow);
                    r = store::RecordView(b.record(off));
                } else if (tag == tagWord("stem")) {
                    // Voice 4 stands for all voices, any other value for the stems of that voice
                    // alone. A stem that is marked takes its column with it.
                    if (voice == 4 || store::StemRec(r.data()).colourVoice() == voice) {
                        r.setSelected(true);
                        if (column >= 0) store::RecordView(b.record(column)).setSelected(true);
                    }
                } else {
                    r.setSelected(true);
                }
                ++taken;
                sum = unitePage(sum, r.box(), origin);
                b.setFlags(std::uint8_t(b.flags() | kStaffHoldsSelection));
            }
        }
        if (taken) {
            // This has to happen inside the loop: the next step moves the scratch row on to
            // another system before `taken` is tested.
            store::SystemBlockRef system = store::CurrentSystemBlock(*ctx, kWalkRow);
            system.setFlags(std::uint8_t(system.flags() | kSystemPartlySelected));
        }
    }
    if (taken) {
        store::PageBlockRef page = store::CurrentPageBlock(*ctx, kWalkRow);
        page.setFlags(std::uint8_t(page.flags() | kPageHoldsSelection));
    }
    model.m_nSelectedCount = taken;
    band = sum;
    return taken + 1;
}

// Takes the first trill that meets the band and selects the stems beneath it by their left edge.
// It works on the staff of `row`, which must also stand on the system and page whose flags are
// raised, and answers the plain number of stems, without the extra one of the other functions.
int SelectTrillStems(ScoreModel& model, int row, const platform::Rect& band) {
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || !b.data()) return 0;
    platform::Point origin;
    model.GetStaffOrigin(origin, row);
    // A band dragged up or to the left arrives with its edges swapped; they are sorted because
    // `meets` and the comparison of stems need them in order.
    platform::Rect local{std::min(band.left, band.right), std::min(band.top, band.bottom), std::max(band.left, band.right),
                         std::max(band.top, band.bottom)};
    local.offset(-origin.x, -origin.y);
    bool trill = false;
    int voice = -1;
    for (int off = 0; off >= 0 && !trill; off = nextRecord(b, off)) {
        const store::TrillRec r(b.record(off));
        if (r.tag() != tagWord("tril") || !meets(r.box(), local)) continue;
        trill = true;
        voice = r.voice();
    }
    // A trill with a voice from 0 to 3 limits the stems to that voice; with any other value the
    // stems of all voices qualify.
    const bool oneVoice = voice >= 0 && voice <= 3;
    int selected = 0;
    for (int off = 0; off >= 0; off = nextRecord(b, off)) {
        const store::StemRec r(b.record(off));
        if (r.tag() != tagWord("stem")) continue;
        const int left = r.box().left;
        // Both limits are exclusive: with a band from 100 to 200, a stem at 101 is taken and one
        // at 100 or 200 is not.
        const bool take = trill && left > local.left && left < local.right && (!oneVoice || r.colourVoice() == voice);
        // Written for every stem of the staff, so the earlier selection of stems is replaced. If
        // no trill was met, all of them end up deselected.
        r.setSelected(take);
        selected += take;
    }
    if (selected) {
        b.setFlags(std::uint8_t(b.flags() | kStaffHoldsSelection));
        store::SystemBlockRef system = store::CurrentSystemBlock(*ctx, row);
        system.setFlags(std::uint8_t(system.flags() | kSystemPartlySelected));
        store::PageBlockRef page = store::CurrentPageBlock(*ctx, row);
        page.setFlags(std::uint8_t(page.flags() | kPageHoldsSelection));
    }
    model.m_nSelectedCount = selected;
    return selected;
}

bool SelectArea(ScoreModel& model, int row, platform::Rect& band, bool clearFirst, int voice) {
    // Without `clearFirst` this stays the band as it came in, so the dragged area itself is
    // repainted too; otherwise ClearSelection overwrites it with the area of the old selection.
    platform::Rect copy = band;
    int cleared = 0;
    if (clearFirst) cleared = ClearSelection(model, row, &copy);
    // The choice is made while the band is still the dragged one; either function then replaces it
    // with what it selected.
    const int selected = AreaSpansSystems(model, row, band) ? SelectSystemsInArea(model, row, band)
                                                            : SelectRecordsInArea(model, row, band, false, voice);
    // The same area and the same number mean that the picture has not changed, so nothing needs
    // repainting: clearing 3 records answers 4, and so does taking those 3 again. Without
    // `clearFirst` the 0 never matches, since both functions answer at least 1.
    if (band == copy && cleared == selected) {
        band = {};
        return true;
    }
    platform::Rect r = band.united(copy);
    // The margin covers what is drawn outside the boxes: edges at 500 and 900 become 400 and 1000.
    band = {r.left - 100, r.top - 100, r.right + 100, r.bottom + 100};
    return true;
}

// Always works on the edit row. It answers the offset of the stem it toggled, or -1 when there is
// none at the point, in which case `nowSelected` is not written.
int ToggleStemSelectionAtPoint(ScoreModel& model, platform::Point point, int* nowSelected) {
    constexpr int row = store::kEditRow;
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return -1;
    CStemCursor cursor(&model, row, 0);
    const int stem = cursor.FindStemAtPoint(point);
    if (stem < 1) return -1;
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!b.data()) return -1;
    int column = -1;
    int selectedStems = 0;
    // Stops short of the stem, so `column` ends as the last column before it, the one that the
    // stem hangs on.
    for (int off = 0; off >= 0 && off < stem; off = nextRecord(b, off))
        if (store::streams::isColumnTag(store::loadTag(b.record(off)))) column = off;
    const store::RecordView s(b.record(stem));
    const bool select = !s.isSelected();
    s.setSelected(select);
    if (column >= 0) store::RecordView(b.record(column)).setSelected(select);
    // Counted after the toggle: taking the mark from one of two selected stems leaves 1, and the
    // flags stay up.
    for (int off = 0; off >= 0; off = nextRecord(b, off))
        if (store::loadTag(b.record(off)) == tagWord("stem") && store::RecordView(b.record(off)).isSelected()) ++selectedStems;
    store::SystemBlockRef system = store::CurrentSystemBlock(*ctx, row);
    store::PageBlockRef page = store::CurrentPageBlock(*ctx, row);
    if (select || selectedStems) {
        b.setFlags(std::uint8_t(b.flags() | kStaffHoldsSelection));
        system.setFlags(std::uint8_t(system.flags() | kSystemPartlySelected));
        page.setFlags(std::uint8_t(page.flags() | kPageHoldsSelection));
    } else {
        b.setFlags(std::uint8_t(b.flags() & ~kStaffHoldsSelection));
        system.setFlags(std::uint8_t(system.flags() & ~kSystemPartlySelected));
        page.setFlags(std::uint8_t(page.flags() & ~kPageHoldsSelection));
    }
    if (nowSelected) *nowSelected = select ? 1 : 0;
    return stem;
}

// Packs two record offsets into one number, the first column that meets the rectangle in the low
// 16 bits and the last in the high 16. Columns at 48 and 300 give 0x012C0030; with no column or no
// staff the answer is 0xFFFFFFFF. The rectangle is compared without an origin, so it must be in
// staff coordinates.
std::uint32_t ColumnsInRect(ScoreModel& model, int row, const store::ShortRect& rect) {
    std::uint32_t first = 0xFFFF, last = 0xFFFF;
    const store::StaffBlockRef b = model.GetRowStaffBlock(row);
    const platform::Rect area = widen(rect);
    for (int off = 0; b.data() && off >= 0; off = nextRecord(b, off)) {
        const store::RecordView r(b.record(off));
        if (!store::streams::isColumnTag(r.tag()) || !meets(r.box(), area)) continue;
        if (first == 0xFFFF) first = std::uint32_t(off);
        last = std::uint32_t(off);
    }
    return last << 16 | first;
}

platform::Rect RecordPageRect(ScoreModel& model, int row, int offset) {
    const store::StaffBlockRef b = model.GetRowStaffBlock(row);
    // The offset may go up to and including sendOffset. It has to be the start of a record, since
    // the bytes there are read as one.
    if (!b.data() || offset < 0 || offset > b.sendOffset()) return {};
    const store::RecordView r(b.record(offset));
    // Records without a box of their own answer an empty rectangle, as a bad offset does.
    if (!isFullRecord(r)) return {};
    platform::Point origin;
    model.GetStaffOrigin(origin, row);
    platform::Rect rect = widen(r.box());
    rect.offset(origin.x, origin.y);
    return rect;
}

}  // namespace model
