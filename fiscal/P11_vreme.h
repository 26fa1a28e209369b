#pragma once

#include "base/DateTime.h"
#include "ui/TForm.h"

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The computer's clock beside the printer's, with the difference between them; sets the
// printer's clock to the computer's.
class TFormVreme : public TForm {
    Q_OBJECT
public:
    explicit TFormVreme(QWidget* parent = nullptr);

    // The difference text for d = pcTime - fpTime, to the nearest millisecond: the whole days
    // (signed, toward zero) and " dana, " when |d| is more than a day, then the time of day of
    // |d|'s fraction, which carries no sign.
    static std::string DifferenceText(TDateTime pcTime, TDateTime fpTime);

    void Refresh();
    void FormActivate(bool firstActivation) override;
    void Button21Click();
    void Button31Click();

    // Taken at the last refresh; 0 until the first.
    TDateTime PcTime = 0;
    TDateTime FpTime = 0;
    // The computer's local clock; a test puts a fixed one here.
    std::function<TDateTime()> PcClock = Now;

    QGroupBox* GroupBox1;
    QLineEdit *pcDan, *pcMes, *pcGod, *pcSat, *pcMin, *pcSek;
    QGroupBox* GroupBox2;
    QLineEdit *fpDan, *fpMes, *fpGod, *fpSat, *fpMin, *fpSek;
    QLineEdit* razTime;
    QPushButton* Button21;
    QPushButton* Button31;
    QLabel* Label22;

private:
    QGroupBox* ClockGroup(const QString& caption, QLineEdit* (&parts)[6], const QString& prefix);
    QLineEdit* pcParts_[6];
    QLineEdit* fpParts_[6];
};

extern TFormVreme* FormVreme;
