#pragma once

#include "ui/TForm.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QPushButton;
class TComPort;
struct ProbeReport;

// A serial port as the system lists it, with what its adapter says of itself.
struct ListedPort {
    QString Name;     // "ttyUSB0"
    QString Location; // "/dev/ttyUSB0"
    QString Description, Manufacturer, SerialNumber;
};
// The serial ports the system lists now (Qt's list of serial ports).
QList<ListedPort> SystemPorts();

// The port setup dialog: six lists over the port's settings. It changes the port only on OK,
// and only the settings whose list shows a choice. Beside the lists it tells what the port named
// in the first list is: its device, the adapter's description, maker and serial number, its
// stable name, and whether this user may open it.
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
    // Reads the list of present ports again, keeping the name in the port list.
    void ButtonRefreshClick();
    // Looks for the printer on every port of the list (the progress window of long work, with
    // Stop); when it answers, selects its port and rate and says so. OK is left to the technician.
    void ButtonFindClick();

    // The folders whose changes mean a port came or went (an adapter plugged in or pulled out):
    // the list follows them while the dialog is open. A folder other than /dev adds the devices
    // its links lead to, when the system does not list them. Tests put their own here.
    static QStringList WatchedFolders;
    // The ports the system lists (SystemPorts), and the folder whose links give a port its stable
    // name. Tests put their own here, so that nothing depends on the machine's ports.
    static std::function<QList<ListedPort>()> PresentPorts;
    static QString StableNameFolder;

    QGroupBox* GroupBox1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    // Port (editable, so that a device path can be typed), baud rate, data bits, stop bits,
    // parity, flow control.
    QComboBox *Combo1, *Combo2, *Combo3, *Combo4, *Combo5, *Combo6;
    QPushButton *Button1, *Button2;

    QGroupBox* GroupBoxPort;
    // Device path, description, maker, serial number, stable name, access.
    QLabel *LabelDevice, *LabelDescription, *LabelManufacturer, *LabelSerial, *LabelStableName, *LabelAccess;
    QPushButton* ButtonRefresh;
    QPushButton* ButtonFind;

protected:
    void FormKeyPress(char& key) override;

private:
    void ShowPortInfo(const QString& name);
    void FillPortList(const QString& name);
    void WatchFolders();
    void ShowFindReport(const ProbeReport& report);

    QFileSystemWatcher* watcher_;

    QList<ListedPort> present_;
};

// The ports the system lists (TComSetupFrm::PresentPorts), by name ("ttyS0", "ttyUSB0"), in
// natural order.
QStringList PresentPortNames();
// The names with the devices the links in folders lead to that none of them names, by the
// link's path; /dev itself adds nothing.
QStringList WithLinkedPorts(const QStringList& names, const QStringList& folders);
// The list with the port's name in it once: the name takes the place of an entry for the same
// device ("COM1" that of "ttyS0"), or joins the list; in natural order.
QStringList WithPortName(const QStringList& names, const QString& name);
// Natural order: "ttyS2" before "ttyS10".
QStringList SortPortNames(QStringList names);

// Shows the setup dialog for port modally; true when it was closed with OK and the choices
// were applied.
bool ShowSetupDialog(TComPort& port);
