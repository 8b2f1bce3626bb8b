// The objects that exist once for the whole run, brought into being in one place and in a fixed
// order before start-up: the palette state first (so that it goes last, and shut-down can still
// read the edit mode), then the program's settings with their global strings, the Zoom Window
// object (its window is made by the first score view), the MIDI port table and the custom
// controls' bitmap cache. Each is a function-local static of its own subsystem; touching them here
// in this order fixes their construction order, and their destruction runs in the reverse order
// after main() has ended. The application object itself is made by main() after this context and
// ends before it.
#pragma once

namespace view {
class CZoomWnd;
class PaletteManager;
}  // namespace view
namespace platform {
struct ProgramSettings;
}
namespace midi {
class PortSettingsTable;
}
namespace playback_ui {
class ControlBitmapCache;
}

namespace app {

class ApplicationContext {
public:
    // Needs the application's QApplication (the Zoom Window object is a widget).
    ApplicationContext();
    ApplicationContext(const ApplicationContext&) = delete;
    ApplicationContext& operator=(const ApplicationContext&) = delete;

    view::PaletteManager& palette;
    platform::ProgramSettings& settings;
    view::CZoomWnd& zoomWindow;
    midi::PortSettingsTable& ports;
    playback_ui::ControlBitmapCache& controlCache;
};

}  // namespace app
