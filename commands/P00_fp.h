#pragma once

#include "operations/PrinterCommands.h"
#include "ui/TForm.h"

#include <string>

class QCheckBox;
class QGroupBox;
class QLineEdit;

// The status window, and the program's command catalogue over the program's session
// (ProgramLink) with the windows' policy for what a command's failure does: the paper prompt
// and repeat, the end of the program on a lost printer, the message window for a failed query
// (WindowHost). While it exists, every wait on the line handles the program's window events.
class TFormFP : public TForm, public PrinterCommands {
    Q_OBJECT
public:
    explicit TFormFP(QWidget* parent = nullptr);
    ~TFormFP() override;

    // The status view.
    void ShowReply();
    void ShowStatusBits();

    QLineEdit* RecvData;
    QLineEdit* RecvStatus;
    QGroupBox* GroupStatus;
    QGroupBox* GroupBajt[6];
    QCheckBox* CheckBit[6][6];

protected:
    void FormShow() override;
};

extern TFormFP* FormFP;

// What the windows decide for the operations and the catalogue: the progress window of long work
// (LongWork), the paper prompt, the message window for a failed query, the request to end the
// program on a lost printer.
OperationHost& WindowHost();

// After a write that a window sends directly: when it did not end with result 0, shows the
// window's title line and ErrorText in an error box and returns true; a success shows nothing.
bool ShowFailedWrite(FPCommand00& record, const QString& title);

// The prompt shown while the printer reports no paper.
extern const char* const PaperPrompt;
