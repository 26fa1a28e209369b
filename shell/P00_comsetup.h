#pragma once

#include "ui/TForm.h"

#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TComPort;

// The port setup dialog: six lists over the port's settings. It changes the port only on OK,
// and only the settings whose list shows a choice.
class TComSetupFrm : public TForm {
    Q_OBJECT
public:
    // Reads the list of the ports present in the system.
    explicit TComSetupFrm(QWidget* parent = nullptr);

    // Selects in each list the entry naming the port's value; the port's name joins the port
    // list when the system does not list it, so that OK without a change keeps the port.
    void LoadSettings(const TComPort& port);
    // Applies the choices in the order port, baud rate, data bits, stop bits, parity, flow
    // control. DTR control and DSR flow stay as they are.
    void ApplySettings(TComPort& port) const;

    void Button1Click();
    void Button2Click();

    QGroupBox* GroupBox1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    // Port (editable, so that a device path can be typed), baud rate, data bits, stop bits,
    // parity, flow control.
    QComboBox *Combo1, *Combo2, *Combo3, *Combo4, *Combo5, *Combo6;
    QPushButton *Button1, *Button2;

protected:
    void FormKeyPress(char& key) override;
};

// The ports the system lists, by name ("ttyS0", "ttyUSB0"), in natural order.
QStringList PresentPortNames();
// Natural order: "ttyS2" before "ttyS10".
QStringList SortPortNames(QStringList names);

// Shows the setup dialog for port modally; true when it was closed with OK and the choices
// were applied.
bool ShowSetupDialog(TComPort& port);
