#include "view/click_dispatch.h"

#include <algorithm>
#include <array>

#include "model/draw/draw_primitives.h"
#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/bar_lines.h"
#include "store/midi_sync.h"
#include "store/note_entry.h"
#include "store/record_groups.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/signatures.h"
#include "store/stem_edits.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"
#include "view/symbol_properties.h"
#include "view/text_tools.h"

namespace view {
namespace {

using namespace edit_mode;

// Undo levels: the staff block, the staff (and the next system), the system, the score part.
constexpr int kUndoStaffBlock = 512, kUndoSystem = 128, kUndoScorePart = 32;
constexpr int kEditRow = 0;

// Accepted note steps: 11 steps above the top line (136) to 19 below it.
constexpr int kHighestStep = 136 + 11, kLowestStep = 136 - 19;

// Stem flags of a new stem.
constexpr int kStemFlagDown = 0x04, kStemFlagUp = 0x08, kStemFlagBeamed = 0x02, kStemFlagUnbeamed = 0x01;

constexpr int kRestWhole = 16423, kRestHalf = 16424;
constexpr int kHalfRestGlyph = 45;
constexpr int kMultiRestGlyph = 91;

struct ClefEntry {
    int command, code, glyph, topPercent;  // top of the glyph in percent of the staff height
};
constexpr ClefEntry kClefs[] = {
    {16447, 1, 24, -30}, {16448, 2, 25, 0},  {16454, 8, 25, 0},   {16455, 9, 25, 0},   {16450, 4, 26, 0},
    {16449, 3, 26, 25},  {16451, 5, 26, -25}, {16452, 6, 24, -30}, {16453, 7, 24, -30}, {16553, 10, 119, 25},
};
constexpr int kClefOttavaAltaBass = 8, kClefOttavaBassaTreble = 7;
struct BarEntry {
    int command, type;
};
constexpr BarEntry kBars[] = {{16456, 129}, {16457, 131}, {16458, 132}, {16459, 136}, {16460, 137}, {16461, 140}};
struct TimeEntry {
    int command, numerator, denominator;
};
constexpr TimeEntry kTimes[] = {{16474, 0, 4}, {16475, 0, 2}, {16476, 2, 2}, {16477, 2, 4},
                                {16478, 3, 4}, {16479, 4, 4}, {16480, 3, 8}, {16481, 6, 8}};
struct MarkEntry {
    int command, kind, value;
};
constexpr MarkEntry kMarks[] = {
    {16434, store::kMarkStaccato, 0}, {16435, store::kMarkTenuto, 0},    {16437, store::kMarkAccent, 0},
    {16438, store::kMarkSoftAccent, 0}, {16441, store::kMarkMordent, 0}, {16442, store::kMarkInvertedMordent, 0},
    {16443, store::kMarkTremolo, 1},  {16444, store::kMarkTremolo, 2},   {16445, store::kMarkTremolo, 3},
    {16446, store::kMarkTremolo, 4},  {16432, store::kMarkDots, 1},      {16433, store::kMarkDots, 2},
    {16439, store::kMarkFermata, 0},  {16548, store::kMarkTurn, 0},      {16549, store::kMarkDownBow, 0},
    {16550, store::kMarkUpBow, 0},
};
struct AccidentalEntry {
    int command, code;
};
constexpr AccidentalEntry kAccidentals[] = {{kSharp, 0x80}, {kDoubleSharp, 0xC0}, {kFlat, 0x20},
                                            {kDoubleFlat, 0x30}, {kNatural, 0x08}};
constexpr int kParenthesisedAccidental = 0x04;

template <class T, std::size_t N>
const T* findCommand(const T (&table)[N], int command) {
    for (const T& e : table)
        if (e.command == command) return &e;
    return nullptr;
}

bool inList(int command, std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), command) != list.end();
}

int noteGlyph(int command) {
    if (command == kMultiMeasureRest) return kMultiRestGlyph;
    if (IsRestCommand(command)) return 43 + (command - kRest2_1);
    return command - kNote2_1 < 3 ? 10 + (command - kNote2_1) : 13;
}

