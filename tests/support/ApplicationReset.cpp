#include "support/ApplicationReset.h"

#include "ui/Application.h"

#include <QCoreApplication>
#include <QTimer>

void ResetApplicationForTests() {
    const bool terminated = Application::Terminated();
    Application::ClearEndRequest();
    if (!terminated || QCoreApplication::instance() == nullptr)
        return;
    // After exit() Qt lets no new event loop run until the application loop has been entered again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
