/*
 * Builds the service record window. At the top are the printer, date and search filters, and below
 * them a JournalModel table, the notes of the selected row, and buttons that add notes and serial
 * numbers or save a PDF report, a PDF service sheet and a CSV file into the current folder.
 * Source() picks the journal that every read and write goes through: while "Cela firma" is on, a
 * temporary copy of the company record's rows for one printer; otherwise this computer's record.
 * Refresh resets the dates and printers and calls ShowRows, which builds a JournalFilter for the
 * model, and ShowSelected follows the current row. The HTML builders and PrintReportPdf at the end
 * turn rows into pages.
 */
#include "shell/JournalWindow.h"

#include "journal/CompanyView.h"
#include "journal/JournalText.h"
#include "shell/JournalModel.h"
#include "ui/Buttons.h"
#include "ui/Dialogs.h"
#include "windowbase/Recording.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>

TFormJournal* FormJournal = nullptr;

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The stamp has second resolution. Two saves in the same second get the same name, and the second
// one is then refused by the NewOnly open or the exists check in PrintReportPdf.
QString Stamp() {
    return QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
}

std::string Trimmed(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

// The number a file's name gives a printer: "AG" and its digits, as the other files name it.
QString FileIbfm(const std::string& printer) {
    // Only the digits of the printer's text are kept behind "AG": "AB-123" becomes "AG123", and a
    // printer with no digits gives just "AG".
    QString digits;
    for (QChar c : Text(printer))
        if (c.isDigit())
            digits += c;
    return "AG" + digits;
}

// Every value from the record is escaped before it goes into report HTML, so a < or & in a note
// cannot break the page.
QString Html(const std::string& text) {
    return Text(text).toHtmlEscaped();
}

QString Known(const std::string& text) {
    return text.empty() ? QStringLiteral("nepoznato") : Html(text);
}

// A local date (YYYY-MM-DD) as the technician reads it.
QString Day(const std::string& day) {
    // Only the first 10 characters are parsed as yyyy-MM-dd; a value that does not parse is shown
    // escaped as it stands.
    const QDate date = QDate::fromString(Text(day.substr(0, 10)), "yyyy-MM-dd");
    return date.isValid() ? date.toString("dd.MM.yyyy") : Html(day);
}

} // namespace

