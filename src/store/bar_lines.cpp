/*
 * Inserts, restyles, deletes and checks bar lines through all the staves of a system, and keeps
 * measure numbers, score link events and measure MIDI in step with them. An edit first tests that
 * it can be done in each staff, then changes the records and link events, renumbers, and has the
 * linked measure map rebuilt. Numbering runs on the walk row, so the edit row keeps its place; it
 * counts along a system's first staff and writes the same numbers to the other staves. While a
 * SystemOrderNumbering is alive, an insertion renumbers from the system last inserted into up to
 * the current one.
 */
#include "store/bar_lines.h"

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "store/measure_renumbering.h"
#include "store/midi_sync.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"

namespace store {

using namespace streams;

namespace {

// Grouping bits of a staff-layout entry: the staff begins or ends a bar-line group.
constexpr std::uint16_t kBarGroupBegins = 0x002;
// A staff with both bits set (0x006) is a group of its own: its bar lines join neither neighbour,
// except one right after the staff's begin.
constexpr std::uint16_t kBarGroupEnds = 0x004;
// Bar-line styles of a repeat start; one right after signatures continues the measure.
constexpr int kRepeatStartStyleA = 134;
constexpr int kRepeatStartStyleB = 136;

// The level a saved position names.
int levelOf(const CursorPosition& p) {
    // An index below 0 means nothing is selected at that level, so the deepest index that is set
    // decides.
    if (p.staffIndex >= 0) return kLevelStaff;
    if (p.systemIndex >= 0) return kLevelSystem;
    if (p.pageIndex >= 0) return kLevelPage;
    if (p.scorePartIndex >= 0) return kLevelScorePart;
    return kLevelScore;
}

// The records that bound a measure. Each carries a link id in the 16 bits at byte 16, which the
// timing code below relies on.
bool isFrame(int type) { return type == kTypeBarLine || type == kTypeStaffBegin || type == kTypeStaffEnd; }
bool isSignature(int type) { return type == kTypeClef || type == kTypeKeySig || type == kTypeTimeSig; }

// Each staff subtracts its own left and top, so one page point has to be converted anew for every
// staff.
platform::Point toStaff(StaffBlockRef b, platform::Point page) {
    const ShortRect r = b.rect().get();
    return {page.x - r.left, page.y - r.top};
}

// Without a layout, or for a staff past its entries, the staff's own index serves as the
// reference.
int partStaffRefOf(ScoreContext& ctx, int row, int staff) {
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, row);
    if (layout && staff < layout.count() && staff < StaffLayoutRef::kMaxEntries) return layout.entry(staff).partStaffRef();
    return staff;
}

// The vertical extent of a bar line in staff `staff` of the row's system: the staff's height,
// the first staff's reaching half a staff above it, joined to the neighbours of its bar-line
// group. A bar line right after 'sbeg' joins the whole system.
void barLineExtent(ScoreContext& ctx, int row, int staff, int staves, bool afterBegin, ShortRect& box) {
    const int h = CurrentStaffBlock(ctx, row).staffHeight();
    // For a staff height of 40 the first staff's line runs from -20 to 40; if the next staff lies
    // in the same group at a distance of 60, it runs to 100.
    int top = staff == 0 ? -(h / 2) : 0, bottom = h;
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, row);
    auto entryOk = [&](int i) { return layout && i >= 0 && i < layout.count() && i < StaffLayoutRef::kMaxEntries; };
    if (!afterBegin) {
        // The gap above belongs to the entry of the staff before, so both entries must exist. The
        // upper staff covers the same gap from its side, unless its own entry ends the group.
        if (staff > 0 && entryOk(staff) && entryOk(staff - 1) && !(layout.entry(staff).grouping() & kBarGroupBegins))
            top -= layout.entry(staff - 1).distance();
        if (staff < staves - 1 && entryOk(staff) && !(layout.entry(staff).grouping() & kBarGroupEnds))
            bottom += layout.entry(staff).distance();
    } else {
        // Here the grouping bits are not looked at: every staff but the last reaches down over its
        // distance, so the later staves need no reach upwards.
        if (staff == 0 && layout) top -= layout.rightIndent();
        if (staff < staves - 1 && entryOk(staff)) bottom += layout.entry(staff).distance();
    }
    box.top = std::int16_t(top);
    box.bottom = std::int16_t(bottom);
}

// The record at offset 0 is the staff's begin, so the one following it is the first that can be a
// bar line.
bool standsAfterBegin(StaffBlockRef b, int offset) { return nextRecord(b, 0) == offset; }

