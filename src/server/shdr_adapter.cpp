/*
 * Serves the state of the lines to MTConnect agents as SHDR text over TCP. A LineStatus is reduced
 * to a few text values, and the last values sent are remembered for each line: a change goes to
 * the connected clients as the difference from them, while a newly connected client first gets the
 * remembered values in full. Writing to a client may drop it and so change the client list, which
 * the loops over clients have to allow for.
 */
#include "server/shdr_adapter.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace perfora {
namespace {

// A value may hold neither the field separator nor a line end.
std::string shdr_text(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '|') c = '/';
        else if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

}  // namespace

// Works byte by byte: Mill-1 becomes Mill_1, and a letter outside ASCII becomes one underscore for
// each of its bytes. An empty name still gives a usable key.
std::string shdr_key(const std::string& line) {
    std::string key = line.empty() ? std::string("_") : line;
    for (char& c : key) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_';
        if (!plain) c = '_';
    }
    return key;
}

ShdrValues shdr_values(const LineStatus& s) {
    ShdrValues v;
    v.availability = s.state == LineState::kError ? "UNAVAILABLE" : "AVAILABLE";
    switch (s.state) {
        case LineState::kIdle:
        case LineState::kWaiting: v.execution = "READY"; break;
        case LineState::kSending:
        case LineState::kReceiving: v.execution = "ACTIVE"; break;
        case LineState::kHeld: v.execution = "INTERRUPTED"; break;
        case LineState::kError:
        case LineState::kStopped: v.execution = "STOPPED"; break;
    }
    v.program = shdr_text(s.program);
    v.line = std::to_string(s.at_line);
    // Outside the error state the message stays empty, so leaving that state shows up as a change
    // and clears the message at the agent.
    if (s.state == LineState::kError) v.message = shdr_text(s.status);
    return v;
}

std::string shdr_timestamp(std::int64_t unix_ms) {
    return QDateTime::fromMSecsSinceEpoch(unix_ms, Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

std::string shdr_lines(const std::string& key, std::int64_t unix_ms, const ShdrValues* before,
                       const ShdrValues& after) {
    const std::string time = shdr_timestamp(unix_ms);
    std::string items;
    const auto item = [&](const char* name, std::string ShdrValues::*field) {
        if (before && (*before).*field == after.*field) return;
        items += "|" + key + "_" + name + "|" + after.*field;
    };
    item("avail", &ShdrValues::availability);
    item("exec", &ShdrValues::execution);
    item("program", &ShdrValues::program);
    item("line", &ShdrValues::line);
    std::string out;
    if (!items.empty()) out = time + items + "\n";
    // A message has a native code before its text, so it stands on a line of its own.
    if (!before || before->message != after.message)
        out += time + "|" + key + "_message||" + after.message + "\n";
    return out;
}

ShdrAdapter::ShdrAdapter(ShdrSettings settings, std::function<void(const std::string&)> report,
                         std::function<std::int64_t()> now_ms, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), report_(std::move(report)),
      now_ms_(now_ms ? std::move(now_ms)
                     : std::function<std::int64_t()>([] {
                           return QDateTime::currentMSecsSinceEpoch();
                       })),
      server_(new QTcpServer(this)) {
    QHostAddress address;
    // The address must be a literal IP address: setAddress does not look up host names. On failure
    // the object lives on without listening, and port() answers 0.
    if (!address.setAddress(QString::fromStdString(settings_.address)) ||
        !server_->listen(address, static_cast<quint16>(settings_.port))) {
        if (report_) {
            report_("MTConnect: cannot listen on " + settings_.address + ":" +
                    std::to_string(settings_.port) + " (" +
                    server_->errorString().toStdString() + "); no agent is served.");
        }
        return;
    }
    connect(server_, &QTcpServer::newConnection, this, &ShdrAdapter::accept_clients);
}

ShdrAdapter::~ShdrAdapter() {
    for (QTcpSocket* client : clients_) {
        // Disconnected first: abort() can emit disconnected, and drop() would then erase from the
        // list this loop walks.
        client->disconnect(this);
        client->abort();
    }
}

bool ShdrAdapter::listening() const { return server_->isListening(); }

// Asks the socket, not the settings, so a configured port 0 yields the one the system picked.
int ShdrAdapter::port() const { return server_->isListening() ? server_->serverPort() : 0; }

void ShdrAdapter::accept_clients() {
    // One newConnection signal may stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket* client = server_->nextPendingConnection()) {
        client->setParent(this);
        clients_.push_back(client);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { read_client(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] { drop(client); });
        std::string all;
        // The lines keep the time of their last change, so a late client does not see old values
        // stamped as new.
        for (const auto& [name, line] : lines_)
            all += shdr_lines(line.key, line.changed_ms, nullptr, line.values);
        if (!all.empty()) send(client, all);
    }
}

void ShdrAdapter::read_client(QTcpSocket* client) {
    while (client->canReadLine()) {
        QByteArray request = client->readLine(kLongestRequest + 2);
        // canReadLine() promised a line end, so a piece without one comes from a request over the
        // length limit.
        if (!request.endsWith('\n')) {
            drop(client);
            return;
        }
        request = request.trimmed();
        if (request == "* PING") {
            send(client, "* PONG " + std::to_string(settings_.heartbeat_ms) + "\n");
        }
        // Anything else an agent says (or a stranger) asks nothing of us.
        if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) return;
    }
    // What is left has no line end yet; the limit keeps a client that never sends one from filling
    // memory.
    if (client->bytesAvailable() > kLongestRequest) drop(client);
}