// The table starts sorted by time, newest first, and each filter widget calls ShowRows directly.
TFormJournal::TFormJournal(QWidget* parent) : TForm(parent) {
    SetEscapeCloses(true);
    setWindowTitle("Servisni zapisnik");
    ComboPrinter = new QComboBox(this);
    ComboPrinter->setObjectName("ComboPrinter");
    ComboPrinter->setMinimumWidth(160);
    EditFrom = new QDateEdit(this);
    EditFrom->setObjectName("EditFrom");
    EditTo = new QDateEdit(this);
    EditTo->setObjectName("EditTo");
    for (QDateEdit* edit : {EditFrom, EditTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat("dd.MM.yyyy");
    }
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName("EditSearch");
    EditSearch->setPlaceholderText("IBFM, PIB, serijski broj, beleska");
    EditSearch->setClearButtonEnabled(true);
    EditSearch->setMinimumWidth(220);
    ButtonOsvezi = MakeButton(this, "Osvezi", "ButtonOsvezi", [this] { Refresh(); });
    EditTechnician = new QLineEdit(this);
    EditTechnician->setObjectName("EditTechnician");
    EditTechnician->setPlaceholderText("ime i prezime");
    EditTechnician->setMinimumWidth(200);
    EditLicence = new QLineEdit(this);
    EditLicence->setObjectName("EditLicence");
    EditLicence->setPlaceholderText("broj licence");
    ButtonServiser = MakeButton(this, "Sacuvaj servisera", "ButtonServiser", [this] { SaveTechnician(); });
    CheckCompany = new QCheckBox("Cela firma", this);
    CheckCompany->setObjectName("CheckCompany");
    CheckCompany->setToolTip("Cela istorija izabranog stampaca iz zapisnika firme, svih servisera");
    EditCompany = new QLineEdit(this);
    EditCompany->setObjectName("EditCompany");
    EditCompany->setPlaceholderText("postgresql://serviser@server/firma?sslmode=verify-full");
    EditCompany->setMinimumWidth(320);
    ButtonCompany = MakeButton(this, "Sacuvaj adresu", "ButtonCompany", [this] { SaveCompanyUrl(); });

    Model = new JournalModel(this);
    Table = new QTableView(this);
    Table->setObjectName("Table");
    Table->setModel(Model);
    // Read-only and one whole row at a time: Selected() reads the current index's row, and note
    // and serial edits apply to that row.
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->verticalHeader()->hide();
    // Rows of one height: the table places any of them without asking the others. The widths
    // of the columns from the first hundred rows, not from a thousand.
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->horizontalHeader()->setResizeContentsPrecision(100);
    // Newest first until the technician sorts otherwise.
    Table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    // Turning sorting on makes the view call sort with the indicator set just above, so the
    // model's first order is column 0, descending.
    Table->setSortingEnabled(true);
    Table->setWordWrap(false);
    Table->setMinimumSize(1100, 420);

    ViewNotes = new QPlainTextEdit(this);
    ViewNotes->setObjectName("ViewNotes");
    ViewNotes->setReadOnly(true);
    ViewNotes->setFixedHeight(72);
    ViewNotes->setPlaceholderText("Izabrani red nema beleski.");
    EditNote = new QLineEdit(this);
    EditNote->setObjectName("EditNote");
    EditNote->setPlaceholderText("kupac, nalog, sta je uradjeno");
    EditNote->setMinimumWidth(300);
    EditSealsRemoved = new QLineEdit(this);
    EditSealsRemoved->setObjectName("EditSealsRemoved");
    EditSealsPlaced = new QLineEdit(this);
    EditSealsPlaced->setObjectName("EditSealsPlaced");
    ButtonBeleska = MakeButton(this, "Dodaj belesku", "ButtonBeleska", [this] { AddNote(); });
    EditSerial = new QLineEdit(this);
    EditSerial->setObjectName("EditSerial");
    ButtonSerijski = MakeButton(
        this, "Upisi serijski broj", "ButtonSerijski", [this] { SaveSerial(); });

    ButtonIzvestaj = MakeButton(
        this, "Izvestaj", "ButtonIzvestaj", [this] { SaveReport(); });
    ButtonServisniList = MakeButton(
        this, "Servisni list", "ButtonServisniList", [this] { SaveServiceSheet(); });
    ButtonCsv = MakeButton(this, "CSV", "ButtonCsv", [this] { SaveCsv(); });
    LabelSaved = new QLabel(this);
    LabelSaved->setObjectName("LabelSaved");
    LabelSaved->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel("Stampac (IBFM):", this));
    filters->addWidget(ComboPrinter);
    filters->addWidget(CheckCompany);
    filters->addSpacing(12);
    filters->addWidget(new QLabel("Od:", this));
    filters->addWidget(EditFrom);
    filters->addWidget(new QLabel("Do:", this));
    filters->addWidget(EditTo);
    filters->addSpacing(12);
    filters->addWidget(new QLabel("Pretraga:", this));
    filters->addWidget(EditSearch);
    filters->addWidget(ButtonOsvezi);
    filters->addStretch();
    auto* technician = new QHBoxLayout;
    technician->addWidget(new QLabel("Serviser:", this));
    technician->addWidget(EditTechnician);
    technician->addWidget(new QLabel("Licenca:", this));
    technician->addWidget(EditLicence);
    technician->addWidget(ButtonServiser);
    technician->addSpacing(12);
    technician->addWidget(new QLabel("Zapisnik firme:", this));
    technician->addWidget(EditCompany, 1);
    technician->addWidget(ButtonCompany);
    auto* note = new QHBoxLayout;
    note->addWidget(new QLabel("Beleska:", this));
    note->addWidget(EditNote, 1);
    note->addWidget(new QLabel("Skinute plombe:", this));
    note->addWidget(EditSealsRemoved);
    note->addWidget(new QLabel("Postavljene plombe:", this));
    note->addWidget(EditSealsPlaced);
    note->addWidget(ButtonBeleska);
    auto* serial = new QHBoxLayout;
    serial->addWidget(new QLabel("Serijski broj stampaca:", this));
    serial->addWidget(EditSerial);
    serial->addWidget(ButtonSerijski);
    serial->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonIzvestaj);
    buttons->addWidget(ButtonServisniList);
    buttons->addWidget(ButtonCsv);
    buttons->addWidget(LabelSaved, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addLayout(technician);
    layout->addLayout(filters);
    layout->addWidget(Table, 1);
    layout->addWidget(new QLabel("Beleske izabranog reda:", this));
    layout->addWidget(ViewNotes);
    layout->addLayout(note);
    layout->addLayout(serial);
    layout->addLayout(buttons);

    connect(
        ComboPrinter, &QComboBox::activated, this, [this] { ShowRows(); });
    connect(
        EditFrom, &QDateEdit::dateChanged, this, [this] { ShowRows(); });
    connect(
        EditTo, &QDateEdit::dateChanged, this, [this] { ShowRows(); });
    connect(
        EditSearch, &QLineEdit::returnPressed, this, [this] { ShowRows(); });
    connect(
        Table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowSelected(); });
    // clicked, not toggled: ShowCompany sets the box itself under a QSignalBlocker, so only the
    // technician's click starts a load or a return.
    connect(CheckCompany, &QCheckBox::clicked, this, [this](bool on) { ShowCompany(on); });
}

