#include "shell/ExchangeMonitor.h"

#include "link/LinkSession.h"
#include "trace/PcapCapture.h"
#include "trace/TraceFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        failure_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Room for a burst while the monitor is busy drawing; beyond it the feed drops, never waits.
    const int room = 4 << 20;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    const QByteArray path = program.toLocal8Bit();
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>("--feed"), const_cast<char*>("3"),
                    nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        failure_ = QString::fromLocal8Bit(std::strerror(spawned));
        return false;
    }
    child_ = pid;
    socket_ = ends[0];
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
