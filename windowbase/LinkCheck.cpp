/*
 * Reads the printer's clock once and stores the remembered port's settings only after that read
 * succeeds. It then shows the clock and whether a display is attached. A failed read shows the
 * record's error text and stores nothing.
 */
#include "windowbase/LinkCheck.h"

#include "base/DateTime.h"
#include "commands/P00_fp.h"
#include "ui/Dialogs.h"
#include "windowbase/PortSettings.h"

#include <QSettings>

const TComPort* RememberedPort = nullptr;

void CheckPrinterLink() {
    FPCommand00& record = FormFP->ReadDateTimeOnce();
    if (record.ResultCode() != FpResult::Ok) {
        MessageBox(BoxKind::Error, QString::fromStdString(record.ErrorText()), BoxButtons::Ok);
        return;
    }
    // Null when no settings are to be kept.
    if (RememberedPort != nullptr)
        StorePortSettings(*UserSettings(), *RememberedPort);
    const TDateTime printerTime = FormFP->GetDateTime();
    const bool display = FormFP->IsDisplayConnected();
    MessageBox(BoxKind::Information,
               "Vreme u Stampacu je:\n\n" +
                   QString::fromStdString(FormatDateTime("dd.mm.yyyy hh:nn:ss", printerTime)) +
                   "\n\nDisplay " + (display ? "JE" : "NIJE") + " Konektovan",
               BoxButtons::Ok);
}
