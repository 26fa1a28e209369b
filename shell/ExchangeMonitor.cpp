#include "shell/ExchangeMonitor.h"

#include "link/LinkSession.h"
#include "trace/MonitorProcess.h"
#include "trace/PcapCapture.h"
#include "trace/TraceFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

ExchangeMonitor::ExchangeMonitor(LinkSession& session, QObject* parent)
    : QObject(parent), session_(session), timer_(new QTimer(this)) {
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
    if (Running())
        return true;
    const QString program = MonitorProgram();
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
    feed_ = std::make_unique<trace::TraceFeed>(socket_, trace::WallClockOffsetUs());
    session_.AddObserver(feed_.get());
    timer_->start();
    failure_.clear();
    return true;
}

void ExchangeMonitor::Tick() {
    if (!feed_)
        return;
    feed_->Flush();
    if (feed_->Closed())
        Detach();
}

// The monitor was closed (or the program ends): the session is no longer watched. A monitor
// still running goes on showing what it has; it learns the program has ended from the socket.
void ExchangeMonitor::Detach() {
    timer_->stop();
    if (feed_) {
        feed_->Flush();
        session_.RemoveObserver(feed_.get());
        feed_.reset();
    }
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    if (child_ > 0)
        ::waitpid(static_cast<pid_t>(child_), nullptr, WNOHANG);
    child_ = -1;
}
