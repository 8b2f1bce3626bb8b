// Click handlers of the symbols attached to the music that are not spanners: dynamics, tempo
// words, navigation marks, single marks (bowing, breath, pedal, rehearsal, fingering), text lines,
// pedal lines and metronome marks; alternative endings on bar lines; and the plain click.
#include <algorithm>
#include <vector>

#include "model/barline_layout.h"
#include "model/column_cursor.h"
#include "model/layout/entry_points.h"
#include "model/line_objects.h"
#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "model/staff_metrics.h"
#include "model/tag_cursors.h"
#include "model/tempo_mark_cursor.h"
#include "platform/services.h"
#include "store/line_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"
#include "view/click_dialogs.h"
#include "view/click_dispatch.h"
#include "view/click_spans.h"
#include "view/click_undo.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"

namespace view {
namespace {

using namespace edit_mode;
namespace streams = store::streams;

using store::kEditRow;
// Subtypes as the symbol tables hold them. InsertRepeatMarkAtPoint centres this one in a measure
// and stands the others over bar lines; the two dynamics below are the ones that attach themselves
// to a stem.
constexpr int kMeasureRepeat = 10;
constexpr int kSforzato = 11, kSforzando = 12;
// The command that begins an ending. The next number, 16469, is the one InsertEndingAtPoint
// selects in the palette after a beginning has been placed.
constexpr int kEndingStart = 16468;
// Masks for two separate halves of the bar line's endings byte, so one bar line can both end an
// ending and begin the next: 0x0F | 0xF0 gives 0xFF, and clearing either leaves the other as it
// was.
constexpr std::uint8_t kEndingStartCode = 0x0F, kEndingEndCode = 0xF0;
constexpr int kLastBarlineMessage = 134;

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536, so a far-off
// coordinate stays on its own side of the staff.
std::int16_t i16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

// Answers -1 for a tag and subtype the table lacks; fitToGlyph takes that as a refusal and leaves
// the box alone.
int glyphOf(const model::CPaletteSymbolTable& table, store::TagWord tag, int subtype) {
    const int i = table.FindByTag(tag, subtype);
    return i < 0 ? -1 : table.Entry(i).glyph;
}

// Null when row 0 has no staff block or the offset lies outside it, so a failed search result of
// -1 can be passed straight in. The pointer is good only until the block changes; keep offsets
// across inserts and deletes and ask again.
std::uint8_t* recordAt(model::ScoreModel& model, int offset) {
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    return b && offset >= 0 && offset <= b.sendOffset() ? b.record(offset) : nullptr;
}

// Edges count as overlapping: boxes ending and starting at the same x, or a box of no size lying
// on the other's border, still meet.
bool boxesOverlap(const store::ShortRect& a, const store::ShortRect& b) {
    return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

// The box keeps its left and top and takes the glyph's size; -1 without the record or glyph.
int fitToGlyph(model::ScoreModel& model, int offset, int glyph) {
    std::uint8_t* r = recordAt(model, offset);
    if (!r || glyph < 0) return -1;
    const model::StaffMetrics m = model::ComputeStaffMetrics(model, kEditRow, nullptr);
    const model::GlyphPainter glyphs(m);  // keeps a pointer to the metrics
    const platform::Point size = glyphs.GetGlyphSize(glyph);
    store::ShortRect box = store::RecordView(r).box();
    box.right = i16(box.left + size.x);
    box.bottom = i16(box.top + size.y);
    store::RecordView(r).setBox(box);
    return offset;
}

// Codes run from 1 to 8 in InsertTempoWordAtPoint, giving glyphs 1000 to 1007.
int tempoGlyph(int code) { return 999 + code; }

// A line's rectangle: normalised, and a level drag given the least height a line has.
platform::Rect DraggedLineRect(const platform::Rect& rect) {
    platform::Rect r = NormalisedRect(rect);
    // A drag from (10, 50) to (90, 50) becomes 50 to 51 in height. The width is left alone,
    // because InsertLineSymbolAtPoint reads a width of 0 as a click without a drag.
    if (r.bottom == r.top) ++r.bottom;
    return r;
}

}  // namespace

// Box of a dynamic by its glyph; Sforzato and Sforzando then centre on the first stem they overlap,
// below it when their middle is at or below the stem's, else above it.
int LayoutDynamicRecord(model::ScoreModel& model, int offset) {
    std::uint8_t* r = recordAt(model, offset);
    if (!r || store::loadTag(r) != store::tagWord("dyns")) return -1;
    const int subtype = store::DynamicRec(r).code();
    // The glyph size has to be set before the stem search below, since the overlap test and the
    // centring both use the box's full width and height.
    if (fitToGlyph(model, offset, glyphOf(model::DynamicsTable(), store::tagWord("dyns"), subtype)) < 0) return -1;
    if (subtype != kSforzato && subtype != kSforzando) return offset;
    const model::StaffMetrics m = model::ComputeStaffMetrics(model, kEditRow, nullptr);
    const int s = m.lineSpacing;
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    store::ShortRect box = store::RecordView(r).box();
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        if (!streams::tagAt(b, off, store::tagWord("stem"))) continue;
        const store::ShortRect st = store::RecordView(b.record(off)).box();
        // The first overlapping stem in stream order is taken, even when a later one lies nearer.
        // If none overlaps, the loop runs out and the box is written back as fitToGlyph left it.
        if (!boxesOverlap(st, box)) continue;
        const int w = box.right - box.left, h = box.bottom - box.top;
        box.left = i16((st.left + st.right) / 2 - w / 2);
        box.right = i16(box.left + w);
        if ((box.top + box.bottom) / 2 >= (st.top + st.bottom) / 2) {
            // At least one space below the stem, and never higher than five spaces down from the
            // staff's top. With a spacing of 8, a stem ending at 30 gives max(38, 40) = 40, and
            // one ending at 40 gives 48.
            box.top = i16(std::max(st.bottom + s, 5 * s));
        } else {
            // The mirror case: the mark's bottom edge is one space above the stem or one space
            // above the staff's top, whichever is higher. With a spacing of 8, a stem top of 4 and
            // a height of 10, the box runs from -18 to -8.
            box.top = i16(std::min(st.top - s, -s) - h);
        }
        box.bottom = i16(box.top + h);
        break;
    }
    store::RecordView(b.record(offset)).setBox(box);
    return offset;
}

// The edit mode picks the branch, insert before change before delete. An unknown command is
// refused before the undo step is opened; from then on every way out goes through undo.close with
// the result. Insert and change store the subtype first and then call LayoutDynamicRecord, which
// reads it back from the record to choose the glyph.
ClickResult ClickDispatch::InsertDynamicAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const model::CPaletteSymbolTable& table = model::DynamicsTable();
    const int entry = table.FindByCommand(command);
    if (!ctx || entry < 0) return kClickRefused;
    const int subtype = table.Entry(entry).subtype;
    const std::uint32_t mode = m_palette.EditMode();
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    UndoStep undo(m_model, kUndoStaffBlock);
    ClickResult result = kClickNothing;
    if (mode & kInsert) {
        platform::Point at = p;
        if (subtype == kSforzato || subtype == kSforzando) {
            model::CStemCursor stem(&m_model, kEditRow, -1);
            const int found = stem.FindStemAtPoint(p);
            // These two dynamics need a stem under the click; without one nothing is inserted.
            if (found < 0) return undo.close(kClickNothing);
            // Stored before the stem's column, so it plays with it.
            const int column = stem.FindPrecedingColumn();
            if (column >= 0) {
                const int left = store::RecordView(recordAt(m_model, column)).box().left + m.left;
                // Strictly left of both the click and the column. With the click at 120 and the
                // column's page left at 115, the record is inserted at min(119, 114) = 114.
                at.x = std::min(at.x - 1, left - 1);
            } else {
                // Without a column the record goes one and a half spaces left of the click, 12
                // units for a spacing of 8.
                at.x -= m.lineSpacing * 3 / 2;
            }
        }
        const int offset = store::InsertDynamic(*ctx, at, subtype);
        if (offset < 0) return undo.close(kClickNothing);
        std::uint8_t* r = recordAt(m_model, offset);
        const int h = model::GlyphPainter(m).GetGlyphHeight(table.Entry(entry).glyph, 0);
        // The box starts from the click itself, not from the shifted insertion point, which only
        // decides the record's place in the stream. The left edge is at the click and the glyph is
        // centred on it vertically: with p.y 200, staff top 150 and height 20, y is 40 and the box
        // will run from 40 to 60.
        const int x = p.x - m.left, y = p.y - m.top - h / 2;
        const store::DynamicRec dynamic(r);
        // A box of no size is enough here, since the layout call keeps left and top and works out
        // the other two edges.
        dynamic.setBox({i16(x), i16(y), i16(x), i16(y)});
        dynamic.setAnchorDx(i16(-m.lineSpacing));
        if (mode & kShowHidden) dynamic.setHidden(true);
        LayoutDynamicRecord(m_model, offset);
        result = kClickRecord;
    } else if (mode & kChange) {
        const int offset = store::SetDynamicAt(*ctx, p, subtype);
        if (offset >= 0) LayoutDynamicRecord(m_model, offset), result = kClickRecord;
    } else if (mode & kDeleteByGroup) {
        if (store::DeleteDynamicAt(*ctx, p) >= 0) result = kClickWider;
    }
    // Refused is -1 and nothing is 0, so the controllers are removed only after a real edit.
    if (result > 0) m_model.RemoveControllersAt(kEditRow, 1);
    return undo.close(result);
}

