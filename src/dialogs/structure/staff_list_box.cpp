/*
 * Draws list rows as columns and passes scrolls, keys, selection changes and left clicks to the
 * owner's callbacks. A row is one tab-separated string whose colour and enabled flag sit in the
 * item's user roles, while column styles sit in the list; the delegate reads both when painting
 * and CellTextColour merges them. SetTabStops resets the column styles, so custom ones must be set
 * after it. CellRect, ColumnAt and the delegate's paint each work from the same edges and must
 * stay in agreement.
 */
#include "dialogs/structure/staff_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace dialogs {
namespace {

constexpr int kColourRole = Qt::UserRole + 1;
constexpr int kEnabledRole = Qt::UserRole + 2;
// The marker dot sits in its cell shrunk by this much on each side.
constexpr int kMarkerInset = 2;
const QString kEllipsis = QStringLiteral("...");

}  // namespace

QString ShortenToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    if (width <= 0 || text.isEmpty()) return {};
    if (metrics.horizontalAdvance(text) <= width) return text;
    QString out;
    for (const QChar c : text) {
        // Each prefix is measured with the dots attached. With letters 10 pixels wide, dots 3 and
        // a width of 35, "abcde" becomes "ab..." (29), as "abc..." would need 39. If not even one
        // letter fits, the dots stand alone.
        if (metrics.horizontalAdvance(out + c + kEllipsis) > width) break;
        out += c;
    }
    return out + kEllipsis;
}

QColor CellTextColour(int style, bool listEnabled, bool selected, const ColumnStyle& row, const ColumnStyle& column,
                      const CellColours& colours) {
    // An enabled row in a disabled column is grey by default, but not with kGreyOnlyWhenBoth.
    const bool grey = !listEnabled || ((style & list_style::kGreyOnlyWhenBoth) ? (!row.enabled && !column.enabled)
                                                                               : (!row.enabled || !column.enabled));
    if (grey) return colours.grey;
    QColor c = (style & list_style::kRowColours) ? row.text : column.text;
    if (selected && !(style & list_style::kKeepTextColour)) c = colours.highlight;
    // Comes after the highlight on purpose of order: with kRowColours, a row whose colour differs
    // from the column's keeps it even when selected.
    if ((style & list_style::kRowColours) && row.text != column.text) c = row.text;
    return c;
}

SystemStaffListBox::SystemStaffListBox(QWidget* parent) : QListWidget(parent) {
    // The view does not own its delegate; passing the list as parent gets it deleted with the
    // list.
    setItemDelegate(new StaffListDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (onScroll) onScroll(sb::kThumbTrack, v);
    });
    // Sent as kLineUp whichever way the selection moved, and the position is the scroll bar's
    // value, not the row. An arrow key can therefore notify twice, here and again from
    // keyPressEvent.
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (onScroll) onScroll(sb::kLineUp, verticalScrollBar()->value());
    });
}

void SystemStaffListBox::SetTabStops(const std::vector<int>& edges) {
    m_edges = edges;
    m_columns.assign(edges.size() + 1, ColumnStyle{palette().color(QPalette::WindowText), true});
    viewport()->update();
}

void SystemStaffListBox::SetBackground(const QColor& c) {
    QPalette p = palette();
    // The delegate fills unselected cells with the palette's Base colour.
    p.setColor(QPalette::Base, c);
    setPalette(p);
}

int SystemStaffListBox::AddRow(const QString& text) {
    auto* it = new QListWidgetItem(text, this);
    it->setData(kColourRole, palette().color(QPalette::WindowText));
    it->setData(kEnabledRole, true);
    return row(it);
}

int SystemStaffListBox::SetItemColor(int r, const QColor& colour) {
    QListWidgetItem* it = item(r);
    if (!it) return -1;
    it->setData(kColourRole, colour);
    return r;
}

int SystemStaffListBox::SetRowEnabled(int r, bool enabled) {
    QListWidgetItem* it = item(r);
    if (!it) return -1;
    it->setData(kEnabledRole, enabled);
    Qt::ItemFlags f = it->flags();
    // The style is consulted only at this moment; SetListStyle does not revisit the rows, so set
    // the style before disabling any.
    if ((m_style & list_style::kNoDisabledSelection) && !enabled) f &= ~Qt::ItemIsSelectable;
    else f |= Qt::ItemIsSelectable;
    it->setFlags(f);
    return r;
}

ColumnStyle SystemStaffListBox::rowRecord(int r) const {
    const QListWidgetItem* it = item(r);
    if (!it) return {};
    return {it->data(kColourRole).value<QColor>(), it->data(kEnabledRole).toBool()};
}

int SystemStaffListBox::ReplaceItemText(int r, const QString& text) {
    QListWidgetItem* it = item(r);
    if (!it) return -1;
    const int selected = currentRow();
    const int top = verticalScrollBar()->value();
    // Painting is held back until the selection and scroll position are restored, so no
    // intermediate state shows.
    setUpdatesEnabled(false);
    it->setText(text);  // the record stays with the item
    setCurrentRow(selected);
    verticalScrollBar()->setValue(top);
    setUpdatesEnabled(true);
    return r;
}