// The bar line at page x in row 0's current staff (looked for at the staff's middle); kNone.
int barLineAt(ScoreContext& ctx, int pageX) {
    // A hit also leaves the row's current record on the bar line found; that is where the returned
    // offset is read from.
    StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
    if (!b) return kNone;
    const platform::Point p{pageX - b.rect().get().left, b.staffHeight() / 2};
    if (!FindRecordAtPoint(ctx, kEditRow, p, kTypeBarLine)) return kNone;
    return CurrentRecordOffset(ctx, kEditRow);
}

// The bar line must lie in the row's current staff, as all indices are read from the row's
// selection. An update that has no new time or neighbour passes -1 and 0.
ScoreLinkEvent linkEventOf(ScoreContext& ctx, int row, int offset, std::int32_t tick, int neighbour) {
    BarLineRec bar(CurrentStaffBlock(ctx, row).record(offset));
    ScoreLinkEvent e;
    e.repeatStart = BarLineStartsRepeat(bar.style());
    e.repeatEnd = BarLineEndsRepeat(bar.style());
    e.endingBegin = bar.endingBegins();
    e.endingEnd = bar.endingEnds();
    e.endingCount = bar.endingCount();
    e.scorePart = CurrentScorePartIndex(ctx, row);
    e.page = CurrentPageIndex(ctx, row);
    e.system = CurrentSystemIndex(ctx, row);
    e.recordOffset = offset;
    e.staffIndex = CurrentStaffIndex(ctx, row);
    e.partStaffRef = partStaffRefOf(ctx, row, e.staffIndex);
    e.tick = tick;
    e.neighbourLinkId = neighbour;
    return e;
}

// Runs `f(staff)` on every staff of row 0's system and puts row 0 back on its staff.
template <class F>
bool forEachStaff(ScoreContext& ctx, F f) {
    // The walk stops at the first staff for which f answers false, and the result is then false.
    // The edits use this as a test over all staves before they change any of them.
    const int own = CurrentStaffIndex(ctx, kEditRow);
    const int staves = StaffCount(ctx, kEditRow);
    bool ok = true;
    for (int st = 0; st < staves && ok; ++st) {
        if (!SelectStaff(ctx, kEditRow, st)) return false;
        ok = f(st);
    }
    if (own >= 0) SelectStaff(ctx, kEditRow, own);
    return ok;
}

// The bar-line numbers of one system, the walk of its first staff on the row.
std::vector<int> systemMeasureNumbers(StaffBlockRef b, int& n) {
    // Walks the records once, with n as the running measure number; on return n is the count of
    // measures up to the end of this system, ready to be passed to the next.
    std::vector<int> numbers;
    const int h = b.staffHeight();
    const int width = b.rect().get().width();
    const int first = nextRecord(b, 0);
    // A staff that opens without a bar line still begins a measure, counted here; an opening bar
    // line counts itself below. Entered with n = 4, the system's first measure is 5 either way.
    if (first < 0 || RecordTypeIndex(b.record(first)) != kTypeBarLine) ++n;
    int prev1 = 0, lastColumn = -1;
    for (int off = first; off >= 0; off = nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        const int type = RecordTypeIndex(r);
        if (type == kTypeStaffEnd) {
            // A bar line that closes the staff begins no measure in this system, even with a key
            // or time signature after it, so its count is taken back. With a clef first and then
            // two bar lines, the second closing the staff, n goes 1, 2, 3 and leaves as 2.
            const int before = RecordTypeIndex(b.record(prev1));
            if (before == kTypeBarLine || before == kTypeKeySig || before == kTypeTimeSig) --n;
            break;
        }
        if (type == kTypeBarLine) {
            const int style = r[22];
            // A repeat start straight after a signature stands inside the measure that the bar
            // line before it began, so it takes that measure's number again.
            const bool afterSigns = isSignature(RecordTypeIndex(b.record(prev1))) &&
                                    (style == kRepeatStartStyleA || style == kRepeatStartStyleB);
            if (!afterSigns) ++n;
            // A measure of a multi-measure rest counts its measures; signs, lines and signature
            // changes standing after the rest's column (a dynamic, a clef change) leave it the
            // measure's content.
            if (lastColumn >= 0 && loadTag(b.record(lastColumn)) == tagWord("vrte") &&
                (b.record(lastColumn)[16] & 0x0F) == 1) {
                // The stem after the rest's column holds the number of measures in its low seven
                // bits when the top bit is set. A rest of 8 beginning at measure 1 adds 7 to the
                // usual step, so the bar line after it gets 9.
                const int stem = nextRecord(b, lastColumn);
                if (stem >= 0 && loadTag(b.record(stem)) == tagWord("stem") && (b.record(stem)[16] & 0x80))
                    n += (b.record(stem)[16] & 0x7F) - 1;
            }
            lastColumn = -1;
            // A bar line within two staff heights of the right edge, with nothing but signatures
            // between it and the staff's end, starts no measure with music in this system.
            bool courtesy = width - FullRecordAnchorX(r) <= 2 * h;
            for (int next = nextTopLevel(b, off); courtesy && next >= 0; next = nextTopLevel(b, next)) {
                const int t = RecordTypeIndex(b.record(next));
                if (t == kTypeStaffEnd) break;
                if (!isSignature(t)) courtesy = false;
            }
            // The sign marks a bar line that continues a measure or closes the system; the value
            // is still the count, so readers that compare numbers take the absolute value.
            numbers.push_back(afterSigns || courtesy ? -n : n);
        }
        // Stems, notes, beams, tuplets, arpeggios and signatures leave the remembered column
        // standing, since they may come between a rest's column and the bar line. Another sign of
        // a type up to kTypeColumn clears it.
        if (type >= 0 && type <= kTypeColumn && type != kTypeStem && type != kTypeNote && type != kTypeBeam &&
            type != kTypeBeamCont && type != kTypeTuplet && type != kTypeTupletCont && type != kTypeArpeggio &&
            !isSignature(type))
            lastColumn = type == kTypeColumn || type == kTypeGraceColumn ? off : -1;
        prev1 = off;
    }
    return numbers;
}

}  // namespace

