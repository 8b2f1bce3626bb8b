// Dialog control ids on Qt widgets. Dialog code finds its controls by number; a custom control
// laid over a dialog's placeholder takes the placeholder's id, and the placeholder keeps a
// derived one, so the dialog's code reaches the custom control without knowing it is there.
#pragma once

class QWidget;

namespace playback_ui {

void setControlId(QWidget* widget, int id);
// 0 when the widget has no id.
int controlId(const QWidget* widget);
// The first descendant of `parent` with the id; null when none.
QWidget* findControl(const QWidget* parent, int id);

}  // namespace playback_ui