// The code is read from the record, so the same call serves a new word, a changed one and the
// plain click. A record with another tag answers -1 untouched.
int LayoutTempoRecord(model::ScoreModel& model, int offset) {
    std::uint8_t* r = recordAt(model, offset);
    if (!r || store::loadTag(r) != store::tagWord("temp")) return -1;
    return fitToGlyph(model, offset, tempoGlyph(store::TempoWordRec(r).code()));
}

ClickResult ClickDispatch::InsertTempoWordAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    // Eight consecutive commands map to codes 1 to 8: 16518 gives 1 and 16525 gives 8. Anything
    // else is refused before an undo step exists.
    if (!ctx || command < 16518 || command > 16525) return kClickRefused;
    const int code = command - 16517;
    const std::uint32_t mode = m_palette.EditMode();
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    UndoStep undo(m_model, kUndoStaffBlock);
    ClickResult result = kClickNothing;
    if (mode & kInsert) {
        const int offset = store::InsertTempo(*ctx, p, code);
        if (offset >= 0) {
            std::uint8_t* r = recordAt(m_model, offset);
            const int h = model::GlyphPainter(m).GetGlyphHeight(tempoGlyph(code), 0);
            const int x = p.x - m.left, y = p.y - m.top - h / 2;
            store::RecordView(r).setBox({i16(x), i16(y), i16(x), i16(y)});
            if (mode & kShowHidden) store::RecordView(r).setHidden(true);
            LayoutTempoRecord(m_model, offset);
            result = kClickRecord;
        }
    } else if (mode & kChange) {
        const int offset = store::SetTempoWordAt(*ctx, p, code);
        if (offset >= 0) LayoutTempoRecord(m_model, offset), result = kClickStaff;
    } else if (mode & kDeleteByGroup) {
        if (store::DeleteTempoWordAt(*ctx, p) >= 0) result = kClickStaff;
    }
    // The warning follows the result that close returns, and comes once the step is closed. A
    // click that changed nothing gives no warning.
    result = undo.close(result);
    if (result > 0) m_model.WarnTempoControllerStale();
    return result;
}

