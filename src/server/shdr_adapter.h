#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QObject>

#include "server/line_status.h"

class QTcpServer;
class QTcpSocket;

namespace perfora {

struct ShdrSettings {
    std::string address = "127.0.0.1";
    int port = 7878;  // 0: any free port (see port())
    int heartbeat_ms = 10000;  // the period an agent is told to ping at
};

// What an MTConnect agent is told of one line: the values of its five data items,
// <key>_avail, <key>_exec, <key>_program, <key>_line and <key>_message.
struct ShdrValues {
    std::string availability;  // AVAILABLE, UNAVAILABLE
    std::string execution;     // READY, ACTIVE, INTERRUPTED, STOPPED, UNAVAILABLE
    std::string program;
    std::string line;
    std::string message;  // the status text while the line is in error, else empty

    bool operator==(const ShdrValues&) const = default;
};

// The data item prefix of a line: its name with every character but letters, digits and '_'
// turned to '_' (an agent's item names are XML ids).
std::string shdr_key(const std::string& line);
ShdrValues shdr_values(const LineStatus& status);
// "2027-01-05T10:22:01.250Z".
std::string shdr_timestamp(std::int64_t unix_ms);
// The SHDR lines that take an agent from `before` to `after` (all five items when `before` is
// null): the plain items on one line, the message on its own; empty when nothing changed.
std::string shdr_lines(const std::string& key, std::int64_t unix_ms, const ShdrValues* before,
                       const ShdrValues& after);

// An SHDR adapter: the plain-text stream an MTConnect agent reads over TCP. An agent that
// connects is sent every line's items, then each change as it happens; "* PING" is answered
// "* PONG <heartbeat ms>". Lives on the server's thread, as its listener calls do: writes go
// to the sockets' buffers, and a client that lets a megabyte pile up is dropped.
class ShdrAdapter : public QObject, public LineStatusListener {
    Q_OBJECT
  public:
    // `now_ms` stamps a removed line's items (a change carries its own time).
    ShdrAdapter(ShdrSettings settings, std::function<void(const std::string&)> report,
                std::function<std::int64_t()> now_ms = {}, QObject* parent = nullptr);
    ~ShdrAdapter() override;

    bool listening() const;
    int port() const;
    int clients() const { return static_cast<int>(clients_.size()); }

    void line_changed(const LineStatus& status) override;
    void line_removed(const std::string& line) override;
    void transfer_ended(const std::string& line, const std::string& journal_record) override;

    static constexpr qint64 kMaxPending = 1 << 20;
    static constexpr qsizetype kLongestRequest = 1024;

  private:
    struct Line {
        std::string key;
        ShdrValues values;
        std::int64_t changed_ms = 0;
    };

    void accept_clients();
    void read_client(QTcpSocket* client);
    void send(QTcpSocket* client, const std::string& text);
    void send_all(const std::string& text);
    void drop(QTcpSocket* client);

    ShdrSettings settings_;
    std::function<void(const std::string&)> report_;
    std::function<std::int64_t()> now_ms_;
    QTcpServer* server_ = nullptr;
    std::vector<QTcpSocket*> clients_;
    std::map<std::string, Line> lines_;
};

}  // namespace perfora
