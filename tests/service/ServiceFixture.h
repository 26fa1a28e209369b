#pragma once

#include "commands/CommandsFixture.h"

#include "service/P04_param.h"
#include "service/P10_servdisp.h"
#include "service/P10_servmenuizv.h"
#include "service/P10_servmenutest.h"
#include "ui/TLabeledEdit.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// The test and report windows against the simulated printer, each one created as the program
// creates it and reachable through its global.
class ServiceTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        disp = std::make_unique<TFormServDisp>();
        FormServDisp = disp.get();
        param = std::make_unique<TFormParam>();
        FormParam = param.get();
        testMenu = std::make_unique<TFormServMenuTest>();
        FormServMenuTest = testMenu.get();
        reportMenu = std::make_unique<TFormServMenuIzv>();
        FormServMenuIzv = reportMenu.get();
    }
    void TearDown() override {
        FormServMenuIzv = nullptr;
        FormServMenuTest = nullptr;
        FormParam = nullptr;
        FormServDisp = nullptr;
        reportMenu.reset();
        testMenu.reset();
        param.reset();
        disp.reset();
        CommandsTest::TearDown();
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

// Runs the test in an empty directory of its own, the current one while it lasts, as the program
// writes its files into the directory it was started from.
class InTemporaryDirectory {
public:
    InTemporaryDirectory() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(Path());
    }
    ~InTemporaryDirectory() { std::filesystem::current_path(previous_); }
    InTemporaryDirectory(const InTemporaryDirectory&) = delete;
    InTemporaryDirectory& operator=(const InTemporaryDirectory&) = delete;

    std::filesystem::path Path() const { return dir_.path().toStdString(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string Contents(const std::string& name) const {
        std::ifstream in(Path() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    QTemporaryDir dir_;
    std::filesystem::path previous_;
};
