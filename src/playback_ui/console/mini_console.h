// The Mini Console bar of the main window: transport buttons and a spring-loaded tempo slider
// (control 1175). While the slider is held away from the middle, playback runs faster or slower;
// released, it springs back to normal speed.
#pragma once

class QAction;
class QToolBar;
class QWidget;

namespace playback_ui {

class CVLScrollBar;
class MiniConsoleModel;

inline constexpr int kIdMiniConsoleRewind = 1171;
inline constexpr int kIdMiniConsoleStop = 1172;
inline constexpr int kIdMiniConsolePlay = 1173;
inline constexpr int kIdMiniConsoleRecord = 1174;
inline constexpr int kIdSpringSlider = 1175;
// Set on the bar while a MIDI document is current, so its buttons may be used.
inline constexpr const char* kMiniConsoleEnabledProperty = "controlsEnabled";

// Adds the slider to the Mini Console bar; the bar owns it. Its action on the bar carries the
// slider's id and tooltip.
CVLScrollBar* AddSpringTempoSlider(QToolBar* bar);
// Finishes the bar the main window made from its buttons: the record button hidden (recording is
// not offered), the slider added, and closing the floating bar (Alt+F4) closes the main window.
// The bar's enable flag follows the current MIDI document.
void FillMiniConsoleBar(QToolBar* bar, QWidget* mainWindow);
// Rewind, Stop and Play/Pause of the bar on the current MIDI document; a score's hidden document
// plays through its score, so that an edited score plays what it shows. Record does nothing.
void RunMiniConsoleCommand(int id);

}  // namespace playback_ui
