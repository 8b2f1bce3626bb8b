#include "platform/app_settings.h"

namespace platform {

// Never destroyed: the owners write the settings back before the run ends, and a tool that reads a
// field of the blobs then links none of the strings' code (Qt).
ProgramSettings& programSettings() {
    static ProgramSettings* const settings = new ProgramSettings;
    return *settings;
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
