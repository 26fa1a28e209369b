#pragma once

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

// A push button as every window of the program has them: named (objectName) so that tests and
// the technician's reports can point at it, at least 30 pixels high, and never pressed by Enter
// on its own (what Enter does is the form's to decide). A click runs onClick inside
// Application::Guard, so an error it raises is shown and the window stays open.
QPushButton* MakeButton(QWidget* parent, const QString& caption, const char* name,
                        std::function<void()> onClick);
