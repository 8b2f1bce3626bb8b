// A document window inside the main window's multiple-document area, holding one view. Closing
// the last frame of a modified document first asks whether to save it.
#pragma once

#include <QMdiSubWindow>

#include "framework/command_target.h"

class QMdiArea;

namespace framework {

class View;

class ChildFrame : public QMdiSubWindow, public CommandTarget {
    Q_OBJECT
public:
    // Takes the view; the frame is added to `area` hidden until activate().
    ChildFrame(QMdiArea* area, View* view);
    View* view() const { return m_view; }
    // Shows the frame and makes it the active one.
    void activate();
    // Closes the frame without asking (the document is closing).
    void closeFromDocument();
    // Shows a frame that must stay unseen (`View::hiddenFrame`): frameless, with no area.
    void showWithoutArea();

protected:
    // A frame whose client area is `client`, a widget that holds `view` (a splitter of panes).
    ChildFrame(QMdiArea* area, View* view, QWidget* client);
    // The view that stands for the frame (the active pane of a split one).
    void setFrameView(View* view) { m_view = view; }

    void closeEvent(QCloseEvent* e) override;

private:
    QMdiArea* m_area;
    View* m_view;
    bool m_closingFromDocument = false;
};

}  // namespace framework
