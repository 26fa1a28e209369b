// The window of the service record: F3 opens it from the main window, its filters, search and
// sorting, the CSV of the rows shown, the report of one printer as a PDF, the technician, the
// notes with seals, the serial typed for a printer, and the page of the service booklet.
#include "MainWindowFixture.h"

#include "commands/InTemporaryDirectory.h"
#include "journal/JournalText.h"
#include "shell/JournalModel.h"
#include "shell/JournalWindow.h"
#include "support/ModalTestHelper.h"
#include "windowbase/PortSettings.h"
#include "windowbase/Recording.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>

namespace {

class JournalWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        const std::tuple<const char*, const char*, const char*, const char*> rows[] = {
            {"АГ001234", "2026-03-02 09:15:00 +0100", "Upis PIB", "0"},
            {"АГ001234", "2026-03-02 09:20:00 +0100", "Citanje fiskalne memorije", "0"},
            {"АГ009999", "2026-04-10 14:00:00 +0200", "Dnevni izvestaj (Z)", "Greska 100!"},
            {"АГ001234", "2026-05-01 08:00:00 +0200", "Brisanje svih artikala", ""},
        };
        for (const auto& [ibfm, local, action, outcome] : rows) {
            Intervention row;
            row.Run = "run";
            row.User = "serviser";
            row.Version = "1.4.0";
            row.Port = "/dev/ttyUSB0";
            row.Ibfm = ibfm;
            row.Pib = "100234567";
            row.Firmware = "1.22SR";
            row.TimeLocal = local;
            row.TimeUtc = std::string(local).substr(0, 19);
            row.Action = action;
            const long long id = journal.Begin(row);
            if (std::string(outcome).empty())
                continue;
            Intervention done;
            done.Outcome = outcome;
            journal.Complete(id, done);
        }
        window = std::make_unique<TFormJournal>();
        window->SetJournal(&journal);
        FormJournal = window.get();
    }
    void TearDown() override {
        FormJournal = nullptr;
        window.reset();
        MainWindowTest::TearDown();
    }

    std::vector<std::string> Column(int column) const {
        std::vector<std::string> cells;
        for (int r = 0; r < window->Model->rowCount(); ++r)
            cells.push_back(window->Model->index(r, column).data().toString().toStdString());
        return cells;
    }

    // The row shown with this action; -1 when none is.
    int RowOf(const std::string& action) const {
        for (int r = 0; r < window->Model->rowCount(); ++r)
            if (window->Model->index(r, 3).data().toString().toStdString() == action)
                return r;
        return -1;
    }

    void Search(const QString& text) {
        window->EditSearch->setText(text);
        emit window->EditSearch->returnPressed();
    }

    // The text of a PDF as pdftotext reads it; empty when poppler-utils are not installed.
    static QString PdfText(const QString& name, const QStringList& options = {}) {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            return {};
        QProcess reader;
        reader.start(pdftotext, options + QStringList{name, "-"});
        reader.waitForFinished(20000);
        return QString::fromUtf8(reader.readAllStandardOutput());
    }

    InTemporaryDirectory directory;
    Journal journal{(directory.Outer() / "journal.sqlite").string()};
    std::unique_ptr<TFormJournal> window;
};

// The technician of the program: nobody unless set, and set back to nobody after each test (the
// program's record lives as long as the test program).
class JournalBookletWindowTest : public JournalWindowTest {
protected:
    void TearDown() override {
        StoreTechnician("", "");
        JournalWindowTest::TearDown();
    }
};

