/*
 * Turns the record under a page point into palette state. The record's tag is tried against the
 * line, dynamics and single-mark tables and then against fixed cases, which gives a list of
 * command numbers where 0 stands for no button. Only for a known tag are the old buttons released,
 * the listed commands selected in order and the mode set to Insert. Time signatures and tuplets
 * that no fixed button covers go into the palette's custom values, together with the matching
 * custom command.
 */
#include "view/symbol_pick.h"

#include <cstdlib>
#include <vector>

#include "model/area_selection.h"
#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"
#include "view/change_drag_tracker.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"

namespace view {
namespace {

using store::tagWord;
using store::TagWord;

using store::kEditRow;
constexpr int kDot = 16432, kGrace = 16413, kRightBeamCmd = 16410, kMiddleBeamCmd = 16411, kLeftBeamCmd = 16412;

// Tries tag and subtype together first, then the tag's stem alone. The result is 0 when the table
// has neither, and the caller skips that.
int tableCommand(const model::CPaletteSymbolTable& table, TagWord tag, int subtype) {
    int i = table.FindByTag(tag, subtype);
    if (i < 0) i = table.FindByTagStem(tag);
    return i >= 0 ? table.Entry(i).command : 0;
}

// The note or rest command of a stem, with its beam, dot and grace buttons.
std::vector<int> stemCommands(store::StemRec s, bool grace, PaletteCustomValues& custom) {
    std::vector<int> out;
    // A multi-measure rest takes no beam, dot or grace button, so its command stands alone and the
    // count travels in the custom values.
    if (s.isMultiMeasureRest()) {
        custom.measureRestCount = std::uint16_t(s.multiMeasureCount());
        return {kMultiMeasureRest};
    }
    int code = s.durationCode();
    // Codes 1 to 9 run parallel to the note and rest commands: code 3 on a stem with notes gives
    // kNote2_1 + 2. A code outside that range counts as 1.
    if (code < 1 || code > 9) code = 1;
    out.push_back(s.noteCount() ? kNote2_1 + code - 1 : kRest2_1 + code - 1);
    // The low four bits and the bits above them decide the button. Nothing above them means the
    // right beam (0x01), both parts set the middle beam (0x11), and only the upper part set the
    // left beam (0x10).
    if (s.isBeamed())
        out.push_back(s.beamLevels() < 16 ? kRightBeamCmd : (s.beamLevels() & 0x0F) ? kMiddleBeamCmd : kLeftBeamCmd);
    if (s.dots()) out.push_back(kDot);
    if (grace) out.push_back(kGrace);
    return out;
}

int timeSignatureCommand(store::TimeSigRec r, PaletteCustomValues& custom) {
    struct Known { int numerator, denominator, command; };
    static constexpr Known kKnown[] = {{0, 2, 16475}, {2, 2, 16476}, {0, 4, 16474}, {2, 4, 16477},
                                       {3, 4, 16478}, {4, 4, 16479}, {3, 8, 16480}, {6, 8, 16481}};
    // Both numbers must match. 5/4 has no entry, so 5 and 4 become the custom values, while 0 over
    // 2 and 0 over 4 have commands of their own.
    for (const Known& k : kKnown)
        if (r.numerator() == k.numerator && r.denominator() == k.denominator) return k.command;
    custom.timeNumerator = r.numerator();
    custom.timeDenominator = r.denominator();
    return kCustomTimeSignature;
}

int tupletCommand(store::TupletRec r, PaletteCustomValues& custom) {
    struct Known { int count, normal, command; };
    static constexpr Known kKnown[] = {{3, 2, 16499}, {7, 2, 16561}, {2, 3, 16498}, {4, 3, 16500}, {5, 4, 16501}, {6, 4, 16502}};
    // The pair decides, not the shown number alone: 7 in the time of 2 has its own button, 7 in
    // the time of 4 goes through the custom values.
    for (const Known& k : kKnown)
        if (r.shownNumber() == k.count && r.inTimeOf() == k.normal) return k.command;
    custom.groupDivisions = r.shownNumber();
    custom.groupValue = r.inTimeOf();
    return 16503;
}

// A note column picked beside its first stem: the dot right of it, an accidental left of it,
// a stem mark above or below it.
int columnCommand(model::ScoreModel& model, int column, platform::Point local) {
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    int stem = -1;
    for (int off = store::streams::nextRecord(b, column); off >= 0 && stem < 0; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == tagWord("stem")) stem = off;
    if (stem < 0) return 0;
    const store::StemRec s(b.record(stem));
    const store::ShortRect box = s.box();
    // This x splits the column into a dot side and an accidental side. A click on a side with
    // nothing to pick falls through to the mark test at the end.
    const int stemX = box.left + s.anchorDx();
    if (local.x > stemX && s.dots()) return kDot;
    if (local.x < stemX) {
        const int position = ChangeDragTracker::PackRelativeOffset(b.staffHeight(), local.y);
        int best = -1, distance = 1 << 30;
        // The notes follow their stem directly, so the first record of another kind ends the walk.
        // The accidental nearest to the clicked height wins, and of two equally near the earlier
        // one.
        for (int off = store::streams::nextRecord(b, stem); off >= 0; off = store::streams::nextRecord(b, off)) {
            const store::NoteRec n(b.record(off));
            if (n.tag() != tagWord("not~")) break;
            if (n.accidental() > 3 && std::abs(n.step() - position) < distance)
                distance = std::abs(n.step() - position), best = n.accidental() & 0xFC;
        }
        switch (best) {
            case 128: return 16416;
            case 192: return 16417;
            case 32: return 16418;
            case 48: return 16419;
            case 8: return 16420;
            default: break;
        }
    }
    // Marks are picked only above or below the stem's box. When a stem has several, the order of
    // these tests decides and not the height of the click, so staccato goes before accent.
    if ((local.y < box.top || local.y >= box.bottom) && model::StemHasMarks(s.data())) {
        if (s.staccato()) return 16434;
        if (s.tenuto()) return 16435;
        if (s.accent()) return 16437;
        if (s.softAccent()) return 16438;
        if (s.mordent()) return 16441;
        if (s.invertedMordent()) return 16442;
        if (s.fermata()) return 16439;
        if (s.turn()) return 16548;
    }
    return 0;
}

// The kind word of a line's start record (ottavas keep it where the value lines do), taken as
// signed; the end records are too short to carry one.
int lineKind(std::uint8_t* r) {
    const store::ValueLineStartRec line(r);
    // The cast turns a stored 0xFFFF into -1, the same result as for a record too short to have a
    // kind.
    return line.length() >= 22 ? std::int16_t(line.kind()) : -1;
}

}  // namespace

bool PickSymbolKind(model::ScoreModel& model, PaletteManager& palette, platform::Point p) {
    platform::Point local = p;
    const int offset = model::RecordAtPoint(model, kEditRow, local);
    if (offset < 0) return false;
    store::StaffBlockRef b = model.GetRowStaffBlock(kEditRow);
    std::uint8_t* const r = b.record(offset);
    const TagWord t = store::loadTag(r);
    PaletteCustomValues& custom = palette.CustomValues();
    std::vector<int> commands;
    bool known = true;
    // A tag found in one of these three tables does not reach the fixed cases below, so a new
    // table entry takes over from a case with the same tag.
    if (model::LineSymbolTable().FindByTagStem(t) >= 0) {
        commands = {tableCommand(model::LineSymbolTable(), t, lineKind(r))};
    } else if (model::DynamicsTable().FindByTag(t, -1) >= 0) {
        commands = {tableCommand(model::DynamicsTable(), t, store::DynamicRec(r).code())};
    } else if (model::SingleMarkTable().FindByTag(t, -1) >= 0) {
        commands = {tableCommand(model::SingleMarkTable(), t, store::SignCodeRec(r).code())};
    } else if (t == tagWord("tieb") || t == tagWord("tie-")) {
        commands = {16414};
    } else if (t == tagWord("tril") || t == tagWord("tri-")) {
        commands = {16440};
    } else if (t == tagWord("dyna") || t == tagWord("dyn-")) {
        commands = {store::HairpinRec(r).direction() == 2 ? 16505 : 16504};
    } else if (t == tagWord("slur") || t == tagWord("slu-")) {
        commands = {16436};
    } else if (t == tagWord("pedd")) {
        commands = {store::PedalLineRec(r).style() == 16 ? 16534 : 16535};
    } else if (t == tagWord("repe")) {
        commands = {tableCommand(model::RepeatMarkTable(), t, store::RepeatMarkRec(r).code())};
    } else if (t == tagWord("clef")) {
        const int kind = store::ClefRec(r).clefCode();
        // Codes 1 to 9 give 16447 to 16455, code 10 has a number apart from that run, and other
        // codes fall back to the command of code 1.
        commands = {kind >= 1 && kind <= 9 ? 16446 + kind : kind == 10 ? 16553 : 16447};
    } else if (t == tagWord("arpg")) {
        commands = {16556};
    } else if (t == tagWord("tmsg")) {
        commands = {timeSignatureCommand(store::TimeSigRec(r), custom)};
    } else if (t == tagWord("kysg")) {
        const store::KeySigRec key(r);
        // The count is added to a base for its kind: three sharps give 16485, three of the other
        // kind 16492.
        commands = {(key.kind() == store::KeySigRec::kSharps ? 16482 : 16489) + key.count()};
    } else if (t == tagWord("guch")) {
        commands = {16531};
    } else if (t == tagWord("temk")) {
        commands = {16528};
    } else if (t == tagWord("text")) {
        commands = {16529};
    } else if (t == tagWord("tupl")) {
        commands = {tupletCommand(store::TupletRec(r), custom)};
    } else if (t == tagWord("barl")) {
        switch (store::BarLineRec(r).style()) {
            case 131: commands = {16457}; break;
            case 132: commands = {16458}; break;
            case 136: commands = {16459}; break;
            case 137: commands = {16460}; break;
            case 140: commands = {16461}; break;
            default: commands = {16456}; break;
        }
    } else if (t == tagWord("temp")) {
        const int code = store::TempoWordRec(r).code();
        // Codes 1 to 8 give 16518 to 16525; other codes are taken as 1.
        commands = {code >= 1 && code <= 8 ? 16517 + code : 16518};
    } else if (t == tagWord("stem")) {
        int column = -1;
        // The last column record met before the stem is the one it belongs to, and its tag tells
        // whether the grace button is needed.
        for (int off = 0; off >= 0 && off < offset; off = store::streams::nextRecord(b, off))
            if (store::streams::isColumnTag(store::loadTag(b.record(off)))) column = off;
        commands = stemCommands(store::StemRec(r), column >= 0 && store::loadTag(b.record(column)) == tagWord("grcn"), custom);
    } else if (t == tagWord("grcn")) {
        // The column record itself has no duration, so the first stem after it supplies the
        // commands.
        for (int off = store::streams::nextRecord(b, offset); off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == tagWord("stem")) {
                commands = stemCommands(store::StemRec(b.record(off)), true, custom);
                break;
            }
    } else if (t == tagWord("vrte")) {
        commands = {columnCommand(model, offset, local)};
    } else {
        known = false;
    }
    if (!known) return false;
    // The release has to come before the selection, or it would undo the buttons chosen in the
    // loop.
    palette.ReleaseButtons(true);
    for (int c : commands)
        if (c) palette.SelectCommand(c);
    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
    palette.RefreshModeCursor(0);
    return true;
}

}  // namespace view
