// The progress text as the widgets hold it, apart from the progress logic so that tools which
// show progress headless link no Qt.
#include <QString>

#include "platform/progress.h"

namespace platform {

int SetProgressText(const QString& text) { return SetProgressText(std::string_view(text.toStdString())); }

}  // namespace platform
