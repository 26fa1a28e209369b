/*
 * The fiscalization service menu. Its eight entries either open one of the global modal windows or
 * run a printer action directly through FormFP. Entry 7 asks first and then runs the daily closing
 * inside a journal entry. Entry 8 reads the fiscal data, writes it to a text file in the output
 * folder, and journals the file's path. The global window pointers are dereferenced as they stand,
 * so each must already exist when its entry is chosen.
 */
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
#include "operations/FiscalData.h"
#include "ui/Application.h"
#include "ui/TPanel.h"
#include "windowbase/OutputFolder.h"
#include "windowbase/PermanentRecord.h"
#include "windowbase/Recording.h"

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
    if (!ConfirmDailyClosing())
        return;
    JournalEntry entry(WindowRecord(), JournalAction::DailyReport);
    // When CloseDay fails, the failure leaves Run and goes on to the top-level handler, so
    // Succeeded is reached only after a completed closing.
    entry.Run([] { FormFP->CloseDay(); });
    entry.Succeeded();
}

void TFormServMenuFisk::EntryAction8() {
    SaveFiscalData();
}

std::string TFormServMenuFisk::FiscalDataFileName(const std::string& ibfmDigits, const std::string& pib) {
    // The qualified name calls the free function of the same name; unqualified, the call would
    // find this static member and call itself.
    return ::FiscalDataFileName(ibfmDigits, pib);
}

// A printer lost on the way has asked the program to end; its box is then suppressed, and the
// program's last word says the same.
void TFormServMenuFisk::SaveFiscalData() {
    // Without a usable output folder the entry ends here, before anything is read or journaled.
    if (!PrepareOutputFolder())
        return;
    JournalEntry entry(WindowRecord(), JournalAction::FiscalData);
    const FiscalData data = ReadFiscalData(*FormFP);
    // A non-empty Lost names the command that failed. The entry records it as failed and no file
    // is written.
    if (!data.Lost.empty()) {
        entry.Failed(data.Lost);
        MessageBox(BoxKind::Error, QString::fromStdString(data.Lost), BoxButtons::Ok);
        return;
    }
    const std::string path = OutputFilePath(data.FileName);
    entry.Run([&] { WriteTextFile(path, data.Lines); });
    // The file is recorded only after the write has returned from Run.
    entry.SetFile(path);
    entry.Succeeded();
    // The box shows OutputFileText for the name rather than the full path that was journaled.
    MessageBox(BoxKind::Information, "Podaci sacuvani!\nFile\n\t" + OutputFileText(data.FileName),
               BoxButtons::Ok);
}
