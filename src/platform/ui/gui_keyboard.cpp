/*
 * Answers modifier queries from the window system, and false without a GUI application.
 */
#include "platform/ui/gui_keyboard.h"

#include <QGuiApplication>

namespace platform {

bool GuiKeyboardState::isDown(ModifierKey key) const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Asks for the state at this moment, not the one after the last event handled.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    switch (key) {
        case ModifierKey::Shift: return m.testFlag(Qt::ShiftModifier);
        case ModifierKey::Control: return m.testFlag(Qt::ControlModifier);
        case ModifierKey::Alt: return m.testFlag(Qt::AltModifier);
    }
    return false;
}

}  // namespace platform
