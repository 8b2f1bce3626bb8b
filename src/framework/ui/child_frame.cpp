#include "framework/ui/child_frame.h"

#include <QCloseEvent>
#include <QMdiArea>

#include "framework/ui/view.h"

namespace framework {

ChildFrame::ChildFrame(QMdiArea* area, View* view) : ChildFrame(area, view, view) {}

ChildFrame::ChildFrame(QMdiArea* area, View* view, QWidget* client) : m_area(area), m_view(view) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(client);
    area->addSubWindow(this);
    hide();
}

void ChildFrame::activate() {
    if (isHidden()) show();
    m_area->setActiveSubWindow(this);
    if (m_view) m_view->setFocus();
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
