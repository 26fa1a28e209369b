#include "service/P10_servmenutest.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "commands/LongWork.h"
#include "commands/P00_fp.h"
#include "service/FiscalMemoryDump.h"
#include "service/P10_servdisp.h"
#include "ui/PrinterText.h"
#include "ui/TPanel.h"
#include "windowbase/LinkCheck.h"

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
    FormFP->Record().SendCommand(74, "");
    FormFP->ShowModal();
}

void TFormServMenuTest::EntryAction9() {
    DumpFiscalMemory();
}

void TFormServMenuTest::DumpFiscalMemory() {
    if (MessageBox(BoxKind::Information, "Operacija citanja traje oko 5 minuta.\nDa li zelite da nastavite?",
                   BoxButtons::OkCancel) != mrOk)
        return;
    FiscalMemoryRead read;
    {
        LongWork work("Citanje fiskalne memorije", FiscalMemoryBlocks);
        read = ReadFiscalMemory(FormFP->Record(), [&work](int block) {
            return work.Step(QString("Blok %1 od %2 (adresa %3)")
                                 .arg(block + 1)
                                 .arg(FiscalMemoryBlocks)
                                 .arg(QString::fromStdString(FiscalMemoryBlockAddress(block))),
                             block);
        });
    }
    // Nothing is written unless every block was asked for: an earlier file stays as it was.
    if (read.Cancelled) {
        MessageBox(BoxKind::Information, "Citanje je prekinuto.\nFile nije upisan.", BoxButtons::Ok);
        return;
    }
    if (read.LostAtBlock >= 0) {
        MessageBox(
            BoxKind::Error,
            QString("Stampac je prestao da odgovara kod bloka %1 od %2 (adresa %3).\nFile nije upisan.\n\n")
                    .arg(read.LostAtBlock + 1)
                    .arg(FiscalMemoryBlocks)
                    .arg(QString::fromStdString(FiscalMemoryBlockAddress(read.LostAtBlock))) +
                QString::fromStdString(read.Failure),
            BoxButtons::Ok);
        return;
    }
    const std::string fileName = FiscalMemoryDumpName(FormFP->GetIbfm());
    // A file that cannot be written leaves here for the program's error box, with no success box.
    WriteTextFile(fileName, read.Lines);
    QString text = "Operacija citanja je uspesno izvrsena.\nFile\n\t" + FullPathText(fileName) +
                   "\nse nalazi u direktorijumu iz koga je startovan program.";
    if (read.UnreadBlocks > 0)
        text += QString("\n\nBlokova koji nisu procitani: %1").arg(read.UnreadBlocks);
    MessageBox(BoxKind::Information, text, BoxButtons::Ok);
}
