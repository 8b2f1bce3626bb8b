// Faces of the control bars drawn at run time: the score toolbar's Voice Color and Voice
// Visibility buttons, the image toolbar's pen-colour button and the items of its line-width list.
// Each face is drawn from scratch into an image of its own, so drawing it again gives the same
// picture whatever was shown before.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <array>

class QPainter;

namespace app {

// A face is a toolbar icon: 20 logical pixels square, drawn at twice that for sharp screens.
inline constexpr int kFaceSize = 20;
inline constexpr qreal kFaceScale = 2.0;

// The current voice 1..4, or 5 for no particular voice ("all voices").
inline constexpr int kAllVoicesFace = 5;

// The colour a voice is drawn in, from the score-view settings (voice 5: the all-voices colour).
QColor VoiceFaceColour(int voice);
// "1".."4", or "A" for voice 5.
QString VoiceFaceLabel(int voice);

// Voice Color: a note of the music font in the voice's colour with the voice's label beside it.
QImage DrawVoiceColourFace(int voice, const QFont& barFont = QFont());
// Voice Visibility: a black note with a question mark, red while the colour mode is on.
QImage DrawVoiceVisibilityFace(bool colourMode);
// The pen-colour button: a 2-pixel diagonal line in the colour.
QImage DrawPenColourFace(const QColor& colour);

// The widths the image editor's line-width list offers, in pixels.
inline constexpr std::array<int, 11> kLineWidths = {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50};
// Bars are never drawn taller than this, so that the widest still fits an item.
inline constexpr int kMaxLineWidthBar = 10;

struct LineWidthItemState {
    bool selected = false;
    bool focused = false;
};

// One item of the line-width list in `item`: a black bar as tall as the width (at most 10
// pixels) left of the width's number. Width 0 or less draws only the background.
void DrawLineWidthItem(QPainter& p, const QRect& item, int width, LineWidthItemState state, const QPalette& palette,
                       const QFont& font = QFont());

}  // namespace app