// Undo bracket of one handler: committed only when the handler changed something.
class UndoStep {
public:
    UndoStep(model::ScoreModel& m, int level) : m_model(m) { m_open = m.BeginUndoStep(level) != 0; }
    ~UndoStep() {
        if (m_open) m_model.EndUndoStep(0);
    }
    ClickResult close(ClickResult result) {
        if (m_open) m_model.EndUndoStep(result > 0 ? 1 : 0);
        m_open = false;
        return result;
    }

private:
    model::ScoreModel& m_model;
    bool m_open = false;
};

// Immediate MIDI updates off for a handler's several store calls; the staff is rebuilt once after.
class MidiSyncOff {
public:
    MidiSyncOff() : m_wasOn(store::EnableMidiSync(0)) {}
    ~MidiSyncOff() {
        if (m_wasOn) store::EnableMidiSync(1);
    }

private:
    int m_wasOn;
};

}  // namespace

int DurationCodeOf(int command) {
    if (IsNoteCommand(command)) return 1 + command - kNote2_1;
    if (IsRestCommand(command)) return 1 + command - kRest2_1;
    if (command == kMultiMeasureRest) return 128;
    return 0;
}

int ClickDispatch::ButtonDownTrackStyle(int command) const {
    const std::uint32_t mode = m_palette.Mode();
    const std::uint32_t e = m_palette.EditMode();
    if (mode == kVoicePick) return 32;
    if (mode == kDeleteByGroup) return 0;
    if (e & kSelect) return m_buttons.right ? 17 : 3;
    if (e & kSelectRight) return 17;
    if (command == 16440 && (e & kInsert)) return 0;
    if (inList(command, {16440, 16534, 16535})) return 9;
    if (inList(command, {16498, 16499, 16500, 16501, 16502, 16561, 16503, 16436, 16556, 16504, 16505}) ||
        model::LineSymbolTable().FindByCommand(command) >= 0)
        return 15;
    return 0;
}

ClickResult ClickDispatch::DispatchEditClick(int command, const platform::Rect& rect, const platform::ZoomRatio& zoom) {
    if (!m_model.GetContext()) return kClickRefused;  // also makes the model's header current
    const std::uint32_t e = m_palette.EditMode();
    const platform::Point p{rect.left, rect.top};
    if (e & kDeleteAny) return DeleteAnyAtPoint(p);
    if (e & kProperties) return ShowSymbolProperties(m_model, p);
    if ((e & kChord) || command == kCluster) return EditChordAtPoint(command, rect);
    if (findCommand(kClefs, command)) return InsertClefAtPoint(command, p);
    if (findCommand(kBars, command)) return InsertBarlineAtPoint(command, p);
    if (IsNoteCommand(command) || IsRestCommand(command) || command == kMultiMeasureRest)
        return InsertNoteOrRestAtPoint(command, p);
    if (findCommand(kTimes, command) || command == kCustomTimeSignature) return InsertTimeSignatureAtPoint(command, p);
    if (command >= 16482 && command <= 16496) return InsertKeySignatureAtPoint(command, p);
    if (findCommand(kMarks, command)) return InsertArticulationAtPoint(command, p);
    if (findCommand(kAccidentals, command)) return InsertAccidentalAtPoint(command, p);
    if (command == kText) return TextTools(m_model, m_palette).TextToolClick(rect, zoom);
    if (command == kLyric) return TextTools(m_model, m_palette).LyricToolClick(p, zoom);
    // Ties, tempo words, groups, hairpins, slurs, arpeggios, texts, lines, marks and the plain
    // click have their handlers elsewhere; the modifier buttons (beams, grace, parenthesis,
    // guitar chord) act through the handlers above and have none.
    return kClickRefused;
}

