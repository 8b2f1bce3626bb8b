/*
 * Wraps Qt's event delivery so that no exception leaves a handler: it is logged, the critical
 * error handler is called if one is set, and the event is reported as handled.
 */
#include "app/application.h"

#include <QLoggingCategory>
#include <exception>

namespace app {
namespace {
Q_LOGGING_CATEGORY(lcApp, "qv.app")
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "exception in an event handler:" << e.what();
    } catch (...) {
        qCWarning(lcApp) << "unknown exception in an event handler";
    }
    if (m_handler) m_handler();
    return true;
}

}  // namespace app
