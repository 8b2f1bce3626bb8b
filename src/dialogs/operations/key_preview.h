// The Transpose sheet's preview of its target: a five-line staff with the target clef (Clef mode,
// in the text colour) or the target key signature under the clef in force (Key mode, the clef in
// grey); Pitch mode shows an empty face.
#pragma once

#include <QPalette>
#include <QWidget>

class QPainter;

namespace dialogs {

struct KeyPreviewTarget {
    int mode = 1;  // 0 Clef, 1 Key, 2 Pitch
    int clef = 1;  // 1..9
    int key = 0;   // -7..7
};

// Paints the preview into `area` (the control's client rectangle): lines 10 pixels apart, the top
// line 20 pixels above the middle, 2 pixels in from either side.
void PaintKeyPreview(QPainter& painter, const QRect& area, const KeyPreviewTarget& target, const QPalette& palette);

class KeyPreview : public QWidget {
public:
    explicit KeyPreview(QWidget* parent = nullptr);
    void setTarget(const KeyPreviewTarget& target);
    const KeyPreviewTarget& target() const { return m_target; }
    // Room for the octave marks above and below the treble clef.
    QSize sizeHint() const override { return {160, 100}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KeyPreviewTarget m_target;
};

}  // namespace dialogs
