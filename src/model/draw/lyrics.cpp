/*
 * Splits the stored text of each column into lines and draws them as rows of syllables below the
 * staff, with the connectors between them. One pass over the staff parses all texts, because the
 * vertical placing needs the largest line count before anything is drawn; a second pass draws the
 * columns in stream order. Between columns a slot per verse carries the connector that one
 * syllable opened until a later column settles where it ends. Whatever is still open after the
 * last column is drawn at the end, before the painter's settings are put back.
 */
#include "model/draw/lyrics.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstring>

#include "model/column_cursor.h"
#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/edited_text.h"
#include "model/draw/playback_marks.h"
#include "model/draw/record_frame.h"
#include "model/score_text.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "model/staff_text_store.h"
#include "platform/text_encoding.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"

namespace model::draw {
namespace {

constexpr int kLineCode = 4;
constexpr int kCodeContinueStaff = 11, kCodeDashes = 12, kCodeNone = 13, kCodeHyphen = 14, kCodeExtender = 15;
constexpr int kFirstColumnIndent = 5;  // device units left of the first column a syllable starts
constexpr int kStaffGap = 20;          // dots below the last staff of a system

// What a verse row remembers from one column to the next. endX is the right end of its last drawn
// syllable, pendingEndX how far an extender or dash run has reached, and pending the connector
// code still to be drawn, 0 before the first. empty records that the last column had nothing to
// sing or continue in this verse.
struct VerseSlot {
    int endX = 0;
    int pendingEndX = 0;
    int y = 0;
    int pending = 0;
    bool empty = false;
};

QString latin1(const std::string& s) { return platform::cp1252ToQString(s); }

void centredHyphen(Painter& p, int x1, int x2, int y) {
    const int w = p.textExtent(QStringLiteral("-")).width();
    p.textOut((x1 + x2) / 2 - w / 2, y, QStringLiteral("-"));
}

}  // namespace

std::vector<ScoreTextLine> ParseScoreText(const char* stored) {
    std::vector<ScoreTextLine> lines;
    if (!stored || !*stored) return lines;
    std::string_view rest(stored);
    // A line code, or one of the separators 1 to 3 of an old text, which CScoreText converts.
    const char lead = rest.front();
    // This works for signed and unsigned char alike: a byte of 0x80 or more is either below 1 or
    // above 3 and so counts as text.
    if (lead != kLineCode && (lead < 1 || lead > 3)) {
        // A text without a leading line code is one line of the default style.
        const std::size_t next = rest.find(char(kLineCode));
        // Without a later line code next is npos, and substr then takes the whole text.
        lines.push_back({std::string(rest.substr(0, next)), kCodeNone});
        if (next == std::string_view::npos) return lines;
        rest.remove_prefix(next);
    }
    const CScoreText text(rest);  // old separators converted
    const std::string& bytes = text.Bytes();
    // Every line code starts a line, the first one included.
    for (std::size_t i = bytes.find(char(kLineCode)); i != std::string::npos;) {
        // Skips the code and its style byte, so a style byte of value 4 is not mistaken for a new
        // line. The minimum covers a text that ends right after the code; such a line is empty and
        // gets style 13.
        const std::size_t from = std::min(bytes.size(), i + 2);
        const std::size_t next = bytes.find(char(kLineCode), from);
        lines.push_back({bytes.substr(from, next == std::string::npos ? std::string::npos : next - from),
                         i + 1 < bytes.size() ? text.GetCodeStyle(int(i)) : kCodeNone});
        i = next;
    }
    // The mask leaves out bit 0x10, so a single empty line of code 13 counts as no text even when
    // it is marked as aligned left.
    if (lines.size() == 1 && lines[0].text.empty() && (lines[0].style & 0x0F) == kCodeNone) lines.clear();
    return lines;
}

int DrawStaffLyrics(ScoreModel& model, int row, Painter& p, const StaffMetrics& m) {
    const store::StaffBlockRef block = model.GetRowStaffBlock(row);
    if (!block.data() || !m.zoom) return 1;
    const platform::ZoomRatio& zoom = *m.zoom;

    // The columns with their texts, and the largest line count of the staff.
    struct Column {
        int offset;
        std::vector<ScoreTextLine> lines;
        bool hasText;
    };
    std::vector<Column> columns;
    int lineCount = 1;
    // Drawing changes nothing in the block: each pass walks the string area's chain once.
    TextChainMark textMark;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(block, off)) {
        if (store::loadTag(block.record(off)) != store::tagWord("vrte")) continue;
        CColumnCursor cursor(&model, row, off);
        const char* text = cursor.GetColumnText(textMark);
        // hasText and lines can disagree: a stored text of one empty line of code 13 has no lines
        // but still counts as text, so its column goes through the full drawing branch and can
        // carry the editor's marks.
        Column c{off, ParseScoreText(text), text && *text};
        lineCount = std::max(lineCount, int(c.lines.size()));
        columns.push_back(std::move(c));
    }
    bool anyText = false;
    for (const Column& c : columns) anyText = anyText || c.hasText;
    // Leaves before any painter setting has been changed, so there is nothing to restore.
    if (!anyText) return 1;