TEST_F(JournalWindowTest, F3OpensItFromTheMainWindowAndSendsNothing) {
    QWidget* opened = nullptr;
    OnNextModal([&](QWidget* active) {
        opened = active;
        if (active != nullptr)
            PressKey(active, Qt::Key_Escape);
    });
    PressKey(main.get(), Qt::Key_F3);
    EXPECT_EQ(opened, window.get());
    EXPECT_EQ(window->windowTitle(), "Servisni zapisnik");
    EXPECT_EQ(window->Model->rowCount(), 4);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(JournalWindowTest, FiltersByPrinterAndDateAndSortsByAnyColumn) {
    window->FormShow();
    EXPECT_EQ(window->EditFrom->date(), QDate(2026, 3, 2)) << "from the first row on";
    EXPECT_EQ(window->EditTo->date(), QDate::currentDate());
    EXPECT_EQ(window->ComboPrinter->count(), 3);
    EXPECT_EQ(window->LabelSaved->text().toStdString(), "Zapisnik: " + journal.Path());
    // Newest first.
    EXPECT_EQ(Column(6), (std::vector<std::string>{NoOutcome, "Greska 100!", OutcomeOk, OutcomeOk}));

    window->ComboPrinter->setCurrentIndex(window->ComboPrinter->findText("АГ001234"));
    emit window->ComboPrinter->activated(window->ComboPrinter->currentIndex());
    EXPECT_EQ(Column(3),
              (std::vector<std::string>{"Brisanje svih artikala", "Citanje fiskalne memorije", "Upis PIB"}));
    window->EditFrom->setDate(QDate(2026, 4, 1));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Brisanje svih artikala"}));
    window->ComboPrinter->setCurrentIndex(0);
    emit window->ComboPrinter->activated(0);
    window->EditTo->setDate(QDate(2026, 4, 30));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Dnevni izvestaj (Z)"}));

    window->Refresh();
    window->Table->sortByColumn(3, Qt::AscendingOrder);
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Brisanje svih artikala", "Citanje fiskalne memorije",
                                                   "Dnevni izvestaj (Z)", "Upis PIB"}));
    window->Table->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(Column(0).front(), "2026-05-01 08:00:00");
    // The report follows the row selected after sorting, not the row's place before it.
    window->Table->setCurrentIndex(window->Model->index(3, 0));
    EXPECT_EQ(window->ChosenPrinter(), "АГ001234");
    window->Table->setCurrentIndex(window->Model->index(1, 0));
    EXPECT_EQ(window->ChosenPrinter(), "АГ009999");
}

TEST_F(JournalWindowTest, CsvHoldsTheRowsShownInTheFolderOfTheFiles) {
    window->FormShow();
    window->ComboPrinter->setCurrentIndex(window->ComboPrinter->findText("АГ009999"));
    emit window->ComboPrinter->activated(window->ComboPrinter->currentIndex());
    const QString name = window->SaveCsv();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(QFileInfo(name).absolutePath().toStdString(), directory.Path().string());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.toStdString(), JournalCsv(journal.Read(window->Filter())));
    EXPECT_EQ(bytes.count("\r\n"), 2);
    EXPECT_TRUE(bytes.contains("Dnevni izvestaj (Z)"));
    EXPECT_TRUE(window->LabelSaved->text().contains(name));
}