int ClickDispatch::InsertSymbolWithUndo(int command, platform::Rect& rect, const platform::ZoomRatio& zoom) {
    ClickResult result;
    {
        MidiSyncOff off;
        result = DispatchEditClick(command, rect, zoom);
    }
    if (store::ScoreContext* ctx = m_model.GetContext(); ctx && m_model.GetRowStaffIndex(kEditRow) >= 0)
        store::RebuildStaffMidi(*ctx, kEditRow);
    if (result <= 0) return 0;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    platform::Rect area;
    switch (result) {
    case kClickRecord:
    case kClickStaff:
        m_model.GetStaffRect(kEditRow, &area);
        area.left -= 2 * m.height, area.right += 2 * m.height, area.top -= 2 * m.height, area.bottom += 2 * m.height;
        break;
    case kClickSystem:
        m_model.GetSystemRect(kEditRow, &area);
        area.left -= 2 * m.height, area.right += 2 * m.height, area.top -= 2 * m.height, area.bottom += 2 * m.height;
        break;
    default:
        area = {};
        break;
    }
    rect = area;
    return 1;
}

bool ClickDispatch::StemDownAtPoint(platform::Point p) const {
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    if (m.specialStaff) return m_buttons.right;
    const int step = model::draw::PackRelativeOffset(m.height, p.y - m.top);
    return (step > 131) ^ m_buttons.right ^ ((m_palette.EditMode() & kFlipStem) != 0);
}

ClickResult ClickDispatch::InsertNoteOrRestAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    const model::GlyphPainter glyphs(m);
    int duration = DurationCodeOf(command);
    const int glyph = noteGlyph(command);
    const bool grace = m_palette.IsCommandPressedAndEnabled(kGraceNote);
    int dots = m_palette.IsCommandPressedAndEnabled(kDot) ? 1 : m_palette.IsCommandPressedAndEnabled(kDoubleDot) ? 2 : 0;
    const std::uint32_t mode = m_palette.EditMode();

    int beam = 0;
    if (m_palette.IsEnabled(kLeftBeam)) {
        if (m_palette.IsCommandPressedAndEnabled(kRightBeam)) beam = 15;
        else if (m_palette.IsCommandPressedAndEnabled(kMiddleBeam)) beam = 255;
        else if (!m_palette.IsPressed(kLeftBeam)) beam = 0;
        else beam = (mode & kChange) ? 255 : 240;
    }
    int stemFlags = 0;
    if (command >= kNote1_4 - 1 && command <= kNote1_128)
        stemFlags = (StemDownAtPoint(p) ? kStemFlagDown : kStemFlagUp) | (beam ? kStemFlagBeamed : kStemFlagUnbeamed);
    if (command == kMultiMeasureRest) {
        duration = 0x80 | (m_palette.CustomValues().measureRestCount & 0x7F);
        dots = glyphs.GetGlyphWidth(glyph, 0) / 2;
    }
    if (command >= kNote1_4 && (stemFlags & kStemFlagUnbeamed)) beam = 15;
    const std::int32_t flagsOfValue = command - kNote1_4;
    beam &= flagsOfValue | (flagsOfValue << 4);

    const int withNote = IsNoteCommand(command) ? 1 : 0;
    UndoStep undo(m_model, command == kMultiMeasureRest ? kUndoSystem : kUndoStaffBlock);
    ClickResult result = kClickNothing;
    if (mode & kInsert) {
        const platform::Point origin{m.left, m.top};
        const int step = store::StaffStepAtPoint(*ctx, kEditRow, {p.x - origin.x, p.y - origin.y});
        if (step < kLowestStep || step > kHighestStep) return undo.close(kClickNothing);
        if (m.specialStaff && ((136 - step) % 2 != 0 || step < 128)) return undo.close(kClickNothing);
        const int column = grace ? store::InsertGraceNote(*ctx, p, duration, dots, stemFlags, withNote, beam)
                                 : store::InsertNoteAtPoint(*ctx, p, duration, dots, stemFlags, withNote, beam, -1, 1);
        if (column <= 0) return undo.close(kClickNothing);
        store::StaffBlockRef block = m_model.GetRowStaffBlock(kEditRow);
        const store::TagWord tag = store::loadTag(block.record(column));
        if (tag != store::tagWord("vrte") && tag != store::tagWord("grcn")) return undo.close(kClickNothing);
        if (command == kMultiMeasureRest) return undo.close(kClickWider);
        const int stem = m_model.GetCursorStem(kEditRow);
        if (stem > 0) {
            const store::RecordView record(block.record(stem));
            const int w = glyphs.GetGlyphWidth(glyph, 0), h = glyphs.GetGlyphHeight(glyph, 0);
            int y;
            if (command == kRestWhole) y = m.lineSpacing;
            else if (command == kRestHalf) y = m.lineThickness + 2 * m.lineSpacing - glyphs.GetGlyphHeight(kHalfRestGlyph, 0);
            else y = p.y - m.top - h / 2;
            const int x = p.x - m.left - w / 2;
            record.setBox(store::ShortRect{std::int16_t(x), std::int16_t(y), std::int16_t(x + w), std::int16_t(y + h)});
            if (mode & kShowHidden) record.setHidden(true);
            m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
        }
        result = kClickSystem;
    } else if (mode & kChange) {
        const int changed = store::ChangeStemAtPoint(*ctx, p, duration, dots, stemFlags, withNote, beam, grace ? 1 : 0,
                                                     {m_buttons.right, m_buttons.left});
        const int low = std::int16_t(changed & 0xFFFF), high = std::int16_t(changed >> 16);
        if (low > 0) {
            m_model.RelayoutNoteColumn(low, 1, kEditRow, 0);
            if (high > 0) m_model.RelayoutNoteColumn(high, 1, kEditRow, 0);
            result = command == kMultiMeasureRest ? kClickWider : kClickSystem;
        }
    } else if (mode & kDeleteByGroup) {
        const int column = store::DeleteStemAtPoint(*ctx, p, duration, dots, stemFlags, withNote, beam, grace ? 1 : 0, 0);
        if (column >= 0) {
            if (column > 0) m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
            result = command == kMultiMeasureRest ? kClickWider : kClickSystem;
        }
    }
    return undo.close(result);
}