    // The gap to the next staff of the system, in dots.
    platform::Rect staffRect;
    model.GetStaffRect(row, &staffRect);
    const int staff = model.GetRowStaffIndex(row), staves = model.GetRowStaffCount(row);
    int gap = 0;
    if (staff + 1 < staves) {
        const StaffLayoutTable layout = model.GetRowStaffLayout(row);
        if (layout.data() && staff < layout.size()) gap = layout.entry(staff).distance();
    }

    const PainterFont oldFont = p.font();
    const int oldAlign = p.textAlign();
    const Colour oldColour = p.textColour();
    const BackgroundMode oldMode = p.backgroundMode();
    p.setTextAlign(text_align::kLeft | text_align::kTop);
    p.setBackgroundMode(BackgroundMode::Transparent);
    int styleInForce = -1;
    const store::PageFormatRef format = model.GetRowPageFormat(row);
    const int dpi = format.data() && format.resolution() > 0 ? format.resolution() : 300;

    std::array<VerseSlot, kVerseSlots> slots;
    // An endX equal to the staff's left edge also serves as the sign that no syllable of the verse
    // has been drawn yet; the start of a connector is chosen by it below.
    for (VerseSlot& s : slots) s.endX = s.pendingEndX = m.zoomedLeft;
    const int t = std::max(1, m.zoomedLineThickness);
    bool firstColumn = true;
    int lineHeight = 0;
    TextChainMark styleMark;

