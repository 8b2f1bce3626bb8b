// CConsoleTrackStripDlg: the scrolling lower part of the Playback Console. One row of controls per
// strip of the StripPaneModel, grouped by track in alternating bands; rows are moved, not rebuilt,
// when strips come and go. Space (outside a name edit) starts or pauses playback, Esc closes the
// console without converting, and dragging the background drags the console.
#pragma once

#include <QAbstractScrollArea>
#include <functional>
#include <memory>
#include <vector>

#include "playback_ui/console/strip_columns.h"
#include "playback_ui/console/strip_pane_model.h"

namespace playback_ui {

class StripRow;

class CConsoleTrackStripDlg : public QAbstractScrollArea {
public:
    static constexpr int kRowHeight = 26;  // pixels of the tallest control of a row
    static constexpr int kPitch = kRowHeight + kRowHeight / 4;
    static constexpr int kRowLeft = 6;  // pixels from the content's left to a row's first column

    CConsoleTrackStripDlg(StripPaneModel& model, QWidget* parent);
    ~CConsoleTrackStripDlg() override;

    // Rows for every strip of the model.
    void Rebuild();
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int ContentHeight() const { return RowCount() * kPitch + kPitch / 4; }
    int ContentWidth() const;
    const StripColumns& Columns() const { return m_columns; }
    // The control of a kind in a row (null when none).
    QWidget* Control(int row, int kind) const;

    std::function<void()> onEscape;
    std::function<void(QPoint delta)> onDrag;
    std::function<void(int dx)> onScrolledSideways;
    std::function<void()> onRowsChanged;

    QColor m_textColour = QColor(0, 0, 0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent*) override;
    bool viewportEvent(QEvent* event) override;

private:
    void insertRow(int row);
    void removeRow(int row);
    void placeRows();
    void updateScrollBars();
    bool handleKey(QKeyEvent* e, QObject* target);

    StripPaneModel& m_model;
    StripColumns m_columns;
    QWidget* m_content;
    std::vector<std::unique_ptr<StripRow>> m_rows;
    bool m_dragging = false;
    QPoint m_dragOrigin;
};

}  // namespace playback_ui