ClickResult ClickDispatch::EditChordAtPoint(int, const platform::Rect& rect) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    if (m.specialStaff) return kClickNothing;
    const platform::Point p{rect.left, rect.top};
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    ClickResult result = kClickNothing;
    if (mode & kInsert) {
        const int column = store::AddNoteToStemAtPoint(*ctx, p, 0);
        if (column > 0) {
            m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
            result = kClickStaff;
        }
    } else if (mode & kChange) {
        const int column = store::MoveNoteToPoint(*ctx, p, {rect.right, rect.bottom});
        if (column > 0) {
            m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
            result = kClickStaff;
        }
    } else if (mode & kDeleteByGroup) {
        const int column = store::DeleteNoteAtPoint(*ctx, p);
        if (column >= 0) {
            if (column > 0) m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
            result = kClickStaff;
        }
    }
    return undo.close(result);
}

ClickResult ClickDispatch::InsertClefAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const ClefEntry* clef = findCommand(kClefs, command);
    if (!ctx || !clef || !(m_palette.EditMode() & kInsert)) return kClickRefused;
    // A clef changes the pitches of the staff up to the next clef, across systems.
    UndoStep undo(m_model, kUndoScorePart);
    const int offset = store::InsertClef(*ctx, p, clef->code);
    if (offset < 0) return undo.close(kClickNothing);
    const store::RecordView record(m_model.GetRowStaffBlock(kEditRow).record(offset));
    if (record.tag() == store::tagWord("clef")) {
        // Centred on the click; the glyph's top by the clef's own line.
        const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
        const model::GlyphPainter glyphs(m);
        const platform::Point size = glyphs.GetGlyphSize(clef->glyph);
        const int x = p.x - m.left - size.x / 2;
        int top = m.specialStaff ? (m.height * ((m.height - size.y) >> 1) + 50) / 100 : (m.height * clef->topPercent + 50) / 100;
        int right = x + size.x;
        if (clef->code == kClefOttavaAltaBass) top -= m.lineSpacing;
        if (clef->code == kClefOttavaBassaTreble) right += m.lineSpacing / 2;
        record.setBox({std::int16_t(x), std::int16_t(top), std::int16_t(right), std::int16_t(top + size.y)});
        record.setAnchorDx(std::int16_t(m.lineThickness));
        if (m_palette.EditMode() & kShowHidden) record.setHidden(true);
    }
    return undo.close(kClickWider);
}

