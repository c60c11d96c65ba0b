#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace perfora::testing {

// An MTConnect agent's side of SHDR, as far as a test needs it: a TCP connection to the
// adapter, the bytes it sends kept as they came, and "* PING" to send. The adapter lives on
// the test's thread, so every wait turns the Qt event loop while it reads.
class ShdrClient {
  public:
    explicit ShdrClient(int port);
    ~ShdrClient();
    ShdrClient(const ShdrClient&) = delete;
    ShdrClient& operator=(const ShdrClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void send(const std::string& text);
    // Everything read so far.
    const std::string& received() const { return received_; }
    // The bytes read after the first `from`.
    std::string received_from(std::size_t from) const { return received_.substr(from); }
    // Reads until `done` holds for what came so far, or the timeout; false at the timeout.
    bool wait_for(const std::function<bool(const std::string&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads for that long, whatever comes.
    void read_for(std::chrono::milliseconds duration);
    // True once the adapter has closed the connection.
    bool closed() const { return closed_; }

  private:
    void read_some();

    int fd_ = -1;
    bool closed_ = false;
    std::string received_;
};

}  // namespace perfora::testing
