#pragma once

#include "monitor/AttemptRing.h"
#include "trace/TraceCodec.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSocketNotifier;
class QTableView;
class QTimer;

namespace trace {
class PcapWriter;
}

// The rows of the ring as a table: one row an attempt, its columns those of the line the relay
// prints.
class AttemptTable : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AttemptTable(AttemptRing& ring, QObject* parent = nullptr)
        : QAbstractTableModel(parent), ring_(ring) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The ring changed: rows left from the front, rows came at the back.
    void Changed(const AttemptRing::Change& change);
    // The filter changed: every row may be another.
    void Rebuilt();

private:
    AttemptRing& ring_;
    int shown_ = 0;
};

// The exchange monitor: every attempt of the program's exchanges as it happens, fed over a
// socket by the program (its own process, so that no window or wait of the program's ever holds
// it). Filters, a search, the raw bytes of the row chosen, a save of the rows as text and a
// capture of what comes next.
class MonitorWindow : public QWidget {
    Q_OBJECT
public:
    // feed: a SOCK_SEQPACKET descriptor the window reads and closes; -1 for none (tests add
    // attempts themselves).
    explicit MonitorWindow(int feed = -1, std::size_t capacity = AttemptRing::DefaultCapacity,
                           QWidget* parent = nullptr);
    ~MonitorWindow() override;

    // Shows the attempts at once (what came from the feed and waits to be shown, too).
    void AddAttempts(std::vector<trace::Attempt> attempts);
    const AttemptRing& Ring() const { return ring_; }

    QCheckBox* FailedOnly;
    QComboBox* CommandBox;
    QLineEdit* Search;
    QPushButton* SaveButton;
    QPushButton* CaptureButton;
    QTableView* Table;
    QPlainTextEdit* Bytes;
    QLabel* StatusLine;

    // Writes the rows shown into monitor-YYYYMMDD-HHMMSS.txt in the current folder (the one the
    // program writes its files to; -2, -3, ... after a save within the same second); returns its
    // full path, or empty when it failed (the status line says why).
    QString SaveRows();
    // Starts, or stops, writing what comes into danovik-YYYYMMDD-HHMMSS.pcap there.
    void ToggleCapture();

private:
    void ReadFeed();
    // Takes the attempts decoded from index from on into the capture at once, and into the
    // table at the next refresh.
    void Received(std::size_t from);
    void ShowPending();
    void ApplyFilter();
    void ShowBytes();
    void UpdateCommands();
    void ShowCounts();

    AttemptRing ring_;
    AttemptTable table_;
    int feed_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* refresh_ = nullptr;
    QTimer* searchPause_ = nullptr;
    // The attempts that wait for the next refresh, and those the ring let go, to decode into.
    trace::Decoded decoded_;
    bool feedEnded_ = false;
    std::unique_ptr<trace::PcapWriter> capture_;
    QString capturePath_;
    QString lastMessage_;
    std::size_t commandsShown_ = 0;
};
