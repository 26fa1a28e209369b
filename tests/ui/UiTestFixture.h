#pragma once

#include "support/ApplicationReset.h"
#include "support/ModalTestHelper.h"
#include "ui/Application.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

inline QtMessageHandler standardMessageHandler = nullptr;

// The offscreen platform says so each time a window is raised or sized; that is no news to a test.
inline void QuietOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.startsWith(QLatin1String("This plugin does not support")) &&
        standardMessageHandler != nullptr)
        standardMessageHandler(type, context, message);
}

// The one QApplication of a test program, made by the first test that needs it and kept to the end.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "danovik-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        standardMessageHandler = qInstallMessageHandler(QuietOffscreenNotices);
        // Settings a test stores go to a folder of their own, never to the user's configuration.
        QStandardPaths::setTestModeEnabled(true);
        auto* created = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *app;
}

// A name for a machine-wide object (the message window's mutex) that this test process alone uses:
// tests that run side by side, and the program running on the same machine, never meet in it.
inline std::string ProcessOwnName(const std::string& prefix) {
    return prefix + std::to_string(getpid());
}

// Base of every test that shows windows: each test starts with no request to end pending and leaves no
// modal action behind.
class UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }

    void SetUp() override { ResetApplicationForTests(); }

    void TearDown() override {
        EXPECT_EQ(PendingModalActions(), 0) << "a modal action was registered but never ran";
        CancelModalActions();
        ResetApplicationForTests();
    }
};