// Gives the last bounding record strictly before `offset`, so that from a bar line the start of
// the measure it closes is found. When there is none, or the block is empty, `offset` becomes -1
// and the result is null.
std::uint8_t* FindMeasureStart(StaffBlockRef block, int& offset) {
    if (!block || block.sendOffset() <= 0) {
        offset = -1;
        return nullptr;
    }
    int found = -1;
    for (int off = 0; off >= 0 && off < offset; off = nextRecord(block, off))
        if (isFrame(RecordTypeIndex(block.record(off)))) found = off;
    offset = found;
    return found >= 0 ? block.record(found) : nullptr;
}

std::uint8_t* NextMeasureDelimiter(StaffBlockRef block, int& offset) {
    // The search begins after the record at `offset`; an offset outside the block begins it at
    // record 0, which is then itself a candidate.
    int off = offset > block.sendOffset() || offset < 0 ? 0 : nextRecord(block, offset);
    for (; off >= 0; off = nextRecord(block, off)) {
        const int type = RecordTypeIndex(block.record(off));
        if (type == kTypeArpeggio || isFrame(type)) {
            offset = off;
            return block.record(off);
        }
    }
    // With no delimiter left the offset is put on the staff's end, so callers must go by the null
    // result and not by the offset.
    offset = block.sendOffset();
    return nullptr;
}

std::int32_t RecordMidiTime(const std::uint8_t* record, ScoreContext& ctx, int scorePart, int partStaffRef,
                            std::int32_t baseTime) {
    // A bounding record has its time from its link event and ignores `baseTime`; a column stores a
    // distance from the start of its measure, so 480 in a measure starting at 1920 gives 2400.
    // Other records have no time and give -1.
    const int type = RecordTypeIndex(record);
    if (isFrame(type))
        return storeHooks().LinkEventTime(ctx, scorePart, partStaffRef, loadU16(record + 16));
    if (type == kTypeColumn || type == kTypeGraceColumn) return baseTime + std::int32_t(loadU32(record + 18));
    return -1;
}