// Box of a navigation mark by its glyph, anchored at its middle.
int LayoutRepeatMarkRecord(model::ScoreModel& model, int offset) {
    std::uint8_t* r = recordAt(model, offset);
    if (!r || store::loadTag(r) != store::tagWord("repe")) return -1;
    const store::RepeatMarkRec mark(r);
    if (fitToGlyph(model, offset, glyphOf(model::RepeatMarkTable(), store::tagWord("repe"), mark.code())) < 0) return -1;
    // Read after fitToGlyph, because the anchor is half the new width: a glyph 30 wide is anchored
    // at 15.
    const store::ShortRect box = mark.box();
    mark.setAnchorDx(i16((box.right - box.left) / 2));
    return offset;
}

// Insertion first settles x, from the measure or from a nearby bar line, then inserts the record,
// and only then works out its box, lifting it clear of other symbols. Change keeps the mark's left
// and top and refits it to the new glyph. The click's y is used for the insertion but not for the
// final box.
ClickResult ClickDispatch::InsertRepeatMarkAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const model::CPaletteSymbolTable& table = model::RepeatMarkTable();
    const int entry = table.FindByCommand(command);
    if (!ctx || entry < 0) return kClickRefused;
    const int subtype = table.Entry(entry).subtype, glyph = table.Entry(entry).glyph;
    const std::uint32_t mode = m_palette.EditMode();
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    const int s = m.lineSpacing;
    UndoStep undo(m_model, kUndoStaffBlock);
    if (mode & kInsert) {
        store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
        int x;
        if (subtype == kMeasureRepeat) {
            // In the middle of the measure that holds the point.
            const int px = std::clamp(p.x - m.left, m.height / 2, m.width - m.height / 2);
            // The staff's two ends stand in for bar lines before the first and after the last.
            // With bar middles at 100, 300 and 500 and a click at 220, previous ends at 100 and
            // next at 300, so the mark is centred at 200. The clamp above puts a click beyond
            // either end into the first or last measure.
            int previous = 0, next = m.width;
            for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off)) {
                if (!streams::tagAt(b, off, store::tagWord("barl"))) continue;
                const store::ShortRect bar = store::RecordView(b.record(off)).box();
                const int middle = (bar.left + bar.right) / 2;
                if (middle >= px) {
                    next = middle;
                    break;
                }
                previous = middle;
            }
            x = m.left + (previous + next) / 2;
        } else {
            // The other marks stand over a bar line of the system's first staff.
            if (m_model.GetRowStaffIndex(kEditRow) != 0) return undo.close(kClickNothing);
            model::CRecordCursor bars(&m_model, kEditRow, 0);
            // The bar line may be up to one space away from the click; the mark then takes the bar
            // line's middle as its x, not the click's.
            const int bar = bars.FindNearAt(p, store::tagWord("barl"), s, s);
            if (bar < 0) return undo.close(kClickNothing);
            const store::ShortRect box = store::RecordView(b.record(bar)).box();
            x = m.left + (box.left + box.right) / 2;
        }
        const int offset = store::InsertRepeatMark(*ctx, {x, p.y}, subtype);
        if (offset < 0) return undo.close(kClickNothing);
        // The insertion changed the block, so the reference is taken again before the new record
        // and its neighbours are read.
        b = m_model.GetRowStaffBlock(kEditRow);
        const platform::Point size = model::GlyphPainter(m).GetGlyphSize(glyph);
        const int left = x - m.left - size.x / 2;
        // A measure repeat is centred in the staff's height. Any other mark begins with its bottom
        // edge three spaces above the staff: with a spacing of 8 and a glyph 20 high it runs from
        // -44 to -24.
        int top = subtype == kMeasureRepeat ? (m.height - size.y) / 2 : -3 * s - size.y;
        store::ShortRect box{i16(left), i16(top), i16(left + size.x), i16(top + size.y)};
        // Over whatever lies under its middle, at most five times.
        for (int lift = 0; lift < 5 && subtype != kMeasureRepeat; ++lift) {
            // Only the middle point is tested, so a symbol that meets just the side of the mark
            // does not push it up.
            const platform::Point middle{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
            int under = -1;
            for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off)) {
                // The mark must not find itself, and records of unknown kind are passed over. The
                // shape test below then leaves only records whose full box can be compared.
                if (off == offset || !streams::knownAt(b, off)) continue;
                const store::RecordView other(b.record(off));
                if (other.shape() != store::RecordShape::Full) continue;
                const store::ShortRect o = other.box();
                if (o.left <= middle.x && middle.x <= o.right && o.top <= middle.y && middle.y <= o.bottom &&
                    !streams::tagAt(b, off, store::tagWord("sbeg")) && !streams::tagAt(b, off, store::tagWord("send")) &&
                    !streams::tagAt(b, off, store::tagWord("barl"))) {
                    under = off;
                    break;
                }
            }
            if (under < 0) break;
            // The mark's bottom goes one space above the top of what was found: for a top of -30,
            // a spacing of 8 and a height of 20, the box becomes -58 to -38. The next round tests
            // this new place, as another symbol may lie there.
            const int bottom = store::RecordView(b.record(under)).box().top - s;
            box.top = i16(bottom - size.y);
            box.bottom = i16(bottom);
        }
        const store::RepeatMarkRec mark(b.record(offset));
        mark.setBox(box);
        mark.setAnchorDx(i16(size.x / 2));
        if (mode & kShowHidden) mark.setHidden(true);
        return undo.close(kClickRecord);
    }
    if (mode & kChange) {
        const int offset = store::SetRepeatMarkAt(*ctx, p, subtype);
        if (offset < 0) return undo.close(kClickNothing);
        // The new subtype can have a glyph of another size, so box and anchor are worked out again
        // from the code just stored.
        LayoutRepeatMarkRecord(m_model, offset);
        return undo.close(kClickSystem);
    }
    if (mode & kDeleteByGroup)
        return undo.close(store::DeleteRepeatMarkAt(*ctx, p) >= 0 ? kClickStaff : kClickNothing);
    return undo.close(kClickNothing);
}

