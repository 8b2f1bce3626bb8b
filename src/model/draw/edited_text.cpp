/*
 * Paints the editor's marks around one line of text in two steps, because the caller draws the
 * text itself in between. Both steps get the selected characters from the same helper and measure
 * them with the painter's current font, so font and position must be the same in both calls.
 */
#include "model/draw/edited_text.h"

#include <algorithm>
#include <utility>

#include "model/score_text_editor.h"

namespace model::draw {
namespace {

// The selection inside the editor's line as character positions, or an empty range.
std::pair<int, int> selectedColumns(const CScoreTextEditor& ed, int length) {
    if (ed.m_anchor == -1 || ed.m_anchor == ed.m_caret) return {0, 0};
    const int first = ed.LineStart() + CScoreTextEditor::kFirstColumn;
    // Clamping cuts a selection that runs over several lines down to this one: with first 10,
    // length 5, anchor 8 and caret 13 the range is 0 to 3. A selection wholly outside the line
    // comes out empty.
    const int s = std::clamp(std::min(ed.m_anchor, ed.m_caret) - first, 0, length);
    const int e = std::clamp(std::max(ed.m_anchor, ed.m_caret) - first, 0, length);
    return {s, e};
}

}  // namespace

void DrawEditedLineMarks(Painter& p, const CScoreTextEditor& ed, const QString& line, int x, int y, int height) {
    const int width = p.textExtent(line).width();
    // At least one unit wide, so an empty line still shows a box.
    p.fillRect({x, y, x + std::max(width, 1), y + height}, kEditedTextBackground);
    const auto [s, e] = selectedColumns(ed, int(line.size()));
    if (e > s) {
        const int from = x + p.textExtent(line.left(s)).width(), to = x + p.textExtent(line.left(e)).width();
        p.fillRect({from, y, to, y + height}, kSelectedTextBackground);
    }
    const int caret = std::clamp(ed.m_column - CScoreTextEditor::kFirstColumn, 0, int(line.size()));
    const int cx = x + p.textExtent(line.left(caret)).width();
    const Pen old = p.selectPen({p.textColour(), 1, false});
    p.moveTo(cx, y);
    p.lineTo(cx, y + height);
    p.selectPen(old);
}

void DrawEditedLineSelection(Painter& p, const CScoreTextEditor& ed, const QString& line, int x, int y) {
    const auto [s, e] = selectedColumns(ed, int(line.size()));
    if (e <= s) return;
    // The XOR flips all 24 colour bits, so black text turns white on the dark fill.
    const Colour old = p.setTextColour(p.textColour() ^ 0xFFFFFF);
    p.textOut(x + p.textExtent(line.left(s)).width(), y, line.mid(s, e - s));
    p.setTextColour(old);
}

}  // namespace model::draw
