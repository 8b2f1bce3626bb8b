/*
 * Turns a palette command into a vector outline and paints that outline into a box. buildFace
 * picks the shape by command and composes it from font glyphs, text and stroked lines collected in
 * one Face; PaletteFacePath hands out the resulting path. DrawPaletteFace scales and centres it,
 * and PaletteFaceHotSpot gives a reference point in the same coordinates. Lengths are in staff
 * heights with y growing downwards, so the staff spans 0 to 1 and negative values lie above it.
 * Nothing is cached, so each call builds the shape again.
 */
#include "view/palette_faces.h"

#include <QFont>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>

#include "model/glyph_tables.h"
#include "model/music_font.h"
#include "model/palette_symbol_table.h"
#include "view/palette_commands.h"

namespace view {
namespace {

// Units: one staff height; a line space is a quarter.
constexpr double kSpace = 0.25;
// A tenth of a line space.
constexpr double kLine = 0.025;  // thin line, staff line thickness

// Collects the pieces of one face in a single path. It keeps a reference to the font, which must
// outlive it; path() returns a copy that no longer needs either.
class Face {
public:
    explicit Face(const model::MusicFont& font) : m_font(font) {}

    // Codes for text glyphs are drawn as words by text(), which takes no account of `scale`, and a
    // code without an entry adds nothing. Other glyphs are scaled about their own origin before
    // being moved, so (x, y) is where the origin lands at any scale.
    void glyph(int code, double x, double y, double scale = 1.0) {
        if (model::IsTextGlyph(code)) {
            if (const model::TextGlyphEntry* t = model::TextGlyph(code)) text(QString::fromLatin1(t->text), x, y);
            return;
        }
        QPainterPath g = m_font.glyphPath(code);
        if (scale != 1.0) g = QTransform::fromScale(scale, scale).map(g);
        m_path.addPath(g.translated(x, y));
    }
    double advance(int code) const { return m_font.glyphAdvance(code); }
    // Pixel sizes of a QFont are whole numbers, so the text is laid out at 100 pixels and shrunk:
    // a size of 0.8 scales by 0.008. `italic` also switches bold. describeFaces in the bar code
    // names this same font and has to follow a change made here.
    void text(const QString& s, double x, double y, double size = 0.8, bool italic = true) {
        QFont f(QStringLiteral("serif"));
        f.setPixelSize(100);
        f.setItalic(italic);
        f.setBold(italic);
        QPainterPath t;
        t.addText(0, 0, f, s);
        m_path.addPath(QTransform(size / 100, 0, 0, size / 100, x, y).map(t));
    }
    void line(double x1, double y1, double x2, double y2, double width = kLine) {
        QPainterPath l(QPointF(x1, y1));
        l.lineTo(x2, y2);
        stroke(l, width);
    }
    // Both control points lie `height` away from the ends, so the curve itself reaches three
    // quarters of that: 0.18 gives a bow 0.135 deep. A positive height bends it down, a negative
    // one up.
    void arc(double x1, double x2, double y, double height, double width = 0.04) {
        QPainterPath a(QPointF(x1, y));
        a.cubicTo(x1 + (x2 - x1) / 4, y + height, x2 - (x2 - x1) / 4, y + height, x2, y);
        stroke(a, width);
    }
    void box(double x1, double y1, double x2, double y2) { m_path.addRect(QRectF(QPointF(x1, y1), QPointF(x2, y2))); }
    // Converts the line to an outline, because the finished face is filled and never stroked. Flat
    // caps end it exactly at its end points.
    void stroke(const QPainterPath& p, double width) {
        QPainterPathStroker s;
        s.setWidth(width);
        s.setCapStyle(Qt::FlatCap);
        m_path.addPath(s.createStroke(p));
    }
    // A note of duration code 1..9 (2/1 .. 1/128) with its head centred at (x, y), stem up.
    void note(int duration, double x, double y, double scale = 1.0) {
        // Codes 1 to 3 have their own heads, glyphs 10 to 12; from 4 on, glyph 13 serves them all.
        const int head = duration <= 3 ? 9 + duration : 13;
        const double w = advance(head) * scale;
        glyph(head, x - w / 2, y, scale);
        // Codes 1 and 2 end here without a stem.
        if (duration < 3) return;
        const double sx = x + w / 2 - kLine;
        // The stem rises 0.875, three and a half line spaces, at full scale.
        line(sx, y - 0.02, sx, y - 0.875 * scale, 0.03 * scale);
        // Flags start at code 5: code 5 takes glyph 14 and code 9 takes glyph 18, where min() also
        // stops larger codes.
        if (duration >= 5) glyph(14 + std::min(duration - 5, 4), sx - 0.015, y - 0.875 * scale, scale);
    }
    void staffLines(double x1, double x2, int lines = 5) {
        for (int i = 0; i < lines; ++i) line(x1, i * kSpace, x2, i * kSpace);
    }
    // Winding fill joins overlapping pieces such as a stem and its head; with the default odd-even
    // rule the overlap would turn into a hole.
    QPainterPath path() const {
        QPainterPath p = m_path;
        p.setFillRule(Qt::WindingFill);
        return p;
    }

private:
    const model::MusicFont& m_font;
    QPainterPath m_path;
};

// thin() centres its line on x while heavy() starts its block there. The double repeat therefore
// runs dots at 0, line at 0.15, block from 0.25 to 0.34, line at 0.41 and dots at 0.48. The two
// dots sit either side of the middle staff line at 0.5.
void barLine(Face& f, int command) {
    const double top = 0, bottom = 1, thick = 0.09;
    auto thin = [&](double x) { f.line(x, top, x, bottom, 0.03); };
    auto heavy = [&](double x) { f.box(x, top, x + thick, bottom); };
    auto dots = [&](double x) {
        f.glyph(52, x, 0.375 + 0.05);
        f.glyph(52, x, 0.625 + 0.05);
    };
    switch (command) {
    case kBarline: thin(0.2); break;
    case kDoubleBarline: thin(0.15), thin(0.3); break;
    case kEndingBarline: thin(0.1), heavy(0.22); break;
    case kLeftRepeat: heavy(0), thin(0.17), dots(0.27); break;
    case kRightRepeat: dots(0), thin(0.15), heavy(0.25); break;
    case kDoubleRepeat: dots(0), thin(0.15), heavy(0.25), thin(0.41), dots(0.48); break;
    default: break;
    }
}

void beamFace(Face& f, int command) {
    // Two eighths whose beam is opened (right), continued (middle) or closed (left) by this note.
    const double y = 0.3, top = y - 0.7;
    f.note(4, 0.0, y);
    f.note(4, 0.45, y);
    const double w = f.advance(13);
    const double x1 = w / 2 - kLine, x2 = 0.45 + w / 2 - kLine;
    // These start values cover the stretch between the stems. The three beam commands each replace
    // them: a stub to the right of the second stem, a stub to the left of the first, or a beam
    // running past both by 0.15.
    double from = x1, to = x2;
    if (command == kRightBeam) from = x2, to = x2 + 0.2;
    if (command == kLeftBeam) from = x1 - 0.2, to = x1;
    if (command == kMiddleBeam) from = x1 - 0.15, to = x2 + 0.15;
    // The box's upper edge meets the stem tops: the heads are at 0.3, the stems end at 0.3 - 0.875
    // = -0.575, and top - 0.175 is -0.575 too.
    f.box(from, top - 0.175, to, top - 0.1);
}

// Returns -1 for other commands, which buildFace takes as "not an accidental".
int accidentalGlyph(int command) {
    switch (command) {
    case kSharp: return 31;
    case kDoubleSharp: return 33;
    case kFlat: return 35;
    case kDoubleFlat: return 37;
    case kNatural: return 39;
    default: return -1;
    }
}

// The font's codes 0 to 9 are the digits, so a digit's value serves as its glyph code. `value`
// must not be negative, as a minus sign has no digit value.
void digits(Face& f, int value, double x, double y) {
    const QString s = QString::number(value);
    for (QChar c : s) {
        const int d = c.digitValue();
        f.glyph(d, x, y);
        x += f.advance(d);
    }
}

// Without staff lines: at a button's size the digits read only alone.
void timeSignature(Face& f, int numerator, int denominator) {
    digits(f, numerator, 0.05, 0.5);
    digits(f, denominator, 0.05, 1.0);
}

// The first match wins: ranges and tables are tried before the switch, so a command they claim
// never reaches its case there. An unknown command yields an empty face. The range arithmetic
// relies on the command ids and the glyph codes both being consecutive.
Face buildFace(int command, const model::MusicFont& font) {
    Face f(font);
    if (IsNoteCommand(command)) {
        // 16400 becomes duration code 1 and 16408 becomes code 9.
        f.note(command - kNote2_1 + 1, 0, 0);
        return f;
    }
    if (IsRestCommand(command)) {
        // 16422 takes glyph 43 and 16430 takes glyph 51.
        f.glyph(43 + command - kRest2_1, 0, 0);
        return f;
    }
    if (const int a = accidentalGlyph(command); a >= 0) {
        f.glyph(a, 0, 0);
        return f;
    }
    if (command >= kRightBeam && command <= kLeftBeam) {
        beamFace(f, command);
        return f;
    }
    if (command >= kBarline && command <= kDoubleRepeat) {
        barLine(f, command);
        return f;
    }
    // The two pedal line commands are held back from the tables so that they reach the switch,
    // which adds their line to the glyph.
    for (const model::CPaletteSymbolTable* t :
         {&model::LineSymbolTable(), &model::DynamicsTable(), &model::RepeatMarkTable(), &model::SingleMarkTable()})
        if (const int i = t->FindByCommand(command); i >= 0 && command != 16534 && command != 16535) {
            f.glyph(t->Entry(i).glyph, 0, 0);
            return f;
        }
    if (command >= 16518 && command <= 16525) {  // tempo words Lento .. Prestissimo
        f.glyph(model::kFirstTextGlyph + command - 16518, 0, 0);
        return f;
    }
    if (command >= kRehearsalA && command <= kRehearsalJ) {
        f.glyph(129 + command - kRehearsalA, 0, 0);
        return f;
    }
    if (command >= 16474 && command <= 16481) {
        // A leading 0 marks a time signature drawn as one symbol, with the second number choosing
        // the glyph; the other pairs are drawn as digits. Command 16477, at index 3, gives 2 over
        // 4.
        static const int kTimes[][2] = {{0, 4}, {0, 2}, {2, 2}, {2, 4}, {3, 4}, {4, 4}, {3, 8}, {6, 8}};
        const auto& t = kTimes[command - 16474];
        if (t[0] == 0) {
            f.glyph(t[1] == 4 ? 41 : 42, 0.05, 0.5);
        } else {
            timeSignature(f, t[0], t[1]);
        }
        return f;
    }
    if (command >= 16482 && command <= 16496) {
        // The key's accidentals at their staff places; C major shows the empty staff.
        static const int kSharpSteps[] = {136, 133, 137, 134, 131, 135, 132};
        static const int kFlatSteps[] = {132, 135, 131, 134, 130, 133, 129};
        // 16482 has no accidentals, 16483 to 16489 stand for one to seven sharps and 16490 to
        // 16496 for one to seven flats; 16492 gives 16492 - 16489 = 3 flats.
        const bool flats = command >= 16490;
        const int count = command == 16482 ? 0 : flats ? command - 16489 : command - 16482;
        if (count == 0) f.staffLines(-0.05, 0.3);
        for (int i = 0; i < count; ++i) {
            const int step = flats ? kFlatSteps[i] : kSharpSteps[i];
            // Step 136 is the top line and each step below it moves down half a space, 0.125. The
            // first flat, step 132, lands at 4 * 0.125 = 0.5, the middle line.
            f.glyph(flats ? 35 : 31, 0.02 + 0.17 * i, (136 - step) * kSpace / 2);
        }
        return f;
    }
    if ((command >= 16498 && command <= 16503) || command == 16561) {
        // The 0 stands for the custom group, which shows "n:m" instead of a number; the 7 has an
        // id outside the range and is handled apart.
        static const int kCounts[] = {2, 3, 4, 5, 6, 0};
        const int n = command == 16561 ? 7 : kCounts[command - 16498];
        f.line(0, 0.2, 0, 0.05);
        f.line(0, 0.05, 0.8, 0.05);
        f.line(0.8, 0.05, 0.8, 0.2);
        if (n) digits(f, n, 0.3, 0.25);
        else f.text(QStringLiteral("n:m"), 0.12, 0.28, 0.3);
        return f;
    }
    switch (command) {
    case kCluster:
        // Three heads one space apart, the top one at -0.5, where the stem begins.
        for (int i = 0; i < 3; ++i) f.glyph(13, 0, -i * kSpace);
        f.line(f.advance(13) - kLine, -0.5, f.advance(13) - kLine, -1.2, 0.03);
        break;
    case kGraceNote:
        f.note(4, 0, 0, 0.6);
        f.line(-0.05, -0.2, 0.35, -0.45);
        break;
    case kTie: f.arc(0, 0.6, 0, 0.18); break;
    case kMultipleTie: f.arc(0, 0.6, 0, 0.18), f.arc(0, 0.6, 0.25, 0.18); break;
    case kParenthesis: f.text(QStringLiteral("( )"), 0, 0, 0.5, false); break;
    case kMultiMeasureRest:
        f.glyph(91, 0, 0);
        digits(f, 2, 0.2, -0.2);
        break;
    case kDot: f.glyph(52, 0, 0); break;
    case kDoubleDot: f.glyph(52, 0, 0), f.glyph(52, 0.15, 0); break;
    case 16434: f.glyph(52, 0, 0); break;        // Staccato
    case 16435: f.glyph(53, 0, 0); break;        // Tenuto
    case 16436: f.arc(0, 0.8, 0, -0.25); break;  // Legato
    case 16437: f.glyph(56, 0, 0); break;        // Accent
    case 16438: f.glyph(54, 0, 0); break;        // Soft Accent
    case 16439: f.glyph(68, 0, 0); break;        // Fermata
    case 16440: f.glyph(70, 0, 0); break;        // Trill
    case 16441: f.glyph(57, 0, 0); break;        // Mordent
    case 16442: f.glyph(58, 0, 0); break;        // Inverted Mordent
    // These four share one stemmed note and differ in the glyph laid over its stem, 74 to 77.
    case 16443: case 16444: case 16445: case 16446:
        f.note(3, 0, 0);
        f.glyph(74 + command - 16443, -0.05, -0.45);
        break;
    case 16548: f.glyph(120, 0, 0); break;  // Turn
    case 16556: f.glyph(128, 0, 0); break;  // Arpeggio
    case 16557:                             // Glissando
        f.glyph(13, 0, 0.3), f.glyph(13, 0.6, -0.2);
        f.line(0.3, 0.22, 0.6, -0.2);
        break;
    case kTrebleClef: f.glyph(24, 0, 0.75); break;
    case kBassClef: f.glyph(25, 0, 0.25); break;
    // The three share one face: without staff lines on the button, their different heights could
    // not be told apart.
    case kAltoClef: case kMezzoClef: case kTenorClef: f.glyph(26, 0, 0.5); break;
    case kPercussionClef: f.glyph(119, 0, 0.5); break;
    // Each of these four adds glyph 86 to a treble or bass clef, above it at -0.2 or below it; the
    // lower position differs because the two clefs reach down to different depths.
    case kOttavaAltaClef: f.glyph(24, 0, 0.75), f.glyph(86, 0.2, -0.2); break;
    case kOttavaBassaClef: f.glyph(24, 0, 0.75), f.glyph(86, 0.2, 1.45); break;
    case kOttavaAltaClef2: f.glyph(25, 0, 0.25), f.glyph(86, 0.2, -0.2); break;
    case kOttavaBassaClef2: f.glyph(25, 0, 0.25), f.glyph(86, 0.2, 0.95); break;
    case 16468:  // Start of an alternative repetition
        f.line(0, 0.5, 0, 0), f.line(0, 0, 0.8, 0);
        f.text(QStringLiteral("1."), 0.08, 0.35, 0.3, false);
        break;
    case 16469:  // its end
        f.line(0, 0, 0.8, 0), f.line(0.8, 0, 0.8, 0.5);
        f.text(QStringLiteral("2."), 0.08, 0.35, 0.3, false);
        break;
    case kCustomTimeSignature:
        f.text(QStringLiteral("n"), 0.05, 0.22, 0.35, false);
        f.text(QStringLiteral("d"), 0.05, 0.72, 0.35, false);
        break;
    case 16504: f.line(0.9, 0, 0, 0.12, 0.03), f.line(0, 0.12, 0.9, 0.24, 0.03); break;  // Crescendo
    case 16505: f.line(0, 0, 0.9, 0.12, 0.03), f.line(0.9, 0.12, 0, 0.24, 0.03); break;  // Decrescendo
    case 16528:  // Metronome Mark
        f.note(4 - 1, 0, 0, 0.7);
        f.text(QStringLiteral("= 120"), 0.2, 0, 0.35, false);
        break;
    case kText: f.text(QStringLiteral("T"), 0, 0, 0.6, false); break;
    case kLyric: f.text(QStringLiteral("la"), 0, 0, 0.5, false); break;
    case kGuitarChord: f.text(QStringLiteral("C7"), 0, 0, 0.5, false); break;
    case 16534: case 16535:  // Pedal lines
        f.glyph(115, 0, 0);
        f.line(0.75, 0, 1.4, 0, 0.03);
        f.line(1.4, 0, 1.4, -0.15, 0.03);
        break;
    case kEditShapeCommand: {
        // The curve's middle lies at y = -0.075, so the third handle, centred at (0.4, -0.1), sits
        // on its crest. The other two are centred on its ends.
        QPainterPath curve(QPointF(0, 0.3));
        curve.cubicTo(0.2, -0.2, 0.6, -0.2, 0.8, 0.3);
        f.stroke(curve, 0.03);
        f.box(-0.05, 0.25, 0.05, 0.35), f.box(0.75, 0.25, 0.85, 0.35), f.box(0.35, -0.15, 0.45, -0.05);
        break;
    }
    default: break;
    }
    return f;
}

}  // namespace

QPainterPath PaletteFacePath(int command, const model::MusicFont& font) { return buildFace(command, font).path(); }

// The point is in the face's own units, so a caller has to apply the scale it draws the face with.
QPointF PaletteFaceHotSpot(int command, const model::MusicFont& font) {
    // Note faces are built around the head's centre; rests stand on their own origin.
    if (IsNoteCommand(command) || command == kCluster) return {0, 0};
    if (IsRestCommand(command)) return {font.glyphAdvance(43 + command - kRest2_1) / 2, 0};
    return PaletteFacePath(command, font).boundingRect().center();
}

void DrawPaletteFace(QPainter& p, const QRectF& box, int command, const model::MusicFont& font, double staffHeightPx) {
    const QPainterPath face = PaletteFacePath(command, font);
    // Returns before the painter's state is touched, so an unknown command leaves the box as it
    // was.
    if (face.isEmpty()) return;
    const QRectF bounds = face.boundingRect();
    // The largest scale that keeps the face within 85 percent of the box both ways. The tiny lower
    // bound avoids a division by zero for a face without width or height.
    const double fit = std::min(box.width() * 0.85 / std::max(bounds.width(), 1e-6),
                                box.height() * 0.85 / std::max(bounds.height(), 1e-6));
    // Small symbols keep the common staff height and large ones shrink. In a 24x26 box with a
    // staff height of 14.3, a face 2 wide and 1 high fits at min(10.2, 22.1), so 10.2 is used.
    const double scale = std::min(staffHeightPx, fit);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Painter transforms reach the points in reverse order: the face's centre is moved to the
    // origin, scaled there, and then placed at the middle of the box.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-bounds.center());
    // The colour comes from the pen although the shape is filled, so callers set the pen and the
    // brush plays no part.
    p.fillPath(face, p.pen().color());
    p.restore();
}

}  // namespace view
