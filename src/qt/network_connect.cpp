#include "qt/network_connect.h"

#include <netdb.h>
#include <poll.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace perfora {
namespace {

// Between two turns of the event pump the wait sleeps on the socket this long at most: short
// enough that the window repaints smoothly, long enough not to spin.
constexpr int kTurnMs = 10;

bool still_connecting(const QAbstractSocket& socket) {
    const auto state = socket.state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

std::string seconds_text(int milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
    return text;
}

// Qt words a name the resolver does not know as "Host not found", which the status would
// take for a missing local device; the resolver's own words name the cause.
std::string failure_reason(const QAbstractSocket& socket, const std::string& host) {
    if (socket.error() == QAbstractSocket::HostNotFoundError)
        return host + ": " + ::gai_strerror(EAI_NONAME);
    return socket.errorString().toStdString();
}

void sleep_on(const QAbstractSocket& socket, int milliseconds) {
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0) {
        // The name is being looked up: there is no descriptor yet to wait on.
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        return;
    }
    pollfd watch{fd, POLLOUT, 0};
    ::poll(&watch, 1, milliseconds);
}

}  // namespace

bool connect_socket(QAbstractSocket& socket, const std::string& host, int tcp_port,
                    int timeout_ms, std::string& why) {
    socket.connectToHost(QString::fromStdString(host), static_cast<quint16>(tcp_port));
    const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(flags);
        if (!still_connecting(socket)) break;
        const qint64 left = timeout_ms - clock.elapsed();
        if (left <= 0) {
            why = "Connection timed out: no answer within " + seconds_text(timeout_ms);
            socket.abort();
            return false;
        }
        sleep_on(socket, static_cast<int>(std::min<qint64>(left, kTurnMs)));
    }
    if (socket.state() == QAbstractSocket::ConnectedState) return true;
    why = failure_reason(socket, host);
    socket.abort();
    return false;
}

}  // namespace perfora
