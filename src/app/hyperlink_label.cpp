/*
 * Shows a clickable address: a left press arms the label, and a release inside it resolves the
 * target or text through LinkTargetUrl, announces the result with opening() and hands it to the
 * desktop.
 */
#include "app/hyperlink_label.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace app {

QUrl LinkTargetUrl(const QString& target, const QString& text) {
    QString address = target.isEmpty() ? text.trimmed() : target.trimmed();
    if (target.isEmpty() && address.indexOf(u'@') > 0 && !address.contains(u':')) address.prepend(QStringLiteral("mailto:"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) return {};
    if (scheme != u"mailto" && url.host().isEmpty()) return {};
    return url;
}

HyperlinkLabel::HyperlinkLabel(const QString& text, const QString& target, QWidget* parent)
    : QLabel(text, parent), m_target(target) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
}

void HyperlinkLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_pressed = true;
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed) return;
    // Disarmed before the position test, so dragging off the label and letting go cancels the
    // click.
    m_pressed = false;
    if (!rect().contains(e->position().toPoint())) return;
    const QUrl url = LinkTargetUrl(m_target, text());
    if (url.isEmpty()) return;
    Q_EMIT opening(url);
    QDesktopServices::openUrl(url);
}

}  // namespace app
