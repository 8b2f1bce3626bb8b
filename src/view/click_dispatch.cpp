/*
 * Turns a press, or a press and release, with the current palette command into one edit of the
 * score at the staff in kEditRow. InsertSymbolWithUndo wraps the whole click: it sets the beam
 * passes, lets DispatchEditClick pick a handler by mode bits and command, rebuilds the staff's
 * MIDI and turns the result into a redraw area. A typical handler works out how far its edit
 * reaches, opens an UndoStep of that size, edits through the store, lays out the touched columns
 * and closes the step with its result. The handlers share the model's row cursor, which the store
 * calls leave on what they touched.
 */
#include "view/click_dispatch.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "document/score_document.h"
#include "model/barline_endings.h"
#include "model/barline_layout.h"
#include "model/beam_passes.h"
#include "model/column_cursor.h"
#include "model/draw/draw_primitives.h"
#include "model/layout/column_room.h"
#include "model/layout/glissando.h"
#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "model/sign_cursors.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "model/staff_metrics.h"
#include "model/unify_signatures.h"
#include "store/bar_lines.h"
#include "store/midi_sync.h"
#include "store/note_entry.h"
#include "store/record_groups.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/stem_edits.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"
#include "store/voice_tables.h"
#include "view/click_spans.h"
#include "view/click_undo.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"
#include "view/symbol_properties.h"
#include "view/text_tools.h"

namespace view {
namespace {

using namespace edit_mode;

using store::kEditRow;

// Accepted note steps: 11 steps above the top line (136) to 19 below it.
constexpr int kHighestStep = 136 + 11, kLowestStep = 136 - 19;

// Stem flags of a new stem.
constexpr int kStemFlagDown = 0x04, kStemFlagUp = 0x08, kStemFlagBeamed = 0x02, kStemFlagUnbeamed = 0x01;

constexpr int kRestWhole = 16423, kRestHalf = 16424;
constexpr int kHalfRestGlyph = 45;
constexpr int kMultiRestGlyph = 91;

// The code is what the store keeps in the clef record, while the glyph only serves drawing. A
// negative topPercent starts the glyph above the staff: -30 at a staff height of 40 gives (-1200 +
// 50) / 100, which integer division makes -11.
struct ClefEntry {
    int command, code, glyph, topPercent;  // top of the glyph in percent of the staff height
};
// Several codes share a glyph (1, 6 and 7 all draw 24), so a clef has to be recognised by its code
// and not by its glyph.
constexpr ClefEntry kClefs[] = {
    {16447, 1, 24, -30}, {16448, 2, 25, 0},  {16454, 8, 25, 0},   {16455, 9, 25, 0},   {16450, 4, 26, 0},
    {16449, 3, 26, 25},  {16451, 5, 26, -25}, {16452, 6, 24, -30}, {16453, 7, 24, -30}, {16553, 10, 119, 25},
};
constexpr int kClefOttavaAltaBass = 8, kClefOttavaBassaTreble = 7, kPercussionClefCode = 10;
using store::kWalkRow;
constexpr int kDrumClefMessage = 144;
// Application option bit: warning 144 about drum clefs is shown.
constexpr std::uint32_t kWarnDrumClef = 0x20;
struct BarEntry {
    int command, type;
};
constexpr BarEntry kBars[] = {{16456, 129}, {16457, 131}, {16458, 132}, {16459, 136}, {16460, 137}, {16461, 140}};
struct TimeEntry {
    int command, numerator, denominator;
};
// The first two entries have numerator 0, which goes to the store as it stands. The range check of
// 1 to 64 applies to the custom signature alone and would reject them.
constexpr TimeEntry kTimes[] = {{16474, 0, 4}, {16475, 0, 2}, {16476, 2, 2}, {16477, 2, 4},
                                {16478, 3, 4}, {16479, 4, 4}, {16480, 3, 8}, {16481, 6, 8}};
struct MarkEntry {
    int command, kind, value;
};
// The value separates commands that share a kind: tremolo takes 1 to 4 and dots 1 or 2. The other
// kinds have one command each and carry 0.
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
// This bit is clear in all five accidental codes, so it can be added to each without turning it
// into another: 0x80 becomes 0x84.
constexpr int kParenthesisedAccidental = 0x04;

// Null means that the command is not in the table. The dispatcher uses this as a membership test
// and the handler then repeats the search to get the entry, so both have to use the same table.
template <class T, std::size_t N>
const T* findCommand(const T (&table)[N], int command) {
    for (const T& e : table)
        if (e.command == command) return &e;
    return nullptr;
}

bool inList(int command, std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), command) != list.end();
}

// Rest glyphs follow the order of the rest commands from 43 up. Among the notes the first three
// commands have glyphs of their own, 10 to 12, and every later one shares 13.
int noteGlyph(int command) {
    if (command == kMultiMeasureRest) return kMultiRestGlyph;
    if (IsRestCommand(command)) return 43 + (command - kRest2_1);
    return command - kNote2_1 < 3 ? 10 + (command - kNote2_1) : 13;
}

}  // namespace

// Notes and rests count from 1 in the same way, so the code alone does not tell a note from a
// rest; callers pass that separately. For the multi-measure rest only the marker bit 0x80 is
// answered, without a measure count. Commands without a duration give 0.
int DurationCodeOf(int command) {
    if (IsNoteCommand(command)) return 1 + command - kNote2_1;
    if (IsRestCommand(command)) return 1 + command - kRest2_1;
    if (command == kMultiMeasureRest) return 128;
    return 0;
}

