/*
 * Shows the monitor window for the attempts the program reports over a feed descriptor. `ReadFeed`
 * decodes each message into `decoded_.Attempts`. `Received` writes the new pieces to a running
 * pcap capture and starts the refresh timer. `ShowPending` then moves the pending attempts into
 * `AttemptRing` and tells `AttemptTable` how its rows changed. The table model draws from the
 * ring's filtered view, and `shown_` counts the rows it has announced to the view. A change of
 * filter rebuilds the ring's view and resets the model.
 */
#include "monitor/MonitorWindow.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "monitor/RowDelegate.h"
#include "trace/AttemptText.h"
#include "trace/PcapCapture.h"
#include "trace/TraceCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// `Columns` is both the column count and the size of the Samples and Headers arrays, so a new
// column needs an entry in each.
enum Column { Time, Sequence, CommandColumn, Data, Reply, Status, Result, Duration, Notes, Columns };

// A usual text of each column, for its width.
const char* const Samples[Columns] = {"00:00:00.000",
                                      "0x00",
                                      "116 Citanje fiskalne memorije",
                                      "01C00,64 0,0",
                                      "13-12-26 10:00:00",
                                      "000000000030 [TaxProgramm, SerialProgramm]",
                                      "3 Stampac se ne javlja",
                                      "0000.0 ms",
                                      "SYN x1000, zalutali x100"};

// These are the refresh timer's intervals in milliseconds. More than BusyRows pending attempts at
// one refresh count as busy.
constexpr int RefreshMs = 200, BusyRefreshMs = 1000;
constexpr std::size_t BusyRows = 500;

const char* const Headers[Columns] = {"Vreme",  "SEQ",      "Komanda",  "Podaci",  "Odgovor",
                                      "Status", "Rezultat", "Trajanje", "Napomene"};

// Latin-1 maps each byte to one character, so any byte sequence converts without being rejected as
// invalid text.
QString Text(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
}

// prefix-YYYYMMDD-HHMMSS.suffix in the current folder; a second file within the same second
// gets -2, -3, ... so that no earlier save is overwritten. Empty, with why, when the current
// folder is gone (a removed or unmounted folder), where Qt would name the root folder instead.
QString NewFilePath(const QString& prefix, const QString& suffix, QString& why) {
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder)) {
        why = errno == ENOENT ? QString("direktorijum iz koga je startovan program vise ne postoji")
                              : QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    const QDir dir(QString::fromLocal8Bit(folder));
    const QString stem = prefix + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString path = dir.absoluteFilePath(stem + suffix);
    // If the file for this second exists, the loop tries stem-2, stem-3 and so on, and stops at
    // the first name that does not exist.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.absoluteFilePath(stem + "-" + QString::number(n) + suffix);
    return path;
}

} // namespace

int AttemptTable::rowCount(const QModelIndex& parent) const {
    // The model is a flat list, so any valid parent has no children.
    return parent.isValid() ? 0 : shown_;
}

int AttemptTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant AttemptTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= Columns)
        return {};
    return QString(Headers[section]);
}

QVariant AttemptTable::data(const QModelIndex& index, int role) const {
    // Rows past `shown_` may already be in the ring's view but not yet announced through
    // `Changed`, so they are not answered.
    if (!index.isValid() || index.row() >= shown_)
        return {};
    const trace::Attempt& a = ring_.Row(static_cast<std::size_t>(index.row()));
    if (role == Qt::BackgroundRole)
        return a.Failed() ? QVariant(QColor(255, 226, 222)) : QVariant();
    // The tooltip role gets the same text as the display role, which lets a cell cut short show
    // its whole text.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Time:
        return Text(trace::TimeText(a.StartUs, ring_.WallOffsetUs));
    case Sequence:
        // The number is padded to two hex digits and uppercased, and then the prefix is turned
        // back to lowercase: 26 becomes "0x1A". A negative sequence shows as "-".
        return a.Sequence < 0
                   ? QString("-")
                   : QString("0x%1").arg(a.Sequence, 2, 16, QChar('0')).toUpper().replace("0X", "0x");
    case CommandColumn:
        return Text(trace::CommandText(a.Command));
    case Data:
        return Text(trace::Escaped(a.Data));
    case Reply:
        return a.HasReply ? Text(trace::Escaped(a.ReplyData)) : QString("-");
    case Status:
        return Text(trace::StatusText(a));
    case Result:
        return Text(trace::ResultText(a));
    case Duration:
        // The start and end times are in microseconds, shown as milliseconds to one decimal: a
        // difference of 1234 µs shows as "1.2 ms".
        return QString("%1 ms").arg(static_cast<double>(a.EndUs - a.StartUs) / 1000.0, 0, 'f', 1);
    case Notes:
        return Text(trace::NotesText(a));
    default:
        return {};
    }
}

