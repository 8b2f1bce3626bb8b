// The Qt application object with the program's catch-all: an exception that escapes an event
// handler is reported to the handler (the application object shows message 1176) and the event
// counts as handled, so the program carries on.
#pragma once

#include <QApplication>
#include <functional>

namespace app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    void setCriticalErrorHandler(std::function<void()> handler) { m_handler = std::move(handler); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void()> m_handler;
};

}  // namespace app