TFormJournal::~TFormJournal() = default;

Journal& TFormJournal::Source() {
    // The company copy wins while it exists; otherwise journal_ when set, else the window record's
    // entries.
    if (companyCopy_ != nullptr)
        return *companyCopy_;
    return journal_ != nullptr ? *journal_ : WindowRecord()->Entries();
}

bool TFormJournal::ShowCompany(bool on) {
    const QSignalBlocker block(CheckCompany);
    // The box is cleared first and checked again only after a successful load, so every early
    // return leaves it off, matching the table that still shows this computer's record.
    CheckCompany->setChecked(false);
    if (!on) {
        // The copy is reset before its folder, so the journal file is closed before QTemporaryDir
        // removes the folder with it.
        companyCopy_.reset();
        companyFolder_.reset();
        // Refreshing after the copy is gone takes printers, dates and rows from this computer's
        // record again.
        Refresh();
        LabelSaved->setText("Zapisnik ovog racunara.");
        return true;
    }
    // The printer comes from the list or, with "Svi" chosen, from the selected row.
    const std::string printer = ChosenPrinter();
    if (printer.empty()) {
        MessageBox(BoxKind::Information, "Izaberite stampac (IBFM) iznad tabele ili red u tabeli.",
                   BoxButtons::Ok);
        return false;
    }
    CompanyProblem problem;
    std::vector<CompanyRow> rows;
    if (companyReader_) {
        // A companyReader_ that is set supplies the rows in place of a server.
        rows = companyReader_(printer, problem);
    } else if (const std::string url = CompanyRecordUrl(); url.empty()) {
        problem.What = CompanyProblem::BadUrl;
        problem.Detail = "nije upisana.";
    } else {
        // The technician asked and waits, for as long as the server may take to answer.
        struct Waiting {
            // Restored in the destructor, so the cursor comes back on every way out of the block,
            // exceptions included.
            Waiting() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
            ~Waiting() { QGuiApplication::restoreOverrideCursor(); }
        } waiting;
        CompanyServer server(url);
        // The whole history query gets a deadline of twice the connect timeout from now.
        rows = server.PrinterHistory(printer, CompanyServer::Clock::now() +
                                                  std::chrono::seconds(CompanyServer::ConnectTimeoutS * 2));
        problem = server.Problem();
    }
    if (problem.What != CompanyProblem::None) {
        MessageBox(BoxKind::Warning, Text(CompanyProblemText(problem)), BoxButtons::Ok);
        return false;
    }
    if (rows.empty()) {
        MessageBox(BoxKind::Information, "Zapisnik firme nema redova stampaca " + Text(printer) + ".",
                   BoxButtons::Ok);
        return false;
    }
    // The rows are copied into a new journal file inside a temporary folder, so the same Journal
    // code filters, sorts and pages them; the folder lives as long as companyFolder_.
    auto folder = std::make_unique<QTemporaryDir>();
    auto copy = folder->isValid() ? std::make_unique<Journal>(folder->filePath("firma.sqlite").toStdString())
                                  : nullptr;
    if (copy == nullptr || !CopyCompanyRows(rows, *copy)) {
        MessageBox(BoxKind::Error,
                   "Redovi zapisnika firme ne mogu da se prikazu: privremena datoteka ne moze da se upise.",
                   BoxButtons::Ok);
        return false;
    }
    // The members are replaced only after the copy succeeded, so a failure leaves the window as it
    // was.
    companyFolder_ = std::move(folder);
    companyCopy_ = std::move(copy);
    CheckCompany->setChecked(true);
    Refresh();
    // The printer is chosen in the list refilled from the copy, and ShowRows runs by hand because
    // setCurrentIndex does not emit activated.
    const int index = ComboPrinter->findText(Text(rows.front().Row.Ibfm));
    if (index >= 0)
        ComboPrinter->setCurrentIndex(index);
    ShowRows();
    LabelSaved->setText("Cela firma: " + QString::number(rows.size()) + " redova stampaca " + Text(printer) +
                        " iz zapisnika firme.");
    return true;
}

