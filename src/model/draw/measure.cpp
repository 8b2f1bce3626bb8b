/*
 * Draws everything on one staff of a row by walking its record stream twice and then adding the
 * texts. The first walk draws beams and the connecting lines of notes placed in another staff; the
 * second sends the other records to a routine chosen by their tag, so that these symbols lie over
 * the beams. Lyrics follow, and the text being edited comes last. Both walks apply the same
 * visibility check and report to the step-drawing hooks, which can pause between records.
 */
#include "model/draw/measure.h"

#include "model/draw/bar_lines.h"
#include "model/draw/chord_symbols.h"
#include "model/draw/beams.h"
#include "model/draw/curves.h"
#include "model/draw/draw_hooks.h"
#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/lyrics.h"
#include "model/draw/notes.h"
#include "model/draw/signs.h"
#include "model/draw/symbols.h"
#include "model/draw/tuplets.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "store/column_records.h"
#include "store/stream_steps.h"

namespace model::draw {
namespace {

using store::tagWord;

// Pass 2: the routine of a tag; false for tags drawn elsewhere or not at all.
bool drawRecord(ScoreModel& model, int row, Painter& p, int offset, store::TagWord tag, const StaffMetrics& m) {
    // The comma form runs the routine, drops its result and returns true: the value says that the
    // tag is handled here, not that the drawing succeeded.
    if (IsLineSymbolTag(tag)) return DrawTextLineSymbol(tag, model, row, p, offset, m), true;
    if (IsSingleMarkTag(tag)) return DrawSingleMark(tag, model, row, p, offset, m), true;
    if (tag == tagWord("tie-")) {
        // A record that stays within its system draws nothing here but still counts as handled, so
        // step drawing stops at it as well.
        if (store::CurveRec(RowRecord(model, row, offset)).crossesSystem()) DrawTieOrSlur(model, row, p, offset, m);
        return true;
    }
    if (tag == tagWord("slu-")) {
        // Only its anchor shows, with the record frames.
        if (ViewOptions() & view_option::kRecordFrames) {
            platform::Rect r;
            // The returned anchor is a distance from the rectangle's left edge, not a position, so
            // it is added to r.left.
            const int anchor = TransformRecordRect(RowRecord(model, row, offset), m, r);
            const Pen old = p.selectPen({colour::kAnchorLine, 0, false, PenStyle::Dot});
            p.moveTo(r.left + anchor, r.top);
            p.lineTo(r.left + anchor, r.bottom);
            p.selectPen(old);
        }
        return true;
    }
    if (tag == tagWord("dyna")) return DrawHairpin(model, row, p, offset, m), true;
    if (tag == tagWord("tieb") || tag == tagWord("slur")) return DrawTieOrSlur(model, row, p, offset, m), true;
    if (tag == tagWord("pedd")) return DrawPedalLine(model, row, p, offset, m), true;
    if (tag == tagWord("repe")) return DrawRepeatMark(model, row, p, offset, m), true;
    if (tag == tagWord("arpg")) return DrawArpeggio(model, row, p, offset, m), true;
    if (tag == tagWord("temk")) return DrawTempoMark(model, row, p, offset, m), true;
    if (tag == tagWord("tril")) return DrawTrill(model, row, p, offset, m), true;
    if (tag == tagWord("tupl")) return DrawTuplet(model, row, p, offset, m), true;
    if (tag == tagWord("temp")) return DrawTempoWord(model, row, p, offset, m), true;
    if (tag == tagWord("dyns")) return DrawDynamic(model, row, p, offset, m), true;
    if (tag == tagWord("clef")) return DrawClef(model, row, p, offset, m), true;
    if (tag == tagWord("guch")) return DrawGuitarChord(model, row, p, offset, m), true;
    if (tag == tagWord("kysg")) return DrawKeySignature(model, row, p, offset, m), true;
    if (tag == tagWord("tmsg")) return DrawTimeSignature(model, row, p, offset, m), true;
    if (tag == tagWord("barl")) return DrawBarLine(model, row, p, offset, m), true;
    if (tag == tagWord("vrte") || tag == tagWord("grcn")) return DrawNoteColumn(model, row, p, offset, m), true;
    if (tag == tagWord("text")) {
        drawHooks().DrawScoreText(model, row, p, offset, m);
        return true;
    }
    // Beams and notes end here. The false keeps the second walk from stepping on a visible beam
    // that the first walk has already drawn and stepped on.
    return false;
}

}  // namespace

int DrawMeasureSymbols(ScoreModel& model, int row, Painter& p, const StaffMetrics& m) {
    const store::StaffBlockRef block = model.GetRowStaffBlock(row);
    if (!block.data()) return 1;
    ScoreFontSelector font(p, kMusicFontKind, m.specialStaff ? m.zoomedSpacing : m.zoomedLineSpacing, SymbolColour(),
                           BackgroundMode::Transparent);
    DrawHooks& hooks = drawHooks();
    bool stepping = hooks.StepDrawingOn(model);
    auto step = [&](int offset) {
        // The hook is asked only while stepping is on. Its first false ends step drawing once, and
        // the remaining records are drawn without further stops.
        if (stepping && !hooks.StepDrawingStop(model, row, offset)) {
            stepping = false;
            hooks.EndStepDrawing(model);
        }
    };
    // The walk begins with the record after offset 0, so the one at 0 is not drawn, and stops
    // before the block's send offset even if records follow.
    for (int off = store::streams::nextRecord(block, 0); off >= 0 && off < block.sendOffset();
         off = store::streams::nextRecord(block, off)) {
        const std::uint8_t* r = block.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (!IsRecordVisible(r, p)) {
            // A record that is not shown still counts as a step, though nothing is drawn for it.
            step(off);
            continue;
        }
        if (tag == tagWord("beam")) {
            DrawBeam(model, row, p, off, m);
            step(off);
        } else if (tag == tagWord("not~") && store::viewOf<store::NoteRec>(r).inOtherStaff()) {
            DrawNoteConnectingLines(model, row, p, off, m);
            step(off);
        }
    }
    for (int off = store::streams::nextRecord(block, 0); off >= 0 && off < block.sendOffset();
         off = store::streams::nextRecord(block, off)) {
        const std::uint8_t* r = block.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (!IsRecordVisible(r, p)) {
            step(off);
            continue;
        }
        // The stored form of the text being edited is left out, without a step, because
        // DrawEditedText draws it after the loop; drawing both would put two versions on top of
        // each other.
        if (tag == tagWord("text") && hooks.IsEditedText(model, row, off)) continue;
        if (drawRecord(model, row, p, off, tag, m)) step(off);
    }
    if (!DrawStaffLyrics(model, row, p, m)) return 0;
    // Comes after the lyrics so that the edited text lies over everything else on the staff.
    hooks.DrawEditedText(model, row, p, m);
    return 1;
}

}  // namespace model::draw
