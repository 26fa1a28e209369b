#include "shell/ExchangeMonitor.h"

#include "link/LinkSession.h"
#include "trace/MonitorProcess.h"
#include "trace/PcapCapture.h"
#include "trace/TraceFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

ExchangeMonitor::ExchangeMonitor(LinkSession& session, QObject* parent, QString program)
    : QObject(parent), session_(session), program_(std::move(program)), timer_(new QTimer(this)) {
    // What the last exchanges sent reaches the monitor while the program waits for a key.
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

ExchangeMonitor::~ExchangeMonitor() {
    Detach();
}

QString ExchangeMonitor::MonitorProgram() {
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString beside = folder.absoluteFilePath("danovik-monitor");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(folder.absoluteFilePath(DANOVIK_MONITOR_FROM_BINDIR "/danovik-monitor"));
}

bool ExchangeMonitor::Open() {
    // The notice of a closed monitor may still wait in the event queue behind the key that asks
    // for a new one.
    if (Running() && HungUp())
        Detach();
    if (Running())
        return true;
    const QString program = program_.isEmpty() ? MonitorProgram() : program_;
    if (!QFileInfo(program).isExecutable()) {
        failure_ = "Nema programa " + program;
        return false;
    }
    trace::MonitorProcess started;
    std::string why;
    if (!trace::StartMonitorProcess(program.toLocal8Bit().toStdString(), started, why)) {
        failure_ = QString::fromLocal8Bit(why.c_str());
        return false;
    }
    child_ = started.Pid;
    socket_ = started.Socket;
    ReapWhenEnded(child_);
    feed_ = std::make_unique<trace::TraceFeed>(socket_, trace::WallClockOffsetUs());
    session_.AddObserver(feed_.get());
    // The monitor has nothing to say: its end becomes readable when it closes (and whatever it
    // might send is read away, so that the notice does not come again and again).
    hangUp_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
    connect(hangUp_, &QSocketNotifier::activated, this, [this] {
        char discard[256];
        while (::recv(socket_, discard, sizeof discard, MSG_DONTWAIT) > 0) {
        }
        if (HungUp())
            Detach();
    });
    timer_->start();
    failure_.clear();
    return true;
}

bool ExchangeMonitor::HungUp() const {
    pollfd end{socket_, POLLIN, 0};
    return ::poll(&end, 1, 0) == 1 && (end.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void ExchangeMonitor::Tick() {
    if (!feed_)
        return;
    feed_->Flush();
    if (feed_->Closed())
        Detach();
}

// A process's descriptor becomes readable when it ends, whenever that is: the monitor is reaped
// then, and never stays a zombie beside the program.
void ExchangeMonitor::ReapWhenEnded(pid_t pid) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return;
    auto* ended = new QSocketNotifier(process, QSocketNotifier::Read, this);
    connect(ended, &QObject::destroyed, [process] { ::close(process); });
    connect(ended, &QSocketNotifier::activated, this, [pid, ended] {
        ::waitpid(pid, nullptr, WNOHANG);
        ended->setEnabled(false);
        ended->deleteLater();
    });
}

// The monitor was closed (or the program ends): the session is no longer watched. A monitor
// still running goes on showing what it has; it learns the program has ended from the socket.
void ExchangeMonitor::Detach() {
    timer_->stop();
    if (hangUp_) {
        hangUp_->setEnabled(false);
        hangUp_->deleteLater();
        hangUp_ = nullptr;
    }
    if (feed_) {
        feed_->Flush();
        session_.RemoveObserver(feed_.get());
        feed_.reset();
    }
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    child_ = -1;
}
