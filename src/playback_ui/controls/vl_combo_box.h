// A drop-down list drawn without the system combo box: a text field shows the chosen item and a
// click opens a pop-up list centred on the field, with a picture-drawn scroll bar. Towards its
// parent it behaves like a drop-down list: it is filled and queried with the list calls and
// reports a pick, and only a pick, with selectionChanged.
#pragma once

#include <QListWidget>
#include <QWidget>
#include <functional>
#include <vector>

#include "playback_ui/controls/combo_popup_layout.h"

#include <QStaticText>
#include <QTransform>

class QComboBox;

namespace playback_ui {

class CBitmapPushButton;
class CVLComboBox;
class CVLScrollBar;

// The desktop's work area the pop-up stays inside; tests install a fixed one.
using WorkAreaProvider = std::function<QRect(const QWidget* near)>;
void setWorkAreaProvider(WorkAreaProvider provider);

// The field that shows the chosen item; its text is laid out once per change, not per paint.
class CComboTextField : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setText(const QString& text);
    QString text() const { return m_text.text(); }
    // The text as the field shows it: whole, or its start with an ellipsis when it is too wide.
    QString shownText() const;
    static constexpr int kTextInset = 2;
    void setAlignment(Qt::Alignment alignment);
    void setBackground(const QBrush* brush) { m_background = brush; update(); }
    void Paint(QPainter& p);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QStaticText m_text;
    // What m_text was last prepared for.
    QFont m_preparedFont;
    QTransform m_preparedTransform;
    bool m_prepared = false;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    const QBrush* m_background = nullptr;
};

class CComboPopupList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    int TopIndex() const;
    void SetTopIndex(int index);

Q_SIGNALS:
    void picked();
    void escape();

protected:
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
};

class CComboPopupWnd : public QWidget {
    Q_OBJECT
public:
    explicit CComboPopupWnd(CVLComboBox* owner);

    // Places the pop-up for the field at `comboScreen` and scrolls its list.
    void Layout(const QRect& comboScreen);
    // The pop-up scroll bar's codes: line, page (8 rows), top, bottom and the thumb codes; codes
    // above 7 change nothing.
    void HandleScroll(int code, int position);
    void UpdateArrowButtons();
    void UpdateScrollBar();

    CComboPopupList* List() const { return m_list; }
    CVLScrollBar* ScrollBar() const { return m_scrollBar; }
    CBitmapPushButton* UpButton() const { return m_upButton; }
    CBitmapPushButton* DownButton() const { return m_downButton; }
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height) { m_itemHeight = height; }
    void SetChildIds(int list, int scrollBar, int upButton, int downButton);

    bool m_hasScrollBar = true;
    bool m_hasArrowButtons = false;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void onPick();

    CVLComboBox* m_owner;
    CComboPopupList* m_list;
    CVLScrollBar* m_scrollBar;
    CBitmapPushButton* m_upButton = nullptr;
    CBitmapPushButton* m_downButton = nullptr;
    int m_itemHeight = 14;
    int m_savedSelection = -1;
};

class CVLComboBox : public QWidget {
    Q_OBJECT
public:
    explicit CVLComboBox(QWidget* parent = nullptr);
    ~CVLComboBox() override;

    bool CreateComboWindow(bool sorted, const QRect& rect, QWidget* parent, int id);
    // Takes the place of the dialog's combo box with that id: geometry, items, item data,
    // selection and font; the combo box is hidden and keeps the id id >> 1.
    bool ReplaceComboBox(int id, QWidget* dialog);
    void CopyItemsFrom(const QComboBox& combo);

    // The list calls.
    int GetCount() const;
    int GetCurSel() const;
    // Selects and shows the item; -1 and the text unchanged for an index out of range.
    int SetCurSel(int index);
    int AddString(const QString& text);
    void ResetContent();
    int SetItemData(int index, qintptr data);
    qintptr GetItemData(int index) const;
    // index -1: the field's height; otherwise the list's item height.
    int SetItemHeight(int index, int height);
    // 2 right, 6 centred, anything else left.
    void SetTextAlign(int code);
    void SetCtrlId(int id);
    void MoveCombo(const QRect& screen);
    void SelectFromList();
    void ShowPopup();
    QString Text() const;

    // The pop-up is made on first use (most lists are never opened); until then the combo keeps
    // the items and the choice itself.
    CComboPopupWnd* Popup() const;
    CComboTextField* TextField() const { return m_text; }

    // The field's background; null leaves the parent's showing.
    void SetBackgroundBrush(const QBrush* brush);

    const QBrush* m_pbrBackground = nullptr;
    bool m_hasUnrollButton = false;

Q_SIGNALS:
    // CBN_SELCHANGE: the user picked an item.
    void selectionChanged(int index);

protected:
    void changeEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutChildren();
    CComboPopupList* popupList() const { return Popup()->List(); }

    struct Item {
        QString text;
        qintptr data = 0;
    };

    int m_id = 0;
    bool m_idSet = false;
    bool m_sorted = false;
    CComboTextField* m_text;
    CBitmapPushButton* m_unroll = nullptr;
    // Null until the pop-up is first needed; from then on its list holds the items and the choice.
    mutable CComboPopupWnd* m_popup = nullptr;
    std::vector<Item> m_items;
    int m_current = -1;
    int m_listItemHeight = 0;   // a height given before the pop-up was made
    bool m_fontChanged = false;  // the pop-up's list takes the combo's font once it has changed
};

}  // namespace playback_ui
