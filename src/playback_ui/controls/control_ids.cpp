/*
 * Stores control numbers as a dynamic Qt property, so any widget can carry one without
 * subclassing; the lookup walks all descendants, and 0 matches the first unnumbered one.
 */
#include "playback_ui/controls/control_ids.h"

#include <QVariant>
#include <QWidget>

namespace playback_ui {

namespace {
constexpr char kIdProperty[] = "qvControlId";
}

void setControlId(QWidget* widget, int id) { widget->setProperty(kIdProperty, id); }

int controlId(const QWidget* widget) { return widget->property(kIdProperty).toInt(); }

QWidget* findControl(const QWidget* parent, int id) {
    for (QWidget* w : parent->findChildren<QWidget*>())
        if (controlId(w) == id) return w;
    return nullptr;
}

}  // namespace playback_ui