    for (const Column& c : columns) {
        const std::uint8_t* record = block.record(c.offset);
        if (!c.hasText) {
            // A column without text marks each verse as empty, so an open dash run later stops
            // where it had got to instead of stretching to the next syllable. It also uses up the
            // first-column indent.
            for (VerseSlot& s : slots) s.empty = true;
            firstColumn = false;
            continue;
        }
        // A column that is not shown leaves the slots and firstColumn as they are, so connectors
        // run on past it.
        if (!IsRecordVisible(record, p)) continue;
        // Looked up for the columns drawn only: a redrawn area shows a few of the staff's.
        const int styleIndex = CColumnCursor(&model, row, c.offset).GetColumnTextStyleIndex(styleMark);
        const TextStyle style = model.m_TextStyles.StyleOrDefault(styleIndex);
        if (styleIndex != styleInForce) {
            PainterFont font;
            font.text = ScaleTextFont(style, dpi, &zoom);
            p.selectFont(font);
            styleInForce = styleIndex;
            // Measured on a space, so the row height depends on the font and not on the letters of
            // a syllable.
            lineHeight = p.textExtent(QStringLiteral(" ")).height();
        }
        Colour colour = GetRecordDrawColor(model, row, record, m);
        // The controller colour replaces the record's colour. Otherwise the style's own colour
        // applies only where the record came out in the ordinary symbol colour, so a selected or
        // greyed column keeps its special colour. The black-lyrics option comes last and overrides
        // them all.
        if (ControllersOverStaves() || model.m_bUniformColour)
            colour = BehindControllersColour();
        else if (colour == SymbolColour())
            colour = EditShapeMode() ? colour::kReshapable : style.colour();
        if (ViewOptions() & view_option::kBlackLyrics) colour = colour::kBlack;
        p.setTextColour(colour);
        // A verse the column has no line for falls back on one it has: a second verse sung over a
        // note with one syllable lights that syllable.
        int markedLine = MarkedLyricLine(model, row, p, c.offset);
        if (markedLine >= 0 && !c.lines.empty()) markedLine %= int(c.lines.size());

        const store::ShortRect box = store::viewOf<store::RecordView>(record).box();
        const int left = zoom.Scale(box.left) + m.zoomedLeft, right = zoom.Scale(box.right) + m.zoomedLeft;
        int top;
        // A stored position wins. Between two staves the rows are centred in the gap, using the
        // line count of the whole staff so that columns with fewer verses still start at the same
        // height: a zoomed gap of 60 and two rows of 20 start 10 below the staff. Rows taller than
        // the gap give a negative share and stick out equally at both ends.
        if (block.lyricPosition() > 0)
            top = zoom.Scale(block.lyricPosition()) + m.zoomedTop;
        else if (staff + 1 < staves)
            top = zoom.Scale(staffRect.bottom) + (zoom.Scale(gap) - lineCount * lineHeight) / 2;
        else
            top = zoom.Scale(staffRect.bottom + kStaffGap);

        // The syllable being typed: its box, selection and caret go under the text.
        const CScoreTextEditor& ed = model.m_TextEditor;
        // The offset alone does not identify the column, since other staves can have a record at
        // the same offset; the packed cursor position must match as well.
        const bool edited = ed.IsActive() && ed.m_lyricMode && ed.m_recordOffset == c.offset &&
                            model.GetPackedCursorPosition(row) == std::uint32_t(ed.m_packedPosition) &&
                            ed.m_line >= 0 && ed.m_line < kVerseSlots;
        QString editedLine;
        int editedX = 0, editedY = 0;
        if (edited) {
            const std::size_t i = std::size_t(ed.m_line);
            editedLine = i < c.lines.size() ? latin1(c.lines[i].text) : QString();
            const int style = i < c.lines.size() ? c.lines[i].style : kCodeNone;
            const int w = p.textExtent(editedLine + QLatin1Char(' ')).width();
            // Has to follow the same placing as startX in the loop below, trailing space included,
            // or the box and caret would not lie under the syllable.
            editedX = firstColumn || (style & 0x10) ? left - kFirstColumnIndent : (left + right) / 2 - w / 2;
            editedY = top + ed.m_line * lineHeight;
            DrawEditedLineMarks(p, ed, editedLine, editedX, editedY, lineHeight);
        }

        const int shown = std::min<int>(int(c.lines.size()), kVerseSlots);
        for (int i = 0; i < shown; ++i) {
            VerseSlot& slot = slots[std::size_t(i)];
            const ScoreTextLine& line = c.lines[std::size_t(i)];
            const QString text = latin1(line.text) + QLatin1Char(' ');
            const bool empty = line.text.empty();
            // The width includes the trailing space, which keeps neighbouring syllables apart:
            // with left 100, right 120 and a width of 30 the text starts at 95 and endX is 125.
            const int w = p.textExtent(text).width();
            int startX = (left + right) / 2 - w / 2;
            if (firstColumn || (line.style & 0x10)) startX = left - kFirstColumnIndent;
            const int endX = startX + w;
            const int code = line.style & 0x0F;
            // A run is only lengthened here and drawn later. If "la" with code 15 ends at 125 and
            // an empty line of code 15 ends at 200, endX stays 125 and pendingEndX becomes 200, so
            // the next plain syllable draws the extender from 125 to 200.
            if (code == kCodeExtender || code == kCodeDashes) {
                slot.pendingEndX = endX;
                slot.pending = code;
            } else if (!(code == kCodeNone && empty && slot.pending == kCodeHyphen)) {
                // An empty line of code 13 does not get here while a hyphen is pending, so the
                // hyphen waits and is centred before the next real syllable.
                const int pending = slot.pending;
                // With no syllable drawn yet on this staff, the connector starts halfway between
                // the left edge and the end reached: edge 50 and end 90 give 70.
                const int from = slot.endX == m.zoomedLeft ? (m.zoomedLeft + slot.pendingEndX) / 2 : slot.endX;
                switch (pending) {
                    case kCodeHyphen: centredHyphen(p, slot.endX, startX, top); break;
                    case kCodeExtender: DrawTextExtenderLine(p, from, slot.pendingEndX, top); break;
                    case kCodeDashes:
                        // Dashes have three forms: an extender if the document asks for it, dashes
                        // up to the end reached if the verse was empty in the column before, and
                        // otherwise dashes up to this syllable, centred only when there is text to
                        // lead to.
                        if (ExtenderForHyphens())
                            DrawTextExtenderLine(p, slot.endX, slot.pendingEndX, top);
                        else if (slot.empty)
                            DrawTextHyphens(p, from, slot.pendingEndX, top, false);
                        else
                            DrawTextHyphens(p, from, startX, top, !empty);
                        break;
                    default: break;
                }
                // An empty line before the verse has opened anything leaves pending at 0, so a
                // hyphen code with no syllable in front of it draws no hyphen.
                if (!(pending == 0 && empty)) slot.pending = code;
            }
            if (empty) {
                // An empty line with a connector code still belongs to the verse, so only code 13
                // marks it as empty.
                slot.empty = code == kCodeNone;
            } else {
                if (i == markedLine) p.setTextColour(kPlayingColour);
                p.textOut(startX, top, text);
                // Set back at once, because the connectors and the following verses draw in the
                // text colour too.
                p.setTextColour(colour);
                slot.endX = endX;
                slot.empty = false;
            }
            slot.y = top;
            top += lineHeight;
        }
        for (int i = shown; i < kVerseSlots; ++i) slots[std::size_t(i)].empty = true;
        if (edited) DrawEditedLineSelection(p, ed, editedLine, editedX, editedY);
        firstColumn = false;
    }

