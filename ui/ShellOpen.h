#pragma once

#include <QString>

#include <functional>

using ShellOpenHandler = std::function<void(const QString&)>;

// Hands an address ("mailto:..." or a web address, with or without its scheme) to the desktop's mail
// program or browser. The answer is ignored: when nothing opens it, nothing is reported.
void ShellOpen(const QString& url);

// Replaces what ShellOpen does (an empty handler brings back the desktop); returns the previous handler.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