// The record's box takes its palette glyph's size at its place; the anchor is its middle.
int PlaceSingleMark(model::ScoreModel& model, store::TagWord tag, int offset) {
    std::uint8_t* r = recordAt(model, offset);
    if (!r) return -1;
    const store::SignCodeRec mark(r);
    if (fitToGlyph(model, offset, glyphOf(model::SingleMarkTable(), tag, mark.code())) < 0) return -1;
    const store::ShortRect box = mark.box();
    mark.setAnchorDx(i16((box.right - box.left) / 2));
    return offset;
}

// Just the rectangle's left and top are used. The table entry supplies both the tag, which fixes
// the kind of record the cursor works on, and the subtype, so change and delete act on marks of
// the same tag as the command.
ClickResult ClickDispatch::InsertSingleMarkAtPoint(int command, const platform::Rect& rect) {
    const model::CPaletteSymbolTable& table = model::SingleMarkTable();
    const int entry = table.FindByCommand(command);
    if (!m_model.GetContext() || entry < 0) return kClickNothing;
    const store::TagWord tag = table.Entry(entry).tag;
    const int subtype = table.Entry(entry).subtype;
    const platform::Point p{rect.left, rect.top};
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    model::CTagCursor cursor(tag, &m_model, kEditRow, 0);
    if (mode & kInsert) {
        const int offset = cursor.Insert({p.x, p.y, p.x, p.y}, subtype);
        // Offset 0 is where walks over the block begin, and it counts as a failed insertion here
        // along with negative answers.
        if (offset <= 0) return undo.close(kClickNothing);
        if (mode & kShowHidden) cursor.SetHidden(1);
        PlaceSingleMark(m_model, tag, offset);
        return undo.close(kClickRecord);
    }
    if (mode & kChange) {
        const int offset = cursor.FindAtPoint(p);
        if (offset < 0) return undo.close(kClickNothing);
        // The code must be stored before PlaceSingleMark, which looks up the glyph by the record's
        // own code; the other way round the box would keep the old glyph's size.
        store::SignCodeRec(recordAt(m_model, offset)).setCode(std::uint8_t(subtype));
        m_model.SelectRowRecord(kEditRow, offset);
        PlaceSingleMark(m_model, tag, offset);
        return undo.close(kClickRecord);
    }
    if (mode & kDeleteByGroup) return undo.close(cursor.RemoveAt(p, tag) ? kClickStaff : kClickNothing);
    return undo.close(kClickNothing);
}

