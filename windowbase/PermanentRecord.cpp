#include "windowbase/PermanentRecord.h"

#include "ui/Dialogs.h"

bool ConfirmDailyClosing() {
    return AskYesNo("Dnevni izvestaj (Z) se trajno upisuje u fiskalnu memoriju i ne moze se ponistiti.\n"
                    "Da li zelite da nastavite?");
}

bool ConfirmFiscalization() {
    return AskYesNo("Da li zelite da fiskalizujete printer?\n"
                    "Fiskalizacija se trajno upisuje u fiskalnu memoriju i ne moze se ponistiti.");
}
