/*
 * Builds the questions asked before a permanent write to the fiscal memory and asks them through
 * AskYesNo, returning the answer as given. The tax-rate and IBFM texts come from their own
 * functions, which the Confirm wrappers only pass on, so a text can be built without showing a
 * box. Tax groups are compared by the text a row shows, so two settings count as equal exactly
 * when they would read the same.
 */
#include "windowbase/PermanentRecord.h"

#include "ui/Dialogs.h"
#include "ui/PrinterText.h"
#include "windowbase/TaxGroupBox.h"

#include <string>

namespace {

// Shared sentence added to both the tax-rate and the IBFM question.
const char* const CannotBeUndone =
    "Upis je trajan i ne moze se ponistiti, a broj takvih zapisa u fiskalnoj memoriji je ogranicen.";

// A group as the rows show it: its rate, and whether it is switched off.
QString GroupText(const TaxGroupSettings& settings, int group) {
    // An empty rate gets a placeholder so the row never ends at the colon; an empty rate in a
    // disabled group reads "(prazno), iskljucena".
    const QString& rate = settings.Rates[group];
    return (rate.isEmpty() ? QStringLiteral("(prazno)") : rate) +
           (settings.Enabled[group] ? QString() : QStringLiteral(", iskljucena"));
}

} // namespace

bool ConfirmDailyClosing() {
    return AskYesNo("Dnevni izvestaj (Z) se trajno upisuje u fiskalnu memoriju i ne moze se ponistiti.\n"
                    "Da li zelite da nastavite?");
}

bool ConfirmFiscalization() {
    return AskYesNo("Da li zelite da fiskalizujete printer?\n"
                    "Fiskalizacija se trajno upisuje u fiskalnu memoriju i ne moze se ponistiti.");
}

QString TaxRatesQuestion(const std::optional<TaxGroupSettings>& old, const TaxGroupSettings& next) {
    QString text =
        QStringLiteral("Poreske stope se upisuju u fiskalnu memoriju printera.\n") + CannotBeUndone + "\n\n";
    // The heading says whether the rows that follow compare against a reading or only list the new
    // values.
    text += old ? QStringLiteral("Grupa: procitano -> novo\n")
                : QStringLiteral("Stare stope nisu procitane; upisuje se:\n");
    bool changes = false;
    for (int k = 0; k < TaxGroupCount; ++k) {
        text += PrinterText(std::string(1, TaxGroupLetter(k))) + ": ";
        if (!old) {
            text += GroupText(next, k);
        } else if (GroupText(*old, k) == GroupText(next, k)) {
            text += GroupText(next, k) + " (bez izmene)";
        } else {
            text += GroupText(*old, k) + " -> " + GroupText(next, k);
            changes = true;
        }
        text += '\n';
    }
    // Only said when there is a reading to compare with and no group differs.
    if (old && !changes)
        text += "Nista se ne menja, a upis ipak trosi jedan zapis.\n";
    return text + "\nDa li zelite da upisete poreske stope?";
}

bool ConfirmTaxRatesWrite(const std::optional<TaxGroupSettings>& old, const TaxGroupSettings& next) {
    return AskYesNo(TaxRatesQuestion(old, next));
}

QString IbfmQuestion(const std::optional<QString>& oldDigits, const QString& nextDigits) {
    // Three cases: no value gives "nije procitan", an empty value "nije zadat", and digits get the
    // "AG" prefix, so "123456" shows as "AG123456".
    const QString held = !oldDigits             ? QStringLiteral("nije procitan")
                         : oldDigits->isEmpty() ? QStringLiteral("nije zadat")
                                                : "AG" + *oldDigits;
    return "IBFM (broj fiskalne memorije) se upisuje u fiskalnu memoriju printera.\n"
           "Sada: " +
           held + "\nNovo: AG" + nextDigits + "\n\n" + CannotBeUndone + "\nDa li zelite da upisete IBFM?";
}

bool ConfirmIbfmWrite(const std::optional<QString>& oldDigits, const QString& nextDigits) {
    return AskYesNo(IbfmQuestion(oldDigits, nextDigits));
}