// The first test that matches decides, so the order matters: the palette mode comes before the
// edit mode bits, and these before the command. Command 16440 gives 0 in insert mode only because
// that line stands ahead of the list that would answer 9.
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

// Tells a drag that moves a note from a click that changes its value. Press and release must fall
// on different staff positions, so a small slip of the pointer within one position still counts as
// a click. Command 0 is accepted too, which lets a note be dragged with no symbol chosen.
bool ClickDispatch::IsChangeDragOfNote(int command, const platform::Rect& rect) const {
    if (!(m_palette.EditMode() & kChange) || rect.top == rect.bottom) return false;
    if (command != 0 && !IsNoteCommand(command) && !IsRestCommand(command)) return false;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    return model::draw::PackRelativeOffset(m.height, rect.top - m.top) !=
           model::draw::PackRelativeOffset(m.height, rect.bottom - m.top);
}

// The first match wins. Modes that ignore the command (delete any, properties, chord) are tested
// before the commands, so a new command test placed above them would take clicks away from those
// modes. The rectangle carries two points and not a box: the press in left and top, the release in
// right and bottom, so right may be smaller than left.
ClickResult ClickDispatch::DispatchEditClick(int command, const platform::Rect& rect, const platform::ZoomRatio& zoom) {
    if (!m_model.GetContext()) return kClickRefused;  // also makes the model's header current
    const std::uint32_t e = m_palette.EditMode();
    const platform::Point p{rect.left, rect.top};
    if (e & kDeleteAny) return DeleteAnyAtPoint(p);
    if (e & kProperties) return ShowSymbolProperties(m_model, p);
    // This has to stand before the note and rest test further down: the same commands arrive here,
    // and a drag in change mode would otherwise change the stem's value instead of moving the
    // note.
    if ((e & kChord) || command == kCluster || IsChangeDragOfNote(command, rect)) return EditChordAtPoint(command, rect);
    if (findCommand(kClefs, command)) return InsertClefAtPoint(command, p);
    if (findCommand(kBars, command)) return InsertBarlineAtPoint(command, p);
    if (command == 16468 || command == 16469) return InsertEndingAtPoint(command, p);
    if (model::RepeatMarkTable().FindByCommand(command) >= 0) return InsertRepeatMarkAtPoint(command, p);
    if (IsNoteCommand(command) || IsRestCommand(command) || command == kMultiMeasureRest)
        return InsertNoteOrRestAtPoint(command, p);
    if (findCommand(kTimes, command) || command == kCustomTimeSignature) return InsertTimeSignatureAtPoint(command, p);
    if (command >= 16482 && command <= 16496) return InsertKeySignatureAtPoint(command, p);
    if (findCommand(kMarks, command)) return InsertArticulationAtPoint(command, p);
    if (findCommand(kAccidentals, command)) return InsertAccidentalAtPoint(command, p);
    if (command == kText) return TextTools(m_model, m_palette).TextToolClick(rect, zoom);
    if (command == kLyric) return TextTools(m_model, m_palette).LyricToolClick(p, zoom);
    if (command == 16414 || command == 16415) return InsertTieAtPoint(command, p);
    if (command >= 16518 && command <= 16525) return InsertTempoWordAtPoint(command, p);
    if (inList(command, {16498, 16499, 16500, 16501, 16502, 16561, 16503})) return InsertTupletAtPoint(command, rect);
    if (command == 16504 || command == 16505) return InsertHairpinAtPoint(command, rect);
    if (command == 16436) return InsertSlurAtPoint(command, rect);
    if (command == 16556) return ArpeggioAtPoint(command, rect);
    if (command == 16557) return GlissandoAtPoint(command, rect);
    if (command == 16440) return InsertTrillAtPoint(command, rect);
    if (command == 16534 || command == 16535) return InsertPedalLineAtPoint(command, rect);
    if (model::SingleMarkTable().FindByCommand(command) >= 0) return InsertSingleMarkAtPoint(command, rect);
    if (model::LineSymbolTable().FindByCommand(command) >= 0) return InsertLineSymbolAtPoint(command, rect);
    if (model::DynamicsTable().FindByCommand(command) >= 0) return InsertDynamicAtPoint(command, p);
    if (command == 16528) return InsertMetronomeMarkAtPoint(command, rect);
    if (command == 0) return RelayoutSymbolAtPoint(p);
    // The modifier buttons (beams, grace, parenthesis, guitar chord) act through the handlers
    // above and have none.
    return kClickRefused;
}

