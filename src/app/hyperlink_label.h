// A text that opens a web or mail address when clicked: underlined, blue, with the hand cursor.
// Only http, https and mailto addresses are opened; a stored or typed text can never make the
// program run or open anything else.
#pragma once

#include <QLabel>
#include <QUrl>

namespace app {

// The address a link opens: `target` when it is not empty, else the text, with "mailto:" put in
// front when it holds '@' past its first character. Invalid (nothing to open) unless its scheme
// is http, https or mailto.
QUrl LinkTargetUrl(const QString& target, const QString& text);

class HyperlinkLabel : public QLabel {
    Q_OBJECT
public:
    HyperlinkLabel(const QString& text, const QString& target, QWidget* parent = nullptr);

Q_SIGNALS:
    // The address is about to be opened (tests listen instead of opening it).
    void opening(const QUrl& url);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_target;
    bool m_pressed = false;
};

}  // namespace app