bool TFormJournal::CompanyShown(const char* what) const {
    // Notes and serial numbers are written only to this computer's record, so both writers stop
    // here, with this message, while the company copy is shown.
    if (companyCopy_ == nullptr)
        return false;
    MessageBox(BoxKind::Information,
               QString(what) + " se upisuje u zapisnik ovog racunara: iskljucite \"Cela firma\".",
               BoxButtons::Ok);
    return true;
}

bool TFormJournal::SaveCompanyUrl() {
    std::string why;
    // An empty address is stored as well; the label then says rows stay on this computer.
    if (!StoreCompanyRecordUrl(Trimmed(EditCompany), &why)) {
        MessageBox(BoxKind::Error, "Adresa zapisnika firme nije sacuvana:\n" + Text(why), BoxButtons::Ok);
        return false;
    }
    LabelSaved->setText(EditCompany->text().trimmed().isEmpty()
                            ? "Zapisnik firme nije upisan: redovi ostaju na ovom racunaru."
                            : "Redovi idu u zapisnik firme: " + EditCompany->text().trimmed());
    return true;
}

void TFormJournal::FormShow() {
    EditTechnician->setText(Text(WindowRecord()->TechnicianName()));
    EditLicence->setText(Text(WindowRecord()->TechnicianLicence()));
    EditCompany->setText(Text(CompanyRecordUrl()));
    Refresh();
    // Where the record lives, or why it is not kept.
    const JournalProblem& problem = Source().Problem();
    // A problem text may hold line breaks, which become spaces on the one-line label.
    LabelSaved->setText(problem.What == JournalProblem::None ? "Zapisnik: " + Text(Source().Path())
                                                             : Text(ProblemText(problem)).replace('\n', ' '));
    Table->setFocus();
}

// Every printer and the whole span of the record, then the rows the filters let through.
void TFormJournal::Refresh() {
    // With both edits blocked, setting the dates does not run ShowRows twice before the printers
    // are refilled; it runs once, at the end.
    const QSignalBlocker blockFrom(EditFrom), blockTo(EditTo);
    // From is the record's first date; an unreadable or future date falls back to today, so From
    // never lies after To.
    QDate first = QDate::fromString(Text(Source().FirstDate()), "yyyy-MM-dd");
    if (!first.isValid() || first > QDate::currentDate())
        first = QDate::currentDate();
    EditFrom->setDate(first);
    EditTo->setDate(QDate::currentDate());
    FillPrinters();
    ShowRows();
}

void TFormJournal::FillPrinters() {
    // The choice is kept by its data: after the refill it stays if that printer is still listed,
    // and falls back to "Svi" (empty data, all printers) if not.
    const QString chosen = ComboPrinter->currentData().toString();
    ComboPrinter->clear();
    ComboPrinter->addItem("Svi", QString());
    for (const std::string& printer : Source().Printers())
        ComboPrinter->addItem(Text(printer), Text(printer));
    const int index = ComboPrinter->findData(chosen);
    ComboPrinter->setCurrentIndex(index >= 0 ? index : 0);
}

void TFormJournal::ShowRows() {
    JournalFilter filter;
    // Empty data, the "Svi" entry, means no printer filter.
    filter.Printer = ComboPrinter->currentData().toString().toStdString();
    filter.From = EditFrom->date().toString("yyyy-MM-dd").toStdString();
    filter.To = EditTo->date().toString("yyyy-MM-dd").toStdString();
    filter.Search = EditSearch->text().trimmed().toStdString();
    Model->Show(Source(), filter);
    // The model reset clears the current index, so this call empties the notes and the serial
    // field.
    ShowSelected();
    // None so wide that the others leave the window, none so narrow that a longer value further
    // down shows only its first letters.
    Table->resizeColumnsToContents();
    for (int c = 0; c < Model->columnCount(); ++c)
        Table->setColumnWidth(c, std::clamp(Table->columnWidth(c), 90, 260));
}

