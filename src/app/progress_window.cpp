/*
 * Shows the progress of a long operation that runs on the user interface thread. The platform code
 * asks the installed factory for a window, then sends it text and bar positions and calls pump()
 * to let events through between steps of work. Cancelling only passes a request to the platform
 * layer; the dialog stays up until its QtProgressWindow is destroyed. That owner watches the
 * dialog through a QPointer, because a Qt parent may delete it first.
 */
#include "app/progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/shell.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace app {
namespace {

constexpr std::uint32_t kCancelStringId = 24603;
constexpr std::uint32_t kTemplateTextId = 46006;  // "Time consuming operation, please wait..."

// Drops mouse input meant for any window but the progress dialog while the pump runs.
class MouseFilter : public QObject {
public:
    explicit MouseFilter(QWidget* dialog) : m_dialog(dialog) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel: {
                auto* w = qobject_cast<QWidget*>(watched);
                return !(w && m_dialog && (w == m_dialog || m_dialog->isAncestorOf(w)));
            }
            // Other events, such as keys, paints and timers, pass unchanged, so windows can still
            // redraw during the operation.
            default: return false;
        }
    }

private:
    QWidget* m_dialog;
};

// The hourglass shown instead of the Cancel button.
QPixmap hourglass() {
    // 64 x 64 device pixels at ratio 2, so the coordinates below run from 0 to 32.
    QPixmap pm(QSize(32, 32) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 86, 98), 1.6));
    p.setBrush(QColor(240, 236, 226));
    // The outline passes through the centre (16, 16) twice, which forms the two glass bulbs.
    p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(24, 4), QPointF(16, 16), QPointF(24, 28), QPointF(8, 28),
                             QPointF(16, 16)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 164, 60));
    p.drawPolygon(QPolygonF({QPointF(11, 9), QPointF(21, 9), QPointF(16, 15)}));
    p.drawPolygon(QPolygonF({QPointF(16, 21), QPointF(22, 27), QPointF(10, 27)}));
    p.setPen(QPen(QColor(80, 86, 98), 2.2));
    p.drawLine(QPointF(6, 4), QPointF(26, 4));
    p.drawLine(QPointF(6, 28), QPointF(26, 28));
    return pm;
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent, bool cancellable)
    : QDialog(parent), m_cancellable(cancellable), m_text(new QLabel(platform::loadQString(kTemplateTextId), this)),
      m_bar(new QProgressBar(this)) {
    // The dialog is shown without an event loop of its own, so the operation's code keeps running
    // behind it.
    setModal(false);
    setWindowTitle(platform::loadQString(platform::kAppTitleStringId));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_text->setMinimumWidth(320);
    m_text->setWordWrap(true);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_text, 1);
    if (cancellable) {
        m_cancel = new QPushButton(platform::loadQString(kCancelStringId), this);
        // Does not close the dialog; the running operation has to notice the request and end.
        connect(m_cancel, &QPushButton::clicked, this, [] { platform::CancelProgress(); });
        row->addWidget(m_cancel, 0, Qt::AlignTop);
    } else {
        auto* picture = new QLabel(this);
        picture->setPixmap(hourglass());
        row->addWidget(picture, 0, Qt::AlignTop);
    }
    layout->addLayout(row);
    layout->addWidget(m_bar);
    // Keeps the window at the size its layout asks for, so it follows the wrapped text and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The base class is deliberately not called, since QDialog::reject would hide the dialog on Escape
// while the work goes on. Without a Cancel button nothing happens at all.
void ProgressDialog::reject() {
    if (m_cancellable) platform::CancelProgress();
}

void ProgressDialog::closeEvent(QCloseEvent* e) {
    // Closing from the title bar counts as a cancel request and leaves the window open.
    e->ignore();
    reject();
}

QtProgressWindow::QtProgressWindow(QWidget* parent, bool cancellable, std::function<void()> idle)
    : m_dialog(new ProgressDialog(parent, cancellable)), m_idle(std::move(idle)) {
    // Override cursors form a stack, so this must be matched by exactly one restore, which the
    // destructor does even if the dialog is already gone.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_dialog->show();
    // Paints at once, as the operation may work for some time before its first pump().
    m_dialog->repaint();
}

QtProgressWindow::~QtProgressWindow() {
    QApplication::restoreOverrideCursor();
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
    }
}

void QtProgressWindow::showText(const std::string& utf8) {
    if (!m_dialog) return;
    const QString text = QString::fromStdString(utf8);
    m_dialog->text()->setText(text);
    // Repainting directly shows the new text without waiting for the next pump().
    m_dialog->text()->repaint();
    framework::shell().setStatusText(0, text);
}

void QtProgressWindow::showBar(int low, int high, int pos) {
    if (!m_dialog) return;
    QProgressBar* bar = m_dialog->bar();
    // An upper end below the lower one is raised to it: 5 and 3 give the range 5 to 5.
    if (bar->minimum() != low || bar->maximum() != high) bar->setRange(low, std::max(low, high));
    bar->setValue(pos);
}

void QtProgressWindow::pump() {
    if (!m_dialog) return;
    MouseFilter filter(m_dialog);
    // The filter is local to this call, so it must be removed before returning. The idle update
    // runs after that, once the queued events have been handled.
    qApp->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&filter);
    if (m_idle) m_idle();
}

void installProgressWindows(QWidget* mainWindow, std::function<void()> idle) {
    // The factory may outlive the main window; the pointer then turns null and the dialog is made
    // without a parent. Each window gets its own copy of the idle function.
    QPointer<QWidget> parent(mainWindow);
    platform::installProgressWindowFactory([parent, idle](bool cancellable) {
        return std::make_unique<QtProgressWindow>(parent.data(), cancellable, idle);
    });
}

}  // namespace app
