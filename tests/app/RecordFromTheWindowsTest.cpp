// The service record kept by the windows on the simulated printer: a printer fiscalized from
// scratch leaves one row per intervention with its values and the printer's identity, and a
// record that cannot be kept or is damaged stops none of the service operations and says so in
// one box.
#include "ui/UiTestFixture.h"

#include "app/Windows.h"
#include "articles/P10_servart.h"
#include "articles/P10_servmenuart.h"
#include "commands/InTemporaryDirectory.h"
#include "commands/P00_fp.h"
#include "commands/P00_msgform.h"
#include "fiscal/P10_fiskalizacija.h"
#include "fiscal/P10_ibfmfmnumber.h"
#include "fiscal/P10_pib.h"
#include "fiscal/P10_servmenufisk.h"
#include "fiscal/P11_porezi.h"
#include "fiscal/P11_vreme.h"
#include "fiscal/P11_zaglavlja.h"
#include "journal/JournalText.h"
#include "service/P10_servdisp.h"
#include "service/P10_servmenuizv.h"
#include "service/P10_servmenutest.h"
#include "shell/P00_main.h"
#include "sim/PtyPrinter.h"
#include "support/RecordingDialogs.h"
#include "ui/TLabeledEdit.h"
#include "windowbase/OutputFolderFixture.h"
#include "windowbase/Recording.h"

#include <QCheckBox>
#include <QLineEdit>
#include <fstream>
#include <sstream>

namespace {

class RecordFromTheWindows : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        CreateWindows();
        FormMsg->SetMutexName(ProcessOwnName("DanovikTestMsg"));
        FormMainDanovik->ComPortFiskal.Port = printer.DevicePath();
        kept_ = &WindowRecord()->Entries();
    }
    void TearDown() override {
        WindowRecord()->SetJournal(*kept_);
        DestroyWindows();
        UiTest::TearDown();
    }

    // From here on the windows keep their rows in the journal at path, with the windows' notice.
    Journal& KeepIn(const std::filesystem::path& path) {
        journal_ = std::make_unique<Journal>(path.string());
        NoticeInABox(*journal_);
        WindowRecord()->SetJournal(*journal_);
        return *journal_;
    }

    static void Key(TFormMenuBase* menu, char key) { menu->FormKeyPress(key); }

    // Every service operation the record keeps, as the technician does it, in the order of a
    // printer fiscalized from scratch and then worked on.
    void Fiscalize() {
        FormIbfmFPNumber->FormShow();
        FormIbfmFPNumber->LEditIbfm->SetText("004711");
        FormIbfmFPNumber->ButtonUpisiClick();
        FormPib->FormShow();
        FormPib->LEditPib->SetText("123456789");
        FormPib->ButtonUpisiClick();
        FormVreme->Button31Click();
        FormZaglavlja->FormShow();
        FormZaglavlja->EditH0->setText("PRODAVNICA KOD MARE");
        FormZaglavlja->Button36Click();
        FormPorezi->FormShow();
        FormPorezi->findChildren<QCheckBox*>()[3]->setChecked(true);
        FormPorezi->ButtonUpisiClick();
        FormFiskalizacija->FormShow();
        FormFiskalizacija->Button1Click();
        Key(FormServMenuFisk, '7');
    }
    void WorkOnIt() {
        Key(FormServMenuTest, '9');
        Key(FormServMenuFisk, '8');
        Key(FormServMenuArt, '2');
        FormServArt->LEOd->SetText("100");
        FormServArt->LEKoliko->SetText("5");
        FormServArt->BitBtn1Click();
        Key(FormServMenuArt, '6');
        FormServDisp->LEGore->SetText("DOBRO DOSLI");
        FormServDisp->LEDole->SetText("KASA 1");
        FormServDisp->BitBtn1Click();
    }

    // The boxes of the operations themselves, the notice left out.
    std::vector<std::string> OperationBoxes() const {
        std::vector<std::string> boxes;
        for (const RecordingDialogs::Box& box : dialogs.Boxes())
            if (!box.text.startsWith("Servisni zapisnik"))
                boxes.push_back(box.text.toStdString());
        return boxes;
    }
    int Notices(const char* beginning) const {
        int count = 0;
        for (const RecordingDialogs::Box& box : dialogs.Boxes())
            count += box.text.startsWith("Servisni zapisnik") ? 1 : 0;
        for (const RecordingDialogs::Box& box : dialogs.Boxes())
            if (box.text.startsWith("Servisni zapisnik"))
                EXPECT_TRUE(box.text.startsWith(beginning) && box.kind == BoxKind::Warning)
                    << box.text.toStdString();
        return count;
    }

    sim::PtyPrinter printer;
    RecordingDialogs dialogs;
    InTemporaryDirectory directory;
    Journal* kept_ = nullptr;
    std::unique_ptr<Journal> journal_;
};

