/*
 * Keeps the installed windows behind a pointer that is never null: g_none takes the place of
 * missing ones, and callers see it as null.
 */
#include "conversion/midi_link/linked_midi_windows.h"

namespace conversion {
namespace {

LinkedMidiWindows g_none;
LinkedMidiWindows* g_windows = &g_none;

}  // namespace

LinkedMidiWindows& linkedMidiWindows() { return *g_windows; }

LinkedMidiWindows* installLinkedMidiWindows(LinkedMidiWindows* windows) {
    LinkedMidiWindows* previous = g_windows == &g_none ? nullptr : g_windows;
    g_windows = windows ? windows : &g_none;
    return previous;
}

}  // namespace conversion
