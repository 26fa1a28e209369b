#pragma once

#include "commands/CommandsFixture.h"
#include "commands/InTemporaryDirectory.h"
#include "windowbase/Recording.h"

#include "service/P04_param.h"
#include "service/P10_servdisp.h"
#include "service/P10_servmenuizv.h"
#include "service/P10_servmenutest.h"
#include "ui/TLabeledEdit.h"

#include <QLineEdit>
#include <memory>
#include <string>

// The test and report windows against the simulated printer, each one created as the program
// creates it and reachable through its global. The command layer below is a virtual base, so a
// fixture may bring the windows of several layers together over one printer.
class ServiceTest : public virtual CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        CreateServiceWindows();
    }
    void TearDown() override {
        DestroyServiceWindows();
        CommandsTest::TearDown();
    }

    void CreateServiceWindows() {
        // The record watches the session from its first exchange, as the program starts it.
        WindowRecord();
        disp = std::make_unique<TFormServDisp>();
        FormServDisp = disp.get();
        param = std::make_unique<TFormParam>();
        FormParam = param.get();
        testMenu = std::make_unique<TFormServMenuTest>();
        FormServMenuTest = testMenu.get();
        reportMenu = std::make_unique<TFormServMenuIzv>();
        FormServMenuIzv = reportMenu.get();
    }
    void DestroyServiceWindows() {
        FormServMenuIzv = nullptr;
        FormServMenuTest = nullptr;
        FormParam = nullptr;
        FormServDisp = nullptr;
        reportMenu.reset();
        testMenu.reset();
        param.reset();
        disp.reset();
    }

    // A key as the window's own key handler gets it, from a real key press on the focused control.
    // '\b' is Backspace, '\r' Enter, '\x1b' Esc; any other character types itself.
    static void Press(QWidget* window, const std::string& keys) {
        for (const char c : keys) {
            switch (c) {
            case '\b':
                PressKey(window, Qt::Key_Backspace);
                break;
            case '\r':
                PressKey(window, Qt::Key_Return);
                break;
            case '\x1b':
                PressKey(window, Qt::Key_Escape);
                break;
            default:
                TypeText(window, QString(QChar(c)));
                break;
            }
        }
    }

    std::unique_ptr<TFormServDisp> disp;
    std::unique_ptr<TFormParam> param;
    std::unique_ptr<TFormServMenuTest> testMenu;
    std::unique_ptr<TFormServMenuIzv> reportMenu;
};
