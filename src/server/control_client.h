#pragma once

#include <QJsonObject>

#include <optional>
#include <string>

namespace perfora {

// Where `perfora-cli server` finds the server: $PERFORA_DNC_SOCKET, else the service's runtime
// folder's control.sock (/run/perfora/control.sock).
std::string default_control_socket();

// One request to the server's control socket and its answer; nothing, with the reason in
// `error`, when no server answers or the answer is no JSON object. An answer bigger than
// a status of thousands of lines is refused.
std::optional<QJsonObject> ask_server(const std::string& socket, const QJsonObject& request,
                                      std::string& error, int timeout_ms = 10000);

}  // namespace perfora
