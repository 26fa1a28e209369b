#pragma once

#include "journal/CompanyServer.h"
#include "journal/Journal.h"
#include "journal/Visit.h"
#include "ui/TForm.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QTemporaryDir;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class JournalModel;

// The service record: the interventions in a table, filtered by printer, by date and by a search,
// and sorted by any column; "Izvestaj" saves the chosen printer's record between the dates as a
// PDF, "Servisni list" the page of the service booklet for the selected row's visit (that
// printer, that day), "CSV" the rows shown. Each goes to the folder the program writes its files
// to, and the window says where. The technician set here ("Serviser") is on every row written
// from then on; the selected row takes notes with the seals, and its printer a serial number
// typed where the printer does not give one. The table reads its rows a page at a time
// (JournalModel): a record of years opens at once. "Cela firma" shows instead the chosen
// printer's whole history from the company's record (every technician's rows, read into a copy
// of their own that the report, the service booklet's page and the CSV are made from; nothing is
// written there); the company's record's address is set here too.
class TFormJournal : public TForm {
    Q_OBJECT
public:
    explicit TFormJournal(QWidget* parent = nullptr);
    ~TFormJournal() override;

    // The journal shown; the program's record unless set (a test's).
    void SetJournal(Journal* journal) { journal_ = journal; }
    // Reads one printer's history from the company's record; the server at the URL kept unless
    // set (a test's). Rows, or the problem with none.
    using CompanyReader =
        std::function<std::vector<CompanyRow>(const std::string& printer, CompanyProblem& problem)>;
    void SetCompanyReader(CompanyReader reader) { companyReader_ = std::move(reader); }

    QComboBox* ComboPrinter;
    QCheckBox* CheckCompany;
    QLineEdit* EditCompany;
    QPushButton* ButtonCompany;
    QDateEdit* EditFrom;
    QDateEdit* EditTo;
    QLineEdit* EditSearch;
    QPushButton* ButtonOsvezi;
    QLineEdit* EditTechnician;
    QLineEdit* EditLicence;
    QPushButton* ButtonServiser;
    QTableView* Table;
    JournalModel* Model;
    QPlainTextEdit* ViewNotes;
    QLineEdit* EditNote;
    QLineEdit* EditSealsRemoved;
    QLineEdit* EditSealsPlaced;
    QPushButton* ButtonBeleska;
    QLineEdit* EditSerial;
    QPushButton* ButtonSerijski;
    QPushButton* ButtonIzvestaj;
    QPushButton* ButtonServisniList;
    QPushButton* ButtonCsv;
    QLabel* LabelSaved;

    void FormShow() override;
    void Refresh();
    // The number of the printer the report is of: the one chosen above the table, or that of
    // the selected row; empty when neither names one.
    std::string ChosenPrinter() const;
    // Writes the report or the CSV; the full name of the file written, empty after a failure
    // (which is shown).
    QString SaveReport();
    QString SaveServiceSheet();
    QString SaveCsv();
    // Keeps the technician typed above (in the program's record and the user's settings).
    void SaveTechnician();
    // Adds the note typed below to the selected row; false when there is none to add, or it
    // could not be kept (which is shown).
    bool AddNote();
    // Keeps the serial number typed below for the selected row's printer.
    bool SaveSerial();
    // "Cela firma" on: the chosen printer's history from the company's record; false when there
    // is none to show (which is shown), and the laptop's record stays.
    bool ShowCompany(bool on);
    // Keeps the company's record's address typed above; false when it cannot be used (shown).
    bool SaveCompanyUrl();

    // What the filters above the table let through, as the CSV holds it.
    const JournalFilter& Filter() const;

private:
    Journal& Source();
    void FillPrinters();
    void ShowRows();
    // The notes and the serial number of the selected row.
    void ShowSelected();
    const Intervention* Selected() const;

    // Whether "Cela firma" shows the company's copy; a note or a serial number goes nowhere then.
    bool CompanyShown(const char* what) const;

    Journal* journal_ = nullptr;
    CompanyReader companyReader_;
    std::unique_ptr<QTemporaryDir> companyFolder_;
    std::unique_ptr<Journal> companyCopy_;
};

// The report of one printer's interventions as the PDF shows it: the printer's identity, the
// dates and the technician above, the interventions as a table, each with its notes.
QString JournalReportHtml(const std::vector<Intervention>& rows, const std::vector<InterventionNote>& notes,
                          const std::string& technician, const std::string& from = {},
                          const std::string& to = {});
// The page of the service booklet for one visit: the owner, the device, each intervention with
// its values before and after, the seals, the technician and the lines for the signatures.
QString ServiceSheetHtml(const Visit& visit, const std::string& technician, const std::string& licence);
// Writes the HTML as an A4 PDF through Qt's print support; false when it cannot.
bool PrintReportPdf(const QString& html, const QString& fileName, bool landscape = true);

extern TFormJournal* FormJournal;
