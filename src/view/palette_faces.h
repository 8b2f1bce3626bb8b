// The faces of the palette buttons and of the palette mode cursors: each command's symbol drawn
// from the music font (text symbols in an italic serif), built as one outline in staff-height
// units and fitted into the button.
#pragma once

#include <QPainterPath>
#include <QPointF>

class QPainter;
class QRectF;

namespace model {
class MusicFont;
}

namespace view {

// The face of a command in staff heights (1.0 = one staff height), y downwards; empty for a
// command without face.
QPainterPath PaletteFacePath(int command, const model::MusicFont& font);
// Where a click with the command lands, in the same units: the note head's centre for notes and
// rests, the path's centre otherwise. The mode cursors put their hot spot there.
QPointF PaletteFaceHotSpot(int command, const model::MusicFont& font);
// Draws the face into the box: at `staffHeightPx` per staff height, smaller when it would not fit,
// centred.
void DrawPaletteFace(QPainter& p, const QRectF& box, int command, const model::MusicFont& font, double staffHeightPx);

}  // namespace view
