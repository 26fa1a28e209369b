#include "service/P10_servmenutest.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "commands/P00_fp.h"
#include "operations/FiscalMemoryDump.h"
#include "service/P10_servdisp.h"
#include "ui/TPanel.h"
#include "windowbase/LinkCheck.h"
#include "windowbase/OutputFolder.h"
#include "windowbase/Recording.h"

TFormServMenuTest* FormServMenuTest = nullptr;

TFormServMenuTest::TFormServMenuTest(QWidget* parent) : TFormMenuBase(parent) {
    SetMenuTitle(this, "Test");
    Panel1R->SetCaption("Proveri display i kabl");
    Panel2R->SetCaption("Ispisi na display");
    Panel3R->SetCaption("Prednji printer");
    Panel4R->SetCaption("Zadnji printer");
    Panel5R->SetCaption("Iseci papir");
    Panel6R->SetCaption("Otvori fioku");
    Panel7R->SetCaption("Procitaj status");
    Panel9R->SetCaption("Procitaj Fisc Mem");
}

void TFormServMenuTest::EntryAction1() {
    CheckPrinterLink();
}

void TFormServMenuTest::EntryAction2() {
    FormServDisp->ShowModal();
}

// Entries 3 to 5 leave a failure to the program's error box.
void TFormServMenuTest::EntryAction3() {
    FormFP->FeedReceiptPaper();
}

void TFormServMenuTest::EntryAction4() {
    FormFP->FeedJournalPaper();
}

void TFormServMenuTest::EntryAction5() {
    FormFP->CutPaper();
}

void TFormServMenuTest::EntryAction6() {
    try {
        FormFP->OpenDrawer();
    } catch (const Exception& e) {
        MessageBox(BoxKind::Error, QString::fromStdString(e.Message()), BoxButtons::Ok);
    }
}

// The status window shows the status bytes of this very reply (all clear after a failed one).
void TFormServMenuTest::EntryAction7() {
    FormFP->ReadStatusOnce();
    FormFP->ShowModal();
}

void TFormServMenuTest::EntryAction9() {
    DumpFiscalMemory();
}

void TFormServMenuTest::DumpFiscalMemory() {
    if (MessageBox(BoxKind::Information, "Operacija citanja traje oko 5 minuta.\nDa li zelite da nastavite?",
                   BoxButtons::OkCancel) != mrOk)
        return;
    // Three minutes of reading are not spent on a file that has nowhere to go.
    if (!PrepareOutputFolder())
        return;
    JournalEntry entry(WindowRecord(), JournalAction::Dump);
    const FiscalMemoryDump dump = ::DumpFiscalMemory(*FormFP);
    // Nothing is written unless every block was asked for: an earlier file stays as it was.
    if (dump.Cancelled) {
        entry.Failed("Citanje je prekinuto.");
        MessageBox(BoxKind::Information, "Citanje je prekinuto.\nFile nije upisan.", BoxButtons::Ok);
        return;
    }
    if (dump.LostAtBlock >= 0) {
        entry.Failed(FiscalMemoryLostText(dump));
        MessageBox(BoxKind::Error, QString::fromStdString(FiscalMemoryLostText(dump)), BoxButtons::Ok);
        return;
    }
    // A file that cannot be written leaves here for the program's error box, with no success box.
    const std::string path = OutputFilePath(dump.FileName);
    entry.Run([&] { WriteTextFile(path, dump.Lines); });
    entry.SetFile(path);
    entry.SetAfter("neprocitanih blokova: " + std::to_string(dump.UnreadBlocks));
    entry.Succeeded();
    QString text = "Operacija citanja je uspesno izvrsena.\nFile\n\t" + OutputFileText(dump.FileName) +
                   "\nse nalazi " + OutputFolderWords() + ".";
    if (dump.UnreadBlocks > 0)
        text += QString("\n\nBlokova koji nisu procitani: %1").arg(dump.UnreadBlocks);
    MessageBox(BoxKind::Information, text, BoxButtons::Ok);
}
