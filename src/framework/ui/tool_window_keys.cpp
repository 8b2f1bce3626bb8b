/*
 * Translates Qt key events to virtual-key codes and offers tool window keys to a fixed order of
 * takers: the shell's accelerators, the step keyboard of the current playback document while it
 * records, the transport, then an active score view. The first taker ends the routing, so the
 * order decides who gets a key that several could use.
 */
#include "framework/ui/tool_window_keys.h"

#include <QKeyEvent>

#include "framework/document.h"
#include "framework/shell.h"

namespace framework {

int virtualKeyOf(const QKeyEvent& e) {
    const bool keypad = e.modifiers().testFlag(Qt::KeypadModifier);
    const int key = e.key();
    if (keypad) {
        // Qt gives a keypad digit the same key value as the digit of the main row, and the
        // modifier tells them apart. Keypad 5 becomes 0x60 + 5 = 0x65.
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return vk::kNumpad0 + (key - Qt::Key_0);
        switch (key) {
            case Qt::Key_Asterisk: return vk::kMultiply;
            case Qt::Key_Plus: return vk::kAdd;
            case Qt::Key_Minus: return vk::kSubtract;
            case Qt::Key_Period:
            case Qt::Key_Comma: return vk::kDecimal;
            case Qt::Key_Slash: return vk::kDivide;
            default: break;
        }
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return vk::kReturn;
        case Qt::Key_Space: return vk::kSpace;
        case Qt::Key_Left: return vk::kLeft;
        case Qt::Key_Right: return vk::kRight;
        case Qt::Key_Delete: return vk::kDelete;
        default: return 0;
    }
}

bool isKeypadMessage(const KeypadMessage& m) {
    if (m.kind == KeypadMessage::Kind::Command) return m.code >= 310 && m.code <= 327;
    return (m.code >= vk::kNumpad0 && m.code <= vk::kDivide) || m.code == vk::kLeft || m.code == vk::kRight ||
           m.code == vk::kDelete || m.code == vk::kReturn;
}

bool RouteToolWindowKey(const KeypadMessage& m, QKeyEvent* event) {
    if (event && event->type() == QEvent::KeyPress && shell().translateAccelerator(event)) return true;
    PlaybackDocument* doc = CurrentPlaybackDocument();
    // Space and ',' are not in the keypad set, so they still reach the transport below during step
    // recording. Without a recording step keyboard, keypad keys fall through as well.
    if (doc && isKeypadMessage(m)) {
        if (StepKeyboard* keyboard = doc->stepKeyboard(); keyboard && doc->isStepRecording()) {
            keyboard->handleKeypadMessage(m);
            return true;
        }
    }
    if (doc) {
        if (m.kind == KeypadMessage::Kind::Char && m.code == ',') {
            doc->Rewind();
            return true;
        }
        if (m.kind == KeypadMessage::Kind::KeyDown && m.code == vk::kSpace) {
            doc->TogglePlay(0);
            return true;
        }
    }
    if (m.kind == KeypadMessage::Kind::KeyDown && event && shell().isActiveViewOfKind(kScoreView))
        return shell().sendKeyToActiveView(event);
    return false;
}

}  // namespace framework