// Whose row it is: a colleague's rows merged into this record show her name and her laptop,
// this record's own rows this laptop; the list sorts by the laptop.
TEST_F(JournalWindowTest, MergedRowsNameTheirTechnicianAndLaptop) {
    std::filesystem::create_directories(directory.Outer() / "ana");
    const std::string other = (directory.Outer() / "ana" / "journal.sqlite").string();
    Laptop anas;
    {
        Journal ana(other);
        Intervention row;
        row.Run = "run";
        row.User = "ana";
        row.Version = "1.4.0";
        row.Port = "/dev/ttyS0";
        row.Ibfm = "АГ001234";
        row.Action = "Fiskalizacija";
        row.TimeLocal = "2026-03-01 10:00:00 +0100";
        row.TimeUtc = "2026-03-01 09:00:00";
        row.Technician = "Ana Jovic";
        row.Licence = "17";
        Intervention done;
        done.Outcome = "0";
        ana.Complete(ana.Begin(row), done);
        anas = ana.ThisLaptop();
    }
    MergeCount count;
    std::string why;
    ASSERT_TRUE(journal.Merge({other}, count, why)) << why;
    ASSERT_NE(anas.Id, journal.ThisLaptop().Id);

    window->FormShow();
    EXPECT_EQ(window->Model->headerData(12, Qt::Horizontal).toString(), "Racunar");
    const std::string mine = LaptopText(journal.ThisLaptop().Id, journal.ThisLaptop().Host);
    const std::string hers = LaptopText(anas.Id, anas.Host);
    // Newest first: the fixture's four rows, then Ana's.
    EXPECT_EQ(Column(12), (std::vector<std::string>{mine, mine, mine, mine, hers}));
    EXPECT_EQ(Column(10), (std::vector<std::string>{"", "", "", "", "Ana Jovic (licenca 17)"}));
    window->Table->sortByColumn(12, Qt::AscendingOrder);
    const std::vector<std::string> sorted = Column(12);
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), hers), 1);
    EXPECT_EQ(sorted.front() == hers ? sorted.back() : sorted.front(), mine);
    EXPECT_EQ(sorted.front() == hers,
              anas.Host + " " + anas.Id < journal.ThisLaptop().Host + " " + journal.ThisLaptop().Id);
}

// The report of one printer: its identity and technician above, its interventions only; pdftotext
// reads them back.
TEST_F(JournalWindowTest, TheReportOfOnePrinterIsAPdfOfItsInterventions) {
    window->FormShow();
    window->Table->setCurrentIndex(window->Model->index(0, 0));
    dialogs.Clear();
    const QString name = window->SaveReport();
    ASSERT_FALSE(name.isEmpty()) << (dialogs.Boxes().empty() ? "" : dialogs.Boxes()[0].text.toStdString());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith("AG001234_zapisnik_"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_TRUE(window->LabelSaved->text().contains(name));
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed to read the report back";
    QProcess reader;
    reader.start(pdftotext, {name, "-"});
    ASSERT_TRUE(reader.waitForFinished(20000));
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    for (const char* expected : {"Servisni zapisnik", "АГ001234", "100234567", "serviser", "Upis PIB",
                                 "Citanje fiskalne memorije", "Brisanje svih artikala", NoOutcome})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Dnevni izvestaj")) << "another printer's intervention";
}

TEST_F(JournalWindowTest, AReportNeedsAPrinter) {
    window->FormShow();
    window->Table->setCurrentIndex(QModelIndex());
    EXPECT_TRUE(window->SaveReport().isEmpty());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Izaberite stampac (IBFM) iznad tabele ili red u tabeli.");
    EXPECT_TRUE(directory.Names().empty());
}

// A list longer than the pages kept: every row shows where its order puts it, across the pages,
// and the row selected stays selected when the list is sorted again.
TEST_F(JournalWindowTest, AListOfManyPagesShowsEveryRowInItsPlace) {
    constexpr int Count = JournalModel::PageRows * (static_cast<int>(JournalModel::PagesKept) + 2) + 7;
    for (int i = 0; i < Count; ++i) {
        Intervention row;
        row.Run = "run";
        row.User = "serviser";
        row.Version = "1.4.0";
        row.Port = "/dev/ttyUSB0";
        row.Ibfm = "АГ005555";
        char action[32], utc[32];
        std::snprintf(action, sizeof action, "Akcija %05d", (i * 7919) % Count);
        std::snprintf(utc, sizeof utc, "2026-06-01 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
        row.Action = action;
        row.TimeUtc = utc;
        row.TimeLocal = std::string(utc) + " +0000";
        ASSERT_GT(journal.Begin(row), 0);
    }
    window->FormShow();
    ASSERT_EQ(window->Model->rowCount(), Count + 4);
    // Newest first: the last row made is the first shown, the first made the last of its day.
    EXPECT_EQ(window->Model->index(0, 0).data().toString().toStdString(), "2026-06-01 01:16:54");
    window->ComboPrinter->setCurrentIndex(window->ComboPrinter->findText("АГ005555"));
    emit window->ComboPrinter->activated(window->ComboPrinter->currentIndex());
    ASSERT_EQ(window->Model->rowCount(), Count);
    window->Table->sortByColumn(3, Qt::AscendingOrder);
    std::vector<std::string> actions = Column(3);
    for (int r = 0; r < Count; ++r) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "Akcija %05d", r);
        ASSERT_EQ(actions[static_cast<size_t>(r)], expected) << "row " << r;
    }
    const int chosen = JournalModel::PageRows * 3 + 11;
    window->Table->setCurrentIndex(window->Model->index(chosen, 0));
    const std::string time = window->Model->index(chosen, 0).data().toString().toStdString();
    window->Table->sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(window->Table->currentIndex().row(), Count - 1 - chosen);
    EXPECT_EQ(window->Table->currentIndex().data().toString().toStdString(), time);
}