const JournalFilter& TFormJournal::Filter() const {
    return Model->Filter();
}

const Intervention* TFormJournal::Selected() const {
    // With no current index the row is -1, and Row gives nullptr.
    return Model->Row(Table->currentIndex().row());
}

void TFormJournal::ShowSelected() {
    const Intervention* row = Selected();
    QString notes;
    if (row != nullptr)
        for (const InterventionNote& note : Source().Notes({row->Id}))
            notes += (notes.isEmpty() ? "" : "\n") + Text(NoteText(note));
    ViewNotes->setPlainText(notes);
    EditSerial->setText(row != nullptr ? Text(row->Serial) : QString());
}

void TFormJournal::SaveTechnician() {
    StoreTechnician(Trimmed(EditTechnician), Trimmed(EditLicence));
    // The label reads the edits, which StoreTechnician has just been given.
    LabelSaved->setText(EditTechnician->text().trimmed().isEmpty()
                            ? "Serviser nije upisan: redovi ga nece imati."
                            : "Serviser je sacuvan: " +
                                  Text(TechnicianText(Trimmed(EditTechnician), Trimmed(EditLicence))));
}

bool TFormJournal::AddNote() {
    if (CompanyShown("Beleska"))
        return false;
    const Intervention* row = Selected();
    if (row == nullptr) {
        MessageBox(BoxKind::Information, "Izaberite red u tabeli.", BoxButtons::Ok);
        return false;
    }
    InterventionNote note;
    note.Intervention = row->Id;
    note.Text = Trimmed(EditNote);
    note.SealsRemoved = Trimmed(EditSealsRemoved);
    note.SealsPlaced = Trimmed(EditSealsPlaced);
    // A note needs at least one of text, seals removed and seals placed.
    if (note.Text.empty() && note.SealsRemoved.empty() && note.SealsPlaced.empty()) {
        MessageBox(BoxKind::Information, "Upisite belesku ili plombe.", BoxButtons::Ok);
        return false;
    }
    // The technician is the one saved in the record, not what is typed but not yet saved.
    note.Technician = WindowRecord()->TechnicianName();
    note.Licence = WindowRecord()->TechnicianLicence();
    std::string why;
    if (!Source().AddNote(note, &why)) {
        MessageBox(BoxKind::Error, "Beleska nije upisana:\n" + Text(why), BoxButtons::Ok);
        return false;
    }
    // The fields are cleared only after a successful write, so a failed one keeps what was typed.
    for (QLineEdit* edit : {EditNote, EditSealsRemoved, EditSealsPlaced})
        edit->clear();
    ShowSelected();
    LabelSaved->setText("Beleska je upisana.");
    return true;
}

bool TFormJournal::SaveSerial() {
    if (CompanyShown("Serijski broj"))
        return false;
    const Intervention* row = Selected();
    // The serial is stored per printer, so the row must know its IBFM.
    if (row == nullptr || row->Ibfm.empty()) {
        MessageBox(BoxKind::Information, "Izaberite red stampaca poznatog IBFM-a.", BoxButtons::Ok);
        return false;
    }
    const std::string serial = Trimmed(EditSerial);
    if (serial.empty()) {
        MessageBox(BoxKind::Information, "Upisite serijski broj.", BoxButtons::Ok);
        return false;
    }
    // A copy, not a reference: ShowRows reloads the model and drops its pages, which row points
    // into, and the printer is still needed for the label.
    const std::string printer = row->Ibfm;
    std::string why;
    if (!Source().SetTypedSerial(printer, serial, &why)) {
        MessageBox(BoxKind::Error, "Serijski broj nije upisan:\n" + Text(why), BoxButtons::Ok);
        return false;
    }
    // Reloading the rows makes the serial column show the new value.
    ShowRows();
    LabelSaved->setText("Serijski broj stampaca " + Text(printer) + " je upisan: " + Text(serial));
    return true;
}

std::string TFormJournal::ChosenPrinter() const {
    const QString chosen = ComboPrinter->currentData().toString();
    if (!chosen.isEmpty())
        return chosen.toStdString();
    // With "Svi" chosen, the selected row's printer is used; none at all gives an empty string.
    const Intervention* row = Model->Row(Table->currentIndex().row());
    return row != nullptr ? row->Ibfm : std::string();
}

