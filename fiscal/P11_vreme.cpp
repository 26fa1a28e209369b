/*
 * The clock window: two rows of six read-only boxes, one for the computer's clock and one for the
 * printer's, with the difference between them. Refresh reads the printer's clock first and then
 * takes PcClock. It shows both through FormatDateTime patterns and sets razTime from
 * DifferenceText. Refresh runs on the first activation and on Pročitaj. A write sends the
 * computer's time through WriteDateTimeOnce, journals the printer time from the last refresh as
 * the before value, and refreshes again when ShowFailedWrite reports no failure.
 */
#include "fiscal/P11_vreme.h"

#include "commands/P00_fp.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "windowbase/Recording.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstdlib>

TFormVreme* FormVreme = nullptr;

namespace {

// The three tables share one index, from 0 for the day to 5 for the second: the caption above each
// box, its FormatDateTime pattern, and the suffix of its object name.
const char* const PartLabels[6] = {"Dan", "Mes.", "God.", "Sati", "Min.", "Sek."};
// Going by the labels, "mm" after "dd" is the month and "nn" is the minutes.
const char* const PartPatterns[6] = {"dd", "mm", "yy", "hh", "nn", "ss"};
const char* const PartNames[6] = {"Dan", "Mes", "God", "Sat", "Min", "Sek"};

void ShowParts(QLineEdit* const (&parts)[6], TDateTime value) {
    for (int i = 0; i < 6; ++i)
        parts[i]->setText(QString::fromStdString(FormatDateTime(PartPatterns[i], value)));
}

} // namespace

TFormVreme::TFormVreme(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Zadavanje Vremena");
    GroupBox1 = ClockGroup("PC vreme", pcParts_, "pc");
    GroupBox1->setObjectName("GroupBox1");
    GroupBox2 = ClockGroup("FP vreme", fpParts_, "fp");
    GroupBox2->setObjectName("GroupBox2");
    // The named members alias the array entries, so both refer to the same boxes.
    pcDan = pcParts_[0], pcMes = pcParts_[1], pcGod = pcParts_[2];
    pcSat = pcParts_[3], pcMin = pcParts_[4], pcSek = pcParts_[5];
    fpDan = fpParts_[0], fpMes = fpParts_[1], fpGod = fpParts_[2];
    fpSat = fpParts_[3], fpMin = fpParts_[4], fpSek = fpParts_[5];

    auto* labelRaz = new QLabel("Razlika u vremenu:", this);
    razTime = new QLineEdit(this);
    razTime->setObjectName("razTime");
    razTime->setReadOnly(true);
    razTime->setFocusPolicy(Qt::NoFocus);
    Button21 = MakeButton(
        this, "Pročitaj", "Button21", [this] { Button21Click(); });
    Button31 = MakeButton(this, "Upiši u FP", "Button31", [this] { Button31Click(); });
    Label22 = new QLabel("Operacija zahteva servisni rezim !", this);
    Label22->setObjectName("Label22");
    Label22->setAlignment(Qt::AlignCenter);
    QPalette note = Label22->palette();
    note.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    Label22->setPalette(note);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(GroupBox1, 0, 0, 1, 2);
    grid->addWidget(GroupBox2, 1, 0, 1, 2);
    grid->addWidget(labelRaz, 2, 0);
    grid->addWidget(razTime, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(Button21);
    buttons->addWidget(Button31);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->addWidget(Label22, 4, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

QGroupBox* TFormVreme::ClockGroup(const QString& caption, QLineEdit* (&parts)[6], const QString& prefix) {
    auto* group = new QGroupBox(caption, this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(PartLabels[i], group);
        parts[i] = new QLineEdit(group);
        // prefix + PartNames gives names such as "pcDan" or "fpSek", matching the named members.
        parts[i]->setObjectName(prefix + PartNames[i]);
        parts[i]->setReadOnly(true);
        parts[i]->setFocusPolicy(Qt::NoFocus);
        parts[i]->setAlignment(Qt::AlignCenter);
        parts[i]->setFixedWidth(44);
        grid->addWidget(label, 0, i, Qt::AlignHCenter);
        grid->addWidget(parts[i], 1, i);
    }
    return group;
}

// For example, pc - fp = 1.5 days gives ms = 129,600,000. The remainder of 43,200,000 is half a
// day, so the text is "1 dana, " followed by the time text of noon. A difference of -0.25 days
// gives only the six-hour time, with no sign. Exactly one day is not more than a day, so it shows
// the time of 0 with no day count.
std::string TFormVreme::DifferenceText(TDateTime pcTime, TDateTime fpTime) {
    // In whole milliseconds: two clocks a day apart must not count as more than a day because
    // of the rounding in their day counts.
    constexpr long long MsPerDay = 24LL * 60 * 60 * 1000;
    // TDateTime counts days, so scaling by MsPerDay and rounding gives whole milliseconds.
    const long long ms = std::llround((pcTime - fpTime) * MsPerDay);
    const long long magnitude = std::llabs(ms);
    const std::string time = TimeToStr(static_cast<double>(magnitude % MsPerDay) / MsPerDay);
    if (magnitude > MsPerDay)
        return std::to_string(ms / MsPerDay) + " dana, " + time;
    return time;
}

void TFormVreme::Refresh() {
    // PcClock is read after the printer replies, so the exchange's duration falls within the
    // difference shown.
    FpTime = FormFP->GetDateTime();
    ShowParts(fpParts_, FpTime);
    PcTime = PcClock();
    ShowParts(pcParts_, PcTime);
    razTime->setText(QString::fromStdString(DifferenceText(PcTime, FpTime)));
}

void TFormVreme::FormActivate(bool firstActivation) {
    // Only on opening: a failed read shows a message window, and its closing must not start
    // another read.
    if (firstActivation)
        Refresh();
}

void TFormVreme::Button21Click() {
    Refresh();
}

void TFormVreme::Button31Click() {
    // A refused write is shown; the refreshed difference tells whether the clock was taken.
    const TDateTime now = PcClock();
    const std::string time = FormatDateTime("dd-mm-yy hh:nn:ss", now);
    JournalEntry entry(WindowRecord(), JournalAction::Clock,
                       FpTime != 0 ? FormatDateTime("dd-mm-yy hh:nn:ss", FpTime) : std::string());
    entry.SetAfter(time);
    FPCommand00& record = FormFP->WriteDateTimeOnce(now);
    entry.OutcomeOf(record);
    // ShowFailedWrite returns true when it showed a failure; Refresh runs only when it returns
    // false.
    if (!ShowFailedWrite(record, windowTitle()))
        Refresh();
}