// "Serviser": kept in the program's record and the user's settings, shown again when the window
// opens, and on every row written from then on, never on one written before.
TEST_F(JournalBookletWindowTest, TheTechnicianSetOnceIsOnEveryNewRow) {
    ServiceRecord* record = WindowRecord();
    Journal& programs = record->Entries();
    record->SetJournal(journal);
    window->FormShow();
    window->EditTechnician->setText("  Petar Petrovic ");
    window->EditLicence->setText("L-77");
    window->ButtonServiser->click();
    EXPECT_EQ(record->TechnicianName(), "Petar Petrovic");
    EXPECT_EQ(record->TechnicianLicence(), "L-77");
    EXPECT_EQ(UserSettings()->value("technician/name").toString(), "Petar Petrovic");
    EXPECT_EQ(UserSettings()->value("technician/licence").toString(), "L-77");
    EXPECT_EQ(window->LabelSaved->text(), "Serviser je sacuvan: Petar Petrovic (licenca L-77)");
    {
        JournalEntry entry(record, "Upis PIB");
        entry.Succeeded();
    }
    record->SetJournal(programs);
    window->Refresh();
    EXPECT_EQ(Column(10), (std::vector<std::string>{"Petar Petrovic (licenca L-77)", "", "", "", ""}));

    TFormJournal again;
    again.SetJournal(&journal);
    again.FormShow();
    EXPECT_EQ(again.EditTechnician->text(), "Petar Petrovic");
    EXPECT_EQ(again.EditLicence->text(), "L-77");
}

// A note with its seals on the selected row: shown under the table, dated and signed, the row's
// own values unchanged; without a row or without anything to say, a box and no note.
TEST_F(JournalBookletWindowTest, ANoteWithSealsGoesOnTheSelectedRowOnly) {
    StoreTechnician("Ana Anic", "9");
    window->FormShow();
    const std::vector<std::string> before = Column(4), after = Column(5), outcome = Column(6);
    window->Table->setCurrentIndex(QModelIndex());
    window->EditNote->setText("Kupac: Prodavnica Lipa, nalog 17");
    EXPECT_FALSE(window->AddNote());
    const int r = RowOf("Upis PIB");
    window->Table->setCurrentIndex(window->Model->index(r, 0));
    window->EditNote->clear();
    EXPECT_FALSE(window->AddNote());
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Izaberite red u tabeli.");
    EXPECT_EQ(dialogs.Boxes()[1].text, "Upisite belesku ili plombe.");

    window->EditNote->setText("Kupac: Prodavnica Lipa, nalog 17");
    window->EditSealsRemoved->setText("P-0041");
    window->EditSealsPlaced->setText("P-0042");
    window->ButtonBeleska->click();
    EXPECT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_TRUE(window->EditNote->text().isEmpty() && window->EditSealsRemoved->text().isEmpty());
    const Intervention* row = window->Model->Row(r);
    ASSERT_NE(row, nullptr);
    const std::vector<InterventionNote> notes = journal.Notes({row->Id});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Technician, "Ana Anic");
    EXPECT_EQ(window->ViewNotes->toPlainText().toStdString(), NoteText(notes[0]));
    EXPECT_TRUE(
        window->ViewNotes->toPlainText().contains("Kupac: Prodavnica Lipa, nalog 17; skinute plombe: P-0041; "
                                                  "postavljene plombe: P-0042 [Ana Anic (licenca 9)]"));
    window->Refresh();
    EXPECT_EQ(Column(4), before);
    EXPECT_EQ(Column(5), after);
    EXPECT_EQ(Column(6), outcome);
    window->Table->setCurrentIndex(window->Model->index(RowOf("Citanje fiskalne memorije"), 0));
    EXPECT_TRUE(window->ViewNotes->toPlainText().isEmpty()) << "another row's notes";
}

