#include "framework/ui/child_frame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "framework/ui/mdi_fit.h"
#include "framework/ui/view.h"

namespace framework {
namespace {
constexpr int kFileCloseCommand = 57602;
}  // namespace

ChildFrame::ChildFrame(QMdiArea* area, View* view) : ChildFrame(area, view, view) {}

ChildFrame::ChildFrame(QMdiArea* area, View* view, QWidget* client) : m_area(area), m_view(view) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(client);
    area->addSubWindow(this);
    hide();
    // File > Close of documents that do not close themselves (MIDI, image): the whole document
    // closes, after asking to save it. Closing deletes the frame, so it waits until the command
    // has returned.
    commands().on(kFileCloseCommand, [this] {
        QTimer::singleShot(0, this, [this] {
            Document* doc = m_view ? m_view->document() : nullptr;
            if (!doc) {
                close();
            } else if (doc->saveModified()) {
                doc->onCloseDocument();
            }
        });
    });
}

void ChildFrame::activate() {
    if (isHidden()) {
        if (m_view && m_view->hiddenFrame()) {
            showWithoutArea();
        } else {
            show();
            KeepInsideArea(*this);
        }
    }
    m_area->setActiveSubWindow(this);
    if (m_view) m_view->setFocus();
}

void ChildFrame::showWithoutArea() {
    // A hidden child cannot be the active one: the frame shows, without a border and with no size.
    setWindowFlags(Qt::FramelessWindowHint);
    setMinimumSize(0, 0);
    show();
    setGeometry(0, 0, 0, 0);
}

void ArrangeWindows(QMdiArea& area, bool tile) {
    // The area arranges every visible child: the frames that must not show are hidden meanwhile.
    QMdiSubWindow* active = area.activeSubWindow();
    std::vector<ChildFrame*> unseen;
    for (QMdiSubWindow* w : area.subWindowList()) {
        auto* f = qobject_cast<ChildFrame*>(w);
        if (f && !f->isHidden() && f->view() && f->view()->hiddenFrame()) {
            f->hide();
            unseen.push_back(f);
        }
    }
    if (tile) area.tileSubWindows();
    else area.cascadeSubWindows();
    for (ChildFrame* f : unseen) f->showWithoutArea();
    if (active && area.activeSubWindow() != active) area.setActiveSubWindow(active);
}

void KeepInsideArea(QMdiSubWindow& window) {
    QMdiArea* area = window.mdiArea();
    if (!area || !area->isVisible() || window.isMaximized() || window.isMinimized()) return;
    const QRect visible = area->viewport()->rect();
    if (visible.isEmpty()) return;
    QRect r = window.geometry();
    r.setSize(r.size().boundedTo(visible.size()));
    r.moveLeft(std::clamp(r.left(), visible.left(), visible.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), visible.top(), visible.bottom() + 1 - r.height()));
    if (r != window.geometry()) window.setGeometry(r);
}

void ChildFrame::closeFromDocument() {
    m_closingFromDocument = true;
    close();
}

void ChildFrame::closeEvent(QCloseEvent* e) {
    Document* doc = m_view ? m_view->document() : nullptr;
    if (m_closingFromDocument || !doc) {
        QMdiSubWindow::closeEvent(e);
        return;
    }
    // Only the document's last frame decides for the document.
    bool last = true;
    for (DocumentView* v : doc->views())
        if (auto* w = dynamic_cast<View*>(v); w && w->frame() != this) last = false;
    if (!last) {
        QMdiSubWindow::closeEvent(e);
        return;
    }
    if (!doc->saveModified()) {
        e->ignore();
        return;
    }
    // The document closes its frames; this one is already closing, so the event below ends it.
    m_closingFromDocument = true;
    doc->onCloseDocument();
    QMdiSubWindow::closeEvent(e);
}

}  // namespace framework