QString TFormJournal::SaveReport() {
    const std::string printer = ChosenPrinter();
    if (printer.empty()) {
        MessageBox(BoxKind::Information, "Izaberite stampac (IBFM) iznad tabele ili red u tabeli.",
                   BoxButtons::Ok);
        return {};
    }
    // The report takes the table's date span but not its search text, so it covers every row of
    // that printer in the span.
    JournalFilter filter;
    filter.Printer = printer;
    filter.From = Filter().From;
    filter.To = Filter().To;
    const std::vector<Intervention> rows = Source().Read(filter);
    std::vector<long long> ids;
    for (const Intervention& row : rows)
        ids.push_back(row.Id);
    const QString name =
        QDir::current().absoluteFilePath(FileIbfm(printer) + "_zapisnik_" + Stamp() + ".pdf");
    const std::string technician =
        TechnicianText(WindowRecord()->TechnicianName(), WindowRecord()->TechnicianLicence());
    // With no technician saved, the report names JournalUser() instead.
    if (!PrintReportPdf(JournalReportHtml(rows, Source().Notes(ids),
                                          technician.empty() ? JournalUser() : technician, filter.From,
                                          filter.To),
                        name)) {
        MessageBox(BoxKind::Error, "Izvestaj ne moze da se upise:\n" + name, BoxButtons::Ok);
        return {};
    }
    LabelSaved->setText("Izvestaj je sacuvan: " + name);
    return name;
}

QString TFormJournal::SaveServiceSheet() {
    const Intervention* row = Selected();
    if (row == nullptr || row->Ibfm.empty()) {
        MessageBox(BoxKind::Information,
                   "Izaberite red u tabeli: servisni list je jednog stampaca (IBFM) za jedan dan.",
                   BoxButtons::Ok);
        return {};
    }
    // The first 10 characters of the row's time give the day; the visit is that printer's rows of
    // that day.
    const std::string day = row->TimeLocal.substr(0, 10);
    const Visit visit = VisitOf(Source(), row->Ibfm, day);
    const QString name = QDir::current().absoluteFilePath(FileIbfm(row->Ibfm) + "_servisni_list_" +
                                                          Text(day).remove('-') + "_" + Stamp() + ".pdf");
    // The technician the visit's rows name; the one set now for rows that name none.
    const bool named = !visit.Technician.empty() || !visit.Licence.empty();
    const std::string technician = named ? visit.Technician : WindowRecord()->TechnicianName();
    const std::string licence = named ? visit.Licence : WindowRecord()->TechnicianLicence();
    // false: the service sheet prints in portrait.
    if (!PrintReportPdf(ServiceSheetHtml(visit, technician, licence), name, false)) {
        MessageBox(BoxKind::Error, "Servisni list ne moze da se upise:\n" + name, BoxButtons::Ok);
        return {};
    }
    LabelSaved->setText("Servisni list je sacuvan: " + name);
    return name;
}

QString TFormJournal::SaveCsv() {
    const QString name = QDir::current().absoluteFilePath("zapisnik_" + Stamp() + ".csv");
    QFile file(name);
    // Unlike the report, the CSV uses the model's whole filter, search text and all.
    const std::vector<Intervention> rows = Source().Read(Model->Filter());
    std::vector<long long> ids;
    for (const Intervention& row : rows)
        ids.push_back(row.Id);
    const std::string csv = JournalCsv(rows, Source().Notes(ids));
    // NewOnly refuses a file that already exists; a short write or a failed flush counts as
    // failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
        !file.flush()) {
        MessageBox(BoxKind::Error, "CSV ne moze da se upise:\n" + name + "\n" + file.errorString(),
                   BoxButtons::Ok);
        return {};
    }
    LabelSaved->setText("CSV je sacuvan: " + name);
    return name;
}

namespace {

// The notes of one row as lines under it.
QString NotesHtml(const std::vector<InterventionNote>& notes, long long id) {
    // Every note is scanned for each row, so the cost grows with rows times notes.
    QString html;
    for (const InterventionNote& note : notes)
        if (note.Intervention == id)
            html += (html.isEmpty() ? "" : "<br>") + ("Beleska " + Html(NoteText(note)));
    return html;
}

} // namespace