// The search: a printer's number typed in Latin or Cyrillic letters or by its digits, a tax
// number, a note's text and seal, a serial number typed for a printer; the dates still hold.
TEST_F(JournalWindowTest, TheSearchFindsRowsByPrinterTaxNumberSerialAndNote) {
    window->FormShow();
    window->Table->setCurrentIndex(window->Model->index(RowOf("Dnevni izvestaj (Z)"), 0));
    window->EditNote->setText("servis kod kupca Lipa");
    window->EditSealsPlaced->setText("P-0099");
    ASSERT_TRUE(window->AddNote());
    const std::vector<std::string> first = {"Brisanje svih artikala", "Citanje fiskalne memorije",
                                            "Upis PIB"};
    const std::pair<QString, std::vector<std::string>> cases[] = {
        {"AG001234", first},
        {"АГ001234", first},
        {"001234", first},
        {"AG9999", {"Dnevni izvestaj (Z)"}},
        {"100234567",
         {"Brisanje svih artikala", "Dnevni izvestaj (Z)", "Citanje fiskalne memorije", "Upis PIB"}},
        {"lipa", {"Dnevni izvestaj (Z)"}},
        {"P-0099", {"Dnevni izvestaj (Z)"}},
        {"nema toga", {}},
        {"", {"Brisanje svih artikala", "Dnevni izvestaj (Z)", "Citanje fiskalne memorije", "Upis PIB"}},
    };
    for (const auto& [text, actions] : cases) {
        Search(text);
        EXPECT_EQ(Column(3), actions) << text.toStdString();
    }
    Search("AG001234");
    window->EditTo->setDate(QDate(2026, 3, 31));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Citanje fiskalne memorije", "Upis PIB"}));

    // A serial number typed for a printer whose replies gave none: on its rows, and found.
    window->Table->setCurrentIndex(window->Model->index(0, 0));
    window->EditSerial->setText("SN-4711");
    window->ButtonSerijski->click();
    EXPECT_EQ(Column(11), (std::vector<std::string>{"SN-4711", "SN-4711"}));
    window->Refresh();
    Search("4711");
    EXPECT_EQ(Column(3), first);
    EXPECT_EQ(window->Filter().Search, "4711");
}

