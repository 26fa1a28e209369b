#include "fiscal/P10_servmenufisk.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "commands/P00_fp.h"
#include "fiscal/P10_fiskalizacija.h"
#include "fiscal/P10_ibfmfmnumber.h"
#include "fiscal/P10_pib.h"
#include "fiscal/P11_porezi.h"
#include "fiscal/P11_vreme.h"
#include "fiscal/P11_zaglavlja.h"
#include "ui/Application.h"
#include "ui/PrinterText.h"
#include "ui/TPanel.h"
#include "windowbase/PermanentRecord.h"

TFormServMenuFisk* FormServMenuFisk = nullptr;

TFormServMenuFisk::TFormServMenuFisk(QWidget* parent) : TFormMenuBase(parent) {
    SetMenuTitle(this, "Fiskalizacija");
    Panel1R->SetCaption("Podesi vreme");
    Panel2R->SetCaption("Stampaj dijagnostiku");
    Panel3R->SetCaption("Unesi zaglavlja");
    Panel4R->SetCaption("Unesi PIB");
    Panel5R->SetCaption("Unesi Poreske stope");
    Panel6R->SetCaption("Fiskalizuj !");
    Panel7R->SetCaption("Dnevni izvestaj (Z)");
    Panel8R->SetCaption("Sacuvaj podatke");
}

void TFormServMenuFisk::EntryAction1() {
    FormVreme->ShowModal();
}

// Entries 2 and 7 leave a failure to the top-level handler, which shows it in an error box.
void TFormServMenuFisk::EntryAction2() {
    FormFP->RunDiagnostics();
}

void TFormServMenuFisk::EntryAction3() {
    FormZaglavlja->ShowModal();
}

void TFormServMenuFisk::EntryAction4() {
    FormPib->ShowModal();
}

void TFormServMenuFisk::EntryAction5() {
    FormPorezi->ShowModal();
}

void TFormServMenuFisk::EntryAction6() {
    FormFiskalizacija->ShowModal();
}

void TFormServMenuFisk::EntryAction7() {
    if (ConfirmDailyClosing())
        FormFP->CloseDay();
}

void TFormServMenuFisk::EntryAction8() {
    SaveFiscalData();
}

std::string TFormServMenuFisk::FiscalDataFileName(const std::string& ibfmDigits, const std::string& pib) {
    return "AG" + SafeFileNamePart(ibfmDigits) + "_" + SafeFileNamePart(pib) + ".txt";
}

// The queries catch their own failures and give neutral values; GetFirmware passes its failure
// on, which ends the action before any file is written. The direct exchanges are not looked
// at: a failed one leaves its field empty. A printer lost at any step (it stopped answering, or
// its port failed) ends the action there: a file of empty fields would pass for the printer's
// data, and every step left would wait out the same failure.
void TFormServMenuFisk::SaveFiscalData() {
    FPCommand00& record = FormFP->Record();
    // After each step, whether it raised its failure or kept it to itself.
    const auto stopIfLost = [&record] {
        if (IsPrinterLost(record))
            throw Exception(LostPrinterText(record));
    };
    std::string digits, pib;
    std::vector<std::string> lines;
    try {
        digits = IbfmDigits(FormFP->GetIbfm());
        stopIfLost();
        pib = FormFP->GetPib();
        stopIfLost();
        lines = {"IBFM\t" + digits, "PIB\t" + pib};
        lines.push_back("FW\t" + FormFP->GetFirmware());
        lines.push_back("Datum\t" + FormatDateTime("yyyy-mm-dd hh:mm:ss", FormFP->GetDateTime()));
        stopIfLost();
        record.SendCommand(83, "");
        stopIfLost();
        lines.push_back("PG\t" + record.ReplyField(1));
        lines.push_back("Br.Art\t" + std::to_string(FormFP->GetArticleCount()));
        stopIfLost();
        record.SendCommand(64, "");
        stopIfLost();
        lines.push_back("Br. DI\t" + record.ReplyField(0));
        record.SendCommand(68, "");
        stopIfLost();
        lines.push_back("Jos DI\t" + record.ReplyField(0));
        const std::string separator(32, '=');
        lines.push_back(separator);
        for (int k = 0; k < TFormZaglavlja::LineCount; ++k) {
            record.SendCommand(43, "I" + std::to_string(k));
            stopIfLost();
            lines.push_back(record.ReplyData());
        }
        lines.push_back(separator);
    } catch (const Exception&) {
        if (!IsPrinterLost(record))
            throw;
        ReportLostPrinter(record);
        return;
    }
    const std::string fileName = FiscalDataFileName(digits, pib);
    WriteTextFile(fileName, lines);
    MessageBox(BoxKind::Information, "Podaci sacuvani!\nFile\n\t" + FullPathText(fileName), BoxButtons::Ok);
}

// A query that lost the printer has asked the program to end; the box is then suppressed, and
// the program's last word says the same.
void TFormServMenuFisk::ReportLostPrinter(FPCommand00& record) {
    const std::string why = "Stampac je prestao da odgovara (komanda " + std::to_string(record.Command()) +
                            ").\nFile nije upisan.\n\n" + LostPrinterText(record);
    Application::RestateEnd(QString::fromStdString(why));
    MessageBox(BoxKind::Error, QString::fromStdString(why), BoxButtons::Ok);
}
