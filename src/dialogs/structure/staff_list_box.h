// The tabbed staff list of the System Manager: rows of tab-separated texts drawn in columns, a
// colour and an enabled flag per row and per column, an optional marker column with a dot, texts
// shortened with "..." when they do not fit. Scrolls, key presses, selection changes and left
// clicks reach the owner as signals, which places its own controls beside or over the rows.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

namespace dialogs {

// Scroll codes of the notifications (a key without one of its own sends its key code).
namespace sb {
inline constexpr int kLineUp = 0;
inline constexpr int kLineDown = 1;
inline constexpr int kPageUp = 2;
inline constexpr int kPageDown = 3;
inline constexpr int kThumbTrack = 5;
inline constexpr int kTop = 6;
inline constexpr int kBottom = 7;
}  // namespace sb

// Style flags.
namespace list_style {
inline constexpr int kRowColours = 0x01;        // the row's own colour (else the column's)
inline constexpr int kGreyOnlyWhenBoth = 0x02;  // grey only when row and column are both disabled
inline constexpr int kNoDisabledSelection = 0x04;
inline constexpr int kKeepTextColour = 0x08;    // a selected row keeps its text colour
inline constexpr int kShortenTexts = 0x10;
}  // namespace list_style

struct ColumnStyle {
    QColor text;
    bool enabled = true;
};

// The text as it fits in `width` pixels: unchanged when it fits, else as many leading characters
// as fit with "..." after them; empty for an empty cell.
QString ShortenToWidth(const QString& text, const QFontMetrics& metrics, int width);

// The colour a cell's text is drawn in. `normal` is the window text colour, `highlight` the
// selected text colour, `grey` the disabled one.
struct CellColours {
    QColor normal, highlight, grey;
};
QColor CellTextColour(int style, bool listEnabled, bool selected, const ColumnStyle& row, const ColumnStyle& column,
                      const CellColours& colours);

class SystemStaffListBox : public QListWidget {
public:
    explicit SystemStaffListBox(QWidget* parent = nullptr);

    // Right edges of every column but the last, in pixels; the column styles are rebuilt for
    // count + 1 columns (window text colour, enabled).
    void SetTabStops(const std::vector<int>& edges);
    const std::vector<int>& columnEdges() const { return m_edges; }
    std::vector<ColumnStyle>& columnStyles() { return m_columns; }
    void SetListStyle(int style) { m_style = style; viewport()->update(); }
    int listStyle() const { return m_style; }
    void SetGap(int pixels) { m_gap = pixels; }
    int gap() const { return m_gap; }
    void SetMarkerColumn(int column) { m_marker = column; }
    int markerColumn() const { return m_marker; }
    void SetBackground(const QColor& c);

    // Rows come with their record (window text colour, enabled).
    int AddRow(const QString& text);
    // The row's record: -1 when the row does not exist.
    int SetItemColor(int row, const QColor& colour);
    int SetRowEnabled(int row, bool enabled);
    ColumnStyle rowRecord(int row) const;
    // Replaces a row's text keeping its record and the selection.
    int ReplaceItemText(int row, const QString& text);
    // The cell rectangle of a column in a row, in the list's viewport.
    QRect CellRect(int row, int column) const;
    // The column under an x position of the viewport.
    int ColumnAt(int x) const;

    // Every scroll, key press and selection change: a scroll code and the position.
    std::function<void(int code, int position)> onScroll;
    // A left click, in the parent's coordinates.
    std::function<void(QPoint at, Qt::KeyboardModifiers modifiers)> onLeftClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<int> m_edges;
    std::vector<ColumnStyle> m_columns;
    int m_style = 0;
    int m_gap = 0;
    int m_marker = -1;
};

// Draws the rows of a SystemStaffListBox column by column.
class StaffListDelegate : public QStyledItemDelegate {
public:
    explicit StaffListDelegate(SystemStaffListBox* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    SystemStaffListBox* m_list;
};

}  // namespace dialogs
