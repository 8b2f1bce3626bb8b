/*
 * Shows a picture with clickable areas in a small tool window and builds an on-screen numeric
 * keypad from it. Mouse events feed a tracker over a hot-spot table; painting reads the tracker
 * back, and a completed click is emitted as a command number. The keypad sends both those commands
 * and real key events to RouteToolWindowKey. Its table and its drawn picture both come from
 * keypadHotSpots(), so faces and click areas line up. Closing the window only hides it.
 */
#include "framework/ui/keypad_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/ui/tool_window_keys.h"
#include "platform/strings.h"

namespace framework {
namespace {

constexpr std::uint32_t kKeypadTitleId = 146;
constexpr std::uint32_t kKeypadCheckTextId = 145;
constexpr std::uint32_t kCloseStringId = 46020;

QRect toQRect(const platform::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// A hot spot's two-pixel frame: outer and inner top-left lines in `light`, bottom-right in `dark`.
void drawFrame(QPainter& p, const QRect& r, const QColor& light, const QColor& dark) {
    // The end points of drawLine are included. For a spot at x 0 that is 10 wide, the vertical
    // lines fall on columns 0 and 8, then 1 and 7.
    for (int inset = 0; inset < 2; ++inset) {
        const QRect f = r.adjusted(inset, inset, -inset - 1, -inset - 1);
        p.setPen(light);
        p.drawLine(f.topLeft(), f.topRight());
        p.drawLine(f.topLeft(), f.bottomLeft());
        p.setPen(dark);
        p.drawLine(f.bottomLeft(), f.bottomRight());
        p.drawLine(f.topRight(), f.bottomRight());
    }
}

}  // namespace

// Without tracking, Qt sends move events only while a button is held, and no hover frame would
// appear.
HotSpotPicture::HotSpotPicture(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void HotSpotPicture::setPicture(const QPixmap& picture) {
    m_picture = picture;
    setFixedSize(picture.deviceIndependentSize().toSize());
    update();
}

QSize HotSpotPicture::sizeHint() const { return m_picture.deviceIndependentSize().toSize(); }

void HotSpotPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
    const int pressed = m_tracker.pressed();
    if (pressed >= 0 && m_tracker.inside()) {
        const QRect r = toQRect(m_table.at(pressed).rect);
        // The source rectangle counts the pixmap's own pixels, the target logical units. At ratio
        // 2, a spot at x 10 that is 31 wide reads 60 pixels from x 20 and draws them 30 units wide
        // from x 11, so the key looks pushed in.
        const qreal dpr = m_picture.devicePixelRatio();
        const QRect source(QPoint(int(r.x() * dpr), int(r.y() * dpr)), QSize(int((r.width() - 1) * dpr),
                                                                              int((r.height() - 1) * dpr)));
        p.drawPixmap(QRect(r.topLeft() + QPoint(1, 1), r.size() - QSize(1, 1)), m_picture, source);
        drawFrame(p, r, QColor(128, 128, 128), Qt::white);
    }
    const int hover = m_tracker.hover();
    if (hover >= 0 && hover != pressed) drawFrame(p, toQRect(m_table.at(hover).rect), Qt::white, QColor(128, 128, 128));
}

void HotSpotPicture::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_tracker.press(e->position().toPoint().x(), e->position().toPoint().y());
    update();
}

// Qt delivers the second press of a quick pair as a double click; treating it as a press keeps
// fast repeated clicks from being lost.
void HotSpotPicture::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void HotSpotPicture::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    m_tracker.move(pt.x(), pt.y(), e->buttons().testFlag(Qt::LeftButton));
    update();
}

void HotSpotPicture::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    const std::optional<int> command = m_tracker.release(pt.x(), pt.y());
    update();
    if (command) Q_EMIT hotSpotClicked(*command);
}

void HotSpotPicture::leaveEvent(QEvent*) {
    m_tracker.move(-1, -1, false);
    update();
}

PictureWindow::PictureWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_picture(new HotSpotPicture(this)), m_check(new QCheckBox(this)),
      m_close(new QPushButton(platform::loadQString(kCloseStringId), this)) {
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* row = new QHBoxLayout;
    row->addWidget(m_check, 1);
    row->addWidget(m_close);
    layout->addLayout(row);
    // The window follows its layout's size hint, so it fits whatever size setPicture fixes for the
    // picture.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_close, &QPushButton::clicked, this, &PictureWindow::keepCheckStateAndHide);
}

