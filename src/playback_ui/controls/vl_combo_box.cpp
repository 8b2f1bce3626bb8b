/*
 * Builds a drop-down list from a text field and a separate pop-up window that is created late.
 * Until then the combo holds items, choice, item height and a font change in its own members;
 * Popup() moves them into the pop-up's list, and the list calls work on that list afterwards. A
 * press on the field shows the pop-up, whose show event places it and remembers the current row. A
 * pick runs through onPick and SelectFromList to SetCurSel and selectionChanged, while hiding
 * without one restores the remembered row.
 */
#include "playback_ui/controls/vl_combo_box.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "playback_ui/controls/bitmap_buttons.h"
#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/control_ids.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {

namespace {

// Falls back from the widget's screen to the primary one and then to a fixed rectangle, so the
// layout has an area to work with even when Qt reports no screen.
QRect screenWorkArea(const QWidget* near) {
    QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QRect(0, 0, 1024, 768);
    const QRect area = screen->availableGeometry();
    return area.isEmpty() ? screen->geometry() : area;
}

WorkAreaProvider& workAreaProvider() {
    static WorkAreaProvider provider = screenWorkArea;
    return provider;
}

constexpr int kVisible = PopupLayout::kVisibleItems;

}  // namespace

void setWorkAreaProvider(WorkAreaProvider provider) {
    // An empty provider puts the default back, because Layout calls the function without a check
    // and an empty std::function throws.
    workAreaProvider() = provider ? std::move(provider) : screenWorkArea;
}

// --- the field ----------------------------------------------------------------------------------

void CComboTextField::setText(const QString& text) {
    if (text == m_text.text()) return;
    m_text.setText(text);
    update();
}

QString CComboTextField::shownText() const {
    // The inset comes off both sides: a field 100 wide leaves 96 for text. One narrower than the
    // two insets counts as 0, not negative.
    return fontMetrics().elidedText(m_text.text(), Qt::ElideRight, std::max(0, width() - 2 * kTextInset));
}

void CComboTextField::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void CComboTextField::Paint(QPainter& p) {
    const QRect r(QPoint(0, 0), size());
    if (m_background) p.fillRect(r, *m_background);
    if (m_text.text().isEmpty()) return;
    const QFont& f = font();
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    // Preparing lays the text out and shapes it again each time: only a new font or transform
    // needs that (a new text is laid out by the static text itself when next measured).
    if (!m_prepared || m_preparedFont != f || m_preparedTransform != p.transform()) {
        m_text.prepare(p.transform(), f);
        m_preparedFont = f;
        m_preparedTransform = p.transform();
        m_prepared = true;
    }
    const QSizeF s = m_text.size();
    if (s.width() > r.width() - 2 * kTextInset) {
        // Too long for the field: its start and an ellipsis, rather than a middle cut at both ends.
        p.drawText(r.adjusted(kTextInset, 0, -kTextInset, 0), Qt::AlignLeft | Qt::AlignVCenter, shownText());
        return;
    }
    // For a text 40 wide in a field of 100, x is 2 at the left, 58 at the right and 30 in the
    // centre.
    qreal x = kTextInset;
    if (m_alignment & Qt::AlignRight) x = r.width() - s.width() - kTextInset;
    else if (m_alignment & Qt::AlignHCenter) x = (r.width() - s.width()) / 2;
    p.drawStaticText(QPointF(x, (r.height() - s.height()) / 2), m_text);
}

void CComboTextField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Paint(p);
}

void CComboTextField::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Q_EMIT clicked();
}

void CComboTextField::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) m_text.setText(m_text.text());  // laid out again
    QWidget::changeEvent(e);
}

// --- the list -----------------------------------------------------------------------------------

int CComboPopupList::TopIndex() const { return verticalScrollBar()->value(); }

void CComboPopupList::SetTopIndex(int index) {
    // With per-item scrolling the hidden bar's value is the number of the top row; setValue keeps
    // it within the bar's range.
    if (index != TopIndex()) verticalScrollBar()->setValue(index);
}

void CComboPopupList::mouseMoveEvent(QMouseEvent* e) {
    // The item under the cursor is shown chosen; only a press picks it.
    const QModelIndex index = indexAt(e->position().toPoint());
    if (index.isValid() && index.row() != currentRow()) setCurrentRow(index.row());
}

