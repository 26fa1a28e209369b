/*
 * The serial-port setup dialog: it lists the ports present, takes the line settings through six
 * lists, describes the port named in the first one, and can search the ports for the printer.
 * ShowSetupDialog drives it: LoadSettings copies a TComPort into the lists, ShowModal runs the
 * dialog, and ApplySettings writes the lists back only after OK. The port list comes from the
 * assignable PresentPorts plus the symlinks in WatchedFolders that lead to a device not yet
 * listed, sorted by ComesBefore. A file system watcher rebuilds that list when those folders
 * change, keeping the text typed. present_ is refreshed with the list and is what ShowPortInfo
 * reads the adapter's data from.
 */
#include "shell/P00_comsetup.h"

#include "commands/P00_fp.h"
#include "link/NetworkPort.h"
#include "link/PortInfo.h"
#include "link/TComPort.h"
#include "operations/PrinterProbe.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/Dialogs.h"
#include "ui/EventPump.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// Index 0, "Custom", stands for a rate of 0 in both directions; LoadSettings and ShowFindReport
// search from index 1. A rate absent from the list gives -1, which leaves the list without a
// choice.
const QStringList BaudRates = {"Custom", "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",
                               "14400",  "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
const QStringList DataBitsItems = {"5", "6", "7", "8"};
const QStringList StopBitsItems = {"1", "1.5", "2"};
const QStringList ParityItems = {"None", "Odd", "Even", "Mark", "Space"};
const QStringList FlowItems = {"Hardware", "Software", "None", "Custom"};

// The order must match StopBitsItems, because Combo4's index selects from this array and IndexOf's
// result is Combo4's index.
constexpr std::array StopBitsValues = {TStopBits::sbOneStopBit, TStopBits::sbOne5StopBits,
                                       TStopBits::sbTwoStopBits};
// The order must match ParityItems for the same reason, through Combo5.
constexpr std::array ParityValues = {TParityBits::prNone, TParityBits::prOdd, TParityBits::prEven,
                                     TParityBits::prMark, TParityBits::prSpace};

// The order must match FlowItems: Combo6's index is cast to this enum, and FlowOf's result is used
// as Combo6's index.
enum FlowChoice { FlowHardware, FlowSoftware, FlowNone, FlowCustom };

// Only an exact preset counts. RTS handshake with CTS and no XON/XOFF is Hardware, and RTS off
// with no CTS is Software with XON/XOFF both ways or None with neither. Anything mixed, such as
// XonXoffIn alone, is Custom.
FlowChoice FlowOf(const TComFlowControl& flow) {
    const bool xonBoth = flow.XonXoffIn && flow.XonXoffOut;
    const bool xonNone = !flow.XonXoffIn && !flow.XonXoffOut;
    if (flow.ControlRTS == TRTSFlowControl::rtsHandshake && flow.OutCTSFlow && xonNone)
        return FlowHardware;
    if (flow.ControlRTS == TRTSFlowControl::rtsDisable && !flow.OutCTSFlow && xonBoth)
        return FlowSoftware;
    if (flow.ControlRTS == TRTSFlowControl::rtsDisable && !flow.OutCTSFlow && xonNone)
        return FlowNone;
    return FlowCustom;
}

// It sets exactly the four fields FlowOf reads, so FlowOf(ApplyFlow(x)) gives x back for the three
// presets. Custom changes nothing, so OK on Custom keeps the loaded flow control.
void ApplyFlow(FlowChoice choice, TComFlowControl& flow) {
    switch (choice) {
    case FlowHardware:
        flow.ControlRTS = TRTSFlowControl::rtsHandshake;
        flow.OutCTSFlow = true;
        flow.XonXoffIn = flow.XonXoffOut = false;
        break;
    case FlowSoftware:
        flow.ControlRTS = TRTSFlowControl::rtsDisable;
        flow.OutCTSFlow = false;
        flow.XonXoffIn = flow.XonXoffOut = true;
        break;
    case FlowNone:
        flow.ControlRTS = TRTSFlowControl::rtsDisable;
        flow.OutCTSFlow = false;
        flow.XonXoffIn = flow.XonXoffOut = false;
        break;
    case FlowCustom:
        break;
    }
}

// Returns the position of the first equal element, or -1; setCurrentIndex(-1) then clears the
// list's choice.
template <class Values, class Value> int IndexOf(const Values& values, Value value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : static_cast<int>(found - values.begin());
}

// Natural order, case aside: runs of digits compare by their value.
bool ComesBefore(const QString& a, const QString& b) {
    // For example, "ttyUSB2" comes before "ttyUSB10" because the runs 2 and 10 compare as numbers,
    // where a plain comparison would put "ttyUSB10" first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i, startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            const qulonglong valueA = a.mid(startA, i - startA).toULongLong();
            const qulonglong valueB = b.mid(startB, j - startB).toULongLong();
            if (valueA != valueB)
                return valueA < valueB;
            // Equal values with runs of different length ("01" and "1") leave i and j apart;
            // comparison goes on from there.
            continue;
        }
        const QChar ca = a[i].toLower(), cb = b[j].toLower();
        if (ca != cb)
            return ca < cb;
        ++i, ++j;
    }
    // When one side runs out, the shorter remainder comes first: "ttyS" has 0 left against 1 for
    // "ttyS0", so "ttyS" is before it.
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    // Names equal so far, differing only in case or in leading zeros, still get a fixed order by
    // plain comparison. "COM01" comes before "COM1", and "COM1" before "com1".
    return a < b;
}

} // namespace

