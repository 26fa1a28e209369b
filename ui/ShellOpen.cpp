#include "ui/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace {

ShellOpenHandler handler;

} // namespace

void ShellOpen(const QString& url) {
    if (handler) {
        handler(url);
        return;
    }
    // A bare host name ("www.example.com") becomes a web address, as the desktop shell would take it.
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler replacement) {
    return std::exchange(handler, std::move(replacement));
}
