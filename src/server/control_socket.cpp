/*
 * Answers requests on a local socket, driven by Qt's signals on the server's own thread, so
 * nothing here locks. listen takes the path, take_connection wires up each waiting client, and the
 * readyRead handler cuts the bytes into lines and writes back what answer returns, in order. One
 * connection may carry many requests. answer keeps no state between them and checks every field
 * before it touches the DncServer, which must outlive this object.
 */
#include "server/control_socket.h"

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

#include "server/dnc_server.h"

namespace perfora {
namespace {

QJsonObject refusal(const QString& why) {
    return QJsonObject{{"ok", false}, {"error", why}};
}

QJsonArray strings(const std::vector<std::string>& list) {
    QJsonArray array;
    for (const auto& item : list)
        array.append(QString::fromStdString(item));
    return array;
}

}  // namespace

ControlSocket::ControlSocket(DncServer& server, QObject* parent)
    : QObject(parent), server_(server) {
    connect(&local_, &QLocalServer::newConnection, this, [this] { take_connection(); });
}

// The probe has to come before removeServer: removing the path of a live server would leave that
// one running but out of reach of new clients. If no connection stands within 500 ms, the path is
// taken as free.
bool ControlSocket::listen(const std::string& path, std::string& error) {
    const QString name = QString::fromStdString(path);
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            error = "another server answers at " + path;
            return false;
        }
    }
    // A socket file left by a server that was killed.
    QLocalServer::removeServer(name);
    local_.setSocketOptions(QLocalServer::UserAccessOption | QLocalServer::GroupAccessOption);
    if (!local_.listen(name)) {
        error = path + ": " + local_.errorString().toStdString();
        return false;
    }
    // Qt sets the mode after bind; make sure nobody else may connect, whatever it did.
    ::chmod(path.c_str(), 0660);
    return true;
}

void ControlSocket::take_connection() {
    while (QLocalSocket* socket = local_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const auto say = [socket](const QJsonObject& answer) {
                socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + "\n");
            };
            // A line longer than any request, whole or still coming: nothing more of this
            // peer is read.
            const auto too_long = [&] {
                say(refusal("request too long"));
                socket->disconnectFromServer();
            };
            while (socket->canReadLine()) {
                // The 2 spare bytes are for "\r\n": a request of 16384 bytes with both is 16386
                // and still comes out whole. A longer line comes out without its "\n", which is
                // how it is recognised.
                QByteArray line = socket->readLine(kMaxRequestBytes + 2);
                if (!line.endsWith('\n')) return too_long();
                line.chop(1);
                if (line.endsWith('\r')) line.chop(1);
                say(answer(line));
            }
            if (socket->bytesAvailable() > kMaxRequestBytes) too_long();
        });
    }
}

QJsonObject ControlSocket::answer(const QByteArray& request) {
    // Needed here too: a line of 16385 bytes with a bare "\n" still fits the read in
    // take_connection. It is refused here, and the connection stays open.
    if (request.size() > kMaxRequestBytes) return refusal("request too long");
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(request, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return refusal("a request is one JSON object on one line");
    const QJsonObject in = document.object();
    // Unknown names and values that are no strings are refused even for commands that would ignore
    // them, so a misspelt field is reported. A missing field passes and reads as an empty string
    // below.
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (it.key() != "command" && it.key() != "line" && it.key() != "file")
            return refusal("unknown field \"" + it.key() + "\"");
        if (!it.value().isString()) return refusal("\"" + it.key() + "\" must be a string");
    }
    const QString command = in.value("command").toString();
    if (command == "status") {
        QJsonArray lines;
        for (const LineStatus& status : server_.statuses())
            lines.append(to_json(status));
        return QJsonObject{{"ok", true},
                           {"server", QString::fromStdString(server_.name())},
                           {"lines", lines}};
    }
    if (command == "reload") {
        const DncServer::Reload done = server_.reload();
        // "ok" stays true when lines were left out; "errors" tells of them, so a client has to
        // look at both. Lines that were kept are not reported.
        return QJsonObject{{"ok", true},
                           {"added", strings(done.added)},
                           {"changed", strings(done.changed)},
                           {"removed", strings(done.removed)},
                           {"errors", strings(done.errors)}};
    }
    if (command != "queue" && command != "cancel" && command != "pause" && command != "resume")
        return refusal(command.isEmpty() ? QString("no command") : "unknown command \"" + command + "\"");
    const std::string name = in.value("line").toString().toStdString();
    ServerLine* line = server_.line(name);
    if (!line) return refusal("no line \"" + QString::fromStdString(name) + "\"");
    if (command == "queue") {
        const QString file = in.value("file").toString();
        if (file.isEmpty()) return refusal("no file");
        // An empty string means the file was queued; other text is the reason and goes back to the
        // client.
        const std::string refused = line->queue(file.toStdString());
        if (!refused.empty()) return refusal(QString::fromStdString(refused));
    } else if (command == "cancel") {
        line->cancel();
    } else if (command == "pause") {
        line->pause();
    } else {
        line->resume();
    }
    return QJsonObject{{"ok", true}, {"line", QString::fromStdString(name)}};
}

}  // namespace perfora
