#include "qt/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace perfora {
namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr QByteArrayView kActivate = "activate\n";

// A bare name would put the socket into /tmp, shared by every user of the computer; the
// user's runtime folder keeps one copy per user, as the session-wide mutex did on Windows.
QString socket_path(const QString& name) {
    if (name.contains('/')) return name;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(socket_path(name)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kActivate)) emit activation_requested();
            });
        }
    });
}

bool SingleInstance::acquire() {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        probe.write(kActivate.data(), kActivate.size());
        probe.waitForBytesWritten(kConnectTimeoutMs);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket file left behind by a copy that crashed must not lock us out.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Should listening fail all the same, run unguarded rather than refuse to start.
    server_.listen(name_);
    return true;
}

}  // namespace perfora
