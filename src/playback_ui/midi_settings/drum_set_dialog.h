// The Drum Set dialog: the map of a percussion staff's positions to General MIDI drums, edited by
// dragging links. OK (after the incompleteness question when a position has no drum) leaves the
// edited set in the map for the caller to take with CopyDrumKeyMap.
#pragma once

#include <QDialog>
#include <QWidget>

#include "playback_ui/midi_settings/drum_map.h"

class QLabel;
class QPushButton;

namespace playback_ui {

class DrumMapWidget : public QWidget {
public:
    explicit DrumMapWidget(const midi::DrumKeyMap& set, QWidget* parent = nullptr);
    DrumMap& map() { return m_map; }
    const DrumMap& map() const { return m_map; }
    QSize sizeHint() const override { return {DrumMap::kWidth, DrumMap::kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    DrumMap m_map;
};

class DrumSetDialog : public QDialog {
public:
    // Edits a copy of `set` (the program's drum set).
    explicit DrumSetDialog(const midi::DrumKeyMap& set, QWidget* parent = nullptr);
    DrumMapWidget* mapWidget() const { return m_map; }
    QPushButton* defaultButton() const { return m_default; }
    void accept() override;

private:
    DrumMapWidget* m_map = nullptr;
    QPushButton* m_default = nullptr;
};

// The 25 bytes of the map's set.
void CopyDrumKeyMap(const DrumMapWidget& map, midi::DrumKeyMap& destination);

// Draws the percussion staff picture (five lines, ledger lines and a note head per position).
void DrawPercussionStaff(class QPainter& painter, QRect picture);

}  // namespace playback_ui
