#include "ui/Application.h"

#include "base/Exception.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <exception>

namespace {

bool terminated = false;

void ShowError(const QString& text) {
    try {
        MessageBox(BoxKind::Error, text, BoxButtons::Ok);
    } catch (...) {
        // The error box is the last resort; a failure to show it must not cross Qt's event loop either.
    }
}

} // namespace

namespace Application {

void Terminate() {
    terminated = true;
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::exit(0);
    }
}

bool Terminated() {
    return terminated;
}

void ResetForTests() {
    if (!terminated) {
        return;
    }
    terminated = false;
    if (QCoreApplication::instance() != nullptr) {
        // After exit() Qt lets no new event loop run until the application loop has been entered again.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

bool Guard(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const Exception& e) {
        ShowError(QString::fromStdString(e.Message()));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QString());
    }
    return false;
}

void Restore() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isMinimized()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        }
    }
}

} // namespace Application