// Only identical names compare equal under ComesBefore, and the stable sort keeps those in their
// given order.
QStringList SortPortNames(QStringList names) {
    std::stable_sort(names.begin(), names.end(), ComesBefore);
    return names;
}

// The default for PresentPorts: one entry per port Qt reports, with its name, system location,
// description, manufacturer and serial number.
QList<ListedPort> SystemPorts() {
    QList<ListedPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.portName(), info.systemLocation(), info.description(), info.manufacturer(),
                         info.serialNumber()});
    return ports;
}

// Names only, each once, in natural order.
QStringList PresentPortNames() {
    QStringList names;
    for (const ListedPort& port : TComSetupFrm::PresentPorts())
        names << port.Name;
    names.removeDuplicates();
    return SortPortNames(names);
}

// The names are resolved to devices first. Every symlink in the folders whose target is not yet
// among them is appended under its absolute path, in folder order, after the given names. /dev
// itself is skipped, and so is any folder whose canonical path is /dev.
QStringList WithLinkedPorts(const QStringList& names, const QStringList& folders) {
    std::vector<std::string> devices;
    for (const QString& name : names)
        devices.push_back(ResolvedDevice(TComPort::DevicePath(name.toStdString())));
    QStringList merged = names;
    for (const QString& folder : folders) {
        if (QDir(folder).canonicalPath() == QStringLiteral("/dev"))
            continue;
        for (const QFileInfo& link :
             QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const std::string device = ResolvedDevice(link.absoluteFilePath().toStdString());
            // The device list grows as links are taken, so two links to one device add one entry,
            // and a by-id link to a listed ttyUSB0 adds none.
            if (!link.isSymLink() || std::find(devices.begin(), devices.end(), device) != devices.end())
                continue;
            devices.push_back(device);
            merged << link.absoluteFilePath();
        }
    }
    return merged;
}

// Drops every entry that resolves to the same device as name, then adds name and sorts. A typed
// link therefore replaces the plain device name it points to, and the list keeps one entry per
// device.
QStringList WithPortName(const QStringList& names, const QString& name) {
    const std::string device = ResolvedDevice(TComPort::DevicePath(name.toStdString()));
    QStringList merged;
    for (const QString& entry : names)
        if (ResolvedDevice(TComPort::DevicePath(entry.toStdString())) != device)
            merged << entry;
    merged << name;
    return SortPortNames(merged);
}

