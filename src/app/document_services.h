// The subsystem services the score document fills in: its backup copies at start-up and the
// snapshot files earlier runs left behind.
#pragma once

#include "app/subsystem_services.h"

namespace app {

class DocumentSubsystemServices : public SubsystemServices {
public:
    bool AutoSaveFileExists() override;
    // Offers every backup in turn; the kept ones are opened, the last through the caller.
    QString RecoverAutoSave() override;
    void DeleteAutoSaveFile() override;
    int PurgeTempFiles() override;
};

}  // namespace app
