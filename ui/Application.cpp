#include "ui/Application.h"

#include "base/Exception.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <iostream>
#include <utility>

namespace {

bool terminated = false;
QString terminationText;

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
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::exit(0);
}

void Terminate(const QString& why) {
    terminationText = why;
    Terminate();
}

void RestateEnd(const QString& why) {
    if (terminated)
        terminationText = why;
}

int ReportEnd() {
    if (terminationText.isNull())
        return 0;
    const QString why = std::exchange(terminationText, QString());
    std::cerr << why.toStdString() << std::endl;
    // The windows are gone, so the box is the last word; Qt runs no new loop after the request to
    // end until the application loop is entered again.
    terminated = false;
    if (QCoreApplication::instance() != nullptr) {
        QTimer::singleShot(0, [why] {
            ShowError(why);
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
    }
    return 1;
}

bool Terminated() {
    return terminated;
}

void ClearEndRequest() {
    terminationText = QString();
    terminated = false;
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
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

} // namespace Application