// Removals are announced before insertions, and the model's begin/end calls must bracket each
// change to `shown_`. The removed count is clamped to `shown_` because the ring may drop rows
// added in the same `Add` call that were never announced. Example: shown_ 10, Removed 3 and ring
// rows 12 give a removal of rows 0-2 and then an insertion of rows 7-11.
void AttemptTable::Changed(const AttemptRing::Change& change) {
    if (change.Removed > 0) {
        const int removed =
            static_cast<int>(std::min<std::size_t>(change.Removed, static_cast<std::size_t>(shown_)));
        beginRemoveRows({}, 0, removed - 1);
        shown_ -= removed;
        endRemoveRows();
    }
    const int rows = static_cast<int>(ring_.Rows());
    if (rows > shown_) {
        beginInsertRows({}, shown_, rows - 1);
        shown_ = rows;
        endInsertRows();
    }
}

// A new filter can change any row, so the model is reset instead of updated in pieces.
void AttemptTable::Rebuilt() {
    beginResetModel();
    shown_ = static_cast<int>(ring_.Rows());
    endResetModel();
}

MonitorWindow::MonitorWindow(int feed, std::size_t capacity, QWidget* parent)
    : QWidget(parent), ring_(capacity), table_(ring_), feed_(feed) {
    setWindowTitle("Danovik - monitor razmene (F2)");

    FailedOnly = new QCheckBox("Samo neuspeli", this);
    CommandBox = new QComboBox(this);
    CommandBox->addItem("Sve komande", -1);
    // Room for the longest name, "69 Zatvaranje nefiskalnog racuna", however many come.
    CommandBox->setMinimumContentsLength(32);
    CommandBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Search = new QLineEdit(this);
    Search->setPlaceholderText("Trazi u redovima");
    Search->setClearButtonEnabled(true);
    SaveButton = new QPushButton("Sacuvaj", this);
    CaptureButton = new QPushButton("Snimaj pcap", this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(FailedOnly);
    bar->addWidget(new QLabel("Komanda:", this));
    bar->addWidget(CommandBox);
    bar->addWidget(Search, 1);
    bar->addWidget(SaveButton);
    bar->addWidget(CaptureButton);

    Table = new QTableView(this);
    Table->setModel(&table_);
    Table->setItemDelegate(new RowDelegate(Table));
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->setWordWrap(false);
    // Each column as wide as a usual text of it in the table's font, so that every column shows
    // on a screen 1366 pixels wide whatever the font; a cell cut short shows its whole text as a
    // tip.
    const QFontMetrics metrics = Table->fontMetrics();
    // `tableWidth` sums the column widths and is used below to size the window.
    int tableWidth = 0;
    for (int c = 0; c < Columns; ++c) {
        const int width = metrics.horizontalAdvance(Samples[c]) + 2 * metrics.averageCharWidth();
        Table->setColumnWidth(c, width);
        tableWidth += width;
    }
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    Bytes = new QPlainTextEdit(this);
    Bytes->setReadOnly(true);
    Bytes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Bytes->setPlaceholderText("Izaberite red: bajtovi oba smera (> ka stampacu, < od stampaca)");
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(Table);
    split->addWidget(Bytes);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    StatusLine = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    layout->addWidget(StatusLine);

    connect(
        FailedOnly, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    connect(CommandBox, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    // Each search runs through every row kept: it waits for a pause in the typing, not a key.
    searchPause_ = new QTimer(this);
    searchPause_->setSingleShot(true);
    searchPause_->setInterval(300);
    connect(
        searchPause_, &QTimer::timeout, this, [this] { ApplyFilter(); });
    connect(
        Search, &QLineEdit::textChanged, this, [this] { searchPause_->start(); });
    connect(
        Search, &QLineEdit::returnPressed, this, [this] { ApplyFilter(); });
    connect(
        SaveButton, &QPushButton::clicked, this, [this] { SaveRows(); });
    connect(
        CaptureButton, &QPushButton::clicked, this, [this] { ToggleCapture(); });
    connect(Table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowBytes(); });

    // Rows come in as the program sends them (every 50 ms while it talks to the printer); the
    // table takes them at most five times a second, which is all a reader can follow and keeps
    // the monitor's share of the processor small beside the exchange.
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(RefreshMs);
    connect(refresh_, &QTimer::timeout, this, [this] { ShowPending(); });

    // Without a feed there is no notifier, and attempts arrive only through `AddAttempts`.
    if (feed_ >= 0) {
        notifier_ = new QSocketNotifier(feed_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadFeed(); });
    }
    ShowCounts();

    // The window's width is the columns plus the table's frame, its scroll bar and the layout
    // margins, but no wider than the available screen.
    const int frame = 2 * Table->frameWidth() + Table->verticalScrollBar()->sizeHint().width() +
                      layout->contentsMargins().left() + layout->contentsMargins().right();
    const int screenWidth = screen() != nullptr ? screen()->availableGeometry().width() : tableWidth + frame;
    resize(std::min(tableWidth + frame, screenWidth), 620);
}

MonitorWindow::~MonitorWindow() {
    // The window owns the feed descriptor and closes it when destroyed.
    if (feed_ >= 0)
        ::close(feed_);
}

void MonitorWindow::ReadFeed() {
    // This static 128 KiB buffer is shared by every window and reused for each `recv`.
    static std::uint8_t message[1 << 17];
    for (;;) {
        const ssize_t n = ::recv(feed_, message, sizeof message, MSG_DONTWAIT);
        // Zero bytes, or an error other than "try again" or an interrupt, means the feed has
        // ended.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            // The program has ended: the rows stay, to be looked at and saved.
            notifier_->setEnabled(false);
            feedEnded_ = true;
            ShowPending();
            ShowCounts();
            return;
        }
        // Nothing more is waiting for now; the notifier calls again when data comes.
        if (n < 0)
            return;
        // The attempts decoded wait in decoded_ for the next refresh, behind those already there.
        const std::size_t from = decoded_.Attempts.size();
        // `HasClock` is cleared first so that only a message that carries a clock changes the wall
        // offset.
        decoded_.HasClock = false;
        trace::DecodeMessage(message, static_cast<std::size_t>(n), decoded_);
        if (decoded_.HasClock)
            ring_.WallOffsetUs = decoded_.WallOffsetUs;
        Received(from);
    }
}

