/*
 * Lets a view reach its frame by walking up the parent chain, so that activating and closing go
 * through the frame when there is one.
 */
#include "framework/ui/view.h"

#include "framework/ui/child_frame.h"

namespace framework {

View::View(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

ChildFrame* View::frame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<ChildFrame*>(w)) return f;
    return nullptr;
}

void View::activateFrame() {
    if (ChildFrame* f = frame()) f->activate();
}

// Without a frame, deleteLater waits for the event loop, so a caller still inside the view can
// return first.
void View::closeFrame() {
    if (ChildFrame* f = frame())
        f->closeFromDocument();
    else
        deleteLater();
}

}  // namespace framework
