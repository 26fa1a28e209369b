// The window of the service record: F3 opens it from the main window, its filters and sorting,
// the CSV of the rows shown and the report of one printer as a PDF.
#include "MainWindowFixture.h"

#include "commands/InTemporaryDirectory.h"
#include "journal/JournalText.h"
#include "shell/JournalModel.h"
#include "shell/JournalWindow.h"
#include "support/ModalTestHelper.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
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

    InTemporaryDirectory directory;
    Journal journal{(directory.Outer() / "journal.sqlite").string()};
    std::unique_ptr<TFormJournal> window;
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

} // namespace
