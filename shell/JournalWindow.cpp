#include "shell/JournalWindow.h"

#include "journal/JournalText.h"
#include "shell/JournalModel.h"
#include "ui/Buttons.h"
#include "windowbase/Recording.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <algorithm>

TFormJournal* FormJournal = nullptr;

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Stamp() {
    return QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
}

} // namespace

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
    ButtonOsvezi = MakeButton(this, "Osvezi", "ButtonOsvezi", [this] { Refresh(); });

    Model = new JournalModel(this);
    Table = new QTableView(this);
    Table->setObjectName("Table");
    Table->setModel(Model);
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
    Table->setSortingEnabled(true);
    Table->setWordWrap(false);
    Table->setMinimumSize(1100, 420);

    ButtonIzvestaj = MakeButton(
        this, "Izvestaj", "ButtonIzvestaj", [this] { SaveReport(); });
    ButtonCsv = MakeButton(this, "CSV", "ButtonCsv", [this] { SaveCsv(); });
    LabelSaved = new QLabel(this);
    LabelSaved->setObjectName("LabelSaved");
    LabelSaved->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel("Stampac (IBFM):", this));
    filters->addWidget(ComboPrinter);
    filters->addSpacing(12);
    filters->addWidget(new QLabel("Od:", this));
    filters->addWidget(EditFrom);
    filters->addWidget(new QLabel("Do:", this));
    filters->addWidget(EditTo);
    filters->addWidget(ButtonOsvezi);
    filters->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonIzvestaj);
    buttons->addWidget(ButtonCsv);
    buttons->addWidget(LabelSaved, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addLayout(filters);
    layout->addWidget(Table, 1);
    layout->addLayout(buttons);

    connect(
        ComboPrinter, &QComboBox::activated, this, [this] { ShowRows(); });
    connect(
        EditFrom, &QDateEdit::dateChanged, this, [this] { ShowRows(); });
    connect(EditTo, &QDateEdit::dateChanged, this, [this] { ShowRows(); });
}

Journal& TFormJournal::Source() {
    return journal_ != nullptr ? *journal_ : WindowRecord()->Entries();
}

void TFormJournal::FormShow() {
    Refresh();
    // Where the record lives, or why it is not kept.
    const JournalProblem& problem = Source().Problem();
    LabelSaved->setText(problem.What == JournalProblem::None ? "Zapisnik: " + Text(Source().Path())
                                                             : Text(ProblemText(problem)).replace('\n', ' '));
    Table->setFocus();
}

// Every printer and the whole span of the record, then the rows the filters let through.
void TFormJournal::Refresh() {
    const QSignalBlocker blockFrom(EditFrom), blockTo(EditTo);
    QDate first = QDate::fromString(Text(Source().FirstDate()), "yyyy-MM-dd");
    if (!first.isValid() || first > QDate::currentDate())
        first = QDate::currentDate();
    EditFrom->setDate(first);
    EditTo->setDate(QDate::currentDate());
    FillPrinters();
    ShowRows();
}

void TFormJournal::FillPrinters() {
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
    filter.Printer = ComboPrinter->currentData().toString().toStdString();
    filter.From = EditFrom->date().toString("yyyy-MM-dd").toStdString();
    filter.To = EditTo->date().toString("yyyy-MM-dd").toStdString();
    Model->Show(Source(), filter);
    // None so wide that the others leave the window, none so narrow that a longer value further
    // down shows only its first letters.
    Table->resizeColumnsToContents();
    for (int c = 0; c < Model->columnCount(); ++c)
        Table->setColumnWidth(c, std::clamp(Table->columnWidth(c), 90, 260));
}

const JournalFilter& TFormJournal::Filter() const {
    return Model->Filter();
}

std::string TFormJournal::ChosenPrinter() const {
    const QString chosen = ComboPrinter->currentData().toString();
    if (!chosen.isEmpty())
        return chosen.toStdString();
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
    JournalFilter filter;
    filter.Printer = printer;
    const std::vector<Intervention> rows = Source().Read(filter);
    QString digits;
    for (QChar c : Text(printer))
        if (c.isDigit())
            digits += c;
    const QString name = QDir::current().absoluteFilePath("AG" + digits + "_zapisnik_" + Stamp() + ".pdf");
    if (!PrintReportPdf(JournalReportHtml(rows, JournalUser()), name)) {
        MessageBox(BoxKind::Error, "Izvestaj ne moze da se upise:\n" + name, BoxButtons::Ok);
        return {};
    }
    LabelSaved->setText("Izvestaj je sacuvan: " + name);
    return name;
}

QString TFormJournal::SaveCsv() {
    const QString name = QDir::current().absoluteFilePath("zapisnik_" + Stamp() + ".csv");
    QFile file(name);
    const std::string csv = JournalCsv(Source().Read(Model->Filter()));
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

QString JournalReportHtml(const std::vector<Intervention>& rows, const std::string& technician) {
    const auto html = [](const std::string& text) { return Text(text).toHtmlEscaped(); };
    // The identity as the latest row that knew it gives it.
    std::string ibfm, pib, firmware;
    for (const Intervention& row : rows) {
        ibfm = row.Ibfm.empty() ? ibfm : row.Ibfm;
        pib = row.Pib.empty() ? pib : row.Pib;
        firmware = row.Firmware.empty() ? firmware : row.Firmware;
    }
    const auto known = [&html](const std::string& text) {
        return text.empty() ? QStringLiteral("nepoznato") : html(text);
    };
    QString page = "<html><body>"
                   "<h2>Servisni zapisnik fiskalnog stampaca</h2>"
                   "<table cellspacing=\"0\" cellpadding=\"2\">";
    page += "<tr><td><b>IBFM:</b></td><td>" + known(ibfm) + "</td></tr>";
    page += "<tr><td><b>PIB:</b></td><td>" + known(pib) + "</td></tr>";
    page += "<tr><td><b>Firmver:</b></td><td>" + known(firmware) + "</td></tr>";
    page += "<tr><td><b>Serviser:</b></td><td>" + html(technician) + "</td></tr>";
    page += "<tr><td><b>Izvestaj napravljen:</b></td><td>" +
            QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm:ss") + "</td></tr>";
    page += QString("<tr><td><b>Intervencija:</b></td><td>%1</td></tr></table><br>").arg(rows.size());
    page += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>";
    for (const char* column : {"Vreme", "Intervencija", "Pre", "Posle", "Ishod", "Fajl", "Serviser"})
        page += QString("<th bgcolor=\"#dde3f0\">%1</th>").arg(column);
    page += "</tr>";
    // The time and the name of an intervention each on one line, so that they read back whole.
    for (const Intervention& row : rows) {
        page += "<tr><td style=\"white-space: nowrap\">" + html(row.TimeLocal.substr(0, 19)) +
                "</td><td style=\"white-space: nowrap\">" + html(row.Action) + "</td><td>" +
                html(row.Before) + "</td><td>" + html(row.After) + "</td><td>" + html(OutcomeText(row)) +
                "</td><td>" + JournalCell(row, JournalOrder::File).toHtmlEscaped() + "</td><td>" +
                html(row.User) + "</td></tr>";
    }
    page += "</table></body></html>";
    return page;
}

bool PrintReportPdf(const QString& html, const QString& fileName) {
    if (QFile::exists(fileName))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    printer.setDocName("Servisni zapisnik");
    QTextDocument document;
    // No ligatures: "fi" stays two letters, so that the report's text can be searched and copied.
    QFont font("DejaVu Sans", 9);
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.setHtml(html);
    document.print(&printer);
    return QFile::exists(fileName) && QFile(fileName).size() > 0;
}
