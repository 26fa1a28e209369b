/*
 * ProbeForm is a TForm for tests. Each overridden hook first records its call in a public counter
 * or list, then runs the matching optional std::function, so a test can both assert on calls and
 * script behaviour. A line edit fills the form and takes its focus.
 */
#pragma once

#include "ui/TForm.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

// A form that records what the base calls on it and lets a test script its handlers.
class ProbeForm : public TForm {
public:
    ProbeForm() : edit(new QLineEdit(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        // Focus set on the form lands in the edit.
        setFocusProxy(edit);
    }

    QLineEdit* edit;
    int shows = 0;
    int closes = 0;
    std::vector<bool> activations;
    std::string pressed;
    std::vector<int> keysDown;
    std::function<void()> onShow;
    std::function<void(bool)> onActivate;
    std::function<void()> onClose;
    // The handlers get the key by reference, so a script may change the key that the base passed
    // in.
    std::function<void(char&)> onKeyPress;
    std::function<void(int&)> onKeyDown;

protected:
    void FormShow() override {
        ++shows;
        if (onShow)
            onShow();
    }
    void FormActivate(bool firstActivation) override {
        activations.push_back(firstActivation);
        if (onActivate)
            onActivate(firstActivation);
    }
    void FormClose() override {
        ++closes;
        if (onClose)
            onClose();
    }
    void FormKeyDown(int& qtKey, Qt::KeyboardModifiers) override {
        // Recorded before the handler runs, so the list holds the key as received, not as a script
        // changed it.
        keysDown.push_back(qtKey);
        if (onKeyDown)
            onKeyDown(qtKey);
    }
    void FormKeyPress(char& key) override {
        pressed += key;
        if (onKeyPress)
            onKeyPress(key);
    }
};
