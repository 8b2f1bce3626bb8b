// The program's manual: a short HTML text built into the program, shown in a window of its own
// without any network access.
#pragma once

#include <QString>

namespace app {

// The manual's HTML.
const QString& ManualHtml();
// Shows the manual window (made on first use) at a topic anchor (empty: the contents).
void ShowManual(const QString& topic = {});

}  // namespace app
