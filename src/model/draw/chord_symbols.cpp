/*
 * Draws one chord record as a line of text or as a fretboard grid, and the root code decides
 * which: ChordSymbolText gives an empty string when the root names no letter, and DrawGuitarChord
 * then turns to drawDiagram. Both paths start from the frame that BeginRecord fills with the
 * record, its box and its colour. The text path sizes its font from the page resolution and the
 * zoom, while the diagram takes its spacing from the box alone. Painter settings changed on either
 * path are put back before the return, since the caller goes on using the same painter.
 */
#include "model/draw/chord_symbols.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/chord_symbol_font.h"
#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/record_frame.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "model/text_styles.h"
#include "platform/text_encoding.h"
#include "store/sign_records.h"

namespace model::draw {
namespace {

// A note code packs letter and accidental into one byte: 0x44 is letter 4 with the sharp bit,
// "F#", and 0x87 is letter 7 with the flat bit, "Bb".
constexpr int kSharpBit = 0x40;
constexpr int kFlatBit = 0x80;
constexpr int kLetterBits = 0x3F;
// Without a font of its own a chord symbol is written 12 points high (16 screen pixels).
constexpr std::int32_t kDefaultScreenHeight = -16;
constexpr int kMarked = 0x10;
constexpr int kBarre = 0x80;

QString noteName(int code) {
    const int letter = code & kLetterBits;
    // The six letter bits can hold up to 63, so this test also keeps the index into the seven
    // letters in range.
    if (letter < 1 || letter > 7) return {};
    QString name(QChar(u"CDEFGAB"[letter - 1]));
    // With both accidental bits set the sharp wins.
    if (code & kSharpBit) name += u'#';
    else if (code & kFlatBit) name += u'b';
    return name;
}

QString field(const char* text, std::size_t length) {
    return platform::cp1252ToQString(std::string_view(text, length));
}

int pageDpi(ScoreModel& model, int row) {
    const store::PageFormatRef f = model.GetRowPageFormat(row);
    return f.data() && f.resolution() > 0 ? f.resolution() : 300;
}

// The chord symbols' font as a text style, so that it is sized for the page and zoom as every score
// text is.
TextStyle chordStyle() {
    TextStyle style;
    const LogFont font = ChordSymbolLogFont();
    // The height is tested only after this copy, so that a font with a height of its own keeps it.
    std::copy(font.begin(), font.end(), style.bytes().begin() + 64);
    if (style.height() == 0) style.setHeight(kDefaultScreenHeight);
    return style;
}

// A dot (filled) or ring (outlined) as an octagon of radius r around (x, y).
void disc(Painter& p, int x, int y, int r, Colour colour, bool filled) {
    // For r = 12 this gives 5, so the corners lie at (±5, ±12) and (±12, ±5).
    const int d = std::max(1, r * 5 / 12);  // the octagon's short side from the axis
    const std::vector<platform::Point> points = {{x - d, y - r}, {x + d, y - r}, {x + r, y - d}, {x + r, y + d},
                                                 {x + d, y + r}, {x - d, y + r}, {x - r, y + d}, {x - r, y - d}};
    // The second brush value means hollow: a ring is then drawn by the selected pen alone, a dot
    // by pen and brush.
    const Brush oldBrush = p.selectBrush({colour, !filled});
    p.polygon(points);
    p.selectBrush(oldBrush);
}

void drawDiagram(Painter& p, const std::uint8_t* r, const platform::Rect& rect, const StaffMetrics& m, Colour colour) {
    const store::GuitarChordRec chord = store::viewOf<store::GuitarChordRec>(r);
    const int strings = chord.valueCount(), frets = chord.fretCount();
    // At least two strings and two fret lines are needed, as the spacings below divide by one less
    // than each.
    if (strings < 2 || frets < 2 || rect.width() <= 0 || rect.height() <= 0) return;
    std::vector<int> entries;
    bool marks = false;
    for (int s = 0; s < strings; ++s) {
        entries.push_back(std::uint16_t(chord.value(s)));
        marks = marks || entries.back() == kMarked;
    }
    // Rows: one fret space over the grid for the marks over open strings when there are any.
    const int rows = frets - 1 + (marks ? 1 : 0);
    // Whole-number spacing can leave part of the box unused: 6 strings in a width of 53 stand 10
    // apart and span 50. In height, 5 fret lines with marks make 5 rows, so a height of 60 gives
    // spaces of 12 and a grid starting 12 below the top.
    const int fretSpace = std::max(1, rect.height() / rows);
    const int stringSpace = std::max(1, rect.width() / (strings - 1));
    const int gridTop = rect.top + (marks ? fretSpace : 0);
    const int gridBottom = gridTop + (frets - 1) * fretSpace;
    const int right = rect.left + (strings - 1) * stringSpace;
    const Pen oldPen = p.selectPen({colour, std::max(1, m.zoomedLineThickness / 2), false});
    for (int s = 0; s < strings; ++s) {
        p.moveTo(rect.left + s * stringSpace, gridTop);
        p.lineTo(rect.left + s * stringSpace, gridBottom);
    }
    for (int f = 0; f < frets; ++f) {
        p.moveTo(rect.left, gridTop + f * fretSpace);
        p.lineTo(right, gridTop + f * fretSpace);
    }
    const int radius = std::max(1, std::min(stringSpace, fretSpace) * 3 / 10);
    for (int s = 0; s < strings; ++s) {
        const int e = entries[std::size_t(s)], x = rect.left + s * stringSpace;
        if (e == kMarked) {
            disc(p, x, gridTop - fretSpace / 2, radius, colour, false);
            continue;
        }
        const int fret = e & 0x0F;
        // N fret lines enclose N - 1 spaces, so a fret number equal to the line count has no space
        // to lie in and is skipped.
        if (!(e & kMarked) || fret < 1 || fret >= frets) continue;
        const int y = gridTop + fret * fretSpace - fretSpace / 2;
        const int last = (e >> 12) & 0x0F;
        // Entry 0x5091 on string 0 is a barre in fret space 1 reaching to string 5, counted from
        // 0. If the end string is not to the right of this one, or not on the grid, a plain dot is
        // drawn instead.
        if ((e & kBarre) && last > s && last < strings) {
            p.fillRect({x - radius / 2, y - radius, rect.left + last * stringSpace + radius / 2, y + radius}, colour);
        } else {
            disc(p, x, y, radius, colour, true);
        }
    }
    p.selectPen(oldPen);
}

}  // namespace

QString ChordSymbolText(const std::uint8_t* r) {
    const store::GuitarChordRec chord = store::viewOf<store::GuitarChordRec>(r);
    QString text = noteName(chord.root());
    // The three texts do not make a symbol by themselves: without a root they are dropped.
    if (text.isEmpty()) return {};
    text += field(chord.text1(), chord.text1Length()) + field(chord.text2(), chord.text2Length()) +
            field(chord.text3(), chord.text3Length());
    if (const QString bass = noteName(chord.bass()); !bass.isEmpty()) text += u'/' + bass;
    return text;
}

int DrawGuitarChord(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    // The chord symbols' own colour where the record has no other (selection, greying, voices).
    const Colour colour = f.colour == SymbolColour() ? Colour(ChordSymbolColour()) : f.colour;
    const QString text = ChordSymbolText(f.record);
    if (text.isEmpty()) {
        drawDiagram(p, f.record, f.rect, m, colour);
        return 1;
    }
    PainterFont font;
    font.text = ScaleTextFont(chordStyle(), pageDpi(model, row), m.zoom);
    const PainterFont oldFont = p.selectFont(font);
    const int oldAlign = p.setTextAlign(text_align::kLeft | text_align::kTop);
    const Colour oldColour = p.setTextColour(colour);
    const BackgroundMode oldMode = p.setBackgroundMode(BackgroundMode::Transparent);
    p.textOut(f.rect.left, f.rect.top, text);
    p.setBackgroundMode(oldMode);
    p.setTextColour(oldColour);
    p.setTextAlign(oldAlign);
    p.selectFont(oldFont);
    return 1;
}

}  // namespace model::draw
