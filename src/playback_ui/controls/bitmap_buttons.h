// Buttons painted from pictures, for the consoles' transport and lock buttons: three faces
// (states), each with an up, a pressed and a disabled picture, and one shared mask.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <array>

namespace playback_ui {

class CBitmapPushButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMaskIndex = 9;

    explicit CBitmapPushButton(QWidget* parent = nullptr);
    // Created hidden, like a child window before it is shown.
    CBitmapPushButton(const QString& caption, const QRect& rect, QWidget* parent, int id, unsigned up0,
                      unsigned pressed0, unsigned up1 = 0, unsigned pressed1 = 0, unsigned up2 = 0,
                      unsigned pressed2 = 0);

    // Takes the place of the dialog's button with that id: its geometry, caption, visibility and
    // id; the dialog's button is hidden.
    bool AttachDlgItem(int id, QWidget* dialog);
    bool SetBitmaps(unsigned up0, unsigned pressed0, unsigned up1 = 0, unsigned pressed1 = 0, unsigned up2 = 0,
                    unsigned pressed2 = 0);
    bool SetDisabledBitmaps(unsigned disabled0, unsigned disabled1 = 0, unsigned disabled2 = 0);
    bool SetMaskBitmap(unsigned id);
    // 0-2; other values and the current one change nothing.
    void SetState(int state);
    int State() const { return m_state; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    // The picture of the current face; 0 for none.
    virtual unsigned currentImage() const;
    void drawImage(QPainter& p, unsigned image) const;

    std::array<unsigned, 10> m_images{};  // up 0-2, pressed 3-5, disabled 6-8, mask 9
    int m_state = 0;
};

// Latches: every press flips it between up and down.
class CBitmapToggleButton : public CBitmapPushButton {
    Q_OBJECT
public:
    using CBitmapPushButton::CBitmapPushButton;
    void SetDown(bool down);
    bool IsDown() const { return m_down; }

protected:
    void mousePressEvent(QMouseEvent*) override;
    unsigned currentImage() const override;

private:
    bool m_down = false;
};

// A number on a coloured patch: the strip's channel or voice, counted from 1, in black or white
// as the colour is light or dark.
class CConsoleValueLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    bool CreateLabel(int value, QColor colour, const QRect& rect, QWidget* parent, int id);
    // New colours; the caller repaints.
    void SetColor(QColor colour);
    QColor BackgroundColor() const { return m_background; }

    int m_nValue = -1;  // -1 shows nothing; at most three digits, so up to 998
    QColor m_clrText = QColor(0, 0, 0);

    static QString TextOf(int value);
    static QColor TextColorOn(QColor background);

Q_SIGNALS:
    // A left click on the label (the strip asks for the voice's colour).
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QColor m_background;
};

}  // namespace playback_ui
