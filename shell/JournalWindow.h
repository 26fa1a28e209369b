#pragma once

#include "journal/Journal.h"
#include "ui/TForm.h"

#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class JournalModel;

// The service record: the interventions in a table, filtered by printer and by date and sorted
// by any column; "Izvestaj" saves the chosen printer's record as a PDF, "CSV" the rows shown.
// Both go to the folder the program writes its files to, and the window says where. The table
// reads its rows a page at a time (JournalModel): a record of years opens at once.
class TFormJournal : public TForm {
    Q_OBJECT
public:
    explicit TFormJournal(QWidget* parent = nullptr);

    // The journal shown; the program's record unless set (a test's).
    void SetJournal(Journal* journal) { journal_ = journal; }

    QComboBox* ComboPrinter;
    QDateEdit* EditFrom;
    QDateEdit* EditTo;
    QPushButton* ButtonOsvezi;
    QTableView* Table;
    JournalModel* Model;
    QPushButton* ButtonIzvestaj;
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
    QString SaveCsv();

    // What the filters above the table let through, as the CSV holds it.
    const JournalFilter& Filter() const;

private:
    Journal& Source();
    void FillPrinters();
    void ShowRows();

    Journal* journal_ = nullptr;
};

// The report of one printer's interventions as the PDF shows it: the printer's identity and
// the technician above, the interventions as a table.
QString JournalReportHtml(const std::vector<Intervention>& rows, const std::string& technician);
// Writes the HTML as an A4 landscape PDF through Qt's print support; false when it cannot.
bool PrintReportPdf(const QString& html, const QString& fileName);

extern TFormJournal* FormJournal;