QString JournalReportHtml(const std::vector<Intervention>& rows, const std::vector<InterventionNote>& notes,
                          const std::string& technician, const std::string& from, const std::string& to) {
    // The identity as the latest row that knew it gives it.
    std::string ibfm, pib, firmware, serial;
    for (const Intervention& row : rows) {
        // Only a non-empty value overwrites, so each field ends as the last non-empty value in the
        // order of rows.
        ibfm = row.Ibfm.empty() ? ibfm : row.Ibfm;
        pib = row.Pib.empty() ? pib : row.Pib;
        firmware = row.Firmware.empty() ? firmware : row.Firmware;
        serial = row.Serial.empty() ? serial : row.Serial;
    }
    QString page = "<html><body>"
                   "<h2>Servisni zapisnik fiskalnog stampaca</h2>"
                   "<table cellspacing=\"0\" cellpadding=\"2\">";
    page += "<tr><td><b>IBFM:</b></td><td>" + Known(ibfm) + "</td></tr>";
    page += "<tr><td><b>Serijski broj:</b></td><td>" + Known(serial) + "</td></tr>";
    page += "<tr><td><b>PIB:</b></td><td>" + Known(pib) + "</td></tr>";
    page += "<tr><td><b>Firmver:</b></td><td>" + Known(firmware) + "</td></tr>";
    // The period row appears only when a bound is given; with only From set it reads "od
    // dd.MM.yyyy do danas".
    if (!from.empty() || !to.empty())
        page += "<tr><td><b>Period:</b></td><td>" +
                (from.empty() ? QString("od pocetka") : "od " + Day(from)) +
                (to.empty() ? QString(" do danas") : " do " + Day(to)) + "</td></tr>";
    page += "<tr><td><b>Serviser:</b></td><td>" + Html(technician) + "</td></tr>";
    page += "<tr><td><b>Izvestaj napravljen:</b></td><td>" +
            QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm:ss") + "</td></tr>";
    page += QString("<tr><td><b>Intervencija:</b></td><td>%1</td></tr></table><br>").arg(rows.size());
    page += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>";
    for (const char* column :
         {"Vreme", "Intervencija", "Pre", "Posle", "Ishod", "Fajl", "Serviser", "Korisnik"})
        page += QString("<th bgcolor=\"#dde3f0\">%1</th>").arg(column);
    page += "</tr>";
    // The time and the name of an intervention each on one line, so that they read back whole.
    for (const Intervention& row : rows) {
        page += "<tr><td style=\"white-space: nowrap\">" + Html(row.TimeLocal.substr(0, 19)) +
                "</td><td style=\"white-space: nowrap\">" + Html(row.Action) + "</td><td>" +
                Html(row.Before) + "</td><td>" + Html(row.After) + "</td><td>" + Html(OutcomeText(row)) +
                "</td><td>" + JournalCell(row, JournalOrder::File).toHtmlEscaped() + "</td><td>" +
                Html(TechnicianText(row.Technician, row.Licence)) + "</td><td>" + Html(row.User) +
                "</td></tr>";
        // The notes row leaves the time column empty and spans the other seven.
        if (const QString noted = NotesHtml(notes, row.Id); !noted.isEmpty())
            page += "<tr><td></td><td colspan=\"7\"><i>" + noted + "</i></td></tr>";
    }
    page += "</table></body></html>";
    return page;
}