TEST_F(RecordFromTheWindows, AFiscalizationFromScratchLeavesOneRowPerInterventionWithItsValues) {
    Journal& journal = KeepIn(directory.Outer() / "journal.sqlite");
    Fiscalize();
    WorkOnIt();
    EXPECT_EQ(printer.WithModel([](sim::PrinterModel& m) { return m.State().Fiscalized; }), true);
    const std::vector<Intervention> rows = journal.Read();
    const std::pair<const char*, const char*> expected[] = {
        {"Upis IBFM", "АГ004711"},
        {"Upis PIB", "123456789"},
        {"Podesavanje vremena", nullptr},
        {"Upis zaglavlja", nullptr},
        {"Upis poreskih stopa", "А:20.00 Г:10.00 Д:0.00 Ђ:0.00"},
        {"Fiskalizacija", "АГ004711"},
        {"Dnevni izvestaj (Z)", ""},
        {"Citanje fiskalne memorije", "neprocitanih blokova: 0"},
        {"Cuvanje fiskalnih podataka", ""},
        {"Brisanje svih artikala", "bilo artikala: 3, ostalo: 1; brisanja: 4 (brojevi od 1 do 17)"},
        {"Punjenje artikala", "od 100 do 104, upisano artikala: 5"},
        {"Cuvanje artikala", "artikala: 6"},
        {"Tekst na displeju", "DOBRO DOSLI | KASA 1"},
    };
    ASSERT_EQ(rows.size(), std::size(expected)) << JournalListing(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Action, expected[i].first);
        if (expected[i].second != nullptr)
            EXPECT_EQ(rows[i].After, expected[i].second) << rows[i].Action;
        EXPECT_EQ(OutcomeText(rows[i]), OutcomeOk) << rows[i].Action;
        // The row of the new number belongs to the printer with it, as does every row after; the
        // tax number, first read after the number's row, is never given to it.
        EXPECT_EQ(rows[i].Ibfm, "АГ004711") << rows[i].Action;
        EXPECT_EQ(rows[i].Pib, i == 0 ? "" : "123456789") << rows[i].Action;
        EXPECT_FALSE(rows[i].Firmware.empty()) << rows[i].Action;
        EXPECT_EQ(rows[i].Port, printer.DevicePath());
    }
    EXPECT_EQ(rows[0].Before, "АГ001234");
    EXPECT_EQ(rows[1].Before, "100234567");
    EXPECT_EQ(rows[3].Before.rfind("0: DEMO PRODAVNICA | 1: BULEVAR OSLOBODJENJA 12", 0), 0u)
        << rows[3].Before;
    EXPECT_EQ(rows[3].After.rfind("0: PRODAVNICA KOD MARE | 1: BULEVAR OSLOBODJENJA 12", 0), 0u)
        << rows[3].After;
    EXPECT_EQ(rows[4].Before, "А:20.00 Г:10.00 Д:0.00");
    for (size_t i : {7u, 8u, 11u}) {
        EXPECT_EQ(std::filesystem::path(rows[i].FilePath).parent_path(), directory.Path());
        EXPECT_EQ(rows[i].FileSha256.size(), 64u);
        EXPECT_EQ(rows[i].FileSize, static_cast<long long>(std::filesystem::file_size(rows[i].FilePath)));
    }
    EXPECT_EQ(Notices(""), 0);
}

// A file that went to a folder the technician chose, the start folder taking no files, is kept
// with its place there.
TEST_F(RecordFromTheWindows, AFileWrittenToAChosenFolderIsKeptWhereItWent) {
    Journal& journal = KeepIn(directory.Outer() / "journal.sqlite");
    const std::filesystem::path chosen = directory.Outer() / "chosen";
    std::filesystem::create_directory(chosen);
    StartedFromUnwritableFolder started;
    dialogs.QueueFolder(QString::fromStdString(chosen.string()));
    Key(FormServMenuFisk, '8');

    const std::vector<Intervention> rows = journal.Read();
    ASSERT_EQ(rows.size(), 1u) << JournalListing(rows);
    EXPECT_EQ(rows[0].Action, "Cuvanje fiskalnih podataka");
    EXPECT_EQ(OutcomeText(rows[0]), OutcomeOk);
    EXPECT_EQ(std::filesystem::path(rows[0].FilePath).parent_path(), chosen);
    ASSERT_TRUE(std::filesystem::exists(rows[0].FilePath));
    EXPECT_EQ(rows[0].FileSize, static_cast<long long>(std::filesystem::file_size(rows[0].FilePath)));
}

// A refused write is kept with the printer's failure text.
TEST_F(RecordFromTheWindows, ARefusedWriteIsKeptWithItsFailure) {
    Journal& journal = KeepIn(directory.Outer() / "journal.sqlite");
    printer.WithModel([](sim::PrinterModel& m) { m.State().Fiscalized = true; });
    FormPib->FormShow();
    FormPib->LEditPib->SetText("123456789");
    FormPib->ButtonUpisiClick();
    const std::vector<Intervention> rows = journal.Read();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Completed);
    EXPECT_EQ(rows[0].Outcome.rfind("Greska 100!", 0), 0u) << rows[0].Outcome;
}