// The report of a printer between the dates of the window: the rows of those dates only, each
// with its technician and notes.
TEST_F(JournalBookletWindowTest, TheReportIsOfTheDatesShownWithTechnicianAndNotes) {
    window->FormShow();
    window->Table->setCurrentIndex(window->Model->index(RowOf("Upis PIB"), 0));
    window->EditNote->setText("nalog 17");
    ASSERT_TRUE(window->AddNote());
    window->EditTo->setDate(QDate(2026, 3, 31));
    window->Table->setCurrentIndex(window->Model->index(RowOf("Upis PIB"), 0));
    const QString name = window->SaveReport();
    ASSERT_FALSE(name.isEmpty());
    const QString text = PdfText(name);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed to read the report back";
    for (const char* expected : {"Period:", "od 02.03.2026 do 31.03.2026", "Upis PIB",
                                 "Citanje fiskalne memorije", "nalog 17", "Serviser", "Korisnik"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Brisanje svih artikala")) << "a row after the dates";
}

// The page of the service booklet for one visit: the rows of the selected row's printer on its
// day, the owner from the header lines the record holds, the device, the seals of the notes,
// the technician with his licence and the lines for both signatures, on an A4 page upright.
TEST_F(JournalBookletWindowTest, TheServiceSheetIsThePageOfOneVisit) {
    Intervention headers;
    headers.Run = "run";
    headers.User = "serviser";
    headers.Version = "1.4.0";
    headers.Port = "/dev/ttyUSB0";
    headers.Ibfm = "АГ001234";
    headers.Pib = "100234567";
    headers.Serial = "00060123";
    headers.Technician = "Petar Petrovic";
    headers.Licence = "L-77";
    headers.Action = "Upis zaglavlja";
    headers.Before = "0: STARI NAZIV";
    headers.After = "0: PRODAVNICA LIPA | 1: Glavna 5, Novi Sad | 2: ";
    headers.TimeLocal = "2026-03-02 09:10:00 +0100";
    headers.TimeUtc = "2026-03-02 08:10:00";
    Intervention done;
    done.Outcome = "0";
    journal.Complete(journal.Begin(headers), done);
    window->FormShow();
    window->Table->setCurrentIndex(QModelIndex());
    EXPECT_TRUE(window->SaveServiceSheet().isEmpty());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    window->Table->setCurrentIndex(window->Model->index(RowOf("Citanje fiskalne memorije"), 0));
    window->EditSealsRemoved->setText("P-0041");
    window->EditSealsPlaced->setText("P-0042, P-0043");
    ASSERT_TRUE(window->AddNote());

    const QString name = window->SaveServiceSheet();
    ASSERT_FALSE(name.isEmpty()) << (dialogs.Boxes().size() < 2 ? "" : dialogs.Boxes()[1].text.toStdString());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith("AG001234_servisni_list_20260302_"));
    EXPECT_TRUE(window->LabelSaved->text().contains(name));
    const QString text = PdfText(name);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed to read the page back";
    for (const char* expected :
         {"SERVISNI LIST", "poseta 02.03.2026", "PRODAVNICA LIPA", "Glavna 5, Novi Sad", "100234567",
          "АГ001234", "00060123", "1.22SR", "Upis zaglavlja", "Upis PIB", "Citanje fiskalne memorije",
          "STARI NAZIV", "P-0041", "P-0042, P-0043", "Petar Petrovic", "L-77", "Potpis servisera",
          "Potpis vlasnika (korisnika)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Brisanje svih artikala")) << "another day's visit";
    EXPECT_FALSE(text.contains("Dnevni izvestaj")) << "another printer";
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (!pdfinfo.isEmpty()) {
        QProcess info;
        info.start(pdfinfo, {name});
        info.waitForFinished(20000);
        const QString size =
            QString::fromUtf8(info.readAllStandardOutput()).section("Page size:", 1).section('\n', 0, 0);
        const QStringList points = size.simplified().split(' ');
        ASSERT_GE(points.size(), 3) << size.toStdString();
        EXPECT_NEAR(points[0].toDouble(), 595.3, 1.0) << size.toStdString();
        EXPECT_NEAR(points[2].toDouble(), 841.9, 1.0) << "A4 upright: " << size.toStdString();
    }
}

} // namespace

