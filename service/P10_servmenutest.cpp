#include "service/P10_servmenutest.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "commands/P00_fp.h"
#include "service/FiscalMemoryDump.h"
#include "service/P10_servdisp.h"
#include "shell/P00_main.h"
#include "ui/PrinterText.h"
#include "ui/TPanel.h"

#include <QGuiApplication>

TFormServMenuTest* FormServMenuTest = nullptr;

namespace {

// The reads take minutes and the window does not respond meanwhile: the cursor says it is busy.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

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
    FormMainDanovik->CheckLink();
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
    std::vector<std::string> lines;
    {
        WaitCursor busy;
        lines = ReadFiscalMemoryLines(FormFP->Record());
    }
    const std::string fileName = FiscalMemoryDumpName(FormFP->GetIbfm());
    // A file that cannot be written leaves here for the program's error box, with no success box.
    WriteTextFile(fileName, lines);
    MessageBox(BoxKind::Information,
               "Operacija citanja je uspesno izvrsena.\nFile\n\t" + FullPathText(fileName) +
                   "\nse nalazi u direktorijumu iz koga je startovan program.",
               BoxButtons::Ok);
}
