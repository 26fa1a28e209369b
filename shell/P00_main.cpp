/*
 * Builds the main menu window and sends each digit key or panel click through one dispatch, either
 * to the port set-up or to a modal service window. The layout is ten panels in two columns of
 * five, then a footer holding two brand panels, the contact frame and a version label. The window
 * points the shared PrinterPort at its own ComPortFiskal while it lives. The title is rebuilt from
 * that port after each set-up. F2 opens the exchange monitor and F3 opens the journal.
 */
#include "shell/P00_main.h"

#include "articles/P10_servmenuart.h"
#include "commands/P00_fp.h"
#include "fiscal/P10_ibfmfmnumber.h"
#include "fiscal/P10_servmenufisk.h"
#include "service/P10_servmenuizv.h"
#include "service/P10_servmenutest.h"
#include "shell/ExchangeMonitor.h"
#include "shell/JournalWindow.h"
#include "shell/P00_comsetup.h"
#include "ui/MenuKeys.h"
#include "ui/TPanel.h"
#include "windowbase/LinkCheck.h"
#include "windowbase/P00_framelogo.h"

#include <QLabel>

TFormMainDanovik* FormMainDanovik = nullptr;

namespace {

const QColor Navy(0x00, 0x00, 0x80);

constexpr int Margin = 20, Gap = 20, PanelWidth = 250, PanelHeight = 65, RowPitch = 75;
// With these constants the client area is 20+20+250+250+20 = 560 wide and 401+60+20 = 481 high,
// where FooterTop = 20 + 5·75 + 6 = 401.
constexpr int ClientWidth = 2 * Margin + 2 * PanelWidth + Gap;
constexpr int FooterTop = Margin + 5 * RowPitch + 6;
constexpr int ClientHeight = FooterTop + 60 + Margin;

TPanel* MenuPanel(QWidget* parent, const QString& caption, int tag, int column, int row) {
    auto* panel = new TPanel(parent);
    panel->SetCaption(caption);
    panel->SetTag(tag);
    panel->SetFontColor(Navy);
    QFont large = panel->font();
    large.setPointSize(15);
    large.setBold(true);
    panel->setFont(large);
    panel->SetBevelOuter(TPanel::Bevel::Lowered);
    panel->SetBevelInner(TPanel::Bevel::Raised);
    // Panel i sits at column i/5, row i%5; for example "8. Artikli" (i = 7) is at x = 20 + 270 =
    // 290, y = 20 + 2·75 = 170.
    panel->setGeometry(Margin + column * (PanelWidth + Gap), Margin + row * RowPitch, PanelWidth,
                       PanelHeight);
    return panel;
}

TPanel* BrandPanel(QWidget* parent, const QString& caption, QColor background, QColor text, int top) {
    auto* panel = new TPanel(parent);
    panel->SetCaption(caption);
    panel->SetColor(background);
    panel->SetFontColor(text);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    panel->SetBevelOuter(TPanel::Bevel::None);
    panel->setGeometry(Margin, top, 140, 30);
    return panel;
}

} // namespace