void CComboPopupList::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(e->position().toPoint());
        if (index.isValid()) {
            setCurrentRow(index.row());
            Q_EMIT picked();
            return;
        }
    }
    QListWidget::mousePressEvent(e);
}

void CComboPopupList::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        Q_EMIT escape();
        return;
    }
    e->ignore();  // no other keys: the list only changes by mouse
}

// --- the pop-up ---------------------------------------------------------------------------------

CComboPopupWnd::CComboPopupWnd(CVLComboBox* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), m_owner(owner), m_list(new CComboPopupList(this)),
      m_scrollBar(new CVLScrollBar(this)) {
    // Without tracking, Qt sends moves only while a button is down, and the chosen row would not
    // follow the cursor.
    m_list->setMouseTracking(true);
    // TopIndex and SetTopIndex treat the scroll value as a row number, which holds only in this
    // mode.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::Box);
    m_list->setLineWidth(1);
    m_list->setUniformItemSizes(true);
    // The larger of the default 14 and the font's height plus 2: a font 17 high gives 19, one 11
    // high stays at 14.
    m_itemHeight = std::max(m_itemHeight, m_list->fontMetrics().height() + 2);
    // Create comes first: SetBitmaps needs the orientation, and its channel, 100 long, is measured
    // on the bar's size at that time.
    m_scrollBar->Create(Qt::Vertical, QRect(0, 0, PopupLayout::kScrollBarWidth, 100), this, 0);
    m_scrollBar->SetBitmaps(kBmpListBar, kBmpListBarThumb, 0, 0, PopupLayout::kScrollBarWidth, 100);
    m_scrollBar->hide();
    connect(m_scrollBar, &CVLScrollBar::scrolled, this, &CComboPopupWnd::HandleScroll);
    connect(m_list, &CComboPopupList::picked, this, &CComboPopupWnd::onPick);
    connect(m_list, &CComboPopupList::escape, this, &QWidget::hide);
}

void CComboPopupWnd::SetChildIds(int list, int scrollBar, int upButton, int downButton) {
    setControlId(m_list, list);
    setControlId(m_scrollBar, scrollBar);
    // The arrow buttons are made at the first call that finds m_hasArrowButtons set; later calls
    // only renumber them. Setting the flag alone creates nothing.
    if (m_hasArrowButtons && !m_upButton) {
        m_upButton = new CBitmapPushButton(QStringLiteral("VLComboBox-BtnUp"), QRect(0, 0, 100, 12), this, upButton,
                                           kBmpListUp, kBmpListUpPressed);
        m_upButton->SetDisabledBitmaps(kBmpListUpDisabled);
        m_downButton = new CBitmapPushButton(QStringLiteral("VLComboBox-BtnDown"), QRect(0, 0, 100, 12), this,
                                             downButton, kBmpListDown, kBmpListDownPressed);
        m_downButton->SetDisabledBitmaps(kBmpListDownDisabled);
        connect(m_upButton, &QAbstractButton::clicked, this, [this] {
            if (m_list->TopIndex() > 0) m_list->SetTopIndex(m_list->TopIndex() - 1);
            UpdateArrowButtons();
        });
        connect(m_downButton, &QAbstractButton::clicked, this, [this] {
            if (m_list->TopIndex() + kVisible <= m_list->count()) m_list->SetTopIndex(m_list->TopIndex() + 1);
            UpdateArrowButtons();
        });
    }
    if (m_upButton) setControlId(m_upButton, upButton), setControlId(m_downButton, downButton);
}

// Collects the facts about list, screen and options, lets layoutComboPopup work out the
// rectangles, then applies them. It reads the current row, so the choice must be set before.
void CComboPopupWnd::Layout(const QRect& comboScreen) {
    PopupLayoutInput in;
    in.combo = comboScreen;
    in.count = m_list->count();
    in.selection = m_list->currentRow();
    in.itemHeight = m_itemHeight;
    in.workArea = workAreaProvider()(m_owner);
    in.scrollBar = m_hasScrollBar;
    in.arrowButtons = m_hasArrowButtons;
    const PopupLayout layout = layoutComboPopup(in);
    setGeometry(layout.popup);
    m_list->setGeometry(layout.list);
    // Set after the geometry, since the list's scroll range depends on its height and a value
    // outside the range is cut to it.
    m_list->SetTopIndex(layout.topIndex);
    if (!layout.scrollBar.isEmpty()) {
        m_scrollBar->setGeometry(layout.scrollBar);
        m_scrollBar->show();
    } else {
        m_scrollBar->hide();
    }
    if (m_upButton) {
        const bool bands = !layout.upButton.isEmpty();
        m_upButton->setVisible(bands);
        m_downButton->setVisible(bands);
        if (bands) m_upButton->setGeometry(layout.upButton), m_downButton->setGeometry(layout.downButton);
    }
}

