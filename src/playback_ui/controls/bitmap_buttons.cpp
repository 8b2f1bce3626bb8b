/*
 * Paints buttons and number labels for the consoles and turns mouse input into their state. A
 * button keeps only picture ids, in one array indexed by kind and face; currentImage picks an id
 * from it and drawImage fetches the pixmap from the shared cache at each paint. The setters look
 * each id up beforehand and store 0 for one without a picture, which paints nothing. The toggle
 * button replaces only the choice of picture and the reaction to a press.
 */
#include "playback_ui/controls/bitmap_buttons.h"

#include <QMouseEvent>
#include <QPainter>

#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/control_ids.h"

namespace playback_ui {

CBitmapPushButton::CBitmapPushButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
}

CBitmapPushButton::CBitmapPushButton(const QString& caption, const QRect& rect, QWidget* parent, int id, unsigned up0,
                                     unsigned pressed0, unsigned up1, unsigned pressed1, unsigned up2,
                                     unsigned pressed2)
    : CBitmapPushButton(parent) {
    setText(caption);
    setGeometry(rect);
    setControlId(this, id);
    hide();
    SetBitmaps(up0, pressed0, up1, pressed1, up2, pressed2);
}

bool CBitmapPushButton::AttachDlgItem(int id, QWidget* dialog) {
    auto* placeholder = dialog ? qobject_cast<QAbstractButton*>(findControl(dialog, id)) : nullptr;
    if (!placeholder) return false;
    setParent(placeholder->parentWidget());
    setGeometry(placeholder->geometry());
    setText(placeholder->text());
    setToolTip(placeholder->toolTip());
    setEnabled(placeholder->isEnabled());
    // The placeholder stays in the dialog, hidden, so it gives up its id first; otherwise two
    // widgets would carry the same one.
    setControlId(placeholder, 0);
    setControlId(this, id);
    // isHidden is the widget's own flag, so a button in a dialog that is not yet shown still
    // counts as visible. The call is needed because setParent hides the widget.
    setVisible(!placeholder->isHidden());
    placeholder->hide();
    return true;
}

bool CBitmapPushButton::SetBitmaps(unsigned up0, unsigned pressed0, unsigned up1, unsigned pressed1, unsigned up2,
                                   unsigned pressed2) {
    auto& cache = ControlBitmapCache::instance();
    bool found = true;
    // Regroups the up/pressed argument pairs into the order of m_images: the up pictures at 0-2,
    // the pressed ones at 3-5.
    const unsigned ids[6] = {up0, up1, up2, pressed0, pressed1, pressed2};
    for (int i = 0; i < 6; ++i) {
        const bool required = i == 0 || i == 3;
        // An optional id of 0 leaves that slot's earlier picture in place. The two pictures of
        // face 0 are looked up even when 0, so leaving them out empties their slots and makes the
        // result false.
        if (!ids[i] && !required) continue;
        const bool ok = cache.GetBitmap(ids[i]) != nullptr;
        m_images[i] = ok ? ids[i] : 0;
        found &= ok;
    }
    update();
    return found;
}

bool CBitmapPushButton::SetDisabledBitmaps(unsigned disabled0, unsigned disabled1, unsigned disabled2) {
    auto& cache = ControlBitmapCache::instance();
    const unsigned ids[3] = {disabled0, disabled1, disabled2};
    for (int i = 0; i < 3; ++i)
        if (i == 0 || ids[i]) m_images[6 + i] = cache.GetBitmap(ids[i]) ? ids[i] : 0;
    return true;
}

bool CBitmapPushButton::SetMaskBitmap(unsigned id) {
    const bool ok = ControlBitmapCache::instance().GetBitmap(id) != nullptr;
    m_images[kMaskIndex] = ok ? id : 0;
    return ok;
}

void CBitmapPushButton::SetState(int state) {
    if (state < 0 || state > 2 || state == m_state) return;
    m_state = state;
    update();
}

unsigned CBitmapPushButton::currentImage() const {
    // A face without a disabled picture borrows that of face 0: state 2 reads slot 8 and, if that
    // is 0, slot 6.
    if (!isEnabled()) return m_images[6 + m_state] ? m_images[6 + m_state] : m_images[6];
    return isDown() ? m_images[3 + m_state] : m_images[m_state];
}

void CBitmapPushButton::drawImage(QPainter& p, unsigned image) const {
    if (!image) return;
    auto& cache = ControlBitmapCache::instance();
    const unsigned mask = m_images[kMaskIndex];
    const QPixmap* pixmap = mask ? cache.GetMasked(image, mask) : cache.GetBitmap(image);
    if (pixmap) blitOrStretch(p, rect(), *pixmap);
}

void CBitmapPushButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawImage(p, currentImage());
}

// Quick clicks must never be lost: the second click of a double click is a press of its own.
void CBitmapPushButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CBitmapToggleButton::SetDown(bool down) {
    if (down == m_down) return;
    m_down = down;
    update();
}

void CBitmapToggleButton::mousePressEvent(QMouseEvent* e) {
    // The base class runs first for its own pressed state and signals. The latch then flips on the
    // press, not on the release, and for the left button only.
    CBitmapPushButton::mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    m_down = !m_down;
    update();
}

// The latch, not the held mouse button, decides between up and pressed pictures.
unsigned CBitmapToggleButton::currentImage() const { return m_down ? m_images[3 + m_state] : m_images[m_state]; }

QString CConsoleValueLabel::TextOf(int value) { return value < 0 ? QString() : QString::asprintf("%2d", value + 1); }

QColor CConsoleValueLabel::TextColorOn(QColor c) {
    // Green counts twice, so the sum runs from 0 to 1020. Pure red gives 255 and gets white text;
    // pure green gives 510 and gets black.
    return c.red() + 2 * c.green() + c.blue() <= 384 ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

bool CConsoleValueLabel::CreateLabel(int value, QColor colour, const QRect& rect, QWidget* parent, int id) {
    if (!parent) return false;
    m_nValue = value;
    setParent(parent);
    setText(TextOf(value));
    SetColor(colour);
    QFont font(QStringLiteral("Liberation Sans"));
    // Two thirds of the height, so 18 pixels give a font of 12; a pixel size must be above 0,
    // hence the lower bound.
    font.setPixelSize(std::max(1, rect.height() * 2 / 3));
    font.setWeight(QFont::Light);
    setFont(font);
    setAlignment(Qt::AlignCenter);
    setGeometry(rect);
    setControlId(this, id);
    setCursor(Qt::PointingHandCursor);
    show();
    return true;
}

void CConsoleValueLabel::mouseReleaseEvent(QMouseEvent* e) {
    // Dragging off the label before letting go cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT clicked();
}

void CConsoleValueLabel::SetColor(QColor colour) {
    // Screens here show every colour, so the nearest colour is the colour itself.
    m_background = colour.toRgb();
    m_clrText = TextColorOn(m_background);
}

void CConsoleValueLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    p.setPen(m_clrText);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace playback_ui
