/*
 * Sends one JSON request over the server's local socket and blocks until the one-line JSON answer
 * has come. ask_server opens a connection for this single exchange and drops it on return. A
 * refusal by the server is a JSON object too and is returned like any answer, so callers must look
 * at its "ok" themselves.
 */
#include "server/control_client.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalSocket>

#include <cstdlib>

namespace perfora {

std::string default_control_socket() {
    const char* socket = std::getenv("PERFORA_DNC_SOCKET");
    if (socket && *socket) return socket;
    return "/run/perfora/control.sock";
}

std::optional<QJsonObject> ask_server(const std::string& socket, const QJsonObject& request,
                                      std::string& error, int timeout_ms) {
    constexpr qsizetype kMaxAnswerBytes = 64 * 1024 * 1024;
    QLocalSocket local;
    local.connectToServer(QString::fromStdString(socket));
    if (!local.waitForConnected(timeout_ms)) {
        error = "no server answers at " + socket + ": " + local.errorString().toStdString();
        return std::nullopt;
    }
    local.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
    local.flush();
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        // The clock covers the whole answer, not each wait. The floor of 1 matters because Qt
        // takes -1 as no timeout: with 10000 ms allowed and 10001 gone, the plain difference would
        // wait for ever.
        if (local.bytesAvailable() == 0 &&
            !local.waitForReadyRead(static_cast<int>(std::max<qint64>(1, timeout_ms - clock.elapsed())))) {
            error = "the server at " + socket + " did not answer";
            return std::nullopt;
        }
        answer += local.readAll();
        if (answer.size() > kMaxAnswerBytes) {
            error = "the server's answer is too long";
            return std::nullopt;
        }
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = "the server's answer is no JSON object";
        return std::nullopt;
    }
    return document.object();
}

}  // namespace perfora
