// The fonts of score drawing: eight fixed font kinds that a ScoreFontSelector selects into a
// painter for one drawing call, and the drawing fonts of the score's text styles.
//
//   kind  face                           size factor  alignment      used for
//    0    the music-symbol font            116        baseline left  symbols, notes, brace hooks
//    1    Times New Roman Bold Italic       40        top left       tempo and navigation words,
//                                                                    dynamics, page numbers
//    2    Arial                             30        top centre     rest counts, tuplet and
//                                                                    measure numbers
//    3    Times New Roman Bold              72        top centre
//    4    Times New Roman Italic            48        top right
//    5    the music-symbol font             72        top centre
//    6    Arial Bold                        30        top left       ending numbers
//    7    Times New Roman Bold Italic       32        baseline left
//
// The faces come from strings 48 + kind. A text kind's size in tenths of a point is
// size x 4 x factor / 10 at the screen's resolution; the music font's em is 4 x size x factor /
// 116 device units, so kind 0 at a zoomed line spacing s has one staff height (4 s) per em.
#pragma once

#include <QFont>
#include <QString>

#include "model/painter.h"
#include "model/text_styles.h"
#include "platform/zoom_ratio.h"

namespace model {

inline constexpr int kScoreFontKinds = 8;
inline constexpr int kMusicFontKind = 0;

// Tenths of a point of a kind at `size` device units: size x 4 x factor / 10.
int ScoreFontPointSize(int kind, int size);
// The vertical resolution of the screen (96 without one).
int ScreenDpiY();
// The face named by string 48 + kind, with the configured face for the music font's base name.
QString ScoreFontFace(int kind);
bool IsMusicFontKind(int kind);

// Selects one font kind into a painter with its alignment, a text colour and a background mode,
// and puts the previous ones back when it ends. Selectors nest.
class ScoreFontSelector {
public:
    ScoreFontSelector(Painter& painter, int kind, int size, Colour colour, BackgroundMode mode);
    ~ScoreFontSelector() { Restore(); }
    ScoreFontSelector(const ScoreFontSelector&) = delete;
    ScoreFontSelector& operator=(const ScoreFontSelector&) = delete;

    // 1 when the kind's font is selected; a kind outside 0..7 selects nothing and answers 0.
    int Select(int kind, int size, Colour colour, BackgroundMode mode);
    // Puts back what the last Select changed; nothing when it selected nothing.
    void Restore();
    bool isSelected() const { return m_selected; }
    // Drawing code asks for a selected text kind's face by its installed substitute's name
    // (UseInstalledTextFace): the same face, without Qt building a fallback list for the missing
    // name. Restore puts back the font from before the Select.
    void UseInstalledFace();

private:
    Painter& m_painter;
    bool m_selected = false;
    PainterFont m_previousFont;
    int m_previousAlign = 0;
    Colour m_previousColour = 0;
    BackgroundMode m_previousMode = BackgroundMode::Transparent;
};

// The drawing font of a text style: the style's height (screen units) converted to score dots
// through the page resolution (`pageDpi`) and the screen's resolution, then zoomed; a height of 0
// becomes -1. Negative heights are character heights, positive ones cell heights. A face ending
// in " Bold" or " Italic" is read as that style of the plain face.
QFont ScaleTextFont(const TextStyle& style, int pageDpi, const platform::ZoomRatio* zoom);
// The signed height ScaleTextFont gives the style's font, in device units.
int ScaledTextHeight(const TextStyle& style, int pageDpi, const platform::ZoomRatio* zoom);

}  // namespace model