// The vertical place of a text line: below the staff when it was dragged upwards, else above.
int PlaceLineSymbol(model::ScoreModel& model, int offset, const platform::Rect& rect) {
    std::uint8_t* r = recordAt(model, offset);
    // Ottavas keep their kind where the value lines do.
    if (!r || model::LineSymbolTable().FindByTag(store::loadTag(r), store::ValueLineStartRec(r).kind()) < 0) return -1;
    const int s = model::ComputeStaffMetrics(model, kEditRow, nullptr).lineSpacing;
    store::ShortRect box = store::RecordView(r).box();
    // This needs the drag as it was made: a normalised rectangle has its bottom at or below its
    // top and would always place the line above. A plain click counts as not upwards.
    const bool upwards = rect.bottom < rect.top;
    // The box is two spaces high either way. With a spacing of 8 it runs from 56 to 72 below the
    // staff, or from -40 to -24 above it.
    box.top = i16(upwards ? 7 * s : -5 * s);
    box.bottom = i16(upwards ? 9 * s : -3 * s);
    store::RecordView(r).setBox(box);
    return offset;
}

ClickResult ClickDispatch::InsertLineSymbolAtPoint(int command, const platform::Rect& rect) {
    const model::CPaletteSymbolTable& table = model::LineSymbolTable();
    const int entry = table.FindByCommand(command);
    if (!m_model.GetContext() || entry < 0) return kClickNothing;
    const store::TagWord tag = table.Entry(entry).tag;
    const int subtype = table.Entry(entry).subtype;
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    ClickResult result = kClickNothing;
    model::CTextLine line(&m_model, kEditRow);
    // Insert and change do the same thing here: a line is added only where none with this tag is
    // hit, so clicking an existing line in either mode leaves it as it is.
    if (mode & (kInsert | kChange)) {
        if (line.HitTest(rect.left, rect.top, tag) < 0) {
            // A click without a drag spans the selected stems.
            const platform::Rect r = DraggedLineRect(rect);
            const int offset = line.Insert(tag, subtype, -1, r.width() == 0 ? nullptr : &r);
            if (offset > 0) {
                if (mode & kShowHidden) line.SetHidden(1);
                // Gets the original rect, not the normalised r, because PlaceLineSymbol reads the
                // direction of the drag from it.
                PlaceLineSymbol(m_model, offset, rect);
                result = kClickStaff;
            }
        }
    } else if (mode & kDeleteByGroup) {
        if (line.HitTest(rect.left, rect.top, tag) >= 0) {
            line.RemoveAt(rect.left, rect.top, tag);
            result = kClickStaff;
        }
    }
    result = undo.close(result);
    if (tag == store::tagWord("ritt") || tag == store::tagWord("acct")) m_model.WarnTempoControllerStale();
    else if (tag == store::tagWord("cres") && result > 0) m_model.RemoveControllersAt(kEditRow, 1);
    return result;
}

