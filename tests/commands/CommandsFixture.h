#pragma once

#include "ui/UiTestFixture.h"

#include "commands/P00_fp.h"
#include "commands/P00_msgform.h"
#include "link/TComPort.h"
#include "sim/ModelFixture.h"
#include "sim/PtyPrinter.h"
#include "support/RecordingDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <ctime>
#include <memory>

// A fixed local time for the printer's clock, for replies that must be known in advance.
using simtest::LocalTime;

// Commands as the printer received them: number and data.
using Sends = std::vector<std::pair<int, std::string>>;

// The command layer against the simulated printer on a pseudo-terminal: the real port, the
// real windows, the message window answered from inside its own modal loop.
class CommandsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        port.Port = printer.DevicePath();
        PrinterPort = &port;
        msg = std::make_unique<TFormMsg>();
        msg->SetMutexName(ProcessOwnName("DanovikTestMsg"));
        FormMsg = msg.get();
        fp = std::make_unique<TFormFP>();
        FormFP = fp.get();
        AnswerMessages();
    }
    void TearDown() override {
        answering.stop();
        FormFP = nullptr;
        FormMsg = nullptr;
        fp.reset();
        msg.reset();
        PrinterPort = nullptr;
        port.Close();
        UiTest::TearDown();
    }

    // Every message window is answered with its OK button, its text kept. The window is reused
    // and may be shown again with no event in between, so each showing is counted as it happens.
    struct ShowCounter : QObject {
        int shows = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show)
                ++shows;
            return false;
        }
    };
    void AnswerMessages() {
        msg->installEventFilter(&showCounter);
        answering.setInterval(5);
        QObject::connect(&answering, &QTimer::timeout, [this] {
            if (msg && msg->isVisible() && answeredShows < showCounter.shows) {
                answeredShows = showCounter.shows;
                messages.push_back(msg->LabelMsg->text().toStdString());
                msg->Button1->click();
            }
        });
        answering.start();
    }

    std::vector<sim::Request> Requests() { return printer.Requests(); }

    // What the printer ran, command and data, in order.
    Sends Received() {
        Sends sent;
        for (const auto& r : printer.Requests())
            sent.emplace_back(r.Command, r.Data);
        return sent;
    }
    // What an intervention that changes the printer sends where the record is kept (as in every
    // window's test): the record's identity read, command 90, then its own commands.
    static Sends WithIdentityRead(Sends own) {
        own.insert(own.begin(), {90, ""});
        return own;
    }

    std::time_t hostTime = 0; // 0: the printer's clock runs with this machine's
    sim::PtyPrinter printer{[this] { return hostTime ? hostTime : std::time(nullptr); }};
    TComPort port;
    RecordingDialogs dialogs;
    std::unique_ptr<TFormMsg> msg;
    std::unique_ptr<TFormFP> fp;
    std::vector<std::string> messages;
    QTimer answering;
    ShowCounter showCounter;
    int answeredShows = 0;
};
