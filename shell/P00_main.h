#pragma once

#include "link/TComPort.h"
#include "ui/TForm.h"

#include <QString>
#include <string>

class ExchangeMonitor;
class QLabel;
class TPanel;
class TFrame1;

// The main menu: ten numbered panels in two columns; a digit key or a click opens the matching
// window. It owns the printer's serial port.
class TFormMainDanovik : public TForm {
    Q_OBJECT
public:
    explicit TFormMainDanovik(QWidget* parent = nullptr);
    ~TFormMainDanovik() override;

    TComPort ComPortFiskal;
    // The device of the simulated printer when the program runs one (--demo), else empty.
    std::string DemoDevice;

    // The title names the port and the rate in use, or the simulated printer ("DEMO"); called
    // whenever they change.
    void ShowPortInTitle();

    // The menu dispatch; public so that the program and tests can drive it as a key would.
    void FormKeyPress(char& key) override;
    // F2 opens the exchange monitor.
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    // Opens the exchange monitor beside the program; a box says why when it cannot start.
    void OpenMonitor();
    ExchangeMonitor* Monitor;
    void PanelClick(TPanel* sender);

    TPanel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Panel7, *Panel8, *Panel9, *Panel10;
    TPanel *Panel13, *Panel14;
    QLabel* Label1;
    TFrame1* TFrame11; // the contact frame

private:
    // Entry 1: the set-up dialog for the port, then the link check.
    void SetUpPort();
};

// The main window's title for the port: "Danovik - COM1, 19200 bit/s", or with DEMO when the
// port is the simulated printer's device.
QString MainTitle(const TComPort& port, const std::string& demoDevice);

extern TFormMainDanovik* FormMainDanovik;