void CComboPopupWnd::UpdateArrowButtons() {
    if (!m_upButton) return;
    const int top = m_list->TopIndex();
    m_upButton->setEnabled(top > 0);
    m_downButton->setEnabled(top + kVisible < m_list->count());
}

void CComboPopupWnd::UpdateScrollBar() {
    const int count = m_list->count();
    if (count <= kVisible) return;
    // The range ends at the top row that puts the last item on the last line: five items too many
    // give 0 to 5. It is set before the position, which is cut to the range.
    m_scrollBar->SetScrollRange(0, count - kVisible, false);
    m_scrollBar->SetScrollPos(m_list->TopIndex(), false);
}

// The bar only reports what the user did; this turns the code into a new top row and moves bar and
// list together. It starts from the bar's position, so UpdateScrollBar must have matched that to
// the list.
void CComboPopupWnd::HandleScroll(int code, int position) {
    int min = 0, max = 0;
    m_scrollBar->GetScrollRange(&min, &max);
    const int current = m_scrollBar->GetScrollPos();
    int top = current;
    switch (code) {
        case SB_LINEUP: top = current - 1; break;
        case SB_LINEDOWN: top = current + 1; break;
        // A page is one row short of the window, so one row of the old view stays visible.
        case SB_PAGEUP: top = current - (kVisible - 1); break;
        case SB_PAGEDOWN: top = current + (kVisible - 1); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = position; break;
        case SB_TOP: top = min; break;
        case SB_BOTTOM: top = max; break;
        default: return;
    }
    // Stepping up from row 0 gives -1, which becomes 0 and ends at the next test without a
    // repaint. The inner max keeps the bounds in order, as std::clamp requires.
    top = std::clamp(top, min, std::max(min, max));
    if (top == current) return;
    m_scrollBar->SetScrollPos(top, true);
    m_list->SetTopIndex(top);
}

void CComboPopupWnd::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Worked out at each show, as the combo may have moved and the items changed since. It also
    // scrolls the list, so it comes before the two updates that read the top row.
    Layout(QRect(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size()));
    UpdateArrowButtons();
    UpdateScrollBar();
    m_savedSelection = m_list->currentRow();
    m_list->setFocus();
}

void CComboPopupWnd::hideEvent(QHideEvent* e) {
    // Hovering that ended without a pick is undone.
    if (m_list->currentRow() != m_savedSelection) m_list->setCurrentRow(m_savedSelection);
    QWidget::hideEvent(e);
}

void CComboPopupWnd::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) hide();
    else e->ignore();
}

void CComboPopupWnd::onPick() {
    // Must come before hide(), or hideEvent would take the pick for mere hovering and undo it.
    m_savedSelection = m_list->currentRow();
    m_owner->SelectFromList();
    hide();
}

// --- the combo ----------------------------------------------------------------------------------

CVLComboBox::CVLComboBox(QWidget* parent) : QWidget(parent), m_text(new CComboTextField(this)) {
    connect(m_text, &CComboTextField::clicked, this, &CVLComboBox::ShowPopup);
}

CVLComboBox::~CVLComboBox() = default;