void ShdrAdapter::send(QTcpSocket* client, const std::string& text) {
    // A client that does not read lets its output pile up, so it is dropped. The check comes
    // before the write, so the backlog can pass the limit by one text.
    if (client->bytesToWrite() > kMaxPending) {
        drop(client);
        return;
    }
    client->write(text.data(), static_cast<qint64>(text.size()));
}

void ShdrAdapter::send_all(const std::string& text) {
    if (text.empty()) return;
    // A copy, because send() may drop a client and erase it from clients_ during the loop.
    const auto clients = clients_;
    for (QTcpSocket* client : clients) send(client, text);
}

// A second call for the same client finds nothing and returns. The signals are cut before abort()
// so that it does not come back here, and deletion is deferred because the caller may be a handler
// of this very socket.
void ShdrAdapter::drop(QTcpSocket* client) {
    const auto found = std::find(clients_.begin(), clients_.end(), client);
    if (found == clients_.end()) return;
    clients_.erase(found);
    client->disconnect(this);
    client->abort();
    client->deleteLater();
}

void ShdrAdapter::line_changed(const LineStatus& status) {
    const ShdrValues values = shdr_values(status);
    auto found = lines_.find(status.line);
    // The first status of a line has nothing to be compared with, so its values go out in full.
    if (found == lines_.end()) {
        Line line{shdr_key(status.line), values, status.changed_ms};
        send_all(shdr_lines(line.key, line.changed_ms, nullptr, values));
        lines_.emplace(status.line, std::move(line));
        return;
    }
    send_all(shdr_lines(found->second.key, status.changed_ms, &found->second.values, values));
    // Replaced after the difference is sent, since shdr_lines reads the old values through a
    // pointer to this same entry.
    found->second.values = values;
    found->second.changed_ms = status.changed_ms;
}

void ShdrAdapter::line_removed(const std::string& line) {
    const auto found = lines_.find(line);
    if (found == lines_.end()) return;
    // Values that already match are not repeated: a line removed while in error has its
    // availability at UNAVAILABLE, so that item is left out. Once erased, a line of the same name
    // starts again as a new one.
    const ShdrValues gone{"UNAVAILABLE", "UNAVAILABLE", "UNAVAILABLE", "UNAVAILABLE", ""};
    send_all(shdr_lines(found->second.key, now_ms_(), &found->second.values, gone));
    lines_.erase(found);
}

void ShdrAdapter::transfer_ended(const std::string&, const std::string&) {
    // The items follow the state; how a transfer ended reaches an agent as the line's next
    // state (a message when it failed the port).
}

}  // namespace perfora