// "Cela firma": the chosen printer's history as the company's record gives it, every technician's
// rows, with the report made from it; nothing is written into it, and off again the laptop's
// record is back. A server that refuses says so, and the laptop's record stays.
TEST_F(JournalWindowTest, TheWholeCompanysHistoryOfOnePrinter) {
    std::vector<CompanyRow> company(2);
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"11111111-1111-4111-8111-111111111111", "Prvi Serviser", "2025-01-10 10:00:00"},
        {"22222222-2222-4222-8222-222222222222", "Drugi Serviser", "2025-06-11 11:00:00"}};
    for (size_t i = 0; i < 2; ++i) {
        Intervention& row = company[i].Row;
        std::tie(row.Uuid, row.Technician, row.TimeUtc) = rows[i];
        row.TimeLocal = row.TimeUtc + " +0100";
        row.Run = "run";
        row.User = "serviser";
        row.Version = "1.4.0";
        row.Port = "/dev/ttyS0";
        row.Ibfm = "АГ001234";
        row.Action = "Fiskalizacija";
        row.Completed = true;
        row.Outcome = "0";
    }
    InterventionNote note;
    note.Text = "zamenjen displej";
    note.SealsPlaced = "P-9";
    company[1].Notes.push_back(note);
    std::string asked;
    CompanyProblem refusal;
    window->SetCompanyReader([&](const std::string& printer, CompanyProblem& problem) {
        asked = printer;
        problem = refusal;
        return refusal.What == CompanyProblem::None ? company : std::vector<CompanyRow>{};
    });
    window->FormShow();
    window->ComboPrinter->setCurrentIndex(window->ComboPrinter->findData("АГ001234"));

    ASSERT_TRUE(window->ShowCompany(true));
    EXPECT_EQ(asked, "АГ001234");
    EXPECT_TRUE(window->CheckCompany->isChecked());
    EXPECT_EQ(window->Model->rowCount(), 2);
    const std::vector<std::string> technicians = Column(10);
    EXPECT_NE(std::find(technicians.begin(), technicians.end(), "Drugi Serviser"), technicians.end())
        << ::testing::PrintToString(technicians);
    const QString report = window->SaveReport();
    ASSERT_FALSE(report.isEmpty());
    if (const QString text = PdfText(report); !text.isEmpty()) {
        EXPECT_TRUE(text.contains("Drugi Serviser")) << text.toStdString();
        EXPECT_TRUE(text.contains("P-9")) << text.toStdString();
    }
    window->Table->setCurrentIndex(window->Model->index(0, 0));
    window->EditNote->setText("ne ide u kopiju");
    dialogs.Clear();
    EXPECT_FALSE(window->AddNote());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(dialogs.Boxes()[0].text.contains("Cela firma"));

    ASSERT_TRUE(window->ShowCompany(false));
    EXPECT_FALSE(window->CheckCompany->isChecked());
    EXPECT_EQ(window->Model->rowCount(), 3) << "the laptop's rows of that printer";

    refusal.What = CompanyProblem::Refused;
    refusal.Detail = "password authentication failed";
    dialogs.Clear();
    EXPECT_FALSE(window->ShowCompany(true));
    EXPECT_FALSE(window->CheckCompany->isChecked());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text.toStdString(), CompanyProblemText(refusal));
    EXPECT_EQ(window->Model->rowCount(), 3);
}

// The address of the company's record is kept only when it can be used: never with a password.
TEST_F(JournalWindowTest, TheCompanysAddressIsKeptWithoutAPassword) {
    // The user's settings are the machine's: none is left there, whatever fails.
    struct Forget {
        ~Forget() { StoreCompanyRecordUrl(""); }
    } forget;
    window->FormShow();
    window->EditCompany->setText("postgresql://serviser:tajna@server/firma");
    EXPECT_FALSE(window->SaveCompanyUrl());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_TRUE(dialogs.Boxes()[0].text.contains("password"));
    EXPECT_EQ(CompanyRecordUrl(), "");
    window->EditCompany->setText("postgresql://serviser@/firma?host=/nonexistent&sslmode=verify-full");
    EXPECT_TRUE(window->SaveCompanyUrl());
    EXPECT_EQ(CompanyRecordUrl(), "postgresql://serviser@/firma?host=/nonexistent&sslmode=verify-full");
    window->EditCompany->clear();
    EXPECT_TRUE(window->SaveCompanyUrl());
    EXPECT_EQ(CompanyRecordUrl(), "");
}