// Builds a one-visit sheet in five numbered sections (owner, device, interventions, seals,
// technician), then lines to sign.
QString ServiceSheetHtml(const Visit& visit, const std::string& technician, const std::string& licence) {
    const QString box = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">";
    const auto heading = [](const char* text) {
        return QString("<p style=\"margin-top: 10px; margin-bottom: 3px\"><b>%1</b></p>").arg(text);
    };
    const auto field = [](const char* label, const QString& value) {
        return QString("<tr><td width=\"30%\" bgcolor=\"#eef1f7\">%1</td><td>%2</td></tr>").arg(label, value);
    };
    QString page = "<html><body>"
                   "<h2 align=\"center\">SERVISNI LIST</h2>"
                   "<p align=\"center\">Servisna knjizica fiskalnog uredjaja &mdash; poseta " +
                   Day(visit.Day) + "</p>";

    page += heading("1. Vlasnik (korisnik) uredjaja") + box;
    QString owner;
    for (const std::string& line : visit.Owner)
        owner += (owner.isEmpty() ? "" : "<br>") + Html(line);
    page +=
        field("Naziv i adresa (zaglavlje)",
              owner.isEmpty() ? QString("nije zapisano (zaglavlje nije upisivano ovim programom)") : owner);
    page += field("PIB", Known(visit.Pib)) + "</table>";

    page += heading("2. Uredjaj") + box;
    page += field("Vrsta", "Fiskalni stampac");
    page += field("Broj fiskalne memorije (IBFM)", Known(visit.Ibfm));
    page += field("Serijski broj", Known(visit.Serial));
    page += field("Firmver", Known(visit.Firmware)) + "</table>";

    page += heading("3. Intervencije") +
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>";
    // Room for the values: a header write's lines before and after are the longest.
    for (const auto& [column, width] : {std::pair{"Rb.", 5},
                                        {"Vreme", 10},
                                        {"Intervencija", 22},
                                        {"Pre", 24},
                                        {"Posle", 24},
                                        {"Ishod", 15}})
        page += QString("<th bgcolor=\"#dde3f0\" width=\"%2%\" style=\"white-space: nowrap\">%1</th>")
                    .arg(column)
                    .arg(width);
    page += "</tr>";
    int number = 0;
    for (const Intervention& row : visit.Rows) {
        // The rows are numbered from 1, and the time column shows the 8 characters after the first
        // 11 of the stored time, the part after the date.
        page += QString("<tr><td align=\"right\">%1.</td>").arg(++number) +
                "<td style=\"white-space: nowrap\">" + Html(row.TimeLocal.substr(11, 8)) +
                "</td><td style=\"white-space: nowrap\">" + Html(row.Action) + "</td><td>" +
                Html(row.Before) + "</td><td>" + Html(row.After) + "</td><td>" + Html(OutcomeText(row)) +
                "</td></tr>";
        if (const QString noted = NotesHtml(visit.Notes, row.Id); !noted.isEmpty())
            page += "<tr><td></td><td colspan=\"5\"><i>" + noted + "</i></td></tr>";
    }
    // A day with no rows still gets one row, so the table is not left with only its header.
    if (visit.Rows.empty())
        page += "<tr><td colspan=\"6\">Zapisnik nema intervencija tog dana.</td></tr>";
    page += "</table>";

    const auto seals = [](const std::vector<std::string>& list) {
        QString text;
        for (const std::string& seal : list)
            text += (text.isEmpty() ? "" : ", ") + Html(seal);
        // Seals are joined with commas; an empty list reads "nema zapisa".
        return text.isEmpty() ? QString("nema zapisa") : text;
    };
    page += heading("4. Plombe") + box;
    page += field("Skinute plombe", seals(visit.SealsRemoved));
    page += field("Postavljene plombe", seals(visit.SealsPlaced)) + "</table>";

    page += heading("5. Serviser") + box;
    // A non-breaking space keeps an empty cell at full height, so it can be filled in by hand.
    page += field("Ime i prezime", technician.empty() ? QString("&nbsp;") : Html(technician));
    page += field("Broj licence", licence.empty() ? QString("&nbsp;") : Html(licence)) + "</table>";

    // Lines to sign by hand: the page is printed and signed on the spot.
    page += "<br><br><br><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
            "<td width=\"42%\" align=\"center\">______________________________<br>Potpis servisera</td>"
            "<td width=\"16%\" align=\"center\">M.P.</td>"
            "<td width=\"42%\" align=\"center\">______________________________<br>Potpis vlasnika "
            "(korisnika)</td>"
            "</tr></table>";
    page += "<br><p><small>Napravljeno " + QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm") +
            " iz servisnog zapisnika.</small></p></body></html>";
    return page;
}

bool PrintReportPdf(const QString& html, const QString& fileName, bool landscape) {
    // An existing file is never overwritten; the caller reports the name as not writable.
    if (QFile::exists(fileName))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    // A4 with 12 mm margins on every side, portrait or landscape as asked.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    printer.setDocName("Servisni zapisnik");
    QTextDocument document;
    // No ligatures: "fi" stays two letters, so that the report's text can be searched and copied.
    QFont font("DejaVu Sans", 9);
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.setHtml(html);
    document.print(&printer);
    // QTextDocument::print returns nothing, so success is judged by a non-empty file existing
    // afterwards.
    return QFile::exists(fileName) && QFile(fileName).size() > 0;
}