// In each branch done stays -1 or takes the cursor's answer, and only a positive value counts as
// an edit. The command matters just for the style of a new line.
ClickResult ClickDispatch::InsertPedalLineAtPoint(int command, const platform::Rect& rect) {
    if (!m_model.GetContext()) return kClickNothing;
    const int style = command == 16534 ? 16 : 32;
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    model::CPedalLine line(&m_model, kEditRow);
    int done = -1;
    if (mode & kInsert) {
        if (line.HitTest(rect.left, rect.top, store::tagWord("pedd")) < 0) {
            done = line.Insert(DraggedLineRect(rect), style);
            if (done > 0 && (mode & kShowHidden)) line.SetHidden(1);
        } else {
            // Inserting on an existing pedal line puts a pedal change into it at the click instead
            // of laying a second line over it. Change mode makes the same call without the hit
            // test.
            done = line.InsertPedalChange(rect.left, rect.top);
        }
    } else if (mode & kChange) {
        done = line.InsertPedalChange(rect.left, rect.top);
    } else if (mode & kDeleteByGroup) {
        if (line.HitTest(rect.left, rect.top, store::tagWord("pedd")) >= 0) done = 1, line.RemoveAt(rect.left, rect.top);
    }
    return undo.close(done > 0 ? kClickStaff : kClickNothing);
}

ClickResult ClickDispatch::InsertMetronomeMarkAtPoint(int, const platform::Rect& rect) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const std::uint32_t mode = m_palette.EditMode();
    const platform::Point p{rect.left, rect.top};
    UndoStep undo(m_model, kUndoStaffBlock);
    ClickResult result = kClickNothing;
    if (mode & kInsert) {
        // The dialog opens with the score's current tempo, or with unit 4 and 120 beats where the
        // context holds none.
        int unit = ctx->tempoBeatUnit > 0 ? ctx->tempoBeatUnit : 4, bpm = ctx->tempo > 0 ? ctx->tempo : 120;
        // Asked before anything is inserted, so cancelling leaves the staff untouched and the step
        // closes with nothing.
        if (!clickDialogs().EditMetronomeMark(unit, bpm)) return undo.close(kClickNothing);
        model::CTempoMarkCursor mark(&m_model, kEditRow, 0);
        const int offset = mark.Insert(NormalisedRect(rect), unit, bpm);
        if (offset <= 0) return undo.close(kClickNothing);
        if (mode & kShowHidden) mark.SetHidden(1);
        model::PlaceTempoMark(m_model, kEditRow, offset, NormalisedRect(rect).left, false);
        result = kClickRecord;
    } else if (mode & kChange) {
        model::CTempoMarkCursor mark(&m_model, kEditRow, 0);
        const int offset = mark.FindAtPoint(p);
        if (offset < 0) return undo.close(kClickNothing);
        const store::TempoMarkRec before(recordAt(m_model, offset));
        int unit = before.unitWord(), bpm = before.beatsPerMinute();
        if (!clickDialogs().EditMetronomeMark(unit, bpm)) return undo.close(kClickNothing);
        // The record is looked up again after the dialog instead of holding its pointer across it.
        // A unit or tempo of zero or less is replaced by 4 or 120 before it is stored.
        const store::TempoMarkRec after(recordAt(m_model, offset));
        after.setUnitWord(std::uint16_t(unit > 0 ? unit : 4));
        after.setBeatsPerMinute(std::uint16_t(bpm > 0 ? bpm : 120));
        m_model.SelectRowRecord(kEditRow, offset);
        result = kClickRecord;
    } else if (mode & kDeleteByGroup) {
        if (store::DeleteTempoMarkAt(*ctx, p) >= 0) result = kClickStaff;
    }
    result = undo.close(result);
    if (result > 0) m_model.WarnTempoControllerStale();
    return result;
}

// --- alternative endings ---

