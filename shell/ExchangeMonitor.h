#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <sys/types.h>

class LinkSession;
class QSocketNotifier;
class QTimer;

namespace trace {
class TraceFeed;
}

// The exchange monitor beside the program: a process of its own (danovik-monitor), so that no
// modal window of the program's and no wait for the printer ever holds it, fed with every
// attempt of the session over a socket. Opening it again while it runs does nothing; once the
// technician has closed it (its end of the socket hangs up), the session is no longer watched
// and the next Open starts a new one at once. Every monitor started is reaped when it ends.
class ExchangeMonitor : public QObject {
    Q_OBJECT
public:
    // program: the monitor's program; empty for MonitorProgram().
    explicit ExchangeMonitor(LinkSession& session, QObject* parent = nullptr, QString program = {});
    ~ExchangeMonitor() override;

    // Starts the monitor when none runs; false, with Failure() saying why, when it cannot.
    bool Open();
    bool Running() const { return feed_ != nullptr; }
    // The process of the monitor that runs; -1 when none.
    pid_t Pid() const { return child_; }
    const QString& Failure() const { return failure_; }

    // Where the monitor's program is: beside this program's (the build tree), or in the folder of
    // the package's helper programs (../libexec/danovik from the installed program).
    static QString MonitorProgram();

private:
    void Tick();
    void Detach();
    bool HungUp() const;
    void ReapWhenEnded(pid_t pid);

    LinkSession& session_;
    QString program_;
    std::unique_ptr<trace::TraceFeed> feed_;
    int socket_ = -1;
    pid_t child_ = -1;
    QSocketNotifier* hangUp_ = nullptr;
    QTimer* timer_;
    QString failure_;
};
