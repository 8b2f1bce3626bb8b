// The file dialogs on screen, owned by the application's active window.
#pragma once

#include "framework/file_dialogs.h"

namespace framework {

class QtFileDialogs : public FileDialogs {
public:
    QStringList openFiles(FileDialogRequest& r) override;
    QString saveFile(FileDialogRequest& r) override;
};

}  // namespace framework