ClickResult ClickDispatch::InsertBarlineAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const BarEntry* bar = findCommand(kBars, command);
    if (!ctx || !bar) return kClickRefused;
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoSystem);
    int offset = store::kNone;
    if (mode & kInsert) offset = store::InsertBarLineAllStaves(*ctx, p, bar->type);
    else if (mode & kChange) offset = store::SetBarLineStyleAllStaves(*ctx, p, bar->type);
    else if (mode & kDeleteByGroup) offset = store::DeleteBarLineAllStaves(*ctx, p);
    if (offset < 0) return undo.close(kClickNothing);
    return undo.close(kClickWider);
}

ClickResult ClickDispatch::InsertTimeSignatureAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx || !(m_palette.EditMode() & kInsert)) return kClickRefused;
    int numerator, denominator;
    if (const TimeEntry* t = findCommand(kTimes, command)) {
        numerator = t->numerator, denominator = t->denominator;
    } else {
        numerator = m_palette.CustomValues().timeNumerator, denominator = m_palette.CustomValues().timeDenominator;
        if (numerator < 1 || numerator > 64 || denominator < 1 || denominator > 64) return kClickNothing;
    }
    UndoStep undo(m_model, kUndoScorePart);
    const int offset = store::InsertTimeSignatureAllStaves(*ctx, p, numerator, denominator, 0);
    return undo.close(offset < 0 ? kClickNothing : kClickWider);
}

ClickResult ClickDispatch::InsertKeySignatureAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx || !(m_palette.EditMode() & kInsert)) return kClickRefused;
    int kind = 16, count = 0;
    if (command >= 16483 && command <= 16489) count = command - 16482;
    else if (command >= 16490) kind = 1, count = command - 16489;
    UndoStep undo(m_model, kUndoScorePart);
    const int offset = store::InsertKeySignatureAllStaves(*ctx, p, kind, count);
    return undo.close(offset < 0 ? kClickNothing : kClickWider);
}

ClickResult ClickDispatch::InsertAccidentalAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const AccidentalEntry* a = findCommand(kAccidentals, command);
    if (!ctx || !a) return kClickRefused;
    int code = a->code;
    if (m_palette.IsCommandPressedAndEnabled(kParenthesis)) code |= kParenthesisedAccidental;
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    int done = 0;
    if (mode & (kInsert | kChange)) done = store::SetNoteAttributeAt(*ctx, p, 1, code);
    else if (mode & kDeleteByGroup) done = store::ClearNoteAttributeAt(*ctx, p, 1);
    if (done <= 0) return undo.close(kClickNothing);
    if (const int column = m_model.GetCursorColumn(kEditRow); column > 0) m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
    return undo.close(kClickStaff);
}

ClickResult ClickDispatch::InsertArticulationAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const MarkEntry* mark = findCommand(kMarks, command);
    if (!ctx || !mark) return kClickRefused;
    const std::uint32_t mode = m_palette.EditMode();
    UndoStep undo(m_model, kUndoStaffBlock);
    int done = -1;
    if (mode & (kInsert | kChange)) done = store::SetStemMarkAt(*ctx, p, mark->kind, mark->value);
    else if (mode & kDeleteByGroup) done = store::ClearStemMarkAt(*ctx, p, mark->kind, mark->value);
    if (done < 0) return undo.close(kClickNothing);
    if (const int column = m_model.GetCursorColumn(kEditRow); column > 0) m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
    return undo.close(kClickStaff);
}

ClickResult ClickDispatch::DeleteAnyAtPoint(platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    // The store brackets its own undo steps by what the deletion reaches.
    return store::DeleteAnyAtPoint(*ctx, p) >= 0 ? kClickWider : kClickNothing;
}

}  // namespace view