namespace {

QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Makes a caption and a value label on one row and returns only the value; both belong to parent.
// height lets a value wrap over several lines.
QLabel* InfoLabel(QWidget* parent, const QString& caption, int top, int height) {
    constexpr int CaptionLeft = 12, ValueLeft = 104, ValueWidth = 268;
    auto* label = new QLabel(caption, parent);
    label->setGeometry(CaptionLeft, top, ValueLeft - CaptionLeft - 4, 20);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* value = new QLabel(parent);
    value->setGeometry(ValueLeft, top, ValueWidth, height);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return value;
}

} // namespace

// These three are static and assignable. PresentPorts is called when the dialog is built and again
// on each rebuild of the port list.
QStringList TComSetupFrm::WatchedFolders = {"/dev", "/dev/serial/by-id"};
QString TComSetupFrm::StableNameFolder = "/dev/serial/by-id";
std::function<QList<ListedPort>()> TComSetupFrm::PresentPorts = SystemPorts;

TComSetupFrm::TComSetupFrm(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Setup");
    SetFixedClientSize(692, 292);
    // Taken before the labels exist; ShowPortInfo at the end of the constructor reads it.
    present_ = PresentPorts();

    GroupBox1 = new QGroupBox(" Settings ", this);
    GroupBox1->setGeometry(12, 8, 276, 228);

    // Row i sits at Top + i * Pitch, so the flow control row (i = 5) is at 28 + 160 = 188.
    constexpr int LabelLeft = 16, ComboLeft = 112, ComboWidth = 148, Top = 28, Pitch = 32, RowHeight = 24;
    const QString captions[6] = {"Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control"};
    // The order matches captions and the Combo1..Combo6 assignments below.
    const QStringList items[6] = {WithLinkedPorts(PresentPortNames(), WatchedFolders),
                                  BaudRates,
                                  DataBitsItems,
                                  StopBitsItems,
                                  ParityItems,
                                  FlowItems};
    QLabel* labels[6];
    QComboBox* combos[6];
    for (int i = 0; i < 6; ++i) {
        labels[i] = new QLabel(captions[i], GroupBox1);
        labels[i]->setGeometry(LabelLeft, Top + i * Pitch, ComboLeft - LabelLeft - 8, RowHeight);
        combos[i] = new QComboBox(GroupBox1);
        combos[i]->addItems(items[i]);
        combos[i]->setGeometry(ComboLeft, Top + i * Pitch, ComboWidth, RowHeight);
        labels[i]->setBuddy(combos[i]);
    }
    Label1 = labels[0], Label2 = labels[1], Label3 = labels[2];
    Label4 = labels[3], Label5 = labels[4], Label6 = labels[5];
    Combo1 = combos[0], Combo2 = combos[1], Combo3 = combos[2];
    Combo4 = combos[3], Combo5 = combos[4], Combo6 = combos[5];
    // Editable so that a path or a network address not in the list can be typed; NoInsert keeps
    // the typed text out of the list.
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    // All sixteen rates show without scrolling.
    Combo2->setMaxVisibleItems(BaudRates.size());

    Button1 = MakeButton(this, "OK", "Button1", [this] { Button1Click(); });
    Button1->setGeometry(112, 249, 80, 30);
    Button1->setDefault(true);
    Button2 = MakeButton(this, "Cancel", "Button2", [this] { Button2Click(); });
    Button2->setGeometry(204, 249, 80, 30);

    GroupBoxPort = new QGroupBox(" Izabrani port ", this);
    GroupBoxPort->setGeometry(300, 8, 380, 272);
    LabelDevice = InfoLabel(GroupBoxPort, "Uredjaj", 24, 20);
    LabelDescription = InfoLabel(GroupBoxPort, "Opis", 46, 20);
    LabelManufacturer = InfoLabel(GroupBoxPort, "Proizvodjac", 68, 20);
    LabelSerial = InfoLabel(GroupBoxPort, "Serijski broj", 90, 20);
    LabelStableName = InfoLabel(GroupBoxPort, "Stalno ime", 112, 36);
    LabelAccess = InfoLabel(GroupBoxPort, "Pristup", 152, 80);
    ButtonRefresh = MakeButton(GroupBoxPort, "Osvezi", "ButtonRefresh", [this] { ButtonRefreshClick(); });
    ButtonRefresh->setGeometry(288, 235, 80, 30);
    ButtonFind = MakeButton(GroupBoxPort, "Pronadji stampac", "ButtonFind", [this] { ButtonFindClick(); });
    ButtonFind->setGeometry(156, 235, 124, 30);
    // A port that comes or goes while the dialog is open joins or leaves the list by itself; a
    // burst of changes (an adapter brings a device and its links) is taken as one.
    watcher_ = new QFileSystemWatcher(this);
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(150);
    // Each change restarts the single-shot timer, so the rebuild runs once, 150 ms after the last
    // change.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle, qOverload<>(&QTimer::start));
    connect(settle, &QTimer::timeout, this, [this] {
        // Folders are watched again first, so one that has just appeared is covered before the
        // list is rebuilt.
        WatchFolders();
        FillPortList(Combo1->currentText());
    });
    WatchFolders();
    // The description follows each edit of the text, not only a choice from the list.
    connect(Combo1, &QComboBox::editTextChanged, this, [this](const QString& name) { ShowPortInfo(name); });

    for (int i = 0; i < 5; ++i)
        setTabOrder(combos[i], combos[i + 1]);
    setTabOrder(Combo6, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, ButtonFind);
    setTabOrder(ButtonFind, ButtonRefresh);
    Combo1->setFocus();
    ShowPortInfo(Combo1->currentText());
}

