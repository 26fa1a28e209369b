/*
 * Builds a push button in the program's standard form and routes its click through
 * Application::Guard.
 */
#include "ui/Buttons.h"

#include "ui/Application.h"

#include <QPushButton>

QPushButton* MakeButton(QWidget* parent, const QString& caption, const char* name,
                        std::function<void()> onClick) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setMinimumHeight(30);
    // The button is also the connection's context, so the handler is disconnected when the button
    // is destroyed.
    QObject::connect(button, &QPushButton::clicked, button,
                     [onClick = std::move(onClick)] { Application::Guard(onClick); });
    return button;
}
