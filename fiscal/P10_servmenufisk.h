#pragma once

#include "windowbase/P00_menubase.h"

#include <string>
#include <vector>

// The service menu for putting a printer into fiscal operation: the clock, header lines, tax
// number and tax rates windows, fiscalization, two printer reports, and the saved fiscal data.
class TFormServMenuFisk : public TFormMenuBase {
    Q_OBJECT
public:
    explicit TFormServMenuFisk(QWidget* parent = nullptr);

    // "AG", the six fiscal-memory digits, "_", the tax number, ".txt"; both parts come from the
    // printer and are made safe, so the file stays in the current directory.
    static std::string FiscalDataFileName(const std::string& ibfmDigits, const std::string& pib);

    // The "Sacuvaj podatke" entry: reads the printer's identity and settings and writes them,
    // the printer's bytes unchanged, to FiscalDataFileName in the output folder (the current
    // directory unless it cannot be written and another was chosen). A printer lost on the way
    // ends it without a file, and a box names the command.
    void SaveFiscalData();

protected:
    void EntryAction1() override;
    void EntryAction2() override;
    void EntryAction3() override;
    void EntryAction4() override;
    void EntryAction5() override;
    void EntryAction6() override;
    void EntryAction7() override;
    void EntryAction8() override;
};

extern TFormServMenuFisk* FormServMenuFisk;