// What the name stands for, from the adapter's own data and the file system.
void TComSetupFrm::ShowPortInfo(const QString& name) {
    // There are three cases: nothing typed gives dashes, a network address gives its host and
    // service, and anything else is taken as a local device.
    const std::string trimmed = name.trimmed().toStdString();
    if (trimmed.empty()) {
        for (QLabel* value :
             {LabelDevice, LabelDescription, LabelManufacturer, LabelSerial, LabelStableName, LabelAccess})
            value->setText("-");
        return;
    }
    if (const auto network = ParseNetworkAddress(trimmed)) {
        // A server on the network: nothing of it is in /dev; with raw TCP its line is set there.
        LabelDevice->setText(QString::fromStdString(
            network->Service.empty() ? std::string("tcp://ADRESA:PORT ili rfc2217://ADRESA:PORT")
                                     : "server " + network->Host + ", port " + network->Service));
        LabelDescription->setText(network->Rfc2217
                                      ? QStringLiteral("mrezni server, RFC 2217")
                                      : QStringLiteral("mrezni server, TCP: linija je serverova"));
        for (QLabel* value : {LabelManufacturer, LabelSerial, LabelStableName})
            value->setText("-");
        LabelAccess->setText(QStringLiteral("proverava se pri otvaranju porta"));
        return;
    }
    const std::string path = TComPort::DevicePath(trimmed);
    // The path is resolved so that a link and its target find the same present_ entry; the last
    // match wins. With no match, the fields stay empty and show a dash.
    const std::string device = ResolvedDevice(path);
    ListedPort info;
    for (const ListedPort& candidate : present_)
        if (ResolvedDevice(candidate.Location.toStdString()) == device)
            info = candidate;
    LabelDevice->setText(QString::fromStdString(path));
    LabelDescription->setText(OrDash(info.Description));
    LabelManufacturer->setText(OrDash(info.Manufacturer));
    LabelSerial->setText(OrDash(info.SerialNumber));
    LabelStableName->setText(
        OrDash(QString::fromStdString(StableDeviceName(path, StableNameFolder.toStdString()))));
    LabelStableName->setToolTip(LabelStableName->text());
    const PortAccess access = CheckPortAccess(path);
    const QString advice = QString::fromStdString(AccessAdvice(access));
    // A busy port shows the advice alone, and an openable one shows "dozvoljen". One that exists
    // but may not be opened gets the advice after "nije dozvoljen", and a missing one the advice
    // alone.
    LabelAccess->setText(access.Busy      ? advice
                         : access.MayOpen ? QStringLiteral("dozvoljen")
                         : access.Exists  ? "nije dozvoljen. " + advice
                                          : advice);
}

void TComSetupFrm::ButtonRefreshClick() {
    FillPortList(Combo1->currentText());
}

