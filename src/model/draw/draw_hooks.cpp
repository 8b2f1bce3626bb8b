#include "model/draw/draw_hooks.h"

#include <QString>
#include <algorithm>
#include <utility>

#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/lyrics.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "model/text_cursor.h"
#include "platform/text_encoding.h"

namespace model::draw {

namespace {
constexpr Colour kEditedTextBackground = 0xD0D0D0;
}  // namespace

void NullDrawHooks::DrawScoreText(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    std::uint8_t* record = RowRecord(model, row, offset);
    if (!record) return;
    platform::Rect rect;
    TransformRecordRect(record, m, rect);
    if (!p.rectVisible(rect)) return;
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
    const Colour oldColour = p.setTextColour(GetRecordDrawColor(model, row, record, m));
    const BackgroundMode oldMode = p.setBackgroundMode(BackgroundMode::Transparent);
    const std::vector<ScoreTextLine> lines = ParseScoreText(text);
    const CScoreTextEditor& ed = model.m_TextEditor;
    if (ed.IsActive() && !ed.m_bLyricMode && ed.m_nRecordOffset == offset &&
        model.GetPackedCursorPosition(row) == std::uint32_t(ed.m_nPackedPosition)) {
        // The text being typed: on grey, with its caret.
        const QString shown = lines.empty() ? QString() : platform::cp1252ToQString(lines[0].text);
        const int height = p.textExtent(QStringLiteral(" ")).height();
        const int width = p.textExtent(shown).width();
        const Brush oldBrush = p.selectBrush({kEditedTextBackground, false});
        const Pen oldPen = p.selectPen({kEditedTextBackground, 1, false});
        p.rectangle({rect.left, rect.top, rect.left + std::max(width, 1), rect.top + height});
        const int caret = std::clamp(ed.m_nColumn - CScoreTextEditor::kFirstColumn, 0, int(shown.size()));
        const int x = rect.left + p.textExtent(shown.left(caret)).width();
        p.selectPen({p.textColour(), 1, false});
        p.moveTo(x, rect.top);
        p.lineTo(x, rect.top + height);
        p.selectPen(oldPen);
        p.selectBrush(oldBrush);
    }
    int y = rect.top;
    const int lineHeight = p.textExtent(QStringLiteral(" ")).height();
    for (const ScoreTextLine& line : lines) {
        p.textOut(rect.left, y, platform::cp1252ToQString(line.text));
        y += lineHeight;
    }
    p.setBackgroundMode(oldMode);
    p.setTextColour(oldColour);
    p.setTextAlign(oldAlign);
    p.selectFont(oldFont);
}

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
DrawHooks*& installed() {
    static DrawHooks* hooks = nullptr;
    return hooks;
}
}  // namespace

DrawHooks& drawHooks() { return installed() ? *installed() : nullHooks(); }

DrawHooks* installDrawHooks(DrawHooks* hooks) { return std::exchange(installed(), hooks); }

}  // namespace model::draw