bool PictureWindow::CreatePictureWindow(std::uint32_t titleId, std::uint32_t checkTextId, const QPixmap& picture,
                                        bool show) {
    // Everything is checked before anything is changed, so a failed call leaves the window as it
    // was.
    if (!platform::hasString(titleId) || !platform::hasString(checkTextId) || picture.isNull()) return false;
    setWindowTitle(platform::loadQString(titleId));
    m_check->setText(platform::loadQString(checkTextId));
    m_picture->setPicture(picture);
    if (show) this->show();
    return true;
}

void PictureWindow::keepCheckStateAndHide() {
    // isChecked() answers this copy, so a toggled box counts only once the window is closed.
    m_checkState = m_check->isChecked();
    hide();
}

// QDialog calls this for Escape. The base version is not called, so no finished or rejected signal
// is sent.
void PictureWindow::reject() { keepCheckStateAndHide(); }

void PictureWindow::closeEvent(QCloseEvent* e) {
    keepCheckStateAndHide();
    e->ignore();
}

KeypadWindow::KeypadWindow(QWidget* parent) : PictureWindow(parent) {
    const HotSpotTable& keys = keypadHotSpots();
    for (int i = 0; i < keys.size(); ++i) {
        const HotSpot& h = keys.at(i);
        picture()->table().AddHotSpot(h.rect.left, h.rect.top, h.rect.right, h.rect.bottom, h.commandId, h.keyCode,
                                      h.flag);
    }
    CreatePictureWindow(kKeypadTitleId, kKeypadCheckTextId, drawKeypadPicture(), false);
    connect(picture(), &HotSpotPicture::hotSpotClicked, this, [](int command) {
        RouteToolWindowKey({KeypadMessage::Kind::Command, command}, nullptr);
    });
}

void KeypadWindow::keyPressEvent(QKeyEvent* e) {
    // Escape closes the window; every other key goes through the tool-window routing first.
    if (e->key() == Qt::Key_Escape) {
        PictureWindow::keyPressEvent(e);
        return;
    }
    bool taken = RouteToolWindowKey({KeypadMessage::Kind::KeyDown, virtualKeyOf(*e)}, e);
    // Char is sent even when KeyDown was taken, which is why the call stands before `|| taken`.
    // Typing 7 sends its virtual key, then Char 55.
    if (!e->text().isEmpty())
        taken = RouteToolWindowKey({KeypadMessage::Kind::Char, e->text().front().unicode()}, nullptr) || taken;
    if (!taken) PictureWindow::keyPressEvent(e);
}

void KeypadWindow::keyReleaseEvent(QKeyEvent* e) {
    // A key without a virtual code (0) is not routed and goes straight to the dialog.
    if (const int key = virtualKeyOf(*e); key && RouteToolWindowKey({KeypadMessage::Kind::KeyUp, key}, e)) return;
    PictureWindow::keyReleaseEvent(e);
}

QPixmap drawKeypadPicture() {
    constexpr qreal kScale = 2.0;  // drawn at twice the size for sharp edges on dense screens
    const QSize size(306, 242);
    QPixmap pm(size * kScale);
    // Set before the painter starts, so all drawing below uses 306 by 242 units on a pixmap of 612
    // by 484 pixels.
    pm.setDevicePixelRatio(kScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, size.height());
    body.setColorAt(0, QColor(236, 238, 242));
    body.setColorAt(1, QColor(210, 214, 222));
    p.setPen(QColor(150, 156, 168));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 8, 8);

    // Labels pair with hot spots by index: the table's order must match this one, and it may hold
    // at most these 20 entries.
    const char* labels[] = {"/", "*", "\u2212", "7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ".",
                            "\u25C0", "\u25B6", "\u21B5", "\u25C0", "\u25B6", "+"};
    const HotSpotTable& keys = keypadHotSpots();
    QFont font = p.font();
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    for (int i = 0; i < keys.size(); ++i) {
        const QRectF r = QRectF(toQRect(keys.at(i).rect)).adjusted(2, 2, -2, -2);
        QLinearGradient face(r.topLeft(), r.bottomLeft());
        face.setColorAt(0, QColor(255, 255, 255));
        face.setColorAt(1, QColor(226, 230, 236));
        p.setPen(QColor(120, 128, 140));
        p.setBrush(face);
        p.drawRoundedRect(r, 4, 4);
        p.setPen(keys.at(i).flag ? QColor(40, 90, 170) : QColor(30, 34, 40));
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8(labels[i]));
    }
    return pm;
}

}  // namespace framework
