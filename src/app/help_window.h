// The program's manual: a short HTML text built into the program, shown in a window of its own
// without any network access.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace app {

// The manual's HTML.
const QString& ManualHtml();
// Shows the manual window (made on first use) at a topic anchor (empty: the contents).
void ShowManual(const QString& topic = {});
// Where a window of `size` opens on the work area `area`, clear of the windows that stay on top
// (the palettes) which would otherwise cover part of it: centred when it can be, else beside them
// on the side with room, else as far from them as the area allows.
QRect PlaceClearOf(const QRect& area, QSize size, const std::vector<QRect>& onTop);

}  // namespace app