// On entry `rect` holds the press and release points; when the answer is 1 it has been overwritten
// with the area to redraw. An answer of 0 leaves it untouched.
int ClickDispatch::InsertSymbolWithUndo(int command, platform::Rect& rect, const platform::ZoomRatio& zoom) {
    // No beam group runs through a bar line, and none is left broken by the edit. The passes run
    // inside the click's undo step, so Redo brings back what they changed too.
    bool passesRan = false;
    // The flag is set before the row is checked, so a pass that finds no staff still counts as run
    // and is not tried again after the dispatch.
    const auto beamPasses = [this, &passesRan] {
        passesRan = true;
        if (m_model.GetRowStaffIndex(kEditRow) < 0) return;
        model::SplitBeamsAtBarlines(m_model, kEditRow);
        model::JoinBeamsAcrossBarlines(m_model, kEditRow);
        model::CleanUpBeams(m_model, kEditRow);
    };
    ClickResult result;
    {
        // The inner block limits how long MIDI syncing is off: the guard is gone before the
        // staff's MIDI is rebuilt below.
        MidiSyncOff off;
        // Cleared on every way out: the pass refers to this frame.
        struct CommitPassScope {
            model::ScoreModel& model;
            ~CommitPassScope() { model.SetCommitPass({}); }
        } scope{m_model};
        // Set before the dispatch because the handlers open and close their undo steps inside it;
        // a pass set afterwards would miss the commit.
        m_model.SetCommitPass(beamPasses);
        result = DispatchEditClick(command, rect, zoom);
    }
    // The context is fetched again after the edit, and the row is checked because it may no longer
    // stand on a staff. The rebuild depends on these two alone, so it also runs after a click that
    // changed nothing.
    if (store::ScoreContext* ctx = m_model.GetContext(); ctx && m_model.GetRowStaffIndex(kEditRow) >= 0) {
        if (result > 0 && !passesRan) beamPasses();  // a handler without a step of its own
        store::RebuildStaffMidi(*ctx, kEditRow);
    }
    // Where the last click edit was: following stops there again once playback halts.
    if (result != kClickNothing) m_model.m_dwLastInsertPos = m_model.GetPackedCursorPosition(kEditRow);
    // Refused clicks and clicks without effect both end here, before `rect` is replaced.
    if (result <= 0) return 0;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    platform::Rect area;
    switch (result) {
    case kClickRecord:
        // The current record's box with a line spacing of room; a row on no record (or on one
        // without a box) redraws its staff.
        if (store::ScoreContext* ctx = m_model.GetContext(); ctx) {
            // Offsets of 0 and below name no record to outline; the area then stays empty and the
            // staff case takes over.
            const int offset = store::CurrentRecordOffset(*ctx, kEditRow);
            if (offset > 0) model::TransformRecordRect(m_model.GetRowStaffBlock(kEditRow).record(offset), m, area);
        }
        if (!area.isEmpty()) {
            area.left -= m.lineSpacing, area.right += m.lineSpacing, area.top -= m.lineSpacing, area.bottom += m.lineSpacing;
            break;
        }
        [[fallthrough]];
    case kClickStaff:
        m_model.GetStaffRect(kEditRow, &area);
        // Marks, stems and ledger lines stand well outside the staff lines, hence the wide margin:
        // a staff of height 40 grows by 80 on each of the four sides.
        area.left -= 2 * m.height, area.right += 2 * m.height, area.top -= 2 * m.height, area.bottom += 2 * m.height;
        break;
    case kClickSystem:
        m_model.GetSystemRect(kEditRow, &area);
        area.left -= 2 * m.height, area.right += 2 * m.height, area.top -= 2 * m.height, area.bottom += 2 * m.height;
        break;
    default:
        // A wider result has no rectangle of its own, so the caller gets 1 together with an empty
        // area and has to treat that pair as a change beyond the system.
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

// Works in three stages: the palette's state is gathered into duration, dots, beam and stem flags,
// then the reach of the undo step is fixed, and only then is the score touched. The reach has to
// be known first because the step is opened with it, ahead of the edit. One of the three mode
// branches then runs, and each way out after that point closes the step.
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
    // The beam byte has two halves: the right button sets the low one (15), the left button the
    // high one (240) and the middle button both. In change mode the left button sets both as well.
    // While the left button is disabled none of the three is asked and the byte stays 0.
    if (m_palette.IsEnabled(kLeftBeam)) {
        if (m_palette.IsCommandPressedAndEnabled(kRightBeam)) beam = 15;
        else if (m_palette.IsCommandPressedAndEnabled(kMiddleBeam)) beam = 255;
        else if (!m_palette.IsPressed(kLeftBeam)) beam = 0;
        else beam = (mode & kChange) ? 255 : 240;
    }
    int stemFlags = 0;
    // Stem flags are given from the command just before kNote1_4 up to kNote1_128; outside that
    // range they stay 0. A non-zero beam byte also makes the stem a beamed one, so the byte has to
    // be settled before this line.
    if (command >= kNote1_4 - 1 && command <= kNote1_128)
        stemFlags = (StemDownAtPoint(p) ? kStemFlagDown : kStemFlagUp) | (beam ? kStemFlagBeamed : kStemFlagUnbeamed);
    if (command == kMultiMeasureRest) {
        // The low seven bits hold the number of measures beside the marker bit: 12 measures give
        // 0x8C.
        duration = 0x80 | (m_palette.CustomValues().measureRestCount & 0x7F);
        // For this command the dots argument carries half of the glyph's width and no dot count,
        // which replaces whatever the dot buttons said.
        dots = glyphs.GetGlyphWidth(glyph, 0) / 2;
    }
    // A stem without a beam still needs its count in the low half, so it starts from 15 and the
    // mask below cuts it down.
    if (command >= kNote1_4 && (stemFlags & kStemFlagUnbeamed)) beam = 15;
    const std::int32_t flagsOfValue = command - kNote1_4;
    // The distance from kNote1_4 is repeated in both halves and used as a mask. At a distance of 2
    // the mask is 0x22, so 255 becomes 0x22, 240 becomes 0x20 and 15 becomes 0x02. At kNote1_4
    // itself the mask is 0 and nothing remains.
    beam &= flagsOfValue | (flagsOfValue << 4);

    // Since notes and rests share their duration codes, this flag is what tells the store which of
    // the two it gets.
    const int withNote = IsNoteCommand(command) ? 1 : 0;
    // The step reaches as far as the edit does: ties into a neighbouring system, an arpeggio
    // across the staves, a glissando whose partner is in another system.
    UndoReach reach{command == kMultiMeasureRest ? kUndoSystem : kUndoStaffBlock, {}};
    if (command != kMultiMeasureRest) {
        if (mode & kDeleteByGroup) {
            reach = UndoReachOf(m_model, store::UndoLevelForStemDeletion(*ctx, p));
        } else if ((mode & kInsert) && !grace) {
            // Asks which column the new stem would join while the score is still unchanged,
            // because the step must already be wide enough when the insertion happens. Grace notes
            // skip this test.
            model::CColumnCursor column(&m_model, kEditRow, 0);
            if (column.FindColumnForNewStem(p.x, p.y) && model::ColumnHasCrossStaffArpeggio(ctx, kEditRow, column.GetOffset()))
                reach.level = kUndoSystem;
        }
        // Tested last, so that a partner in this range replaces whatever reach was chosen above.
        if (const int partner = m_model.FindGlissandoPartner(kEditRow); partner >= 1 && partner <= 255)
            reach = {kUndoScorePart, {}};
    }
    // Beyond the system: the redraw is the whole view's.
    const ClickResult done = reach.level == kUndoScorePart || reach.level == kUndoStaffAndNext ? kClickWider : kClickSystem;
    // Declared before the undo step and so destroyed after it: the step is closed while the note
    // edit still counts as running. Swapping the two lines would reverse that.
    const NoteEditRunning running;
    UndoStep undo(m_model, reach);
    ClickResult result = kClickNothing;
    if (mode & kInsert) {
        const platform::Point origin{m.left, m.top};
        // The click is made relative to the staff's top left corner before it is turned into a
        // position. Accepted positions run from 117 to 147.
        const int step = store::StaffStepAtPoint(*ctx, kEditRow, {p.x - origin.x, p.y - origin.y});
        if (step < kLowestStep || step > kHighestStep) return undo.close(kClickNothing);
        // A special staff takes only every second position from the bottom line upwards: 128, 130
        // and 136 pass, while 131 (between them) and 126 (below the staff) are turned away.
        if (m.specialStaff && ((136 - step) % 2 != 0 || step < 128)) return undo.close(kClickNothing);
        const int column = grace ? store::InsertGraceNote(*ctx, p, duration, dots, stemFlags, withNote, beam)
                                 : store::InsertNoteAtPoint(*ctx, p, duration, dots, stemFlags, withNote, beam, -1, 1);
        if (column <= 0) return undo.close(kClickNothing);
        store::StaffBlockRef block = m_model.GetRowStaffBlock(kEditRow);
        const store::TagWord tag = store::loadTag(block.record(column));
        // The offset is trusted only if it names one of these two column tags, since everything
        // below treats the record as a column of stems.
        if (tag != store::tagWord("vrte") && tag != store::tagWord("grcn")) return undo.close(kClickNothing);
        // The insertion leaves the row's cursor on the new stem. A multi-measure rest is given 0
        // here, which skips the box, the hidden mark and the column layout alike.
        const int stem = command == kMultiMeasureRest ? 0 : m_model.GetCursorStem(kEditRow);
        if (stem > 0) {
            const store::RecordView record(block.record(stem));
            // The box is centred on the click in staff coordinates: a glyph 10 wide clicked 60 to
            // the right of the staff's left edge spans 55 to 65. The vertical place follows the
            // pointer too, except for whole and half rests, which hang at fixed heights whatever
            // the click's height was.
            const int w = glyphs.GetGlyphWidth(glyph, 0), h = glyphs.GetGlyphHeight(glyph, 0);
            int y;
            if (command == kRestWhole) y = m.lineSpacing;
            else if (command == kRestHalf) y = m.lineThickness + 2 * m.lineSpacing - glyphs.GetGlyphHeight(kHalfRestGlyph, 0);
            else y = p.y - m.top - h / 2;
            const int x = p.x - m.left - w / 2;
            record.setBox(store::ShortRect{std::int16_t(x), std::int16_t(y), std::int16_t(x + w), std::int16_t(y + h)});
            if (mode & kShowHidden) record.setHidden(true);
            // A stem joining a column that has an arpeggio goes under it: the layout then stretches
            // the figure over its notes and the playback rolls them with the others.
            if (model::CRecordCursor(&m_model, kEditRow, column).FindColumnArpeggio(nullptr)) {
                const store::StemRec stemRecord(block.record(stem));
                // The mark is added to those already present, so other arpeggio bits of the stem
                // survive.
                stemRecord.setArpeggioMarks(std::uint8_t(stemRecord.arpeggioMarks() | store::StemRec::kUnderArpeggio));
            }
            m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
        }
        result = command == kMultiMeasureRest ? kClickWider : done;
    } else if (mode & kChange) {
        // The answer packs two column offsets into one integer, as a change can touch a second
        // column. For example 0x00500030 lays out column 48 and then column 80. An answer of -1
        // unpacks to -1 in both halves, so nothing is laid out and the click counts as without
        // effect.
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
        // Zero is a successful deletion with no column left to lay out; only a negative answer
        // means that nothing was hit.
        if (column >= 0) {
            if (column > 0) m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
            result = command == kMultiMeasureRest ? kClickWider : done;
        }
    }
    if (result != kClickNothing) {
        // The notes moved under the tempo controller's points, or their velocities under the
        // velocity band: each call acts only while its controller is shown.
        m_model.WarnTempoControllerStale();
        m_model.RemoveControllersAt(kEditRow, 1);
    }
    return undo.close(result);
}

// The command is ignored and the mode alone decides: insert adds a note to the stem near the
// press, change moves a note from the press to the release point, delete takes a single note away.
// As in the note handler, the reach is worked out before the step is opened. Special staves are
// turned away at once.
ClickResult ClickDispatch::EditChordAtPoint(int, const platform::Rect& rect) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    if (m.specialStaff) return kClickNothing;
    const platform::Point p{rect.left, rect.top};
    const std::uint32_t mode = m_palette.EditMode();
    UndoReach reach;
    // A note added to a stem makes it a chord, which has no glissando: the stem's goes, with the
    // mark of its partner.
    int glissandoStem = -1;
    if (mode & kInsert) {
        // The stem the note goes to.
        if (const int at = store::SelectStemNearPoint(*ctx, p, 0); at > 0) {
            model::CStemCursor stem(&m_model, kEditRow, at);
            if (stem.GetGlissandoDirection() != 0) {
                glissandoStem = at;
                // A partner value below kGlissandoSameStaff needs the wider step, because its mark
                // is removed as well and lies outside this staff. For a partner in the same staff
                // the default reach is kept.
                if (const int partner = stem.FindGlissandoPartner(); partner > 0 && partner < model::kGlissandoSameStaff)
                    reach.level = kUndoScorePart;
            }
        }
    } else if (mode & kDeleteByGroup) {
        reach = UndoReachOf(m_model, store::UndoLevelForStemDeletion(*ctx, p));
        if (const int partner = m_model.FindGlissandoPartner(kEditRow); partner >= 1 && partner <= 255)
            reach = {kUndoScorePart, {}};
    }
    const NoteEditRunning running;
    UndoStep undo(m_model, reach);
    ClickResult result = kClickNothing;
    if (mode & kInsert) {
        // The stem's offset was found before the step was opened, so it is used here, before the
        // added note changes the staff block. Being inside the step, the removal is undone
        // together with the note.
        if (glissandoStem >= 0) model::CStemCursor(&m_model, kEditRow, glissandoStem).RemoveGlissando(true);
        const int column = store::AddNoteToStemAtPoint(*ctx, p, 0);
        if (column > 0) m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
        // A glissando taken off is kept as the step even when the stem takes no more notes.
        if (glissandoStem >= 0) result = kClickWider;
        else if (column > 0) result = kClickStaff;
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
            // The redraw follows the reach of the step: whatever undo has to restore may also look
            // different now.
            result = reach.level == kUndoStaffBlock ? kClickStaff : reach.level == kUndoSystem ? kClickSystem : kClickWider;
        }
    }
    return undo.close(result);
}