// Works on the row's current record, which must be the bar line. Besides answering the time it
// writes a link id into that record, which the insertion reads as the neighbour before it sets the
// bar line's own.
std::int32_t BarLineMidiTime(ScoreContext& ctx, int row) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b) return -1;
    const int at = CurrentRecordOffset(ctx, row);
    const int part = CurrentScorePartIndex(ctx, row);
    const int ref = partStaffRefOf(ctx, row, CurrentStaffIndex(ctx, row));
    int start = at;
    const std::uint8_t* measure = FindMeasureStart(b, start);
    // The base is the time of the measure the bar line falls into; when it is not known (-1),
    // columns are passed over and the next linked bounding record gives the time.
    const std::int32_t base = measure ? RecordMidiTime(measure, ctx, part, ref, 0) : -1;
    std::int32_t time = -1;
    int timed = -1;
    // The new bar line takes the time of the first timed record after it.
    for (int off = at >= 0 ? at : 0; off >= 0; off = nextRecord(b, off)) {
        // The new record itself is skipped, as its link is not set yet. A bounding record with
        // link 0 has no event to ask and is passed over too.
        if (off == at) continue;
        const std::uint8_t* r = b.record(off);
        const int type = RecordTypeIndex(r);
        if (isFrame(type) && loadU16(r + 16) != 0) time = RecordMidiTime(r, ctx, part, ref, 0);
        else if ((type == kTypeColumn || type == kTypeGraceColumn) && base >= 0) time = RecordMidiTime(r, ctx, part, ref, base);
        else continue;
        timed = off;
        break;
    }
    // The link stored is that of the first delimiter from the timed record on: the record itself
    // if it bounds a measure, else the next one after it. With nothing timed, it is 0.
    std::uint16_t link = 0;
    if (timed >= 0) {
        int off = timed;
        const std::uint8_t* d = isFrame(RecordTypeIndex(b.record(off))) || RecordTypeIndex(b.record(off)) == kTypeArpeggio
                                    ? b.record(off)
                                    : NextMeasureDelimiter(b, off);
        if (d && off != at) link = loadU16(d + 16);
    }
    storeU16(b.record(at) + 16, link);
    return time;
}

// Changes just the top and bottom of `box`; its left and right stay as the caller gave them.
void SetBarLineExtent(ScoreContext& ctx, int row, int offset, ShortRect& box) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    if (!b) return;
    barLineExtent(ctx, row, CurrentStaffIndex(ctx, row), StaffCount(ctx, row), standsAfterBegin(b, offset), box);
}

namespace {
// A local static, so the observer exists before its first use whatever the order in which other
// globals are set up.
MeasureRenumberObserver& renumberObserver() {
    static MeasureRenumberObserver installed;
    return installed;
}
}  // namespace

// Hands back the observer that was installed before, so that a caller can restore it; an empty one
// turns the reports off.
MeasureRenumberObserver SetMeasureRenumberObserver(MeasureRenumberObserver observer) {
    return std::exchange(renumberObserver(), std::move(observer));
}

namespace {

// A place within one score part, ordered by page first and by system within the page: page 1,
// system 3 comes before page 2, system 0.
struct SystemAt {
    int page = 0;
    int system = 0;
    bool operator<(const SystemAt& o) const { return page != o.page ? page < o.page : system < o.system; }
};

// Numbers the staves of the walk row's system, counting on from n; the first staff's old
// numbers go to `changed`.
void numberSystem(ScoreContext& ctx, int& n, std::map<int, int>& changed) {
    if (!SelectStaff(ctx, kWalkRow, 0)) return;
    // The numbers come from the first staff alone and are dealt out by position: the third bar
    // line of each staff gets the third number. This needs the same bar lines in every staff; any
    // beyond the list keep their old number.
    const std::vector<int> numbers = systemMeasureNumbers(CurrentStaffBlock(ctx, kWalkRow), n);
    const int staves = StaffCount(ctx, kWalkRow);
    for (int st = 0; st < staves; ++st) {
        if (!SelectStaff(ctx, kWalkRow, st)) break;
        StaffBlockRef b = CurrentStaffBlock(ctx, kWalkRow);
        std::size_t i = 0;
        for (int off = 0; off >= 0 && i < numbers.size(); off = nextTopLevel(b, off)) {
            if (RecordTypeIndex(b.record(off)) != kTypeBarLine) continue;
            BarLineRec bar(b.record(off));
            const int before = std::abs(int{bar.measureNumber()}), after = std::abs(numbers[i]);
            // Old number 0 means not numbered yet, as with a bar line just inserted, and is not
            // reported. If an old number occurs twice, emplace keeps the first new value for it.
            if (st == 0 && before != 0) changed.emplace(before, after);
            bar.setMeasureNumber(std::int16_t(numbers[i++]));
            bar.setX(bar.box().left);
        }
    }
    DeselectStaff(ctx, kWalkRow);
}

// Numbers the systems of a score part from `from` on, n counting the measures before it. With
// `mark`, answers the count entering that system in `markIn` (untouched when the walk never
// meets it) and, when `stopAtMark`, stops after it. False when the score part does not exist.
bool numberSystems(ScoreContext& ctx, int scorePart, SystemAt from, int n, const SystemAt* mark, int* markIn,
                   bool stopAtMark) {
    // The walk row is used so that the edit row's selection outlasts the numbering, which the
    // edits build on.
    ResetRowToScore(ctx, kWalkRow);
    if (!SelectScorePart(ctx, kWalkRow, scorePart)) return false;
    std::map<int, int> changed;
    int firstSystem = from.system;
    bool stopped = false;
    for (int p = SelectPage(ctx, kWalkRow, from.page); p && !stopped; p = SelectPage(ctx, kWalkRow, kSelectNext)) {
        DeselectSystem(ctx, kWalkRow);
        const int page = CurrentPageIndex(ctx, kWalkRow);
        for (int s = SelectSystem(ctx, kWalkRow, firstSystem); s; s = SelectSystem(ctx, kWalkRow, kSelectNext)) {
            const bool marked = mark && page == mark->page && CurrentSystemIndex(ctx, kWalkRow) == mark->system;
            // Taken before the system is numbered: it is the count to start from when this same
            // system is numbered again.
            if (marked) *markIn = n;
            numberSystem(ctx, n, changed);
            stopped = marked && stopAtMark;
            if (stopped) break;
        }
        // The starting system applies to the first page walked; later pages begin at their first
        // system.
        firstSystem = 0;
        DeselectSystem(ctx, kWalkRow);
    }
    // The observer hears just of real changes, and is not called when none is left.
    std::erase_if(changed, [](const auto& change) { return change.first == change.second; });
    if (!changed.empty() && renumberObserver()) renumberObserver()(ctx, scorePart, changed);
    return true;
}

// The innermost SystemOrderNumbering alive on this thread.
thread_local SystemOrderNumbering* activeOrderNumbering = nullptr;

}  // namespace

