// The Mini Console's spring-loaded tempo slider (control 1175): while held away from the middle,
// playback runs faster or slower; released, it springs back to normal speed.
#pragma once

class QToolBar;

namespace playback_ui {

class CVLScrollBar;
class MiniConsoleModel;

inline constexpr int kIdSpringSlider = 1175;

// Adds the slider to the Mini Console bar; the bar owns it.
CVLScrollBar* AddSpringTempoSlider(QToolBar* bar);

}  // namespace playback_ui