// Appends the attempts behind any pending ones and shows them at once instead of waiting for the
// timer.
void MonitorWindow::AddAttempts(std::vector<trace::Attempt> attempts) {
    const std::size_t from = decoded_.Attempts.size();
    decoded_.Attempts.insert(decoded_.Attempts.end(), std::make_move_iterator(attempts.begin()),
                             std::make_move_iterator(attempts.end()));
    Received(from);
    ShowPending();
}

// `from` is the index of the first attempt this call added. Only those are written to the capture,
// so each piece is captured once. The timer is started only when idle, so a steady stream of
// messages cannot keep postponing the refresh.
void MonitorWindow::Received(std::size_t from) {
    const std::vector<trace::Attempt>& pending = decoded_.Attempts;
    if (pending.size() == from)
        return;
    if (capture_) {
        for (std::size_t i = from; i < pending.size(); ++i)
            for (const trace::Piece& piece : pending[i].Pieces)
                capture_->Write(piece.Way, piece.Us + ring_.WallOffsetUs,
                                reinterpret_cast<const std::uint8_t*>(piece.Bytes.data()),
                                static_cast<int>(piece.Bytes.size()));
        capture_->Flush();
    }
    if (!refresh_->isActive())
        refresh_->start();
}

void MonitorWindow::ShowPending() {
    refresh_->stop();
    std::vector<trace::Attempt>& pending = decoded_.Attempts;
    if (pending.empty())
        return;
    QScrollBar* scroll = Table->verticalScrollBar();
    // Within 2 of the maximum counts as the bottom. The table follows new rows only when the
    // reader was already there.
    const bool atEnd = scroll->value() >= scroll->maximum() - 2;
    // Drawing the rows shown costs the same for one new row as for thousands: while they come
    // faster than anyone reads them (a dump, a flood of exchanges), the table takes them once a
    // second, and five times a second again once they slow down.
    refresh_->setInterval(pending.size() > BusyRows ? BusyRefreshMs : RefreshMs);
    // The attempts the ring lets go are written over by the next ones the feed brings.
    table_.Changed(ring_.Add(pending, &decoded_.Spare));
    if (atEnd)
        Table->scrollToBottom();
    UpdateCommands();
    ShowCounts();
}