// A drum clef may only stand in the first system that holds its staff, and a new one only at the
// staff's start. `drum` becomes 1 when a percussion clef is placed, -1 when one is changed or
// deleted, 0 when none is concerned. False when refused (after the warning, while it is kept on).
bool ClickDispatch::CheckDrumClefChange(std::uint32_t mode, int code, platform::Point p, int& drum) {
    // Cleared first, so that the caller finds 0 after each way out that does not concern a drum
    // clef.
    drum = 0;
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx || !m_model.GetRowStaffBlock(kEditRow)) return false;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    // Answers -1 when no clef lies under the point, a value that matches no clef code, so a click
    // beside the clefs counts as not concerning drums.
    const auto clefUnder = [&] {
        std::uint8_t* const r = store::FindRecordOfTypeAtPoint(*ctx, store::kTypeClef, p);
        return r ? int(store::ClefRec(r).clefByte()) : -1;
    };
    if (mode & kInsert) {
        if (code != kPercussionClefCode) return true;
        drum = 1;
    } else if (mode & kChange) {
        if (code == kPercussionClefCode) drum = 1;
        else if (clefUnder() == kPercussionClefCode) drum = -1;
        else return true;
    } else if (mode & kDeleteByGroup) {
        if (clefUnder() != kPercussionClefCode) return true;
        drum = -1;
    } else {
        return true;
    }
    bool refused = false;
    const int staff = m_model.GetRowStaffIndex(kEditRow);
    const int reference = m_model.GetStaffPartRef(kEditRow, staff);
    // A staff without a part reference cannot be looked up in earlier systems, so the change is
    // refused rather than allowed unchecked.
    if (reference < 0) refused = true;
    const int page = m_model.GetRowPageIndex(kEditRow), system = m_model.GetRowSystemIndex(kEditRow);
    // The search runs on a second row that starts as a copy, which leaves the edit row's position
    // alone for the edit that follows.
    if (!refused && m_model.CopyCursorPosition(kWalkRow, kEditRow, store::kLevelScorePart)) {
        // Visits the systems before the current one and stops at the first that holds the staff.
        // For an edit in system 2 of page 1 these are all systems of page 0, then systems 0 and 1
        // of page 1. On earlier pages the inner loop ends when no further system can be selected.
        for (int pg = 0; !refused && pg <= page && m_model.SelectRowPage(kWalkRow, pg); ++pg)
            for (int sy = 0; !refused && (pg < page || sy < system) && m_model.SelectRowSystem(kWalkRow, sy); ++sy)
                refused = m_model.FindStaffByPartRef(kWalkRow, reference) >= 0;
    }
    // The allowed distance from the staff's left edge is two staff heights but at most 100: a
    // height of 40 allows 80, a height of 60 allows 100.
    if (!refused && (mode & kInsert) && std::abs(p.x - m.left) > std::min(2 * m.height, 100)) refused = true;
    if (!refused) return true;
    platform::ApplicationSettings& app = platform::programSettings().application;
    // Only the message depends on this option. With the warning switched off the change is still
    // refused, just silently.
    if (app.option(kWarnDrumClef)) {
        int dontShow = 0;
        platform::ShowCheckMessageBox(platform::kAppTitleStringId, kDrumClefMessage,
                                      platform::kDoNotDisplayInformationStringId,
                                      platform::kMbOk | platform::kMbIconInformation, &dontShow);
        if (dontShow) app.setOption(kWarnDrumClef, false);
    }
    return false;
}