TFormMainDanovik::TFormMainDanovik(QWidget* parent) : TForm(parent) {
    // The main window stands for the whole program, so it can be minimized like one.
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    SetFixedClientSize(ClientWidth, ClientHeight);

    const char* captions[10] = {"1. Podesi ComPort", "2. Upisi IBFM", "3. Fiskalizuj", "4.", "5.",
                                "6. Testiraj",       "7. Izvestaji",  "8. Artikli",    "9.", "0. Kraj rada"};
    TPanel* panels[10];
    for (int i = 0; i < 10; ++i) {
        // The tag (i + 1) % 10 matches each caption's leading digit, so the last panel, "0. Kraj
        // rada", gets tag 0.
        panels[i] = MenuPanel(this, QString::fromUtf8(captions[i]), (i + 1) % 10, i / 5, i % 5);
        panels[i]->OnClick = [this](TPanel* sender) { PanelClick(sender); };
    }
    Panel1 = panels[0], Panel2 = panels[1], Panel3 = panels[2], Panel4 = panels[3], Panel5 = panels[4];
    Panel6 = panels[5], Panel7 = panels[6], Panel8 = panels[7], Panel9 = panels[8], Panel10 = panels[9];

    Panel13 = BrandPanel(this, "KR600 SERVIS", Navy, Qt::white, FooterTop);
    Panel14 = BrandPanel(this, "Korvalin solution", Qt::white, Navy, FooterTop + 30);

    TFrame11 = new TFrame1(this);
    // Centred across the full width, between the brand panels on the left and the version label on
    // the right.
    TFrame11->move((ClientWidth - TFrame11->width()) / 2, FooterTop);

    Label1 = new QLabel("SR v1.4", this);
    QPalette colours = Label1->palette();
    colours.setColor(QPalette::WindowText, Navy);
    Label1->setPalette(colours);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // The label fills the last 100 pixels before the right margin: x = 560 − 20 − 100 = 440.
    Label1->setGeometry(ClientWidth - Margin - 100, FooterTop, 100, 60);

    // The destructor clears PrinterPort only while it still points here.
    PrinterPort = &ComPortFiskal;
    ShowPortInTitle();
    Monitor = new ExchangeMonitor(ProgramLink(), this);
}

void TFormMainDanovik::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    // F3 does nothing until the journal window exists.
    if (key == Qt::Key_F2)
        OpenMonitor();
    else if (key == Qt::Key_F3 && FormJournal != nullptr)
        FormJournal->ShowModal();
}

void TFormMainDanovik::OpenMonitor() {
    if (!Monitor->Open())
        MessageBox(BoxKind::Error, "Monitor razmene ne moze da se pokrene:\n" + Monitor->Failure(),
                   BoxButtons::Ok);
}

TFormMainDanovik::~TFormMainDanovik() {
    // A PrinterPort that was pointed at another port in the meantime is left as it is.
    if (PrinterPort == &ComPortFiskal)
        PrinterPort = nullptr;
}

QString MainTitle(const TComPort& port, const std::string& demoDevice) {
    // An empty demo device never matches, so outside demo mode the title always shows the port.
    if (!demoDevice.empty() && port.Port == demoDevice)
        return QStringLiteral("Danovik - DEMO (simulirani printer)");
    // A BaudRate of 0 or below falls back to the custom rate; for example, BaudRate 0 with
    // CustomBaudRate 250000 on ttyUSB0 gives "Danovik - ttyUSB0, 250000 bit/s".
    const int rate = port.BaudRate > 0 ? port.BaudRate : port.CustomBaudRate;
    return QString("Danovik - %1, %2 bit/s").arg(QString::fromStdString(port.Port)).arg(rate);
}

void TFormMainDanovik::ShowPortInTitle() {
    setWindowTitle(MainTitle(ComPortFiskal, DemoDevice));
}

void TFormMainDanovik::PanelClick(TPanel* sender) {
    // A click takes the same path as the key, so clicking a panel and pressing its digit behave
    // alike.
    char key = sender->DigitKey();
    FormKeyPress(key);
}

void TFormMainDanovik::FormKeyPress(char& key) {
    // Wraps a form pointer; a form that was never created leaves its key without effect.
    const auto show = [](TForm* form) {
        return [form] {
            if (form != nullptr)
                form->ShowModal();
        };
    };
    // The entries follow the captions from 1 to 9; the empty entries belong to panels 4, 5 and 9,
    // which open nothing.
    PressMenuKey(*this, key,
                 {[this] { SetUpPort(); },
                  show(FormIbfmFPNumber),
                  show(FormServMenuFisk),
                  {},
                  {},
                  show(FormServMenuTest),
                  show(FormServMenuIzv),
                  show(FormServMenuArt),
                  {}});
}

// The port is opened again whatever the answer; a port that cannot be opened raises, and the link
// check does not run.
void TFormMainDanovik::SetUpPort() {
    ComPortFiskal.Close();
    ShowSetupDialog(ComPortFiskal);
    // The title is updated before Open, so it already shows the new settings even when Open
    // raises.
    ShowPortInTitle();
    ComPortFiskal.Open();
    CheckPrinterLink();
}
