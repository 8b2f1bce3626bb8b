// The base of every view widget: a DocumentView that is also a command target, shown in a
// ChildFrame of the main window's multiple-document area.
#pragma once

#include <QWidget>

#include "framework/command_target.h"
#include "framework/document.h"

namespace framework {

class ChildFrame;

class View : public QWidget, public DocumentView, public CommandTarget {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);
    // The frame that holds the view, or null before it is placed in one.
    ChildFrame* frame() const;
    void activateFrame() override;
    void closeFrame() override;
    // A view whose frame never shows itself: the frame is still the active child that receives
    // the document's menu, commands and keys, but takes no room in the window.
    virtual bool hiddenFrame() const { return false; }
};

}  // namespace framework
