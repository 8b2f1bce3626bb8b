// Dialogs wide enough for their titles: a title bar cuts a caption longer than the window
// ("Unify afte... cognition"), so a dialog that is narrower is widened when it is shown.
#pragma once

class QCoreApplication;
class QWidget;

namespace framework {

// The width a window needs so that the title bar shows its whole caption.
int WidthForTitle(const QWidget& window);
// Widens every dialog of the application that is shown narrower than its title needs.
void installDialogTitleFitting(QCoreApplication& app);

}  // namespace framework
