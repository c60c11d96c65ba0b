/*
 * Connects to a port on the loopback and gathers what the other side sends. The waiting methods
 * loop over read_some(), which first lets Qt handle its events and then drains the socket into
 * received_. A failed connect leaves fd_ at -1, which turns sending and reading from the socket
 * into no-ops.
 */
#include "status/shdr_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

namespace perfora::testing {

ShdrClient::ShdrClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    // Non-blocking from here on: read_some() calls recv() until nothing is left, and a blocking
    // call would stop the thread the adapter needs to answer.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

ShdrClient::~ShdrClient() {
    if (fd_ >= 0) close(fd_);
}

void ShdrClient::send(const std::string& text) {
    if (fd_ >= 0) (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
}

void ShdrClient::read_some() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (fd_ < 0 || closed_) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            received_.append(buffer, static_cast<std::size_t>(n));
        } else {
            // Zero is the peer's orderly close; a negative result, such as no data yet, just ends
            // this round.
            if (n == 0) closed_ = true;
            return;
        }
    }
}

bool ShdrClient::wait_for(const std::function<bool(const std::string&)>& done,
                          std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done(received_)) {
        if (std::chrono::steady_clock::now() > until) return false;
        read_some();
        usleep(1000);
    }
    return true;
}

void ShdrClient::read_for(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        read_some();
        usleep(1000);
    }
}

}  // namespace perfora::testing