QRect SystemStaffListBox::CellRect(int r, int column) const {
    const QRect row = visualItemRect(item(r));
    // With edges 50 and 120, column 1 covers x 50 to 119 from the row's left, and column 2 runs
    // from 120 to the row's right end.
    const int left = column == 0 ? row.left() : row.left() + m_edges[std::size_t(std::min<int>(column, int(m_edges.size())) - 1)];
    const int right = column < int(m_edges.size()) ? row.left() + m_edges[std::size_t(column)] : row.right() + 1;
    return QRect(QPoint(left, row.top()), QPoint(right - 1, row.bottom()));
}

int SystemStaffListBox::ColumnAt(int x) const {
    for (std::size_t c = 0; c < m_edges.size(); ++c)
        if (x < m_edges[c]) return int(c);
    return int(m_edges.size());
}

void SystemStaffListBox::keyPressEvent(QKeyEvent* event) {
    // The base class handles the key first, so the position reported below is the one after any
    // scrolling.
    QListWidget::keyPressEvent(event);
    int code = event->key();
    switch (event->key()) {
        case Qt::Key_PageUp: code = sb::kPageUp; break;
        case Qt::Key_PageDown: code = sb::kPageDown; break;
        case Qt::Key_End: code = sb::kBottom; break;
        case Qt::Key_Home: code = sb::kTop; break;
        case Qt::Key_Up: code = sb::kLineUp; break;
        case Qt::Key_Down: code = sb::kLineDown; break;
        default: break;
    }
    if (onScroll) onScroll(code, verticalScrollBar()->value());
}

void SystemStaffListBox::mousePressEvent(QMouseEvent* event) {
    // Runs first so that the list has already handled the press when the owner's callback is
    // called.
    QListWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !onLeftClick) return;
    const QPoint at = parentWidget() ? viewport()->mapTo(parentWidget(), event->position().toPoint()) : event->position().toPoint();
    onLeftClick(at, event->modifiers());
}

void StaffListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    const int r = index.row();
    const ColumnStyle row = m_list->rowRecord(r);
    const int style = m_list->listStyle();
    // A disabled list shows no selection, and with kNoDisabledSelection neither does a disabled
    // row, even if the view still marks it selected.
    const bool selected = m_list->isEnabled() && (option.state & QStyle::State_Selected) &&
                          (!(style & list_style::kNoDisabledSelection) || row.enabled);
    const QPalette& pal = option.palette;
    const CellColours colours{pal.color(QPalette::WindowText), pal.color(QPalette::HighlightedText),
                              pal.color(QPalette::Disabled, QPalette::Text)};
    const QBrush fill = selected ? pal.highlight() : pal.base();
    const QStringList texts = index.data().toString().split('\t');
    const std::vector<int>& edges = m_list->columnEdges();
    const std::vector<ColumnStyle>& columns = m_list->columnStyles();
    // Without edges the whole string is drawn as one column, with no tab splitting, marker, gap or
    // shortening.
    if (edges.empty()) {
        painter->fillRect(option.rect, fill);
        const ColumnStyle column = columns.empty() ? ColumnStyle{colours.normal, true} : columns[0];
        painter->setPen(CellTextColour(style, m_list->isEnabled(), selected, row, column, colours));
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        painter->restore();
        return;
    }
    for (std::size_t c = 0; c <= edges.size(); ++c) {
        const int left = option.rect.left() + (c == 0 ? 0 : edges[c - 1]);
        const int right = c < edges.size() ? option.rect.left() + edges[c] : option.rect.right() + 1;
        const QRect cell(QPoint(left, option.rect.top()), QPoint(right - 1, option.rect.bottom()));
        painter->fillRect(cell, fill);
        if (int(c) == m_list->markerColumn()) {
            QRect dot = cell.adjusted(kMarkerInset, kMarkerInset, -kMarkerInset, -kMarkerInset);
            const int side = std::min(dot.width(), dot.height());
            // The dot is a square at the left of a wide cell or centred vertically in a tall one:
            // a 10 by 20 cell shrinks to 6 by 16, giving a side of 6 and a shift of 5 down.
            dot = dot.width() > dot.height() ? QRect(dot.left(), dot.top(), side, side)
                                             : QRect(dot.left(), dot.top() + (dot.height() - side) / 2, side, side);
            painter->setPen(QPen(Qt::black, 1));
            painter->setBrush(Qt::black);
            painter->drawEllipse(dot);
            continue;
        }
        // A row with fewer texts than columns gets blank cells, already filled with the background
        // above.
        const QString text = int(c) < texts.size() ? texts[int(c)] : QString();
        const ColumnStyle column = c < columns.size() ? columns[c] : ColumnStyle{colours.normal, true};
        painter->setPen(CellTextColour(style, m_list->isEnabled(), selected, row, column, colours));
        const int textLeft = cell.left() + m_list->gap();
        // The gap narrows this rectangle, and shortening measures against what is left.
        const QRect textRect(QPoint(textLeft, cell.top()), cell.bottomRight());
        const QString shown = (style & list_style::kShortenTexts) ? ShortenToWidth(text, option.fontMetrics, textRect.width()) : text;
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, shown);
    }
    painter->restore();
}

QSize StaffListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Rows are exactly one text line high, whatever height the style suggests.
    s.setHeight(option.fontMetrics.height());
    return s;
}

}  // namespace dialogs
