// Keys pressed in the tool windows (the step-time keypad, the playback console): numeric-keypad
// keys go to the step-time keyboard while it step-records, ',' and Space drive the transport of the
// current MIDI document, and other keys reach the active score view.
#pragma once

#include "framework/playback_messages.h"

class QKeyEvent;

namespace framework {

// Windows virtual-key codes the keypad messages use.
namespace vk {
inline constexpr int kReturn = 0x0D;
inline constexpr int kSpace = 0x20;
inline constexpr int kLeft = 0x25;
inline constexpr int kRight = 0x27;
inline constexpr int kDelete = 0x2E;
inline constexpr int kNumpad0 = 0x60;
inline constexpr int kMultiply = 0x6A;
inline constexpr int kAdd = 0x6B;
inline constexpr int kSubtract = 0x6D;
inline constexpr int kDecimal = 0x6E;
inline constexpr int kDivide = 0x6F;
}  // namespace vk

// The virtual-key code of a key event (numeric-keypad keys only with the keypad modifier); 0 for
// keys the keypad routing does not tell apart, which still go on to the active score view.
int virtualKeyOf(const QKeyEvent& e);

// Keys and commands the step-time keyboard takes: the numeric keypad, Left, Right, Delete and
// Return, and the keypad's commands 310-327.
bool isKeypadMessage(const KeypadMessage& m);

// Routes a key message of a tool window. `event` is the key event behind it (null for a keypad
// command); it goes to the main window's accelerators first and, for key presses nobody else takes,
// to the active score view. True when the message was taken.
bool RouteToolWindowKey(const KeypadMessage& m, QKeyEvent* event);

}  // namespace framework
