/*
 * Builds the check message box from a request, runs it modally and reports the outcome in two
 * ways: the button value is the result of exec(), and the check box state is written back into the
 * request. The constructor measures texts and style metrics, lets layoutCheckMessageBox() compute
 * the geometry and then places the controls accordingly. Default button and focus wait for
 * showEvent(). Clicks and Escape both end in finish(), which keeps the two results together.
 */
#include "app/check_message_box_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app/check_message_box_layout.h"

namespace app {
namespace {

QStyle::StandardPixmap iconOf(int style) {
    // The icon is held in bits 4 to 7 of the style, above the button set in bits 0 to 3. A style
    // without one of the three listed icons gets the warning picture.
    switch (style & 0xF0) {
        case platform::kMbIconHand: return QStyle::SP_MessageBoxCritical;
        case platform::kMbIconQuestion: return QStyle::SP_MessageBoxQuestion;
        case platform::kMbIconInformation: return QStyle::SP_MessageBoxInformation;
        default: return QStyle::SP_MessageBoxWarning;
    }
}

int widestLine(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    // Measures line by line because the text is laid out with its own breaks; an empty text gives
    // 0.
    for (const QString& line : text.split(u'\n')) w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

}  // namespace

// The dialog keeps a reference to the request and writes to it on closing, so the request must
// outlive the dialog. The controls are children of the dialog, which deletes them.
CheckMessageBoxDialog::CheckMessageBoxDialog(platform::CheckMessageBoxRequest& r, QWidget* parent)
    : QDialog(parent), m_request(r), m_icon(new QLabel(this)), m_message(new QLabel(this)),
      m_check(new QCheckBox(this)) {
    setWindowTitle(r.caption);
    setModal(true);
    const int set = r.buttonSet();
    const QFontMetrics fm(font());
    QStyle* st = style();

    // The caption and frame sizes are left at their default of 0, so the computed width and height
    // describe the client area, which is what setFixedSize() expects.
    CheckBoxMetrics m;
    m.tm = fm.height();
    m.iconWidth = m.iconHeight = st->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m.menuCheckWidth = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    m.menuCheckHeight = st->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    // At least 88 pixels, more with a large font: with a text height of 20 and "Cancel" 50 wide
    // the result is 50 + 60 = 110.
    m.buttonWidth = std::max(88, fm.horizontalAdvance(QStringLiteral("Cancel")) + 3 * m.tm);
    // A temporary button supplies the style's natural height for one line of text.
    m.buttonHeight = QPushButton(QStringLiteral("X")).sizeHint().height();
    // Centres the box on the parent's screen, or on the primary one without a parent. If there is
    // no screen at all, the default desktop rectangle of the metrics stays in force.
    if (QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen()) m.desktop = screen->availableGeometry();

    CheckBoxContent c;
    c.textWidth = widestLine(fm, r.text);
    c.lineCount = int(r.text.count(u'\n')) + 1;
    c.checkTextWidth = fm.horizontalAdvance(r.checkText);
    c.checkShown = r.checkShown;
    c.style = r.style;
    c.customCaptions = r.customCaptions;
    // Only custom captions are passed on, as the layout counts their line breaks to make the
    // buttons taller.
    c.captions = r.customCaptions ? r.captions : std::array<QString, 3>{};
    std::array<QString, 3> shown;
    for (int i = 0; i < 3; ++i) {
        // The strings measured here are the same ones put on the buttons below, so the widths
        // given to the layout match what is shown.
        shown[std::size_t(i)] = r.customCaptions ? r.captions[std::size_t(i)]
                                                 : platform::checkMessageBoxStandardCaption(set, i);
        c.captionWidths[std::size_t(i)] = widestLine(fm, shown[std::size_t(i)]);
    }
    const CheckBoxLayout L = layoutCheckMessageBox(m, c);

    setFixedSize(L.width, L.height);
    move(L.x, L.y);
    m_icon->setGeometry(L.icon);
    m_icon->setPixmap(st->standardIcon(iconOf(r.style), nullptr, this).pixmap(m.iconWidth, m.iconHeight));
    m_message->setGeometry(L.message);
    m_message->setText(r.text);
    // Plain text keeps Qt from reading markup into a message that happens to contain angle
    // brackets.
    m_message->setTextFormat(Qt::PlainText);
    m_check->setGeometry(L.check);
    m_check->setText(r.checkText);
    m_check->setChecked(r.checked);
    m_check->setVisible(r.checkShown);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(shown[std::size_t(i)], this);
        b->setGeometry(L.buttons[std::size_t(i)]);
        b->setVisible(L.shown[std::size_t(i)]);
        // The mask runs from the left: 4 is the first button, 2 the second, 1 the third. A value
        // of 5 enables the first and third.
        b->setEnabled(r.enabledButtons & (4 >> i));
        // Auto-default buttons in a dialog take over the default role when they get the focus;
        // switching this off leaves the choice to setDefault().
        b->setAutoDefault(false);
        const int value = platform::checkMessageBoxButtonValue(set, i);
        connect(b, &QPushButton::clicked, this, [this, value] {
            // A value of 0 means the button has no answer in this set, so a click on it leaves the
            // box open. The value is captured by copy because it is local to the loop pass.
            if (value) finish(value);
        });
        m_buttons[std::size_t(i)] = b;
    }
    m_buttons[0]->setDefault(true);
}

void CheckMessageBoxDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // defaultButton counts from 1, so 3 means m_buttons[2]. Any other number, or a button that is
    // hidden or disabled, falls back to the first. The check belongs here and not in the
    // constructor, since isVisible() is false for children until the dialog itself is shown.
    const int d = m_request.defaultButton;
    QPushButton* target = m_buttons[0];
    if ((d == 2 || d == 3) && m_buttons[std::size_t(d - 1)]->isEnabled() && m_buttons[std::size_t(d - 1)]->isVisible()) {
        m_buttons[0]->setDefault(false);
        target = m_buttons[std::size_t(d - 1)];
        target->setDefault(true);
    }
    target->setFocus();
}

void CheckMessageBoxDialog::reject() {
    // Escape answers as the second button; a one-button box stays open.
    if (const int value = platform::checkMessageBoxEscapeValue(m_request.buttonSet())) finish(value);
}

void CheckMessageBoxDialog::finish(int value) {
    // Must precede done(), so that the caller finds the check state in the request once exec()
    // returns. It is stored whichever button ended the box.
    m_request.checked = m_check->isChecked();
    done(value);
}

int DialogCheckMessageBoxes::run(platform::CheckMessageBoxRequest& request) {
    // activeWindow() may be null; the constructor then uses the primary screen.
    CheckMessageBoxDialog dialog(request, QApplication::activeWindow());
    return dialog.exec();
}

}  // namespace app
