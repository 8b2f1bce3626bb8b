// Work that would only answer a command's state before anyone can see it (making a score's MIDI,
// loading the scanner library) waits until the main window has been painted once; the idle
// update that follows the paint gives the full answers.
#pragma once

#include <functional>

class QWidget;

namespace app {

// True while a window passed to AwaitFirstPaint exists and has not been painted yet.
bool BeforeFirstPaint();

// From now until a widget of `window` is painted, BeforeFirstPaint() holds; `after` then runs
// from the event loop, once the paint pass has ended. Nothing runs if the window goes first, or
// if another window is awaited before.
void AwaitFirstPaint(QWidget* window, std::function<void()> after);

// Runs `work` from the event loop after the awaited window's first paint, after its follow-up;
// work given while no window is awaited (before the main window is shown) waits for the next one.
void WhenFirstPainted(std::function<void()> work);

}  // namespace app
