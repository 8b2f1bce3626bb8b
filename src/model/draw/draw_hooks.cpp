/*
 * Holds the slot for the installed drawing hooks and the plain implementation used while that slot
 * is empty. Callers go through drawHooks(), which looks at the slot on each call, so a newly
 * installed object takes effect at the next call. The plain text drawing also shows the in-place
 * editor's marks when the record is the one being edited.
 */
#include "model/draw/draw_hooks.h"

#include <QString>
#include <algorithm>
#include <utility>

#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/edited_text.h"
#include "model/draw/lyrics.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "model/text_cursor.h"
#include "platform/text_encoding.h"

namespace model::draw {

void NullDrawHooks::DrawScoreText(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    std::uint8_t* record = RowRecord(model, row, offset);
    // RowRecord gives null for a row without a staff block or an offset outside it, and nothing is
    // drawn then.
    if (!record) return;
    platform::Rect rect;
    TransformRecordRect(record, m, rect);
    CTextCursor cursor(&model, row, offset);
    const char* text = cursor.GetText();
    if (!text || !*text) return;
    const TextStyle* style = cursor.GetTextStyle();
    const TextStyle fallback = DefaultTextStyle(kDefaultStyle);
    const store::PageFormatRef format = model.GetRowPageFormat(row);
    const int dpi = format.data() && format.resolution() > 0 ? format.resolution() : 300;
    PainterFont font;
    font.text = ScaleTextFont(style ? *style : fallback, dpi, m.zoom);
    const PainterFont oldFont = p.selectFont(font);
    const int oldAlign = p.setTextAlign(text_align::kLeft | text_align::kTop);
    // One colour for every symbol in the modes that ask for it; otherwise the record's colour,
    // the style's when the record has the plain symbol colour.
    Colour colour = GetRecordDrawColor(model, row, record, m);
    // These modes are tested before the style's colour is considered; otherwise a uniform colour
    // equal to the plain symbol colour would be replaced by the style's.
    if (ControllersOverStaves() || model.m_bUniformColour) colour = BehindControllersColour();
    else if (colour == SymbolColour()) colour = (style ? *style : fallback).colour();
    const Colour oldColour = p.setTextColour(colour);
    // The marks of an edited text are painted before its letters, and an opaque background would
    // cover them.
    const BackgroundMode oldMode = p.setBackgroundMode(BackgroundMode::Transparent);
    const std::vector<ScoreTextLine> lines = ParseScoreText(text);
    const CScoreTextEditor& ed = model.m_TextEditor;
    // The offset alone is not enough, because records in other rows can have the same one; the
    // packed position ties the match to this row.
    const bool edited = ed.IsActive() && !ed.m_lyricMode && ed.m_recordOffset == offset &&
                        model.GetPackedCursorPosition(row) == std::uint32_t(ed.m_packedPosition);
    const int lineHeight = p.textExtent(QStringLiteral(" ")).height();
    // The text being typed: on grey, with its selection and caret.
    const QString shown = lines.empty() ? QString() : platform::cp1252ToQString(lines[0].text);
    if (edited) DrawEditedLineMarks(p, ed, shown, rect.left, rect.top, lineHeight);
    int y = rect.top;
    for (const ScoreTextLine& line : lines) {
        p.textOut(rect.left, y, platform::cp1252ToQString(line.text));
        y += lineHeight;
    }
    if (edited) DrawEditedLineSelection(p, ed, shown, rect.left, rect.top);
    p.setBackgroundMode(oldMode);
    p.setTextColour(oldColour);
    p.setTextAlign(oldAlign);
    p.selectFont(oldFont);
}

// The frame stands one line space outside the staff: with 5 lines, spacing 8 and thickness 1 it
// runs from 8 above the top line to 41 below it. The hollow brush leaves the staff visible inside.
void NullDrawHooks::DrawErrorMarks(ScoreModel&, int, Painter& p, const StaffMetrics& m, int lines) {
    const int s = m.zoomedLineSpacing;
    const platform::Rect r{m.zoomedLeft - s, m.zoomedTop - s, m.zoomedLeft + m.zoomedWidth + s,
                           m.zoomedTop + (lines - 1) * s + m.zoomedLineThickness + s};
    const Pen oldPen = p.selectPen({CurrentSystemColour(), 2, false});
    const Brush oldBrush = p.selectBrush({0, true});
    p.rectangle(r);
    p.selectBrush(oldBrush);
    p.selectPen(oldPen);
}

namespace {
NullDrawHooks& nullHooks() {
    static NullDrawHooks hooks;
    return hooks;
}
// Returns a reference to the pointer itself, so that installDrawHooks can exchange it in place.
DrawHooks*& installed() {
    static DrawHooks* hooks = nullptr;
    return hooks;
}
}  // namespace

DrawHooks& drawHooks() { return installed() ? *installed() : nullHooks(); }

// The result is null when nothing was installed, and passing it back later restores exactly that
// state. The installed object must outlive its time in the slot.
DrawHooks* installDrawHooks(DrawHooks* hooks) { return std::exchange(installed(), hooks); }

}  // namespace model::draw
