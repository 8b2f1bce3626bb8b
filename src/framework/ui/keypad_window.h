// Picture windows with clickable areas, and the step-time keypad built on them: a picture of a
// numeric keypad whose keys can be clicked, a "do not show again" check box and a Close button.
// Clicks and real keypad keys go through RouteToolWindowKey to the step-time keyboard.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QWidget>
#include <cstdint>

#include "framework/hot_spots.h"

class QCheckBox;
class QPushButton;

namespace framework {

// A picture whose hot spots press, hover and click (CHotSpotStatic).
class HotSpotPicture : public QWidget {
    Q_OBJECT
public:
    explicit HotSpotPicture(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    HotSpotTable& table() { return m_table; }
    const HotSpotTracker& tracker() const { return m_tracker; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // Released over the hot spot it was pressed on.
    void hotSpotClicked(int commandId);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    QPixmap m_picture;
    HotSpotTable m_table;
    HotSpotTracker m_tracker{m_table};
};

// A modeless window with a picture, a check box and a Close button (CPictureWindowDlg). Closing it
// (Close, Escape) keeps the check box's state and hides the window.
class PictureWindow : public QDialog {
    Q_OBJECT
public:
    explicit PictureWindow(QWidget* parent = nullptr);
    // Title and check-box text from the string table, the picture as given; false (nothing made)
    // when a string is missing or the picture is empty. Shows the window when `show` is set.
    bool CreatePictureWindow(std::uint32_t titleId, std::uint32_t checkTextId, const QPixmap& picture, bool show);
    HotSpotPicture* picture() const { return m_picture; }
    bool isChecked() const { return m_checkState; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void keepCheckStateAndHide();

    HotSpotPicture* m_picture;
    QCheckBox* m_check;
    QPushButton* m_close;
    bool m_checkState = false;
};

// The step-time recording keypad (CKeypadDlg), created hidden; its owner places and shows it.
class KeypadWindow : public PictureWindow {
    Q_OBJECT
public:
    explicit KeypadWindow(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
};

// The keypad picture, drawn to fit the keypad's hot spots.
QPixmap drawKeypadPicture();

}  // namespace framework
