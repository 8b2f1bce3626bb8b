#include "app/application_context.h"

#include "midi/ports/port_settings.h"
#include "platform/app_settings.h"
#include "playback_ui/controls/control_bitmap_cache.h"
#include "view/palette_manager.h"
#include "view/zoom_window.h"

namespace app {

// Members are initialised in declaration order, which is the order the objects must come in.
ApplicationContext::ApplicationContext()
    : palette(view::paletteManager()),
      settings(platform::programSettings()),
      zoomWindow(view::CZoomWnd::instance()),
      ports(midi::portSettingsTable()),
      controlCache(playback_ui::ControlBitmapCache::instance()) {
    midi::installPortSettingsTable();
}

}  // namespace app
