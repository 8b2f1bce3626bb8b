#include "platform/app_settings.h"

namespace platform {

ProgramSettings& programSettings() {
    static ProgramSettings settings;
    return settings;
}

QString& ProgramFolder() {
    static QString folder;
    return folder;
}

QString& MusicFontFaceName() {
    static QString face;
    return face;
}

}  // namespace platform