int NumberMeasures(ScoreContext& ctx, int scorePart) {
    return numberSystems(ctx, scorePart, {}, 0, nullptr, nullptr, false) ? 1 : 0;
}

// Objects nest: each remembers the one active before it and puts it back when destroyed, so they
// must be destroyed in the reverse order of their creation.
SystemOrderNumbering::SystemOrderNumbering(ScoreContext& ctx) : m_ctx(&ctx), m_outer(activeOrderNumbering) {
    activeOrderNumbering = this;
}

SystemOrderNumbering::~SystemOrderNumbering() { activeOrderNumbering = m_outer; }

namespace {

// The renumbering after a bar line went into the edit row's system.
void numberAfterInsert(ScoreContext& ctx) {
    const int part = CurrentScorePartIndex(ctx, kEditRow);
    SystemOrderNumbering* order = activeOrderNumbering;
    // An order made for another context knows nothing of this score, so the whole part is
    // numbered.
    if (!order || order->m_ctx != &ctx) {
        NumberMeasures(ctx, part);
        return;
    }
    const SystemAt at{CurrentPageIndex(ctx, kEditRow), CurrentSystemIndex(ctx, kEditRow)};
    const SystemAt known{order->m_page, order->m_system};
    int in = -1;
    // Inserting in the known system or a later one can resume from the stored count, as the
    // systems before it have not changed. If system 3 was entered with 12 measures, an insertion
    // into system 5 numbers systems 3 to 5 and stops; the systems after it keep their old numbers
    // for now.
    if (order->m_part == part && order->m_page >= 0 && !(at < known))
        numberSystems(ctx, part, known, order->m_measuresBefore, &at, &in, true);
    else  // back to an earlier system: all of it, as without the order
        numberSystems(ctx, part, {}, 0, &at, &in, false);
    if (in < 0) {  // the edit row's system was not met: numbered as without the order
        NumberMeasures(ctx, part);
        // Forgets the place, so that the next insertion starts from the beginning of the part.
        order->m_page = -1;
        return;
    }
    // The count kept is the one before this system, not after it, so that further bar lines in the
    // same system are counted anew.
    order->m_part = part;
    order->m_page = at.page;
    order->m_system = at.system;
    order->m_measuresBefore = in;
}

}  // namespace

// True for a bar line that is the staff's first record after its begin and lies within a quarter
// of the staff height from the left: for a height of 40, a box starting below 10.
bool OpensStaff(StaffBlockRef b, int offset) {
    if (!b || offset < 0 || nextRecord(b, 0) != offset || RecordTypeIndex(b.record(offset)) != kTypeBarLine) return false;
    return BarLineRec(b.record(offset)).box().left < b.staffHeight() / 4;
}