int FindEndingBarAtPoint(model::ScoreModel& model, platform::Point p) {
    // The search walks row 0's cursor through the page's systems, so its position is kept here and
    // put back before the answer is returned. The caller does its own move to the bar line found.
    const std::uint32_t kept = model.GetPackedCursorPosition(kEditRow);
    int answer = 0;
    model.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
    for (int system = 0; model.SelectRowSystem(kEditRow, system); ++system) {
        if (model.SelectRowStaff(kEditRow, 0) != store::kLevelStaff) continue;
        const model::StaffMetrics m = model::ComputeStaffMetrics(model, kEditRow, nullptr);
        store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
        for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off)) {
            if (!streams::tagAt(b, off, store::tagWord("barl")) || !store::BarLineRec(b.record(off)).endingBegins()) continue;
            // The area that answers lies just above the staff, to the right of the bar line, half
            // a staff height each way. With height 32, staff left 20 and top 100, and the bar's
            // right edge at 200, it covers x 220 to 236 and y 84 to 100.
            const int left = m.left + store::RecordView(b.record(off)).box().right;
            if (p.x >= left && p.x <= left + m.height / 2 && p.y >= m.top - m.height / 2 && p.y <= m.top) {
                // System and offset packed in one number, 0 meaning no hit: system 2 and offset
                // 300 give 131372, which the caller splits again with >> 16 and & 0xFFFF. The
                // offset must therefore fit in 16 bits.
                answer = system << 16 | off;
                break;
            }
        }
        model.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
    }
    model.MoveCursorToPackedPosition(kEditRow, kept);
    return answer;
}

// The bar line is found first, by the area above a beginning ending or else near the click on the
// current staff. Its x then serves as the key by which the ending is set across the system, after
// which endings are renumbered, the repeat type is brought into line and the bar line is laid out.
// The cursor may have moved to another system, so every exit after the search goes through
// restore.
ClickResult ClickDispatch::InsertEndingAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const std::uint8_t code = command == kEndingStart ? kEndingStartCode : kEndingEndCode;
    const std::uint32_t kept = m_model.GetPackedCursorPosition(kEditRow);
    int bar = -1;
    if (const int hit = FindEndingBarAtPoint(m_model, p); hit) {
        m_model.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
        m_model.SelectRowSystem(kEditRow, hit >> 16);
        m_model.SelectRowStaff(kEditRow, 0);
        bar = hit & 0xFFFF;
    } else {
        const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
        model::CRecordCursor bars(&m_model, kEditRow, 0);
        bar = bars.FindNearAt(p, store::tagWord("barl"), m.lineSpacing / 2, 0);
    }
    // Passes its argument through, so in restore(undo.close(...)) the step is closed while the
    // cursor is still at the edited staff, and the cursor moves back afterwards.
    const auto restore = [&](ClickResult r) {
        m_model.MoveCursorToPackedPosition(kEditRow, kept);
        return r;
    };
    if (bar < 0) return restore(kClickNothing);
    const store::BarLineRec record(recordAt(m_model, bar));
    const std::uint16_t id = std::uint16_t(record.x());  // the bar line's x in every staff of the system
    const int before = record.endings();
    // The dialog is offered at least one repeat: a stored count of 0 or 1 gives 1, and 3 stays 3.
    int repeats = record.endingCount() < 2 ? 1 : record.endingCount();
    const std::uint32_t mode = m_palette.EditMode();
    // The renumbering reaches every system of the score part.
    UndoStep undo(m_model, kUndoScorePart);
    if (mode & (kInsert | kChange)) {
        const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
        // An ending can begin only where more than a staff height remains to the right of the bar
        // line. With height 32 and width 600, a bar ending at 590 leaves 10 and brings the
        // message, while one at 500 leaves 100 and passes.
        if (code == kEndingStartCode && m.height >= m.width - store::RecordView(recordAt(m_model, bar)).box().right) {
            platform::MessageBoxById(kLastBarlineMessage, platform::MessageIcon::Warning);
            return restore(undo.close(kClickNothing));
        }
        if (code == kEndingStartCode && !clickDialogs().AskEndingRepeats(repeats)) return restore(undo.close(kClickNothing));
        // Adds one half and keeps the other: a bar line that already ends an ending, 0xF0, becomes
        // 0xFF. An end carries no repeats of its own, hence the 0.
        SetBarlineEnding(m_model, id, before | code, code == kEndingStartCode ? repeats : 0);
        RenumberEndings(m_model);
        // The endings are read back from the record, not computed from before, so the repeat type
        // follows what is stored after the setting and renumbering. These calls have to leave the
        // bar line at the same offset, as bar is used again here and below.
        SetRepeatBarlineType(m_model, id, store::BarLineRec(recordAt(m_model, bar)).endings());
        model::LayoutBarlineRecord(m_model, bar);
        const ClickResult result = restore(undo.close(kClickWider));
        // Placing a new beginning switches the palette to the end command and the reverse, so the
        // pair can be set with two clicks. Editing a half that was already there leaves the
        // command alone.
        if (!(before & code)) m_palette.SelectCommand(code == kEndingStartCode ? kEndingStart + 1 : kEndingStart);
        return result;
    }
    if (mode & kDeleteByGroup) {
        // Clears only the half the command names: 0xFF with the beginning removed leaves 0xF0, so
        // an ending that closes at this bar line stays.
        SetBarlineEnding(m_model, id, before & ~code, 0);
        RenumberEndings(m_model);
        SetRepeatBarlineType(m_model, id, store::BarLineRec(recordAt(m_model, bar)).endings());
        model::LayoutBarlineRecord(m_model, bar);
        return restore(undo.close(kClickWider));
    }
    return restore(undo.close(kClickNothing));
}

