#pragma once

#include <QObject>
#include <QString>

#include <memory>

class LinkSession;
class QTimer;

namespace trace {
class TraceFeed;
}

// The exchange monitor beside the program: a process of its own (danovik-monitor), so that no
// modal window of the program's and no wait for the printer ever holds it, fed with every
// attempt of the session over a socket. Opening it again while it runs does nothing; once the
// technician has closed it, the next Open starts a new one.
class ExchangeMonitor : public QObject {
    Q_OBJECT
public:
    explicit ExchangeMonitor(LinkSession& session, QObject* parent = nullptr);
    ~ExchangeMonitor() override;

    // Starts the monitor when none runs; false, with Failure() saying why, when it cannot.
    bool Open();
    bool Running() const { return feed_ != nullptr; }
    const QString& Failure() const { return failure_; }

    // Where the monitor's program is: beside this program's (the build tree), or in the folder of
    // the package's helper programs (../libexec/danovik from the installed program).
    static QString MonitorProgram();

private:
    void Tick();
    void Detach();

    LinkSession& session_;
    std::unique_ptr<trace::TraceFeed> feed_;
    int socket_ = -1;
    long long child_ = -1;
    QTimer* timer_;
    QString failure_;
};
