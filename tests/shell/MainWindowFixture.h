#pragma once

#include "commands/CommandsFixture.h"

#include "shell/P00_main.h"
#include "windowbase/LinkCheck.h"

// The main window on the simulated printer: its own port names the printer's device, and the
// command layer's windows of the fixture below answer as in the program.
class MainWindowTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        main = std::make_unique<TFormMainDanovik>();
        main->ComPortFiskal.Port = printer.DevicePath();
        FormMainDanovik = main.get();
    }
    void TearDown() override {
        FormMainDanovik = nullptr;
        main.reset();
        CommandsTest::TearDown();
    }

    std::vector<int> Commands() {
        std::vector<int> commands;
        for (const sim::Request& r : Requests())
            commands.push_back(r.Command);
        return commands;
    }

    std::unique_ptr<TFormMainDanovik> main;
};
