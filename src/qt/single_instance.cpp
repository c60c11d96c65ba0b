#include "qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace perfora {
namespace {
// How long a later copy keeps trying to reach the lock holder. The holder listens right after
// it takes the lock, so this only covers a holder that is still between the two steps.
constexpr int kHandOverWaitMs = 2000;
// Without the lock there is nobody known to be starting, so one short try is enough.
constexpr int kProbeWaitMs = 200;
constexpr int kRetryPauseMs = 10;
constexpr QByteArrayView kActivate = "activate\n";
// Anything from the socket is a peer we do not trust: a request longer than this is not ours.
constexpr qint64 kMaxRequest = 64;

// A bare name would put the socket into /tmp, shared by every user of the computer; the
// user's runtime folder keeps one copy per user, as the session-wide mutex did on Windows.
QString socket_path(const QString& name) {
    if (name.contains('/')) return name;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(name);
}

// flock rather than a lock file's mere existence: the kernel drops the lock when its holder
// ends, however it ends, so a copy that crashed never locks the next one out and nobody has to
// guess whether a lock is stale. The file itself is never removed, not even on exit: removing it
// while another copy waits on it would let a third copy lock a fresh file beside it.
int open_lock(const QString& path) {
    // O_CLOEXEC: a program we launch (a help file's viewer) must not inherit and keep the lock.
    // O_NOFOLLOW and O_NONBLOCK: whatever sits at the path, a link or a fifo, must not lead the
    // lock elsewhere or stall the start.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(socket_path(name)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
}

SingleInstance::~SingleInstance() {
    // Closing the server removes the socket file by its name; once the lock is gone a new copy
    // may already have put its own socket there, so the server closes while we still hold it.
    server_.close();
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto read_request = [this, socket] {
        if (socket->canReadLine()) {
            if (socket->readLine(kMaxRequest + 1) == kActivate) emit activation_requested();
            // One request per connection: whatever follows is not read.
            socket->abort();
            socket->deleteLater();
        } else if (socket->bytesAvailable() > kMaxRequest) {
            socket->abort();
            socket->deleteLater();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, read_request);
    // The later copy may have written and gone before this socket was handed to us.
    if (socket->bytesAvailable() > 0) read_request();
}

SingleInstance::Outcome SingleInstance::acquire() {
    lock_fd_ = open_lock(name_ + ".lock");
    if (lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        // Another copy holds the lock: it is the one that runs.
        ::close(lock_fd_);
        lock_fd_ = -1;
        return hand_over(kHandOverWaitMs);
    }
    if (lock_fd_ < 0) {
        // No lock to be had (the runtime folder is not writable, or something that is no file
        // sits at the lock's path): fall back to asking whoever listens, and otherwise run
        // unguarded rather than refuse to start. Without the lock we must not remove a socket
        // that may be another copy's.
        if (const Outcome other = hand_over(kProbeWaitMs); other == Outcome::handed_over)
            return other;
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        server_.listen(name_);
        return Outcome::first_copy;
    }
    // Only the lock holder gets here, so a socket file that is already there was left by a copy
    // that crashed: nobody else can be listening on it.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Should listening fail all the same, run without the hand-over rather than refuse to start;
    // the lock still keeps later copies out.
    server_.listen(name_);
    return Outcome::first_copy;
}

SingleInstance::Outcome SingleInstance::hand_over(int wait_ms) {
    const QDeadlineTimer deadline(wait_ms);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(kActivate.data(), kActivate.size());
            const bool written = socket.waitForBytesWritten(int(deadline.remainingTime()));
            socket.disconnectFromServer();
            return written ? Outcome::handed_over : Outcome::unanswered;
        }
        // The holder has the lock but is not listening yet (or its socket is the stale one it is
        // about to replace).
        if (deadline.hasExpired()) return Outcome::unanswered;
        QThread::msleep(kRetryPauseMs);
    }
}

}  // namespace perfora
