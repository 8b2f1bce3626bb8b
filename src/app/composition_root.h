// Where the program's services are made and wired: each once, in one readable order, handed to
// those that use it or, where its users reach it through a process-wide hook (engines without an
// owner, Qt's callbacks), installed from here and nowhere else. main() makes one for the run,
// after the application object and the single objects of the run (application_context.h), and
// ends it before them; the services then go in the reverse order.
#pragma once

#include <memory>

class QApplication;

namespace app {

class AppUi;
class InstanceChannel;
class ScoreApp;
class StartupScript;

class CompositionRoot {
public:
    // `channel`: paths handed over by a second instance open in this one. The program's critical
    // errors reach the shell when `application` is the program's Application.
    CompositionRoot(QApplication& application, InstanceChannel& channel);
    ~CompositionRoot();
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    ScoreApp& scoreApp();
    AppUi& ui();
    StartupScript& script();

private:
    struct Services;
    std::unique_ptr<Services> m_services;
};

}  // namespace app
