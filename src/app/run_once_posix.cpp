// The guard on POSIX systems: an exclusive flock on a lock file, which the
// system drops when its process ends however it ends, so a crashed copy never
// locks the console out. The owner listens on a local socket for later copies.
#include "app/run_once.h"

#include "app/come_forward.h"
#include "app/run_once_paths.h"
#include "base/private_files.h"
#include "base/unique_fd.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lx730::app {

namespace {

constexpr char kRestoreRequest[] = "restore\n";
// The owner takes the lock a moment before it listens.
constexpr int kOwnerAnswerTimeoutMs = 3000;
constexpr unsigned long kConnectRetryMs = 50;

enum class Ownership { Unguarded, Owner, OtherCopy };

struct GuardState {
    Ownership ownership = Ownership::Unguarded;
    UniqueFd lockFd;
    QString serverName;
    std::unique_ptr<QLocalServer> server;
    RunOnceWindow mainWindow;
};

GuardState guard;

void answer(QLocalSocket* socket) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        if (!socket->canReadLine())
            return;
        if (socket->readLine() == kRestoreRequest)
            comeForward(guard.mainWindow ? guard.mainWindow() : nullptr);
        socket->disconnectFromServer();
    });
}

// Without a server later copies still find the lock held; they only cannot
// bring this one forward.
void listenForLaterCopies() {
    auto server = std::make_unique<QLocalServer>();
    // The lock is ours, so a socket file left there belongs to a copy that died.
    QLocalServer::removeServer(guard.serverName);
    if (!server->listen(guard.serverName))
        return;
    QLocalServer* listening = server.get();
    QObject::connect(listening, &QLocalServer::newConnection, listening, [listening] {
        while (QLocalSocket* socket = listening->nextPendingConnection())
            answer(socket);
    });
    guard.server = std::move(server);
}

// A socket that another user put in its place is not the owner's.
bool serverIsOurs() {
    struct stat node {};
    return ::lstat(QFile::encodeName(guard.serverName).constData(), &node) == 0 &&
           S_ISSOCK(node.st_mode) && node.st_uid == ::geteuid();
}

void askOwnerToComeForward() {
    const QDeadlineTimer deadline(kOwnerAnswerTimeoutMs);
    QLocalSocket socket;
    while (!deadline.hasExpired()) {
        if (!serverIsOurs()) {
            QThread::msleep(kConnectRetryMs);
            continue;
        }
        socket.connectToServer(guard.serverName);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kRestoreRequest);
            socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            return;
        }
        QThread::msleep(kConnectRetryMs);
    }
}

} // namespace

void RunOnceAttach() {
    const RunOncePaths paths = runOncePaths(std::getenv("XDG_RUNTIME_DIR"), getuid());
    guard.serverName = paths.serverName;
    // In /tmp another user could hold a lock file of that name and keep every
    // copy from starting: only a file of ours counts.
    std::string problem;
    UniqueFd fd =
        openPrivateFile(QFile::encodeName(paths.lockFile).toStdString(), O_RDWR | O_CREAT, problem);
    if (!fd.valid()) {
        std::cerr << "lx730-console: " << problem
                  << "; running without the single-instance guard\n";
        return;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        guard.ownership = Ownership::Owner;
        guard.lockFd = std::move(fd);
        return;
    }
    if (errno == EWOULDBLOCK)
        guard.ownership = Ownership::OtherCopy;
}

bool RunOnceFindRunning(RunOnceWindow window) {
    switch (guard.ownership) {
    case Ownership::Unguarded:
        return false;
    case Ownership::Owner:
        guard.mainWindow = std::move(window);
        listenForLaterCopies();
        return false;
    case Ownership::OtherCopy:
        askOwnerToComeForward();
        return true;
    }
    return false;
}

void RunOnceDetach() {
    guard.server.reset();
    // The lock file stays: a copy that opened it just before a removal would lock
    // the removed file while the next copy locks a new one, and both would own.
    guard = GuardState{};
}

} // namespace lx730::app