int InsertBarLineAllStaves(ScoreContext& ctx, platform::Point pagePoint, int style) {
    SystemBlockRef system = CurrentSystemBlock(ctx, kEditRow);
    if (!system || CursorLevel(ctx, kEditRow) < kLevelStaff) return kNone;
    if (!system.rect().get().contains(pagePoint.x, pagePoint.y)) return kNone;
    // Tried on every staff before anything is inserted, so that a staff without room leaves the
    // whole system unchanged.
    const bool fits = forEachStaff(ctx, [&](int) {
        return SeekInsertPosition(ctx, kEditRow, toStaff(CurrentStaffBlock(ctx, kEditRow), pagePoint).x) != nullptr;
    });
    if (!fits) return kNone;

    const int staves = StaffCount(ctx, kEditRow);
    const int own = CurrentStaffIndex(ctx, kEditRow);
    int ownOffset = kNone;
    forEachStaff(ctx, [&](int st) {
        const int x = toStaff(CurrentStaffBlock(ctx, kEditRow), pagePoint).x;
        std::uint8_t* r = InsertRecordAtX(ctx, kEditRow, x, BarLineRec::kLength, kTypeBarLine);
        if (!r) return true;
        const int offset = CurrentRecordOffset(ctx, kEditRow);
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        BarLineRec bar(b.record(offset));
        bar.setX(std::int16_t(x));
        bar.setStyle(std::uint8_t(style));
        ShortRect box = bar.box();
        barLineExtent(ctx, kEditRow, st, staves, standsAfterBegin(b, offset), box);
        bar.setBox(box);
        // The record just inserted is the row's current one, which BarLineMidiTime works on. The
        // call must come before linkId() is read, because it stores the neighbour's link there;
        // the id of the new event then replaces it.
        const std::int32_t tick = BarLineMidiTime(ctx, kEditRow);
        const int neighbour = bar.linkId();
        bar.setLinkId(storeHooks().InsertScoreLinkEvent(ctx.owner, ctx, linkEventOf(ctx, kEditRow, offset, tick, neighbour)));
        if (st == own) ownOffset = offset;
        return true;
    });
    // Numbering sets each bar line's x to the left of its box. The search below depends on this,
    // looking for the new one half a record width left of the insert point.
    numberAfterInsert(ctx);
    forEachStaff(ctx, [&](int) {
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        const int x = toStaff(b, pagePoint).x;
        for (int off = 0; off >= 0; off = nextTopLevel(b, off)) {
            if (RecordTypeIndex(b.record(off)) == kTypeBarLine && BarLineRec(b.record(off)).x() == x - RecordHalfWidth()) {
                int before = off;
                FindMeasureStart(b, before);
                // The new bar line splits a measure, so the MIDI of both parts is rebuilt: from
                // the bounding record before it, and from the bar line itself.
                if (before >= 0) RebuildMeasureMidi(ctx, kEditRow, before);
                RebuildMeasureMidi(ctx, kEditRow, off);
                break;
            }
        }
        return true;
    });
    SeekInsertPosition(ctx, kEditRow, toStaff(CurrentStaffBlock(ctx, kEditRow), pagePoint).x);
    // The offset is the one in the staff the row was on; it stays kNone if that staff took no
    // record.
    if (ownOffset != kNone) SetRecordOffset(ctx, kEditRow, ownOffset);
    storeHooks().RebuildLinkedMeasureMap(ctx.owner, ctx);
    return ownOffset;
}

int SetBarLineStyleAllStaves(ScoreContext& ctx, platform::Point pagePoint, int style) {
    if (CursorLevel(ctx, kEditRow) < kLevelStaff) return kNone;
    // Either every staff has a bar line at this x or none is changed; the loop below can then use
    // the offsets unchecked.
    if (!forEachStaff(ctx, [&](int) { return barLineAt(ctx, pagePoint.x) != kNone; })) return kNone;
    const int own = CurrentStaffIndex(ctx, kEditRow);
    int ownOffset = kNone;
    forEachStaff(ctx, [&](int st) {
        const int offset = barLineAt(ctx, pagePoint.x);
        BarLineRec bar(CurrentStaffBlock(ctx, kEditRow).record(offset));
        bar.setStyle(std::uint8_t(style));
        storeHooks().UpdateScoreLinkEvent(ctx.owner, ctx, bar.linkId(), linkEventOf(ctx, kEditRow, offset, -1, 0));
        if (st == own) ownOffset = offset;
        return true;
    });
    // The style takes part in the counting: a repeat start placed right after a signature no
    // longer begins a measure, so the numbers after it can shift.
    NumberMeasures(ctx, CurrentScorePartIndex(ctx, kEditRow));
    storeHooks().RebuildLinkedMeasureMap(ctx.owner, ctx);
    if (ownOffset != kNone) SetRecordOffset(ctx, kEditRow, ownOffset);
    return ownOffset;
}