// A pop-up is a window with a list view, its scroll bars and a picture bar, some ten widgets: a
// console of 64 strips has 256 lists, and making them all up front was most of its build.
CComboPopupWnd* CVLComboBox::Popup() const {
    if (m_popup) return m_popup;
    auto* self = const_cast<CVLComboBox*>(this);
    // From this line the list calls go to the pop-up's list, so the waiting items must all be
    // moved below. The combo is the window's parent and deletes it.
    m_popup = new CComboPopupWnd(self);
    CComboPopupList* list = m_popup->List();
    if (m_fontChanged) list->setFont(font());
    list->setSortingEnabled(m_sorted);
    if (m_idSet) m_popup->SetChildIds(2 * m_id + 3, 2 * m_id + 4, 2 * m_id + 5, 2 * m_id + 6);
    if (m_listItemHeight > 0) m_popup->SetItemHeight(m_listItemHeight);
    for (const Item& i : m_items) {
        auto* item = new QListWidgetItem(i.text);
        item->setSizeHint(QSize(0, m_popup->ItemHeight()));
        // A zero is not stored: GetItemData reads 0 from an item without data as well.
        if (i.data != 0) item->setData(Qt::UserRole, QVariant::fromValue(i.data));
        list->addItem(item);
    }
    if (m_current >= 0) list->setCurrentRow(m_current);
    self->m_items.clear();
    self->m_items.shrink_to_fit();
    return m_popup;
}

// Puts the combo into a parent and sets up its children. m_hasUnrollButton has to be set before
// the call, since the button is made here and nowhere else.
bool CVLComboBox::CreateComboWindow(bool sorted, const QRect& rect, QWidget* parent, int id) {
    if (!parent) return false;
    m_sorted = sorted;
    m_id = id;
    setParent(parent);
    setGeometry(rect);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setText(QString());
    if (const QCursor* cursor = ControlBitmapCache::instance().GetCursor(kCursorComboField)) m_text->setCursor(*cursor);
    if (m_hasUnrollButton && !m_unroll) {
        m_unroll = new CBitmapPushButton(QStringLiteral("VLComboBox-BtnUnroll"), QRect(), this, 0, kBmpUnrollUp,
                                         kBmpUnrollPressed);
        m_unroll->SetMaskBitmap(kBmpUnrollMask);
        m_unroll->show();
        connect(m_unroll, &QAbstractButton::pressed, this, &CVLComboBox::ShowPopup);
    }
    // A sorted list places its items itself.
    if (m_popup || sorted) popupList()->setSortingEnabled(sorted);
    SetCtrlId(id);
    layoutChildren();
    show();
    return true;
}

bool CVLComboBox::ReplaceComboBox(int id, QWidget* dialog) {
    auto* combo = dialog ? qobject_cast<QComboBox*>(findControl(dialog, id)) : nullptr;
    // An id of 0 means no id, so it cannot name a combo box to replace.
    if (!combo || controlId(combo) == 0) return false;
    // The number is freed before this control takes it: for 1010 the old combo box becomes 505,
    // and findControl then meets 1010 here.
    setControlId(combo, id >> 1);
    if (!CreateComboWindow(false, combo->geometry(), combo->parentWidget(), id)) return false;
    setFont(combo->font());
    CopyItemsFrom(*combo);
    combo->hide();
    return true;
}

void CVLComboBox::CopyItemsFrom(const QComboBox& combo) {
    ResetContent();
    for (int i = 0; i < combo.count(); ++i) {
        // A sorted list may put the item elsewhere than at i, so the data goes to the row
        // returned.
        const int at = AddString(combo.itemText(i));
        SetItemData(at, combo.itemData(i).value<qintptr>());
    }
    SetCurSel(combo.currentIndex());
}

int CVLComboBox::GetCount() const { return m_popup ? m_popup->List()->count() : int(m_items.size()); }
int CVLComboBox::GetCurSel() const { return m_popup ? m_popup->List()->currentRow() : m_current; }

int CVLComboBox::SetCurSel(int index) {
    if (index < 0 || index >= GetCount()) {
        if (m_popup) m_popup->List()->setCurrentRow(-1);
        m_current = -1;
        return -1;
    }
    if (m_popup) {
        CComboPopupList* list = m_popup->List();
        list->setCurrentRow(index);
        m_text->setText(list->item(index)->text());
    } else {
        m_current = index;
        m_text->setText(m_items[std::size_t(index)].text);
    }
    return index;
}

int CVLComboBox::AddString(const QString& text) {
    if (!m_popup) {
        m_items.push_back({text, 0});
        return int(m_items.size()) - 1;
    }
    CComboPopupList* list = m_popup->List();
    auto* item = new QListWidgetItem(text);
    item->setSizeHint(QSize(0, m_popup->ItemHeight()));
    list->addItem(item);
    return list->row(item);
}