namespace {

// The list of ports opens as wide as its longest name: the stable names under
// /dev/serial/by-id run long, and an elided one cannot be told from its neighbours.
void WidenList(QComboBox* box) {
    box->view()->setTextElideMode(Qt::ElideNone);
    // The list is at least as wide as its widest entry plus a scrollbar, so the scrollbar covers
    // no text.
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) +
                                 box->view()->verticalScrollBar()->sizeHint().width());
}

} // namespace

void TComSetupFrm::FillPortList(const QString& name) {
    // present_ is refreshed together with the list, so the description reads the same ports the
    // list shows.
    present_ = PresentPorts();
    const QStringList present = WithLinkedPorts(PresentPortNames(), WatchedFolders);
    Combo1->clear();
    // A typed name is merged through WithPortName, so it is listed once and replaces an entry for
    // the same device.
    Combo1->addItems(name.trimmed().isEmpty() ? present : WithPortName(present, name));
    WidenList(Combo1);
    // findText is exact, so a name with spaces finds nothing and clears the choice; setEditText
    // then puts back the text exactly as typed.
    Combo1->setCurrentIndex(Combo1->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    Combo1->setEditText(name);
    ShowPortInfo(name);
}

// A folder that is not there yet (/dev/serial/by-id before the first adapter) is watched from
// when it appears: its parent's change brings the dialog here again.
void TComSetupFrm::WatchFolders() {
    // Only folders that exist and are not yet watched are added, so repeated calls add nothing
    // twice.
    for (const QString& folder : WatchedFolders)
        if (!watcher_->directories().contains(folder) && QFileInfo(folder).isDir())
            watcher_->addPath(folder);
}

void TComSetupFrm::ButtonFindClick() {
    // The candidates are every listed entry, plus the typed text when it is not among them.
    std::vector<std::string> ports;
    for (int i = 0; i < Combo1->count(); ++i)
        ports.push_back(Combo1->itemText(i).toStdString());
    const std::string typed = Combo1->currentText().trimmed().toStdString();
    if (!typed.empty() && std::find(ports.begin(), ports.end(), typed) == ports.end())
        ports.push_back(typed);
    // The line as the other lists set it; the port and the rate are what is looked for.
    TComPort line;
    // A fresh TComPort takes the dialog's choices; its port and rate are left out of the options.
    ApplySettings(line);
    ProbeOptions options;
    options.DataBits = line.DataBits;
    options.Parity = line.Parity;
    options.StopBits = line.StopBits;
    options.FlowControl = line.FlowControl;
    options.WaitHook = &EventPump::DuringWait;
    ShowFindReport(FindPrinter(ports, options, WindowHost()));
}

namespace {

// Verdicts without a case here give an empty text, and ShowFindReport leaves out those ports. A
// HolderPid of 0 means the holding program is not known.
QString Reason(const PortProbe& probe) {
    switch (probe.Verdict) {
    case PortVerdict::Denied:
        return "nema dozvole. " +
               QString::fromStdString(AccessAdvice(CheckPortAccess(TComPort::DevicePath(probe.Port))));
    case PortVerdict::Busy:
        return probe.HolderPid != 0 ? QString("zauzet, drzi ga program %1 (PID %2)")
                                          .arg(QString::fromStdString(probe.Holder))
                                          .arg(probe.HolderPid)
                                    : QString("zauzet, drzi ga drugi program");
    case PortVerdict::Late:
        return QString("odgovori stizu, ali kasno, posle isteka cekanja; stampac cuje %1 bit/s")
            .arg(probe.BaudRate);
    case PortVerdict::Gone:
        return "ne postoji ili ne radi";
    case PortVerdict::Failed:
        return "ne moze da se podesi";
    case PortVerdict::SomethingElse:
        return "nesto drugo odgovara na njemu, ne stampac";
    default:
        return {};
    }
}

} // namespace

void TComSetupFrm::ShowFindReport(const ProbeReport& report) {
    // On success the port and rate are chosen but nothing is kept until OK. A rate missing from
    // BaudRates leaves the rate list without a choice, so OK keeps the earlier rate.
    if (const PortProbe* found = report.Found()) {
        const QString port = QString::fromStdString(found->Port);
        Combo1->setCurrentIndex(Combo1->findText(port, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        Combo1->setEditText(port);
        Combo2->setCurrentIndex(BaudRates.indexOf(QString::number(found->BaudRate), 1));
        MessageBox(BoxKind::Information,
                   "Stampac je pronadjen na portu " + port + ", " + QString::number(found->BaudRate) +
                       " bit/s.\n\nPort i brzina su izabrani; potvrdite sa OK.",
                   BoxButtons::Ok);
        return;
    }
    // A search the user cancelled shows no message.
    if (report.Cancelled)
        return;
    QString text = "Stampac nije pronadjen ni na jednom portu, ni na jednoj brzini.";
    QString reasons;
    // Adds one line per port that has a reason.
    for (const PortProbe& probe : report.Ports)
        if (const QString why = Reason(probe); !why.isEmpty())
            reasons += "\n" + QString::fromStdString(probe.Port) + ": " + why;
    if (!reasons.isEmpty())
        text += "\n" + reasons;
    MessageBox(BoxKind::Warning, text, BoxButtons::Ok);
}

void TComSetupFrm::LoadSettings(const TComPort& port) {
    const QString name = QString::fromStdString(port.Port);
    // A port not in the list is merged in through WithPortName, which replaces any entry for the
    // same device.
    if (Combo1->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        QStringList names;
        for (int i = 0; i < Combo1->count(); ++i)
            names << Combo1->itemText(i);
        Combo1->clear();
        Combo1->addItems(WithPortName(names, name));
        WidenList(Combo1);
    }
    // A value that no entry names leaves its list without a choice, and such a list changes
    // nothing on OK.
    Combo1->setCurrentIndex(Combo1->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    // A rate of 0 selects "Custom"; a rate not listed clears the choice.
    Combo2->setCurrentIndex(port.BaudRate == 0 ? 0 : BaudRates.indexOf(QString::number(port.BaudRate), 1));
    Combo3->setCurrentIndex(DataBitsItems.indexOf(QString::number(port.DataBits)));
    Combo4->setCurrentIndex(IndexOf(StopBitsValues, port.StopBits));
    Combo5->setCurrentIndex(IndexOf(ParityValues, port.Parity));
    // The FlowChoice value is used directly as the row of FlowItems.
    Combo6->setCurrentIndex(FlowOf(port.FlowControl));
}

void TComSetupFrm::ApplySettings(TComPort& port) const {
    // Combo1 is editable, so currentText is the typed text; an empty one keeps the port's name.
    const QString name = Combo1->currentText().trimmed();
    if (!name.isEmpty())
        port.Port = name.toStdString();
    if (Combo2->currentIndex() >= 0)
        port.BaudRate = Combo2->currentIndex() == 0 ? 0 : Combo2->currentText().toInt();
    if (Combo3->currentIndex() >= 0)
        port.DataBits = Combo3->currentText().toInt();
    if (Combo4->currentIndex() >= 0)
        port.StopBits = StopBitsValues[Combo4->currentIndex()];
    if (Combo5->currentIndex() >= 0)
        port.Parity = ParityValues[Combo5->currentIndex()];
    if (Combo6->currentIndex() >= 0)
        ApplyFlow(static_cast<FlowChoice>(Combo6->currentIndex()), port.FlowControl);
}

void TComSetupFrm::Button1Click() {
    SetModalResult(mrOk);
}

void TComSetupFrm::Button2Click() {
    SetModalResult(mrCancel);
}

void TComSetupFrm::FormKeyPress(char& key) {
    // Enter (13) is consumed and acts as OK.
    if (key == 13) {
        key = 0;
        Button1Click();
    }
}

// The port is changed only after OK, and the result says whether it was.
bool ShowSetupDialog(TComPort& port) {
    TComSetupFrm dialog;
    dialog.LoadSettings(port);
    if (dialog.ShowModal() != mrOk)
        return false;
    dialog.ApplySettings(port);
    return true;
}