int DeleteBarLineAllStaves(ScoreContext& ctx, platform::Point pagePoint) {
    if (CursorLevel(ctx, kEditRow) < kLevelStaff) return kNone;
    // As with the style, a bar line missing in one staff stops the deletion before the first
    // record is removed.
    if (!forEachStaff(ctx, [&](int) { return barLineAt(ctx, pagePoint.x) != kNone; })) return kNone;
    int ownOffset = kNone;
    const int own = CurrentStaffIndex(ctx, kEditRow);
    forEachStaff(ctx, [&](int st) {
        const int offset = barLineAt(ctx, pagePoint.x);
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        // Read before the record goes, as the link event can be named by this id alone.
        const std::uint16_t link = BarLineRec(b.record(offset)).linkId();
        storeHooks().DeleteScoreLinkEvent(ctx.owner, ctx, link, partStaffRefOf(ctx, kEditRow, st), st == 0);
        RemoveRecordAt(b, offset);
        // The current offset pointed at the removed record, so it is set back to the start of the
        // staff.
        SetRecordOffset(ctx, kEditRow, 0);
        RebuildMeasureMidi(ctx, kEditRow, -offset);
        if (st == own) ownOffset = offset;
        return true;
    });
    NumberMeasures(ctx, CurrentScorePartIndex(ctx, kEditRow));
    SeekInsertPosition(ctx, kEditRow, toStaff(CurrentStaffBlock(ctx, kEditRow), pagePoint).x);
    storeHooks().RebuildLinkedMeasureMap(ctx.owner, ctx);
    return ownOffset;
}