// A window that writes twice: the second row's value before is what the first wrote.
TEST_F(RecordFromTheWindows, ASecondWriteFromOneWindowTakesTheFirstAsItsValueBefore) {
    Journal& journal = KeepIn(directory.Outer() / "journal.sqlite");
    FormPib->FormShow();
    for (const char* pib : {"123456789", "987654321"}) {
        FormPib->LEditPib->SetText(pib);
        FormPib->ButtonUpisiClick();
    }
    FormZaglavlja->FormShow();
    for (const char* line : {"PRVA", "DRUGA"}) {
        FormZaglavlja->EditH0->setText(line);
        FormZaglavlja->Button36Click();
    }
    const std::vector<Intervention> rows = journal.Read();
    ASSERT_EQ(rows.size(), 4u) << JournalListing(rows);
    EXPECT_EQ(rows[0].Before, "100234567");
    EXPECT_EQ(rows[1].Before, "123456789");
    EXPECT_EQ(rows[1].After, "987654321");
    EXPECT_EQ(rows[3].Before.rfind("0: PRVA |", 0), 0u) << rows[3].Before;
    EXPECT_EQ(rows[3].After.rfind("0: DRUGA |", 0), 0u) << rows[3].After;
}

// A Z report on one printer, that printer swapped for another on the same port, and the
// second's IBFM window opened: the Z row names the first printer; the second's rows the second.
TEST_F(RecordFromTheWindows, APrinterSwappedOnThePortNeverReachesAnEarlierRow) {
    Journal& journal = KeepIn(directory.Outer() / "journal.sqlite");
    printer.WithModel([](sim::PrinterModel& m) { m.State().Ibfm = std::string(sim::IbfmPrefix) + "111111"; });
    Key(FormServMenuFisk, '7');
    printer.WithModel([](sim::PrinterModel& m) { m.State().Ibfm = std::string(sim::IbfmPrefix) + "222222"; });
    FormIbfmFPNumber->FormShow();
    Key(FormServMenuFisk, '7');
    const std::vector<Intervention> rows = journal.Read();
    ASSERT_EQ(rows.size(), 2u) << JournalListing(rows);
    EXPECT_EQ(rows[0].Action, "Dnevni izvestaj (Z)");
    EXPECT_EQ(rows[0].Ibfm, "АГ111111");
    EXPECT_EQ(rows[1].Ibfm, "АГ222222");
}

struct Place {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& outer)> prepare;
    const char* notice;
};

class RecordNotKept : public RecordFromTheWindows, public ::testing::WithParamInterface<Place> {};

// Every service operation does what it does with a record kept, with the same boxes, and the
// technician is told once.
TEST_P(RecordNotKept, StopsNoServiceOperationAndSaysSoOnce) {
    std::vector<std::string> usual;
    {
        sim::PtyPrinter reference;
        FormMainDanovik->ComPortFiskal.Port = reference.DevicePath();
        FormMainDanovik->ComPortFiskal.Close();
        KeepIn(directory.Outer() / "kept" / "journal.sqlite");
        Fiscalize();
        WorkOnIt();
        usual = OperationBoxes();
        dialogs.Clear();
        FormMainDanovik->ComPortFiskal.Close();
        FormMainDanovik->ComPortFiskal.Port = printer.DevicePath();
    }
    const std::filesystem::path path = GetParam().prepare(directory.Outer());
    std::error_code ignored;
    KeepIn(path);
    Fiscalize();
    WorkOnIt();
    EXPECT_EQ(printer.WithModel([](sim::PrinterModel& m) { return m.State().Fiscalized; }), true);
    EXPECT_EQ(printer.WithModel([](sim::PrinterModel& m) { return m.State().Articles.size(); }), 6u);
    // The file names carry the number, so they are the same whatever the record does.
    EXPECT_GE(usual.size(), 10u);
    EXPECT_EQ(OperationBoxes(), usual);
    EXPECT_EQ(Notices(GetParam().notice), 1);
    // A damaged journal is kept aside byte for byte, and the new one holds every row.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ignored))
        if (entry.path().filename().string().rfind("journal.sqlite.corrupt-", 0) == 0) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            EXPECT_EQ(bytes.str(), std::string(6000, 'q'));
            ++aside;
        }
    const bool damaged = std::string(GetParam().name) == "Damaged";
    EXPECT_EQ(aside, damaged ? 1 : 0);
    EXPECT_EQ(journal_->Read().size(), damaged ? 13u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Places, RecordNotKept,
                         ::testing::Values(Place{"NoFolderCanBeMade",
                                                 [](const std::filesystem::path& outer) {
                                                     std::ofstream(outer / "data")
                                                         << "a file where the folder should be";
                                                     return outer / "data" / "danovik" / "journal.sqlite";
                                                 },
                                                 "Servisni zapisnik se ne vodi: ne moze da se otvori."},
                                           Place{"Damaged",
                                                 [](const std::filesystem::path& outer) {
                                                     std::filesystem::create_directories(outer / "damaged");
                                                     std::ofstream(outer / "damaged" / "journal.sqlite")
                                                         << std::string(6000, 'q');
                                                     return outer / "damaged" / "journal.sqlite";
                                                 },
                                                 "Servisni zapisnik je bio ostecen i sklonjen je kao"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
