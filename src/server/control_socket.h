#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QObject>

#include <string>

namespace perfora {

class DncServer;

// The server's control interface: a UNIX socket that only the server's user and group may
// connect to, speaking one JSON object a line each way. Requests:
//   {"command":"status"}
//   {"command":"queue","line":"Mill-1","file":"/srv/nc/mill-1/O1234.nc"}
//   {"command":"cancel"|"pause"|"resume","line":"Mill-1"}
//   {"command":"reload"}
// Every answer has "ok"; a refusal has "error". Whoever connects is still not trusted: a
// line longer than kMaxRequestBytes closes the connection, anything but an object with known
// fields of the right kinds is refused.
class ControlSocket : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype kMaxRequestBytes = 16 * 1024;

    ControlSocket(DncServer& server, QObject* parent = nullptr);
    // Listens at `path`; false, with the reason, when another server answers there already
    // or the socket cannot be made.
    bool listen(const std::string& path, std::string& error);

    // The answer to one request line (without its line end); public for the tests of the
    // protocol itself.
    QJsonObject answer(const QByteArray& request);


  private:
    void take_connection();

    DncServer& server_;
    QLocalServer local_;
};

}  // namespace perfora
