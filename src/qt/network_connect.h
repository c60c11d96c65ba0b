#pragma once

#include <QAbstractSocket>
#include <string>

namespace perfora {

// Connects `socket` to host:port and waits for the outcome without holding the window
// still: a silent address takes the whole connect time-out, and for that long the window
// keeps painting. What is processed meanwhile is what the window needs to show itself and
// the socket's own progress (posted events, socket notifiers); no operator input and no
// timers, so no button, menu or transfer timer can start anything while the port opens.
// True once connected; otherwise the socket is aborted and `why` says what the system said.
bool connect_socket(QAbstractSocket& socket, const std::string& host, int tcp_port,
                    int timeout_ms, std::string& why);

}  // namespace perfora