// Whether a signature edit at the point stays in the current system: it is the last of its score
// part, or a later record of the tag in the staff takes over after the point.
bool ClickDispatch::IsSignatureChangeLocal(int x, store::TagWord tag) {
    if (m_model.IsLastSystemOfPart(kEditRow)) return true;
    store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
    if (!b) return false;
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    // Boxes are relative to the staff, so the page x is shifted before the comparison. With the
    // staff at 50 and a click at 250, a record starting at 300 counts as later (300 > 200). The
    // comparison is strict: a record starting exactly at the click does not limit the edit.
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
        if (store::streams::tagAt(b, off, tag) && store::RecordView(b.record(off)).box().left > x - m.left) return true;
    return false;
}

// The drum clef check comes before the undo step, so a refused click opens none. After the clef
// itself is edited and given its box, a change that concerns a drum clef goes on to the other
// clefs of the staff, its MIDI channel and the playback of the score part, all within the same
// step.
ClickResult ClickDispatch::InsertClefAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const ClefEntry* clef = findCommand(kClefs, command);
    if (!ctx || !clef) return kClickRefused;
    const std::uint32_t mode = m_palette.EditMode();
    int drum = 0;
    if (!CheckDrumClefChange(mode, clef->code, p, drum)) return kClickNothing;
    // A clef changes the pitches of the staff up to the next clef, across systems.
    UndoStep undo(m_model, drum || !IsSignatureChangeLocal(p.x, store::tagWord("clef")) ? kUndoScorePart : kUndoSystem);
    const model::StaffMetrics m = model::ComputeStaffMetrics(m_model, kEditRow, nullptr);
    // Centred on x; the glyph's top by the clef's own line.
    const auto place = [&](int offset, const ClefEntry& c, int x) {
        // The record is looked up afresh from its offset at each call, and a record of another tag
        // is left alone.
        const store::RecordView record(m_model.GetRowStaffBlock(kEditRow).record(offset));
        if (record.tag() != store::tagWord("clef")) return;
        const model::GlyphPainter glyphs(m);
        const platform::Point size = glyphs.GetGlyphSize(c.glyph);
        const int left = x - size.x / 2;
        int top = m.specialStaff ? (m.height * ((m.height - size.y) >> 1) + 50) / 100 : (m.height * c.topPercent + 50) / 100;
        int right = left + size.x;
        // Code 8 moves the whole box up by a line spacing, because the bottom is computed from the
        // top. Code 7 stays in place and only gains half a spacing on the right.
        if (c.code == kClefOttavaAltaBass) top -= m.lineSpacing;
        if (c.code == kClefOttavaBassaTreble) right += m.lineSpacing / 2;
        record.setBox({std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(top + size.y)});
        record.setAnchorDx(std::int16_t(m.lineThickness));
    };
    ClickResult result = kClickNothing;
    // A deletion never sets this, which is how the drum clef part below knows that there is no new
    // clef to clear the way for.
    int placed = store::kNone;
    if (mode & kInsert) {
        const int offset = placed = store::InsertClef(*ctx, p, clef->code);
        if (offset < 0) return undo.close(kClickNothing);
        place(offset, *clef, p.x - m.left);
        if (mode & kShowHidden) store::RecordView(m_model.GetRowStaffBlock(kEditRow).record(offset)).setHidden(true);
        result = kClickWider;
    } else if (mode & kChange) {
        const int offset = placed = store::SetClefAt(*ctx, p, clef->code);
        if (offset < 0) return undo.close(kClickNothing);
        const store::RecordView record(m_model.GetRowStaffBlock(kEditRow).record(offset));
        // The new glyph keeps the centre of the old box, not its left edge: a box from 40 to 60
        // has its centre at 50, so a glyph 24 wide goes from 38 to 62.
        place(offset, *clef, (record.box().left + record.box().right) / 2);
        result = kClickSystem;
    } else if (mode & kDeleteByGroup) {
        if (store::DeleteClefAt(*ctx, p) < 0) return undo.close(kClickNothing);
        result = kClickStaff;
    }
    // From here on a change to or from a drum clef alters the whole staff, so the narrower results
    // set above are replaced by the widest one at the end.
    if (drum && result > 0) {
        // The percussion clef opens the staff: clefs left of it or under it go, so that unifying
        // the clefs takes it as the reference instead of deleting it as a clef change.
        if (drum > 0 && placed >= 0) {
            store::StaffBlockRef b = m_model.GetRowStaffBlock(kEditRow);
            const int right = store::RecordView(b.record(placed)).box().right;
            std::vector<int> before;
            // The offsets are only collected in this loop, because removing a record while walking
            // would pull the stream from under the walk. A clef later in the stream is taken too
            // when its box starts at or left of the new clef's right edge.
            for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off))
                if (off != placed && store::streams::tagAt(b, off, store::tagWord("clef")) &&
                    (off < placed || store::RecordView(b.record(off)).box().left <= right))
                    before.push_back(off);
            // Removed from the back to the front: taking out a record shifts those behind it, so
            // the smaller offsets still waiting stay valid.
            for (auto it = before.rbegin(); it != before.rend(); ++it) store::RemoveRecordAt(b, *it);
            // The removals also shift the new clef, so the old offsets no longer hold and the
            // row's cursor goes back to the start.
            if (!before.empty()) store::SetRecordOffset(*ctx, kEditRow, 0);
        }
        // The staff's clef stands from here on: later systems open with it, its clef changes go.
        // Other staves keep theirs.
        model::UnifyClefs(m_model, 0, m_model.GetRowStaffIndex(kEditRow));
        store::RebuildStaffMidi(*ctx, kEditRow);
        // The staff's voices move to the drum channel on their output, or off it onto the next
        // free pair, and the score part plays again from the new channels.
        const int staff = m_model.GetRowStaffIndex(kEditRow);
        int device = 0, channel = 0;
        bool found = false;
        // Placing a drum clef keeps the device the voices already use and replaces just the
        // channel; taking one away needs a new device and channel together. When the lookup or the
        // assignment fails, the voices keep their channel and the score part's MIDI is not created
        // again.
        if (drum > 0) found = store::GetVoicePortChannel(*ctx, kEditRow, staff, store::kAllVoices, &device, &channel) != 0;
        else found = store::NextFreeMidiChannel(*ctx, &device, &channel) != 0;
        const int isPort = drum > 0 ? 0 : 1;
        if (found && store::SetVoicePortChannel(*ctx, kEditRow, staff, store::kAllVoices, device,
                                                drum > 0 ? store::kDrumChannel : channel, isPort))
            store::storeHooks().CreateMidiOfScorePart(*ctx, kEditRow);
        result = kClickWider;
    }
    return undo.close(result);
}