void CVLComboBox::ResetContent() {
    if (m_popup) m_popup->List()->clear();
    m_items.clear();
    m_current = -1;
}

int CVLComboBox::SetItemData(int index, qintptr data) {
    if (!m_popup) {
        if (index < 0 || index >= int(m_items.size())) return -1;
        m_items[std::size_t(index)].data = data;
        return 0;
    }
    QListWidgetItem* item = m_popup->List()->item(index);
    if (!item) return -1;
    item->setData(Qt::UserRole, QVariant::fromValue(data));
    return 0;
}

qintptr CVLComboBox::GetItemData(int index) const {
    if (!m_popup) return index >= 0 && index < int(m_items.size()) ? m_items[std::size_t(index)].data : -1;
    const QListWidgetItem* item = m_popup->List()->item(index);
    return item ? item->data(Qt::UserRole).value<qintptr>() : -1;
}

int CVLComboBox::SetItemHeight(int index, int height) {
    if (index == -1) {
        const QRect screen(mapToGlobal(QPoint(0, 0)), size());
        MoveCombo(QRect(screen.left(), screen.top(), screen.width(), height));
        return 0;
    }
    if (height <= 0) return -1;
    if (!m_popup) {
        m_listItemHeight = height;
        return 0;
    }
    m_popup->SetItemHeight(height);
    CComboPopupList* list = m_popup->List();
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSizeHint(QSize(0, height));
    return 0;
}

void CVLComboBox::SetTextAlign(int code) {
    const Qt::Alignment h = code == 2 ? Qt::AlignRight : code == 6 ? Qt::AlignHCenter : Qt::AlignLeft;
    m_text->setAlignment(h | Qt::AlignVCenter);
}

void CVLComboBox::SetCtrlId(int id) {
    m_id = id;
    m_idSet = true;
    setControlId(this, id);
    // The children's ids are derived: 100 gives 201 for the text, 202 for the unroll button, 203
    // for the list, 204 for its scroll bar and 205 and 206 for the arrows. Popup() hands out the
    // last four itself when it runs later.
    setControlId(m_text, 2 * id + 1);
    if (m_unroll) setControlId(m_unroll, 2 * id + 2);
    if (m_popup) m_popup->SetChildIds(2 * id + 3, 2 * id + 4, 2 * id + 5, 2 * id + 6);
}

void CVLComboBox::MoveCombo(const QRect& screen) {
    const QPoint topLeft = parentWidget() ? parentWidget()->mapFromGlobal(screen.topLeft()) : screen.topLeft();
    setGeometry(QRect(topLeft, screen.size()));
    layoutChildren();
    // Builds the pop-up when there is none yet; an open one follows the field.
    Popup()->Layout(screen);
}

void CVLComboBox::layoutChildren() {
    const int h = height();
    if (m_unroll) {
        // The button is a square as high as the field, with a one-pixel gap before it: at 120 by
        // 20 the text takes 99 and the button starts at 100.
        m_text->setGeometry(0, 0, std::max(0, width() - h - 1), h);
        m_unroll->setGeometry(width() - h, 0, h, h);
    } else {
        m_text->setGeometry(rect());
    }
}

void CVLComboBox::resizeEvent(QResizeEvent*) { layoutChildren(); }

void CVLComboBox::SelectFromList() {
    const int index = SetCurSel(popupList()->currentRow());
    // The one place that emits the signal, so a SetCurSel from the program stays silent.
    Q_EMIT selectionChanged(index);
}

void CVLComboBox::ShowPopup() { Popup()->show(); }

QString CVLComboBox::Text() const { return m_text->text(); }

void CVLComboBox::changeEvent(QEvent* e) {
    // The pop-up is a window of its own and inherits no font.
    if (e->type() == QEvent::FontChange) {
        if (m_popup) m_popup->List()->setFont(font());
        else m_fontChanged = true;
    }
    QWidget::changeEvent(e);
}

void CVLComboBox::SetBackgroundBrush(const QBrush* brush) {
    // Only the pointer is kept, here and in the field, so the brush must live as long as it is
    // set.
    m_pbrBackground = brush;
    m_text->setBackground(brush);
}

}  // namespace playback_ui
