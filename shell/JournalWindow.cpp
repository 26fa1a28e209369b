#include "shell/JournalWindow.h"

#include "journal/JournalText.h"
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
#include <QTableWidget>
#include <QTextDocument>

#include <set>

TFormJournal* FormJournal = nullptr;

namespace {

const char* const Columns[] = {"Vreme", "IBFM",  "PIB",  "Intervencija", "Pre",
                               "Posle", "Ishod", "Fajl", "Korisnik",     "Port"};
constexpr int ColumnCount = static_cast<int>(std::size(Columns));

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Unknown(const std::string& text) {
    return text.empty() ? QStringLiteral("nepoznato") : Text(text);
}

QString Stamp() {
    return QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
}

QString FileText(const Intervention& row) {
    if (row.FilePath.empty())
        return {};
    return QString("%1 (%2 B, SHA-256 %3)")
        .arg(Text(row.FilePath))
        .arg(row.FileSize)
        .arg(Text(row.FileSha256));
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

    Table = new QTableWidget(0, ColumnCount, this);
    Table->setObjectName("Table");
    QStringList headers;
    for (const char* column : Columns)
        headers << column;
    Table->setHorizontalHeaderLabels(headers);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->verticalHeader()->hide();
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
    const std::vector<Intervention> all = Source().Read();
    const QSignalBlocker blockFrom(EditFrom), blockTo(EditTo);
    QDate first = QDate::currentDate();
    for (const Intervention& row : all) {
        const QDate date = QDate::fromString(Text(row.TimeLocal.substr(0, 10)), "yyyy-MM-dd");
        if (date.isValid() && date < first)
            first = date;
    }
    EditFrom->setDate(first);
    EditTo->setDate(QDate::currentDate());
    FillPrinters();
    ShowRows();
}

void TFormJournal::FillPrinters() {
    const QString chosen = ComboPrinter->currentData().toString();
    std::set<std::string> printers;
    for (const Intervention& row : Source().Read())
        if (!row.Ibfm.empty())
            printers.insert(row.Ibfm);
    ComboPrinter->clear();
    ComboPrinter->addItem("Svi", QString());
    for (const std::string& printer : printers)
        ComboPrinter->addItem(Text(printer), Text(printer));
    const int index = ComboPrinter->findData(chosen);
    ComboPrinter->setCurrentIndex(index >= 0 ? index : 0);
}

void TFormJournal::ShowRows() {
    JournalFilter filter;
    filter.Printer = ComboPrinter->currentData().toString().toStdString();
    filter.From = EditFrom->date().toString("yyyy-MM-dd").toStdString();
    filter.To = EditTo->date().toString("yyyy-MM-dd").toStdString();
    rows_ = Source().Read(filter);
    Table->setSortingEnabled(false);
    Table->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const Intervention& row = rows_[static_cast<size_t>(r)];
        const QString cells[ColumnCount] = {Text(row.TimeLocal.substr(0, 19)),
                                            Unknown(row.Ibfm),
                                            Unknown(row.Pib),
                                            Text(row.Action),
                                            Text(row.Before),
                                            Text(row.After),
                                            Text(OutcomeText(row)),
                                            FileText(row),
                                            Text(row.User),
                                            Text(row.Port)};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setData(Qt::UserRole, r);
            item->setToolTip(cells[c]);
            Table->setItem(r, c, item);
        }
    }
    Table->setSortingEnabled(true);
    Table->resizeColumnsToContents();
    for (int c = 0; c < ColumnCount; ++c)
        if (Table->columnWidth(c) > 260)
            Table->setColumnWidth(c, 260);
}

std::string TFormJournal::ChosenPrinter() const {
    const QString chosen = ComboPrinter->currentData().toString();
    if (!chosen.isEmpty())
        return chosen.toStdString();
    const QTableWidgetItem* item = Table->currentItem();
    if (item == nullptr)
        return {};
    const int r = item->data(Qt::UserRole).toInt();
    return r >= 0 && r < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(r)].Ibfm : std::string();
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
    const std::string csv = JournalCsv(rows_);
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
                "</td><td>" + FileText(row).toHtmlEscaped() + "</td><td>" + html(row.User) + "</td></tr>";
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