void MonitorWindow::UpdateCommands() {
    const std::vector<int>& commands = ring_.Commands();
    // `commands_` only grows, so an unchanged size means no command is new.
    if (commands.size() == commandsShown_)
        return;
    const int chosen = CommandBox->currentData().toInt();
    // Blocking signals keeps the rebuild from firing `currentIndexChanged` and so `ApplyFilter`.
    // The earlier choice is selected again, or the first entry when it is gone, since `findData`
    // then returns -1.
    const QSignalBlocker quiet(CommandBox);
    CommandBox->clear();
    CommandBox->addItem("Sve komande", -1);
    for (int command : commands)
        CommandBox->addItem(QString::fromStdString(trace::CommandText(command)), command);
    CommandBox->setCurrentIndex(std::max(0, CommandBox->findData(chosen)));
    commandsShown_ = commands.size();
}

void MonitorWindow::ApplyFilter() {
    // Stopping the search timer avoids a second full pass when Enter or a checkbox applied the
    // filter before the pause ended.
    searchPause_->stop();
    // Moves pending attempts into the ring first, so the rebuilt view and the counts include
    // everything received so far.
    ShowPending();
    AttemptRing::Filter filter;
    filter.FailedOnly = FailedOnly->isChecked();
    filter.Command = CommandBox->currentData().toInt();
    filter.Search = Search->text().toStdString();
    ring_.SetFilter(filter);
    table_.Rebuilt();
    Table->scrollToBottom();
    // After the reset, the current index may refer to a different attempt or to none, so the byte
    // pane is filled again.
    ShowBytes();
    ShowCounts();
}

void MonitorWindow::ShowBytes() {
    const QModelIndex current = Table->currentIndex();
    // The current index can point past the last row after the view has shrunk.
    if (!current.isValid() || static_cast<std::size_t>(current.row()) >= ring_.Rows()) {
        Bytes->clear();
        return;
    }
    const trace::Attempt& a = ring_.Row(static_cast<std::size_t>(current.row()));
    Bytes->setPlainText(
        Text(ring_.RowText(static_cast<std::size_t>(current.row())) + "\n" + trace::PiecesText(a)));
}

void MonitorWindow::ShowCounts() {
    QString text = QString("Pokusaja: %1, prikazano: %2").arg(ring_.Size()).arg(ring_.Rows());
    if (capture_)
        text += "   Snima se u " + capturePath_;
    if (feedEnded_)
        text += "   Program je zavrsen.";
    if (!lastMessage_.isEmpty())
        text += "   " + lastMessage_;
    StatusLine->setText(text);
}

QString MonitorWindow::SaveRows() {
    // Takes pending attempts in first. Only the rows the current filter shows are saved.
    ShowPending();
    QString why;
    const QString path = NewFilePath("monitor-", ".txt", why);
    if (path.isEmpty()) {
        lastMessage_ = "Redovi nisu sacuvani: " + why;
        ShowCounts();
        return {};
    }
    std::vector<std::string> lines;
    lines.reserve(ring_.Rows());
    for (std::size_t row = 0; row < ring_.Rows(); ++row)
        lines.push_back(ring_.RowText(row));
    try {
        WriteTextFile(path.toStdString(), lines);
    } catch (const Exception& e) {
        lastMessage_ = "Redovi nisu sacuvani: " + QString::fromStdString(e.Message());
        ShowCounts();
        return {};
    }
    lastMessage_ = QString("Sacuvano redova: %1 u %2").arg(lines.size()).arg(path);
    ShowCounts();
    return path;
}

void MonitorWindow::ToggleCapture() {
    // Stopping drops the writer and reports the file the capture went to.
    if (capture_) {
        capture_.reset();
        CaptureButton->setText("Snimaj pcap");
        lastMessage_ = "Snimak je u " + capturePath_;
        ShowCounts();
        return;
    }
    QString why;
    capturePath_ = NewFilePath("danovik-", ".pcap", why);
    if (capturePath_.isEmpty()) {
        lastMessage_ = "Snimanje nije pocelo: " + why;
        ShowCounts();
        return;
    }
    // The file is made here, so that why it cannot be is said in the window's words; no file
    // that came meanwhile is replaced.
    const int made =
        ::open(capturePath_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (made < 0) {
        lastMessage_ = "Snimanje nije pocelo: fajl " + capturePath_ +
                       " ne moze da se napravi: " + QString::fromStdString(FileErrorText(errno));
        ShowCounts();
        return;
    }
    ::close(made);
    try {
        capture_ = std::make_unique<trace::PcapWriter>(capturePath_.toStdString());
    } catch (const Exception&) {
        lastMessage_ = "Snimanje nije pocelo: fajl " + capturePath_ + " ne moze da se napravi.";
        ShowCounts();
        return;
    }
    CaptureButton->setText("Zaustavi snimanje");
    lastMessage_.clear();
    ShowCounts();
}