// With `adjust` the bar lines stay and just their vertical extents are set anew; without it they
// are removed and inserted again, so that every staff has each one at the same x.
int CheckSystemBarLines(ScoreContext& ctx, bool adjust) {
    if (CursorLevel(ctx, kEditRow) < kLevelSystem) return kNone;
    const int own = CurrentStaffIndex(ctx, kEditRow);
    if (own < 0 && !SelectStaff(ctx, kEditRow, 0)) return kNone;
    const int staves = StaffCount(ctx, kEditRow);
    const int w = RecordHalfWidth();

    // Near-duplicates in the first staff are merged in every staff.
    for (bool merged = true; merged;) {
        // A deletion shifts the offsets behind it, so the walk starts over after each one; it ends
        // when no close pair is left or a deletion is refused.
        merged = false;
        if (!SelectStaff(ctx, kEditRow, 0)) return kNone;
        StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
        const ShortRect rect = b.rect().get();
        int previous = -1;
        for (int off = 0; off >= 0; off = nextTopLevel(b, off)) {
            if (RecordTypeIndex(b.record(off)) != kTypeBarLine) continue;
            const int anchor = FullRecordAnchorX(b.record(off));
            // With a half width of 5, bar lines at 100 and 108 are merged, while 100 and 110 both
            // stay.
            if (previous != -1 && anchor - previous < 2 * w) {
                merged = DeleteBarLineAllStaves(ctx, {rect.left + anchor, (rect.top + rect.bottom) / 2}) != kNone;
                break;
            }
            previous = anchor;
        }
    }

    // Steps from bar line to bar line, the first staff that has one giving the step's x.
    std::vector<int> position(std::size_t(staves), 0);
    // Starts at the lowest 16-bit value, so that the first bar line of each staff lies to the
    // right of it.
    int stepX = -0x8000;
    for (;;) {
        // Each staff offers its first bar line right of the last step. With 200 in the first
        // staff, 204 in the second and none further right in the third, the step is at 200 and,
        // without `adjust`, all three get a bar line there.
        std::vector<int> found(std::size_t(staves), -1);
        int x = -1, style = 0, endings = 0, endingCount = 0;
        for (int st = 0; st < staves; ++st) {
            if (!SelectStaff(ctx, kEditRow, st)) return kNone;
            StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
            for (int off = 0; off >= 0; off = nextTopLevel(b, off)) {
                if (RecordTypeIndex(b.record(off)) == kTypeBarLine && FullRecordAnchorX(b.record(off)) > stepX) {
                    found[std::size_t(st)] = off;
                    break;
                }
            }
            if (x == -1 && found[std::size_t(st)] >= 0) {
                BarLineRec bar(b.record(found[std::size_t(st)]));
                x = bar.anchorX();
                style = bar.style();
                endings = bar.endings();
                endingCount = bar.endingCount();
            }
        }
        if (x == -1) break;
        if (adjust) {
            for (int st = 0; st < staves; ++st) {
                if (found[std::size_t(st)] < 0) continue;
                SelectStaff(ctx, kEditRow, st);
                StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
                BarLineRec bar(b.record(found[std::size_t(st)]));
                ShortRect box = bar.box();
                barLineExtent(ctx, kEditRow, st, staves, standsAfterBegin(b, found[std::size_t(st)]), box);
                bar.setBox(box);
            }
        } else {
            for (int st = 0; st < staves; ++st) {
                if (found[std::size_t(st)] < 0) continue;
                SelectStaff(ctx, kEditRow, st);
                RemoveRecordAt(CurrentStaffBlock(ctx, kEditRow), found[std::size_t(st)]);
                SetRecordOffset(ctx, kEditRow, 0);
            }
            SelectStaff(ctx, kEditRow, 0);
            const ShortRect rect = CurrentStaffBlock(ctx, kEditRow).rect().get();
            // Keeps the point within the staff's rectangle, since the insertion refuses a point
            // outside the system.
            const int pageX = std::min(rect.left + x, rect.right - 1);
            InsertBarLineAllStaves(ctx, {pageX, (rect.top + rect.bottom) / 2}, style);
            // The insertion sets the style but not the endings, so these are put back from the
            // values read before the removal.
            forEachStaff(ctx, [&](int) {
                const int off = barLineAt(ctx, pageX);
                if (off != kNone) {
                    BarLineRec bar(CurrentStaffBlock(ctx, kEditRow).record(off));
                    bar.setEndings(std::uint8_t(endings));
                    bar.setEndingCount(std::uint8_t(endingCount));
                }
                return true;
            });
        }
        // The next step looks strictly to the right of this x, so the bar lines just placed are
        // not taken again.
        stepX = x;
    }
    SelectStaff(ctx, kEditRow, own >= 0 ? own : 0);
    return 0;
}

// The level sets the scope: the current system, all systems of the current score part, or all
// score parts. The result is 1 when every system passed, 0 when one failed, and kNone when the
// cursor is not deep enough or its old place cannot be reached again.
int CheckBarLines(ScoreContext& ctx, int level, bool adjust) {
    if (CursorLevel(ctx, kEditRow) < level) return kNone;
    CursorPosition saved;
    GetCursorPosition(ctx, kEditRow, saved);
    bool all = true;
    // The check stands before `&& all`, so that a failed system does not keep the later ones from
    // being checked.
    auto checkSystem = [&] { all = CheckSystemBarLines(ctx, adjust) == 0 && all; };
    auto checkPart = [&] {
        DeselectPage(ctx, kEditRow);
        for (int p = SelectPage(ctx, kEditRow, 0); p; p = SelectPage(ctx, kEditRow, kSelectNext)) {
            DeselectSystem(ctx, kEditRow);
            for (int s = SelectSystem(ctx, kEditRow, 0); s; s = SelectSystem(ctx, kEditRow, kSelectNext)) {
                checkSystem();
                DeselectStaff(ctx, kEditRow);
            }
        }
    };
    if (level >= kLevelSystem) {
        checkSystem();
    } else if (level >= kLevelScorePart) {
        checkPart();
    } else {
        DeselectScorePart(ctx, kEditRow);
        for (int p = SelectScorePart(ctx, kEditRow, 0); p; p = SelectScorePart(ctx, kEditRow, kSelectNext)) checkPart();
    }
    NumberMeasures(ctx, CurrentScorePartIndex(ctx, kEditRow));
    ResetRowToScore(ctx, kEditRow);
    // The walk moved the edit row, so the saved position is selected again from the score down.
    const int reached = SetCursorPosition(ctx, kEditRow, saved);
    if (reached < levelOf(saved)) return kNone;
    return all ? 1 : 0;
}

}  // namespace store