    // Connectors still open have no next syllable to end at. They are drawn with the font and text
    // colour of the last column drawn.
    for (VerseSlot& slot : slots) {
        switch (slot.pending) {
            case kCodeHyphen:
                // The width of three spaces stands in for the gap to the missing next syllable.
                centredHyphen(p, slot.endX, slot.endX + p.textExtent(QStringLiteral("   ")).width(), slot.y);
                break;
            case kCodeExtender: DrawTextExtenderLine(p, slot.endX, slot.pendingEndX, slot.y); break;
            // Code 11 draws only here, when no later line has replaced it. The line ends five
            // staff-line thicknesses before the right edge: left 40, width 1000 and thickness 2
            // give 1030.
            case kCodeContinueStaff:
                DrawTextExtenderLine(p, slot.endX, m.zoomedLeft + m.zoomedWidth - 5 * t, slot.y);
                break;
            case kCodeDashes:
                if (ExtenderForHyphens())
                    DrawTextExtenderLine(p, slot.endX, slot.pendingEndX, slot.y);
                else
                    DrawTextHyphens(p, slot.endX, slot.pendingEndX, slot.y, false);
                break;
            default: break;
        }
    }
    p.selectFont(oldFont);
    p.setTextAlign(oldAlign);
    p.setTextColour(oldColour);
    p.setBackgroundMode(oldMode);
    return 1;
}

}  // namespace model::draw