ClickResult ClickDispatch::InsertBarlineAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const BarEntry* bar = findCommand(kBars, command);
    if (!ctx || !bar) return kClickRefused;
    const std::uint32_t mode = m_palette.EditMode();
    // While a drag runs its own step holds the bar line.
    const bool widens = (mode & (kInsert | kEditShape)) && !m_model.IsDragInProgress();
    // BarlineUndoLevel is asked only for inserting or reshaping outside a drag. Changing the style
    // and deleting stay with the system, since the bar line runs through all its staves.
    UndoStep undo(m_model, widens ? BarlineUndoLevel(m_model) : kUndoSystem);
    int offset = store::kNone;
    if (mode & kInsert) offset = store::InsertBarLineAllStaves(*ctx, p, bar->type);
    else if (mode & kChange) offset = store::SetBarLineStyleAllStaves(*ctx, p, bar->type);
    else if (mode & kDeleteByGroup) offset = store::DeleteBarLineAllStaves(*ctx, p);
    // A miss ends here, before the endings are numbered anew or the tempo controller is warned.
    if (offset < 0) return undo.close(kClickNothing);
    // A new or changed bar gets the box its strokes and repeat dots need, in every staff.
    if (mode & (kInsert | kChange)) model::LayoutBarlineRecord(m_model, offset);
    // Done before the step is closed, so that undoing the bar line also brings back the old
    // numbers of the endings.
    model::RenumberEndings(m_model);
    // A bar line more or less moves the measures the tempo controller's points stand on.
    if (mode & (kInsert | kDeleteByGroup)) m_model.WarnTempoControllerStale();
    return undo.close(kClickWider);
}