// --- the plain click ---

ClickResult ClickDispatch::RelayoutSymbolAtPoint(platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    if (!b) return kClickNothing;
    // This search takes coordinates relative to the staff, while the note test below takes the
    // page point as it is.
    std::uint8_t* hit = store::FindAnyRecordAtPoint(*ctx, kEditRow, {p.x - m.left, p.y - m.top});
    if (!hit) return kClickNothing;
    int offset = int(hit - b.record(0));
    model::CStemCursor stem(&m_model, kEditRow, -1);
    // A note under the point takes precedence over whatever record the general search found, so a
    // note covered by another symbol can still be reached.
    if (const int note = stem.HitTestNote(p.x, p.y); note >= 0) offset = note;
    if (!m_buttons.left) return kClickRefused;
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    b = m_model.GetRowStaffBlock(kEditRow);
    const store::TagWord tag = store::loadTag(b.record(offset));
    if (mode & kShowHidden) {
        // This comes before the tag is looked at, so it applies to symbols that have no layout
        // routine too, and nothing is laid out again. The argument is 2 here, where the insert
        // handlers pass 1 to hide a new symbol.
        model::CRecordCursor(&m_model, kEditRow, offset).SetHidden(2);
        return undo.close(kClickWider);
    }
    // The array length makes the compiler accept only literals of four characters plus the
    // terminator, the length of a tag.
    const auto is = [&](const char (&t)[5]) { return tag == store::tagWord(t); };
    if (is("vrte") || is("grcn") || is("stem") || is("not~")) {
        int column = offset;
        // Stems and notes are laid out through the column before them, so the search result
        // replaces the offset; the other two kinds are passed on directly. If there is no column,
        // the click does nothing.
        if (is("stem") || is("not~")) column = model::CRecordCursor(&m_model, kEditRow, offset).FindPrecedingColumn();
        if (column < 0 || m_model.RelayoutNoteColumn(column, 1, kEditRow, 0) < 0) return undo.close(kClickNothing);
    } else if (is("tupl")) {
        m_model.LayoutTupletBracket(offset);
        // After the clicked bracket, the row's brackets are gone through as well, in this order.
        m_model.RelayoutTupletBrackets(kEditRow);
    } else if (is("clef")) {
        // The clef is placed at its own present left edge, so it keeps its horizontal position;
        // key and time signatures below are handled the same way.
        model::PlaceClefForStore(ctx, offset, store::RecordView(b.record(offset)).box().left, kEditRow);
    } else if (is("kysg")) {
        model::PlaceKeySignatureForStore(ctx, offset, store::RecordView(b.record(offset)).box().left, kEditRow);
    } else if (is("tmsg")) {
        model::PlaceTimeSignatureForStore(ctx, offset, store::RecordView(b.record(offset)).box().left, kEditRow);
    } else if (is("repe")) {
        LayoutRepeatMarkRecord(m_model, offset);
    } else if (is("temp")) {
        LayoutTempoRecord(m_model, offset);
    } else if (is("dyns")) {
        LayoutDynamicRecord(m_model, offset);
    } else if (is("barl")) {
        model::LayoutBarlineRecord(m_model, offset);
    } else if (is("arpg")) {
        if (model::CArpeggioCursor(&m_model, kEditRow, offset).Relayout(-1) == -1) return undo.close(kClickNothing);
    } else {
        return undo.close(kClickNothing);
    }
    // Every symbol laid out again reports the widest result, whichever routine ran.
    return undo.close(kClickWider);
}

}  // namespace view