// Edits the signature in one undo step and then, if the score's opening changed to or from 2/4,
// adapts the tempo after that step is closed. The initial signature is read before and after the
// edit, because a click further into the score usually leaves the opening as it was.
ClickResult ClickDispatch::InsertTimeSignatureAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickRefused;
    const std::uint32_t mode = m_palette.EditMode();
    int numerator, denominator;
    if (const TimeEntry* t = findCommand(kTimes, command)) {
        numerator = t->numerator, denominator = t->denominator;
    } else {
        numerator = m_palette.CustomValues().timeNumerator, denominator = m_palette.CustomValues().timeDenominator;
        // Custom values come from the palette and are checked here, before a step is opened;
        // entries from the table do not pass this test.
        if (numerator < 1 || numerator > 64 || denominator < 1 || denominator > 64) return kClickNothing;
    }
    const int initialBefore = model::ScoreScanner(&m_model, kEditRow).InitialTimeSignature();
    ClickResult result = kClickNothing;
    {
        UndoStep undo(m_model, IsSignatureChangeLocal(p.x, store::tagWord("tmsg")) ? kUndoSystem : kUndoScorePart);
        int offset = store::kNone;
        if (mode & kInsert) offset = store::InsertTimeSignatureAllStaves(*ctx, p, numerator, denominator, 0);
        else if (mode & kChange) offset = store::ReplaceTimeSignatureAllStaves(*ctx, p, numerator, denominator, 0);
        else if (mode & kDeleteByGroup) offset = store::DeleteTimeSignatureAllStaves(*ctx, p);
        result = undo.close(offset < 0 ? kClickNothing : kClickWider);
    }
    // The score's tempo counts quarters: a score that now opens in 2/4 (or no longer does) keeps
    // its pace in beats by halving (doubling) it.
    const int initialAfter = model::ScoreScanner(&m_model, kEditRow).InitialTimeSignature();
    // The signature is packed with the denominator above the low byte, so 2/4 reads as 0x0402.
    const auto twoFour = [](int t) { return (t >> 8) == 4 && (t & 0x0F) == 2; };
    if (result > 0 && initialAfter != initialBefore && twoFour(initialBefore) != twoFour(initialAfter)) {
        // At a tempo of 120, going from 4/4 to 2/4 gives 60 and going back gives 120. Halving
        // drops the remainder, so 61 becomes 30 and returns as 60. Doubling is held to the 16-bit
        // range because the context stores the tempo in 16 bits. The sign passes through both, and
        // a result of 0 is not handed to the document.
        const int tempo = twoFour(initialBefore) ? std::clamp(ctx->tempo * 2, -32768, 32767) : ctx->tempo / 2;
        // The document plays and shows the new tempo, as a step of its own (a hidden one stays
        // hidden).
        if (document::CEMFDoc* doc = document::FindDocOfContext(ctx); doc && tempo != 0) doc->SetScoreTempo(std::abs(tempo));
        else ctx->tempo = std::int16_t(tempo);
    }
    return result;
}

ClickResult ClickDispatch::InsertKeySignatureAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickRefused;
    // Command 16482 matches neither range below and keeps kind 16 with a count of 0. The next
    // seven commands count 1 to 7 within kind 16, and those from 16490 on count 1 to 7 within kind
    // 1: 16485 gives three of kind 16, 16492 three of kind 1.
    int kind = 16, count = 0;
    if (command >= 16483 && command <= 16489) count = command - 16482;
    else if (command >= 16490) kind = 1, count = command - 16489;
    const std::uint32_t mode = m_palette.EditMode();
    // The store is asked before the edit whether a later key signature takes over in this system,
    // because afterwards the edited record itself could be the one found.
    UndoStep undo(m_model, IsSignatureChangeLocal(p.x, store::tagWord("kysg")) ? kUndoSystem : kUndoScorePart);
    int offset = store::kNone;
    if (mode & kInsert) offset = store::InsertKeySignatureAllStaves(*ctx, p, kind, count);
    else if (mode & kChange) offset = store::SetKeySignatureAt(*ctx, p, kind, count);
    else if (mode & kDeleteByGroup) offset = store::DeleteKeySignatureAllStaves(*ctx, p);
    return undo.close(offset < 0 ? kClickNothing : kClickWider);
}

// Tries three targets in turn, a note, a trill and the ornament of a stem, and stops at the first
// that takes the accidental. All three run under the one step opened here, so the order of the
// attempts decides what a click near several of them changes.
ClickResult ClickDispatch::InsertAccidentalAtPoint(int command, platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    const AccidentalEntry* a = findCommand(kAccidentals, command);
    if (!ctx || !a) return kClickRefused;
    int code = a->code;
    if (m_palette.IsCommandPressedAndEnabled(kParenthesis)) code |= kParenthesisedAccidental;
    const std::uint32_t mode = m_palette.EditMode();
    const bool remove = mode & kDeleteByGroup;
    // The room an accidental needs may re-space every staff of the system: the step holds them all.
    UndoStep undo(m_model, kUndoSystem);
    int done = 0;
    if (mode & (kInsert | kChange)) done = store::SetNoteAttributeAt(*ctx, p, 1, code);
    else if (remove) done = store::ClearNoteAttributeAt(*ctx, p, 1);
    if (done > 0) {
        // The store call leaves the row's cursor at the note it changed, and the column to lay out
        // is read from there.
        if (const int column = m_model.GetCursorColumn(kEditRow); column > 0) m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
        // Room is made after the column has been laid out, as the accidental's width counts only
        // then. If the system was re-spaced the whole system is redrawn, otherwise just the staff.
        return undo.close(model::MakeRoomInSystem(m_model) ? kClickSystem : kClickStaff);
    }
    // No note there: the accidental goes to a trill, else to the ornament of a stem.
    if (const int trill = SetTrillAccidentalAtPoint(m_model, remove, code, p); trill >= 0) {
        LayoutTrillRecord(m_model, trill);
        return undo.close(kClickStaff);
    }
    const int stem = SetOrnamentAccidentalAtPoint(m_model, remove, code, p);
    if (stem < 0) return undo.close(kClickNothing);
    // The ornament call answers with a stem, while the layout works on columns, so the column is
    // looked up and the cursor moved onto the stem first. Without a column the accidental is still
    // kept and the staff redrawn.
    const int column = store::ColumnOfStemOffset(*ctx, kEditRow, stem);
    if (column > 0) {
        store::SetCursorToNote(*ctx, kEditRow, column, stem, store::kNone);
        m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
    }
    return undo.close(kClickStaff);
}

// Inserting and changing are the same operation here: both set the mark on the stem near the
// click, and the entry's value says how many dots or tremolo strokes it gets. Only a negative
// answer is a miss, unlike the accidental handler, where 0 is one too.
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
    // The mark needs its place beside the stem, so the column under the cursor is laid out again
    // while the step is still open.
    if (const int column = m_model.GetCursorColumn(kEditRow); column > 0) m_model.RelayoutNoteColumn(column, 1, kEditRow, 0);
    return undo.close(kClickStaff);
}

// Offset 0 counts as a deletion as well. The result is always the wide one, since this method does
// not learn how far the deletion went.
ClickResult ClickDispatch::DeleteAnyAtPoint(platform::Point p) {
    store::ScoreContext* ctx = m_model.GetContext();
    if (!ctx) return kClickNothing;
    // The store brackets its own undo steps by what the deletion reaches.
    return store::DeleteAnyAtPoint(*ctx, p) >= 0 ? kClickWider : kClickNothing;
}

}  // namespace view
